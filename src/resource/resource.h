// The resource store's entry points used by the frame, the scramble tables and
// the compression entries that the engine reaches as sibling libraries.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Scramble tables (built once at start-up; the archive names' table is built
// where it is read, PackStoredLengthToTrue) -----------------------------------------
extern uint8_t gScriptKey[4];
int AppInitScrambleTables();

// ---- Archives -----------------------------------------------------------------------
// Scans the folders and builds the archive index: 0, or -1 after a report.
int PackBuildIndex();

// ---- Block compression switches, fixed for the whole run: saved variables and the
// memory store use the block compressor (so its library is always loaded), archive
// items are always deflate data ------------------------------------------------------
inline constexpr uint8_t kSaveVarUseSnp = 1;
inline constexpr uint8_t kSaveMemUseSnp = 1;
inline constexpr uint8_t kSaveCgUseSnp = 1;
inline constexpr uint8_t kPackUseSnp = 0;
bool AnyBlockCompressionSwitch();
