#include <cstring>

#include "common/chosen_values.h"
#include "resource/resource.h"

uint8_t gPackNamePermutation[256];
uint8_t gScriptKey[4];
SaveState gSave;

int AppInitScrambleTables() {
  BuildPackNamePermutation(gPackNamePermutation);
  BuildScriptKey(gScriptKey);
  return 0;
}

bool AnyBlockCompressionSwitch() {
  return kSaveVarUseSnp == 1 || kSaveMemUseSnp == 1 || kSaveCgUseSnp == 1 || kPackUseSnp == 1;
}

// Present but empty until save data lands.
void SaveFreeBuffers(int) {}
