// The resource store's entry points used by the frame, the scramble tables and
// the compression entries that the engine reaches as sibling libraries.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Scramble tables (built once at start-up) -------------------------------------
extern uint8_t gPackNamePermutation[256];
extern uint8_t gScriptKey[4];
int AppInitScrambleTables();

// ---- Archives -----------------------------------------------------------------------
// Scans the folders and builds the archive index: 0, or -1 after a report.
int PackBuildIndex();

// ---- Block compression switches (always 1: the block library is always loaded) ----
extern uint8_t gSaveVarUseSnp;
extern uint8_t gSaveMemUseSnp;
extern uint8_t gSaveCgUseSnp;
extern uint8_t gPackUseSnp;
bool AnyBlockCompressionSwitch();

// ---- Save data ------------------------------------------------------------------------
extern uint32_t gSaveMemBlocks[4][501];
void SaveFreeBuffers(int which);
