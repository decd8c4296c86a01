#include <cstring>

#include "common/chosen_values.h"
#include "resource/resource.h"

uint8_t gPackNamePermutation[256];
uint8_t gScriptKey[4];

int AppInitScrambleTables() {
  BuildPackNamePermutation(gPackNamePermutation);
  BuildScriptKey(gScriptKey);
  return 0;
}

bool AnyBlockCompressionSwitch() {
  return kSaveVarUseSnp == 1 || kSaveMemUseSnp == 1 || kSaveCgUseSnp == 1 || kPackUseSnp == 1;
}
