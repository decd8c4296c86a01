// File sources and the locator: every file the engine reads at run time is found
// in one of four sources (memory cache, linked files, pack archives, disk) and
// read by the reader of its source kind into one heap block the caller frees.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

enum SourceKind : uint8_t {
  kSrcNone = 0,
  kSrcDisk = 1,
  kSrcArchive = 2,
  kSrcLinked = 3,
  kSrcCache = 4,
};

// What the locator hands to the readers (one per lookup, on the caller's stack).
struct SourceItem {
  uint32_t size = 0;
  uint8_t* data = nullptr;  // heap block (malloc) holding the whole file; the caller frees it
  uint8_t kind = kSrcNone;
  uint8_t type_code = 0;
  uint32_t index_slot = 0;      // archive: position of the entry in the index
  uint32_t archive_number = 0;  // archive: index into gPack.names
  int64_t item_header_pos = 0;  // archive: position of the entry's method byte
  uint32_t linked_index = 0;    // linked file: index into gLinked.entries
  uint32_t cache_group = 0;     // memory cache: group 0..3
  uint32_t cache_slot = 0;      // memory cache: slot within the group
};

// Type codes by the name's ending.
enum : uint8_t {
  kTypeBmp = 1,
  kTypePng = 2,
  kTypeJpg = 3,
  kTypeGif = 4,
  kTypeWav = 5,
  kTypeOgg = 6,
  kTypePsd = 7,
  kTypeTcg = 8,
  kTypePsb = 9,
  kTypeWebp = 10,
};

// Media classes of SrcLocateDefaultExt.
enum : int { kMediaImage = 0, kMediaSound = 1, kMediaAny = 9 };

// ---- Settings of the game configuration ------------------------------------------
// The compiled game configuration sets these when it is read; until then the
// archives come before the disk and no default extension is tried.
struct LocatorConfig {
  uint8_t disk_first = 0;           // disk before archives
  uint8_t disk_first_packaged = 0;  // disk before archives in a packaged run
  uint8_t image_ext_order[8] = {};  // 7 read: 1 .png 2 .bmp 3 .jpg 4 .gif 5 .psb 6 .webp
  uint8_t sound_ext_order[4] = {};  // 2 read: 1 .ogg 2 .wav
};
extern LocatorConfig gLocatorConfig;

// ---- Linked files (compiled files handed over by the compiler link) --------------
struct LinkedFileEntry {
  const char* name;
  uint32_t size;
  const uint8_t* data;
};
struct LinkedFiles {
  LinkedFileEntry* entries = nullptr;
  uint32_t count = 0;
};
extern LinkedFiles gLinked;

// ---- Memory cache ---------------------------------------------------------------
inline constexpr int kCacheGroups = 4;
inline constexpr uint32_t kCacheSlots = 512;
struct MemCache {
  std::string names[kCacheGroups][kCacheSlots];  // lower-case paths
  uint32_t sizes[kCacheGroups][kCacheSlots];
  uint8_t types[kCacheGroups][kCacheSlots];
  uint8_t* data[kCacheGroups][kCacheSlots];
  uint32_t count[kCacheGroups];
  uint32_t bytes[kCacheGroups];
};
extern MemCache gMemCache;
// Guards every change of the cache and every find-and-copy from it: the sound
// thread looks files up while the frame's thread may change the cache.
extern std::mutex gCacheLock;

// ---- The locator ------------------------------------------------------------------
// 4 memory cache, 3 linked file, 2 archive, 1 disk, 0 not found, -2 an archive
// cannot be read.
int SrcLocate(SourceItem* item, const char* name, int want_type);
// 0 found (path_out holds the path found, extension included), 1 not found,
// -1 error (an archive cannot be read, or an unknown class).
int SrcLocateDefaultExt(SourceItem* item, std::string* path_out, const char* name, int media_class);
// Normalises a name as the locator does: "/" and "\" alike, "." and ".."
// resolved, ASCII letters lower-cased, "\" separators.
std::string SrcNormalizeName(const char* name);

int SrcCacheFind(SourceItem* item, const char* name);
int SrcLinkedFind(SourceItem* item, const char* name);
bool SrcDiskExists(const char* name);

// Readers: 0 success with the item's size and data set, non-zero failure (reported).
int ItemLoadDisk(SourceItem* item, const char* name);
int ItemLoadLinked(SourceItem* item, const char* name);
int ItemLoadCache(SourceItem* item, const char* name);
// The reader of the item's kind (kind 2 is ItemLoadPack); -2 for an unknown kind.
int SrcLoadItem(SourceItem* item, const char* name);

uint8_t SrcTypeFromExt(const char* name);
bool SrcHasSuffix(const char* s, const char* suffix);
bool FileExistsOnDisk(const char* path);

// Memory-cache changes (file command): 0 or -1.
int SrcCacheAdd(uint32_t group, uint32_t count, const char* name, int media_class, bool group_full);
// Frees the entry's name, subtracts its size and moves the later entries down;
// neither frees the data nor changes the count. Call with gCacheLock held.
void SrcCacheUnlink(uint32_t group, uint32_t slot);
// Empties every group (shutdown, tests).
void SrcCacheClear();
// Empties the cache and returns the linked files and the configured order to
// their start values (start-up and tests).
void SrcResetState();
