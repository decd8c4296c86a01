/*
 * Holds the script key, which AppInitScrambleTables fills once, and reports whether any
 * block-compression switch is set.
 */
#include <cstring>

#include "common/chosen_values.h"
#include "resource/resource.h"

uint8_t gScriptKey[4];

int AppInitScrambleTables() {
  BuildScriptKey(gScriptKey);
  return 0;
}

bool AnyBlockCompressionSwitch() {
  return kSaveVarUseSnp == 1 || kSaveMemUseSnp == 1 || kSaveCgUseSnp == 1 || kPackUseSnp == 1;
}
