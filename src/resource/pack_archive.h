// Pack archives and the archive index. Every ".tpf" file of the game folder and
// its "pac" subfolder (or the package appended to the executable) is registered
// at start-up; one index sorted by name hash covers all their entries, and the
// update archives "update1.tpf" .. "update9.tpf" replace older entries.
//
// Archive file (little-endian): "TPF\0", version (>= 234), entry count, directory
// size, 16 unused bytes, then the directory of entries:
//   u32 name hash, u8 stored length, stored name, u8 type code, u8 method,
//   u32 unpacked size, u32 stored size, u64 data position, u32 data hash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SourceItem;

inline constexpr uint32_t kPackMaxArchives = 100;
inline constexpr uint32_t kPackMaxEntries = 200000;
inline constexpr int32_t kPackMinVersion = 234;
inline constexpr uint32_t kPackHeaderSize = 32;
inline constexpr uint32_t kPackEntryFixedSize = 27;  // an entry is 27 + name length bytes
inline constexpr char kPackConfigName[] = "tvbin\\tvcfg.tbn";

// An open archive. Archives keep one descriptor each for the whole run; a stream
// shares it and reads at its own position, so any thread may read at once.
struct PackStream {
  int fd = -1;
  uint8_t open = 0;
  uint8_t owned = 0;    // the stream opened the descriptor itself
  int64_t base = 0;     // where the archive starts in the file
  uint64_t length = 0;  // bytes of the archive from its base
  uint64_t pos = 0;     // relative to the base
};
int PackStreamOpen(PackStream* stream, const char* path);    // 0, or -1 (open flag 0)
int PackStreamAttach(PackStream* stream, uint32_t archive);  // shares the archive's descriptor
void PackStreamSeek(PackStream* stream, uint64_t pos);
uint64_t PackStreamTell(const PackStream* stream);
bool PackStreamRead(PackStream* stream, void* buffer, size_t size);  // false on a short read
bool PackStreamReadU8(PackStream* stream, uint8_t* value);
bool PackStreamReadU32(PackStream* stream, uint32_t* value);
bool PackStreamReadU64(PackStream* stream, uint64_t* value);
void PackStreamClose(PackStream* stream);

// ---- Registry and index -----------------------------------------------------------
struct PackIndex {
  std::string names[kPackMaxArchives];  // registered paths, by archive number
  uint32_t count = 0;
  std::string update_paths[10];  // slots 1..9
  uint32_t entry_total = 0;
  std::vector<uint32_t> hashes;
  std::vector<uint32_t> archive_of;
  std::vector<uint32_t> entry_offsets;  // position of the stored length byte
  uint32_t scan_depth = 1;
  // One descriptor per registered archive, opened at registration and kept for
  // the run; lookups and item reads use positioned reads on it.
  int fds[kPackMaxArchives];
  int64_t bases[kPackMaxArchives] = {};
  uint64_t lengths[kPackMaxArchives] = {};
  uint64_t entry_sum = 0;  // entry counts as registered (no 32-bit wrap)
  PackIndex() {
    for (int& fd : fds) fd = -1;
  }
};
extern PackIndex gPack;

int PackBuildIndex();
int PackScanFolder(uint32_t depth_limit, const char* start_path);
int PackRegister(const char* path);  // 0 registered or skipped, -1 limit/version/bad file, -2 cannot open
// 2 found, 0 not found, -2 the archive cannot be read. name: lower-case, "\" separators.
int PackLookup(SourceItem* item, const char* name);
void PackIndexSort(int64_t first, int64_t last);
void PackIndexSwap(int64_t i, int64_t j);
// The archive's path as messages name it.
std::string PackArchivePath(uint32_t archive);
// Closes every descriptor and returns the registry and the index to their start
// values (start-up and tests).
void PackReset();

// Stored-name scrambling (the project's permutation and name constant).
uint8_t PackStoredLengthToTrue(uint8_t stored);
void PackRecoverName(const uint8_t* stored, size_t length, char* out);
