// The readers of the system variables (ids below 1000), present and empty until
// the system variables are built: every value is 0 and every text empty.
#include "script/var_store.h"

int64_t VarGetSystemValue(uint32_t, int64_t) { return 0; }
void VarGetSystemString(uint32_t, char* buffer, int64_t) { buffer[0] = '\0'; }
