/*
 * Finds a named file in one of four sources and reads it into one malloc'd block. SrcLocate tries
 * the memory cache, then the linked files, then the pack archives and the disk, in an order the
 * locator settings can swap. It records the source kind and the file's position in that source in
 * the SourceItem, and SrcLoadItem later hands the item to the reader of that kind.
 * SrcLocateDefaultExt normalises the name and, for images and sounds named without a known
 * extension, tries the configured extensions in turn. The memory cache is shared state guarded by
 * gCacheLock. SrcCacheAdd locates and reads a file, then appends it to a group, dropping the
 * group's oldest entry when every slot is taken.
 */
#include "resource/source_locator.h"

#include <cstdlib>
#include <cstring>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "core/run_state.h"
#include "core/error_report.h"
#include "platform/file_io.h"
#include "resource/archive_item.h"
#include "resource/compiler_link.h"
#include "resource/pack_archive.h"

// Filled by the compiler link of a development run (resource/compiler_link.cpp).
LinkedFiles gLinked;
// Four groups with count[g] live entries each at the front of the group, in order of addition, so
// slot 0 is the oldest and is the one dropped when the group is full.
MemCache gMemCache;
std::mutex gCacheLock;
LocatorConfig gLocatorConfig;

namespace {
// Indexed by the codes of image_ext_order and sound_ext_order; code 0 is never tried, so slot 0
// holds nullptr.
constexpr const char* kImageExts[7] = {nullptr, ".png", ".bmp", ".jpg", ".gif", ".psb", ".webp"};
constexpr const char* kSoundExts[3] = {nullptr, ".ogg", ".wav"};

// Picture names taken as they stand. ".tcg" and ".psd" belong here too: without
// them neither the engine's own picture format nor the PSD refusal is reachable.
constexpr const char* kGivenImageSuffixes[] = {".bmp", ".png", ".jpg", ".gif", ".psb", ".webp", ".tcg", ".psd"};

// At least one byte is allocated, so an empty entry still yields a non-null block that callers can
// tell apart from an allocation failure.
uint8_t* CopyBlock(const uint8_t* data, uint32_t size) {
  auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (block && size) std::memcpy(block, data, size);
  return block;
}

// Slot of name in a group, or -1. Call with gCacheLock held.
int FindInGroupLocked(uint32_t group, const char* name) {
  // The first matching slot wins.
  for (uint32_t slot = 0; slot < gMemCache.count[group]; ++slot)
    if (SjisCompareNoCase(gMemCache.names[group][slot], name) == 0) return static_cast<int>(slot);
  return -1;
}
}  // namespace

// ---------------------------------------------------------------------------------
bool FileExistsOnDisk(const char* path) { return PlatPathKind(path) != 0; }

// Only a plain file is a file on disk: a folder, a FIFO or a device of the
// name is found nowhere (a FIFO would hold the read for ever).
bool SrcDiskExists(const char* name) { return PlatPathKind(name) == 1; }

// ---------------------------------------------------------------------------------
int SrcCacheFind(SourceItem* item, const char* name) {
  // The lock is held for the whole search. Groups are searched from 0 to 3, so a name cached in
  // two groups is reported in the lower one. The slot may no longer hold the name by the time
  // ItemLoadCache runs, which is why that reader checks the name again.
  std::lock_guard<std::mutex> lock(gCacheLock);
  for (uint32_t group = 0; group < kCacheGroups; ++group) {
    int slot = FindInGroupLocked(group, name);
    if (slot >= 0) {
      item->kind = kSrcCache;
      item->cache_group = group;
      item->cache_slot = static_cast<uint32_t>(slot);
      item->type_code = gMemCache.types[group][slot];
      return kSrcCache;
    }
  }
  return 0;
}

int SrcLinkedFind(SourceItem* item, const char* name) {
  // With no linked files the search ends at once; entries with a null name are skipped.
  if (gLinked.count < 1 || !gLinked.entries) return 0;
  for (uint32_t i = 0; i < gLinked.count; ++i) {
    if (gLinked.entries[i].name && SjisCompareNoCase(gLinked.entries[i].name, name) == 0) {
      item->kind = kSrcLinked;
      item->linked_index = i;
      return kSrcLinked;
    }
  }
  return 0;
}

int SrcLocate(SourceItem* item, const char* name, int want_type) {
  // Reset first, so a miss leaves the item with kind kSrcNone and type 0.
  item->kind = kSrcNone;
  item->type_code = 0;
  // Default order: cache, linked files, archives, disk. If disk_first is set for the run's mode
  // and the executable carries no appended archive, the last two swap, giving 0, 1, 3, 2.
  int order[4] = {0, 1, 2, 3};
  uint8_t disk_first = gPackage.packaged_mode ? gLocatorConfig.disk_first_packaged : gLocatorConfig.disk_first;
  if (gPackage.appended_archive != 1 && disk_first) {
    order[2] = 3;
    order[3] = 2;
  }
  for (int source : order) {
    int r = 0;
    switch (source) {
      case 0: r = SrcCacheFind(item, name); break;
      case 1: r = SrcLinkedFind(item, name); break;
      case 2: r = PackLookup(item, name); break;
      case 3:
        if (SrcDiskExists(name)) {
          item->kind = kSrcDisk;
          // want_type only matters for the disk; a cache hit takes the type stored with the entry.
          if (want_type) item->type_code = SrcTypeFromExt(name);
          r = kSrcDisk;
        }
        break;
    }
    // The first non-zero result ends the search, including a negative one. A -2 from PackLookup
    // (unreadable archive) stops the search rather than falling through to the disk.
    if (r != 0) return r;
  }
  return 0;
}

std::string SrcNormalizeName(const char* name) {
  std::string path = name;
  SjisReplaceChar(path, '\\', '/');
  // Resolve "." and ".." against an empty base, as object paths are resolved.
  std::string out;
  bool special = false;
  // The first pass only checks whether a '.', '/' or ':' appears outside double-byte characters; a
  // lead byte skips its trail byte, so trail bytes are never taken for these characters.
  for (size_t i = 0; i < path.size(); ++i) {
    auto c = static_cast<uint8_t>(path[i]);
    if (SjisIsLead(c) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '.' || c == '/' || c == ':') special = true;
  }
  if (!special) {
    out = path;
  } else {
    std::string work;
    // A leading ':' or ':/', or a leading '/', is dropped, so ":/a/b" and "/a/b" are both resolved
    // as "a/b".
    if (!path.empty() && path[0] == ':') {
      work = path.substr(path.size() > 1 && path[1] == '/' ? 2 : 1);
    } else {
      work = path.substr(!path.empty() && path[0] == '/' ? 1 : 0);
    }
    size_t i = 0;
    // Each pass either copies one '/' or takes one whole component with its ending '/'. A doubled
    // slash is therefore copied as it stands.
    while (i < work.size()) {
      if (work[i] == '/') {
        out += work[i++];
        continue;
      }
      // The next component, up to and including its "/".
      size_t start = i;
      while (i < work.size()) {
        auto c = static_cast<uint8_t>(work[i]);
        if (SjisIsLead(c) && i + 1 < work.size()) {
          i += 2;
          continue;
        }
        ++i;
        if (c == '/') break;
      }
      std::string comp = work.substr(start, i - start);
      // A "../" component removes the component before it. For "a/b/../c", out is "a/b/", which is
      // trimmed to "a/b" and cut after the last '/' to "a/"; "c" then gives "a/c". At the start,
      // "../x" gives "x".
      if (comp == "../") {
        while (!out.empty() && out.back() == '/') out.pop_back();
        // Drop the component before, keeping the "/" that ended the one before it.
        size_t cut = 0;
        for (size_t k = 0; k < out.size(); ++k) {
          auto c = static_cast<uint8_t>(out[k]);
          if (SjisIsLead(c) && k + 1 < out.size()) {
            ++k;
            continue;
          }
          if (c == '/') cut = k + 1;
        }
        out.resize(cut);
      } else if (comp != "./") {
        out += comp;
      }
    }
    // The trailing '/' is dropped, letters are lowered and '/' turns back into '\' so the result
    // matches the lower-case, '\'-separated names of the archive index and the cache.
    if (!out.empty() && out.back() == '/') out.pop_back();
  }
  SjisToLower(out);
  SjisReplaceChar(out, '/', '\\');
  return out;
}

int SrcLocateDefaultExt(SourceItem* item, std::string* path_out, const char* name, int media_class) {
  std::string base = SrcNormalizeName(name);
  bool as_given = false;
  // A name that already ends in an extension of its class is located as it stands; for kMediaAny
  // every name is located as it stands.
  if (media_class == kMediaImage) {
    for (const char* s : kGivenImageSuffixes) as_given = as_given || SrcHasSuffix(base.c_str(), s);
  } else if (media_class == kMediaSound) {
    as_given = SrcHasSuffix(base.c_str(), ".wav") || SrcHasSuffix(base.c_str(), ".ogg");
  } else if (media_class == kMediaAny) {
    as_given = true;
  }
  if (as_given) {
    *path_out = base;
    int r = SrcLocate(item, path_out->c_str(), 1);
    if (r < 0) return -1;
    // SrcLocate sets kind on a hit, so a kind of 1 or more means found.
    return item->kind >= 1 ? 0 : 1;
  }
  const uint8_t* order;
  int count, limit;
  const char* const* exts;
  // count is how many entries of the configured order are read, and limit is the highest valid
  // code. With the start settings every code is 0, so no extension is tried and the result is 1.
  if (media_class == kMediaImage) {
    order = gLocatorConfig.image_ext_order;
    count = 7;
    limit = 6;
    exts = kImageExts;
  } else if (media_class == kMediaSound) {
    order = gLocatorConfig.sound_ext_order;
    count = 2;
    limit = 2;
    exts = kSoundExts;
  } else {
    // kMediaAny was handled above, so only an unknown class reaches this point.
    return -1;
  }
  // Codes outside 1..limit are skipped. With image_ext_order {2, 1, 0...}, "bg" tries "bg.bmp" and
  // then "bg.png"; the first one found wins and path_out keeps its full path.
  for (int i = 0; i < count; ++i) {
    int code = order[i];
    if (code < 1 || code > limit) continue;
    *path_out = base + exts[code];
    int r = SrcLocate(item, path_out->c_str(), 1);
    if (r < 0) return -1;
    if (r > 0) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------
int ItemLoadDisk(SourceItem* item, const char* name) {
  // Every failure is reported here and returns -3, so callers only test for non-zero.
  int fd = PlatFileOpenRead(name);
  if (fd < 0) {
    ErrReportF(kErrFileRead, 1, {name});
    return -3;
  }
  int64_t length = PlatFileHandleSize(fd);
  // A size beyond 32 bits does not fit SourceItem::size and is refused as a read error.
  if (length < 0 || length > static_cast<int64_t>(UINT32_MAX)) {
    PlatFileClose(fd);
    ErrReportF(kErrFileRead, 1, {name});
    return -3;
  }
  auto size = static_cast<uint32_t>(length);
  // An empty file still gets a one-byte block, so data is non-null with size 0.
  auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!block) {
    PlatFileClose(fd);
    ErrReportF(kErrLoadNoMemory, 1, {name});
    return -3;
  }
  int64_t got = PlatFileReadAt(fd, 0, block, size);
  PlatFileClose(fd);
  if (got != static_cast<int64_t>(size)) {
    // A file that shrank or cannot be read is a failed read, never a short success.
    std::free(block);
    ErrReportF(kErrFileRead, 1, {name});
    return -3;
  }
  item->size = size;
  item->data = block;
  return 0;
}

int ItemLoadLinked(SourceItem* item, const char* name) {
  // linked_index comes from an earlier SrcLinkedFind; it is checked again against the current list
  // before it is used.
  if (item->linked_index >= gLinked.count || !gLinked.entries) {
    ErrReportF(kErrFileRead, 1, {name});
    return -3;
  }
  const LinkedFileEntry& e = gLinked.entries[item->linked_index];
  // The entry's bytes are copied, so the caller frees only its own block and the linked data is
  // left as it was.
  uint8_t* block = CopyBlock(e.data, e.size);
  if (!block) {
    ErrReportF(kErrLoadNoMemory, 1, {name});
    return -3;
  }
  item->size = e.size;
  item->data = block;
  return 0;
}

int ItemLoadCache(SourceItem* item, const char* name) {
  // The lock is held through the copy, so no other thread can drop or free the block while it is
  // being read.
  std::lock_guard<std::mutex> lock(gCacheLock);
  uint32_t group = item->cache_group, slot = item->cache_slot;
  // The cache may have changed since the lookup: take the entry by its name.
  if (group >= kCacheGroups || slot >= gMemCache.count[group] ||
      SjisCompareNoCase(gMemCache.names[group][slot], name) != 0) {
    int found = -1;
    for (group = 0; group < kCacheGroups && found < 0; ++group) found = FindInGroupLocked(group, name);
    if (found < 0) {
      ErrReportF(kErrFileRead, 1, {name});
      return -3;
    }
    // The for loop's increment runs once more after the find succeeds, leaving group one past the
    // matching group; this step undoes that.
    --group;
    slot = static_cast<uint32_t>(found);
  }
  uint8_t* block = CopyBlock(gMemCache.data[group][slot], gMemCache.sizes[group][slot]);
  if (!block) {
    ErrReportF(kErrLoadNoMemory, 1, {name});
    return -3;
  }
  item->size = gMemCache.sizes[group][slot];
  item->data = block;
  return 0;
}

int SrcLoadItem(SourceItem* item, const char* name) {
  // The kind that SrcLocate chose decides the reader. kSrcNone and unknown kinds return -2 without
  // a report.
  switch (item->kind) {
    case kSrcDisk: return ItemLoadDisk(item, name);
    case kSrcArchive: return ItemLoadPack(item, name);
    case kSrcLinked: return ItemLoadLinked(item, name);
    case kSrcCache: return ItemLoadCache(item, name);
    default: return -2;
  }
}

// ---------------------------------------------------------------------------------
void SrcCacheUnlink(uint32_t group, uint32_t slot) {
  // Example: with count 3 and slot 0, slots 1 and 2 move to 0 and 1 and slot 2 is emptied, while
  // count stays 3. The removed slot's data pointer is overwritten, so the caller must free it or
  // save it first.
  uint32_t count = gMemCache.count[group];
  if (slot >= count) return;
  gMemCache.names[group][slot].clear();
  gMemCache.bytes[group] -= gMemCache.sizes[group][slot];
  for (uint32_t s = slot; s + 1 < count; ++s) {
    gMemCache.names[group][s] = std::move(gMemCache.names[group][s + 1]);
    gMemCache.data[group][s] = gMemCache.data[group][s + 1];
    gMemCache.sizes[group][s] = gMemCache.sizes[group][s + 1];
    gMemCache.types[group][s] = gMemCache.types[group][s + 1];
  }
  if (count) {
    gMemCache.names[group][count - 1].clear();
    gMemCache.data[group][count - 1] = nullptr;
  }
}

int SrcCacheAdd(uint32_t group, uint32_t /*count*/, const char* name, int media_class, bool /*group_full*/) {
  if (group >= kCacheGroups) return -1;
  SourceItem item;
  std::string path;
  // The lookup runs without the lock: SrcCacheFind takes gCacheLock itself, and std::mutex cannot
  // be locked twice by one thread.
  int r = SrcLocateDefaultExt(&item, &path, name, media_class);
  if (r < 0) return -1;
  // A file found nowhere is not an error: nothing is added and the call returns 0.
  if (r == 1) return 0;
  {
    std::lock_guard<std::mutex> lock(gCacheLock);
    // Only a hit in this same group is moved. A hit in another group falls through and is read, as
    // a copy, into this group.
    int slot = item.kind == kSrcCache && item.cache_group == group ? FindInGroupLocked(group, path.c_str()) : -1;
    if (slot >= 0) {
      // Re-adding moves the entry to the end without reading it again.
      uint32_t size = gMemCache.sizes[group][slot];
      uint8_t type = gMemCache.types[group][slot];
      uint8_t* data = gMemCache.data[group][slot];
      SrcCacheUnlink(group, static_cast<uint32_t>(slot));
      // The unlink leaves count unchanged, so the last slot is free for the moved entry. The
      // unlink also subtracted the entry's size, and the line below adds it back.
      uint32_t last = gMemCache.count[group] - 1;
      gMemCache.names[group][last] = path;
      gMemCache.sizes[group][last] = size;
      gMemCache.types[group][last] = type;
      gMemCache.data[group][last] = data;
      gMemCache.bytes[group] += size;
      return 0;
    }
  }
  // The file is read without the lock, because ItemLoadCache takes the lock itself and disk or
  // archive reads can take a while.
  if (SrcLoadItem(&item, path.c_str()) != 0) return -1;
  // The group's own count decides, whatever the caller saw: the table can never
  // be written past its end.
  std::lock_guard<std::mutex> lock(gCacheLock);
  uint32_t at;
  // A full group drops its oldest entry: slot 0's data is freed, the rest shift down, and the new
  // entry takes the last slot, so with 512 entries the new one lands in slot 511.
  if (gMemCache.count[group] >= kCacheSlots) {
    std::free(gMemCache.data[group][0]);
    gMemCache.data[group][0] = nullptr;
    SrcCacheUnlink(group, 0);
    at = gMemCache.count[group] - 1;
  } else {
    at = gMemCache.count[group]++;
  }
  gMemCache.names[group][at] = path;
  gMemCache.sizes[group][at] = item.size;
  gMemCache.types[group][at] = item.type_code;
  gMemCache.data[group][at] = item.data;
  gMemCache.bytes[group] += item.size;
  return 0;
}

void SrcCacheClear() {
  std::lock_guard<std::mutex> lock(gCacheLock);
  for (uint32_t g = 0; g < kCacheGroups; ++g) {
    for (uint32_t s = 0; s < gMemCache.count[g]; ++s) {
      std::free(gMemCache.data[g][s]);
      gMemCache.data[g][s] = nullptr;
      gMemCache.names[g][s].clear();
    }
    // count and bytes go back to 0 together, so a cleared group reads as empty with no bytes
    // counted.
    gMemCache.count[g] = 0;
    gMemCache.bytes[g] = 0;
  }
}

void SrcResetState() {
  SrcCacheClear();
  CompilerLinkResetState();
  gLocatorConfig = LocatorConfig{};
}
