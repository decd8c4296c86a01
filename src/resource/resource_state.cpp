#include <cstring>

#include "common/chosen_values.h"
#include "resource/resource.h"

uint8_t gPackNamePermutation[256];
uint8_t gScriptKey[4];
uint8_t gSaveVarUseSnp = 1;
uint8_t gSaveMemUseSnp = 1;
uint8_t gSaveCgUseSnp = 1;
// Archive items are always deflate data.
uint8_t gPackUseSnp = 0;
uint32_t gSaveMemBlocks[4][501];

int AppInitScrambleTables() {
  BuildPackNamePermutation(gPackNamePermutation);
  BuildScriptKey(gScriptKey);
  return 0;
}

bool AnyBlockCompressionSwitch() {
  return gSaveVarUseSnp == 1 || gSaveMemUseSnp == 1 || gSaveCgUseSnp == 1 || gPackUseSnp == 1;
}

// Present but empty until save data lands.
void SaveFreeBuffers(int) {}
