// Command handlers of the script machine that are present and empty (they
// continue the task) until the array command is built.
#include "script/command_table.h"

int CmdArrayEdit() { return 0; }
