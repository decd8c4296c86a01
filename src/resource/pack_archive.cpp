#include "resource/pack_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "common/hash.h"
#include "common/sjis.h"
#include "core/run_state.h"
#include "core/error_report.h"
#include "platform/file_io.h"
#include "resource/resource.h"
#include "resource/source_locator.h"

PackIndex gPack;

namespace {
constexpr uint32_t kMaxFolders = 1000;
constexpr uint32_t kMaxFolderDepth = 32;

// "update1.tpf" .. "update9.tpf" (any case): 1..9, else 0.
int UpdateNumber(const std::string& file_name) {
  if (file_name.size() != 11) return 0;
  if (SjisCompareNoCase(std::string_view(file_name).substr(0, 6), "update") != 0) return 0;
  char d = file_name[6];
  if (d < '1' || d > '9') return 0;
  if (SjisCompareNoCase(std::string_view(file_name).substr(7), ".tpf") != 0) return 0;
  return d - '0';
}

// The registered name's file name without its extension is "update1" .. "update9".
bool IsUpdateArchive(const std::string& path) {
  char name[261];
  if (!SysPathFileName(name, sizeof name, path.c_str())) std::snprintf(name, sizeof name, "%s", path.c_str());
  std::string base = name;
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.resize(dot);
  return base.size() == 7 && SjisCompareNoCase(std::string_view(base).substr(0, 6), "update") == 0 && base[6] >= '1' &&
         base[6] <= '9';
}
}  // namespace

// ---------------------------------------------------------------------------------
int PackStreamOpen(PackStream* stream, const char* path) {
  *stream = PackStream{};
  int fd;
  int64_t base = 0;
  if (gPackage.appended_archive) {
    // The package lives inside the executable, whatever the registered name.
    fd = PlatFileOpenReadHost(gPaths.exe_path_host);
    base = static_cast<int64_t>(gPackage.offset) + static_cast<int64_t>(gPackage.base);
  } else {
    fd = PlatFileOpenRead(path);
  }
  if (fd < 0) return -1;
  int64_t size = PlatFileHandleSize(fd);
  if (size < 0) {
    PlatFileClose(fd);
    return -1;
  }
  stream->fd = fd;
  stream->open = 1;
  stream->owned = 1;
  stream->base = base;
  stream->length = size > base ? static_cast<uint64_t>(size - base) : 0;
  return 0;
}

int PackStreamAttach(PackStream* stream, uint32_t archive) {
  *stream = PackStream{};
  if (archive >= kPackMaxArchives || gPack.fds[archive] < 0) return -1;
  stream->fd = gPack.fds[archive];
  stream->open = 1;
  stream->base = gPack.bases[archive];
  stream->length = gPack.lengths[archive];
  return 0;
}

void PackStreamSeek(PackStream* stream, uint64_t pos) { stream->pos = pos; }

uint64_t PackStreamTell(const PackStream* stream) { return stream->pos; }

bool PackStreamRead(PackStream* stream, void* buffer, size_t size) {
  if (!stream->open) return false;
  // Nothing past the archive's own end is ever read.
  if (stream->pos > stream->length || size > stream->length - stream->pos) return false;
  int64_t got = PlatFileReadAt(stream->fd, static_cast<uint64_t>(stream->base) + stream->pos, buffer, size);
  if (got != static_cast<int64_t>(size)) return false;
  stream->pos += size;
  return true;
}

bool PackStreamReadU8(PackStream* stream, uint8_t* value) { return PackStreamRead(stream, value, 1); }

bool PackStreamReadU32(PackStream* stream, uint32_t* value) {
  uint8_t b[4];
  if (!PackStreamRead(stream, b, 4)) return false;
  *value = LoadU32(b);
  return true;
}

bool PackStreamReadU64(PackStream* stream, uint64_t* value) {
  uint8_t b[8];
  if (!PackStreamRead(stream, b, 8)) return false;
  std::memcpy(value, b, 8);
  return true;
}

void PackStreamClose(PackStream* stream) {
  if (stream->open && stream->owned) PlatFileClose(stream->fd);
  *stream = PackStream{};
}

// ---------------------------------------------------------------------------------
std::string PackArchivePath(uint32_t archive) {
  if (archive >= kPackMaxArchives) return {};
  if (gPackage.packaged_mode) return gPack.names[archive];
  return gPaths.exe_dir + gPack.names[archive];
}

void PackReset() {
  for (int fd : gPack.fds)
    if (fd >= 0) PlatFileClose(fd);
  gPack = PackIndex{};
}

int PackRegister(const char* path) {
  if (gPack.count >= kPackMaxArchives) return ErrReportF(kErrTooManyArchives, 1, {static_cast<int>(kPackMaxArchives)});
  uint32_t number = gPack.count;
  gPack.names[number] = path;
  PackStream s;
  if (PackStreamOpen(&s, path) != 0) {
    ErrReportF(kErrBadFile, 1, {path});
    return -2;
  }
  uint8_t head[12] = {};
  uint64_t available = std::min<uint64_t>(s.length, sizeof head);
  if (!PackStreamRead(&s, head, static_cast<size_t>(available)) || available < 4 ||
      std::memcmp(head, "TPF\0", 4) != 0) {
    // Not an archive of ours: left alone without a word.
    PackStreamClose(&s);
    gPack.names[number].clear();
    return 0;
  }
  if (available < sizeof head) {
    PackStreamClose(&s);
    return ErrReportF(kErrBadFile, 1, {path});
  }
  int32_t version;
  std::memcpy(&version, head + 4, 4);
  if (version < kPackMinVersion) {
    PackStreamClose(&s);
    return ErrReportF(kErrArchiveVersion, 1, {path});
  }
  gPack.fds[number] = s.fd;  // kept open for the run
  gPack.bases[number] = s.base;
  gPack.lengths[number] = s.length;
  gPack.entry_sum += LoadU32(head + 8);
  gPack.entry_total = static_cast<uint32_t>(std::min<uint64_t>(gPack.entry_sum, UINT32_MAX));
  if (gPack.entry_sum >= kPackMaxEntries) {
    gPack.count = number + 1;  // so that a reset closes its descriptor
    return ErrReportF(kErrTooManyEntries, 1, {static_cast<int>(kPackMaxEntries)});
  }
  gPack.count = number + 1;
  if (gPack.count >= kPackMaxArchives) return ErrReportF(kErrTooManyArchives, 1, {static_cast<int>(kPackMaxArchives)});
  return 0;
}

int PackScanFolder(uint32_t depth_limit, const char* start_path) {
  struct Queued {
    std::string path;
    uint32_t depth;
  };
  std::vector<Queued> queue;
  queue.push_back({start_path, 1});
  for (size_t qi = 0; qi < queue.size(); ++qi) {
    std::string folder = queue[qi].path;
    uint32_t depth = queue[qi].depth;
    std::vector<PlatFolderEntry> entries = PlatListFolderEntries(folder);
    // A steady order, whatever order the host lists in.
    std::sort(entries.begin(), entries.end(), [](const PlatFolderEntry& a, const PlatFolderEntry& b) {
      std::string x = a.name, y = b.name;
      SjisToLower(x);
      SjisToLower(y);
      return x != y ? x < y : a.name < b.name;
    });
    for (const PlatFolderEntry& e : entries) {
      if (e.name == "." || e.name == "..") continue;
      std::string full = folder + "\\" + e.name;
      if (!e.is_folder && e.name.size() >= 4 && SrcHasSuffix(e.name.c_str(), ".tpf")) {
        // Only a plain file is an archive: anything else of the name (a FIFO,
        // a device) is passed over as a folder of that name is.
        if (PlatPathKind(full) != 1) continue;
        SjisToLower(full);
        if (int n = UpdateNumber(e.name)) {
          gPack.update_paths[n] = full;
        } else if (PackRegister(full.c_str()) != 0) {
          return -1;
        }
      } else if (e.is_folder && SjisCompareNoCase(e.name, "pac") == 0 && depth_limit >= depth) {
        if (queue.size() >= kMaxFolders) return ErrReport(kErrTooManyFolders, 1);
        if (depth >= kMaxFolderDepth) return ErrReport(kErrFolderTooDeep, 1);
        queue.push_back({full, depth + 1});
      }
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------
void PackIndexSwap(int64_t i, int64_t j) {
  std::swap(gPack.hashes[static_cast<size_t>(i)], gPack.hashes[static_cast<size_t>(j)]);
  std::swap(gPack.archive_of[static_cast<size_t>(i)], gPack.archive_of[static_cast<size_t>(j)]);
  std::swap(gPack.entry_offsets[static_cast<size_t>(i)], gPack.entry_offsets[static_cast<size_t>(j)]);
}

namespace {
// Sorts (hash << 32 | position) keys by hash, stable, so entries of equal hash
// keep their directory order; spare holds n keys. The positions are distinct,
// so ordering the whole keys is that stable order. Small sets are sorted in
// place: the two radix passes of 16 bits cost two sweeps of 65,536 counters
// whatever the number of keys, which only pays off for large indexes.
void SortKeysByHash(uint64_t* keys, uint64_t* spare, size_t n) {
  if (n < 16384) {
    std::sort(keys, keys + n);
    return;
  }
  std::vector<uint32_t> counts(65537);
  for (int shift = 32; shift < 64; shift += 16) {
    std::fill(counts.begin(), counts.end(), 0);
    for (size_t i = 0; i < n; ++i) ++counts[((keys[i] >> shift) & 0xFFFF) + 1];
    for (size_t b = 0; b < 65536; ++b) counts[b + 1] += counts[b];
    for (size_t i = 0; i < n; ++i) spare[counts[(keys[i] >> shift) & 0xFFFF]++] = keys[i];
    std::swap(keys, spare);
  }
  // An even number of passes: the sorted keys are back in the caller's array.
}
}  // namespace

void PackIndexSort(int64_t first, int64_t last) {
  // Entries of equal hash never answer the same name, so their order among
  // themselves does not matter to any lookup.
  if (first >= last) return;
  const size_t n = static_cast<size_t>(last - first + 1), f = static_cast<size_t>(first);
  std::vector<uint64_t> keys(n), spare(n);
  for (size_t i = 0; i < n; ++i) keys[i] = (static_cast<uint64_t>(gPack.hashes[f + i]) << 32) | i;
  SortKeysByHash(keys.data(), spare.data(), n);
  std::vector<uint32_t> archive(n), offset(n);
  for (size_t i = 0; i < n; ++i) {
    size_t from = f + static_cast<uint32_t>(keys[i]);
    archive[i] = gPack.archive_of[from];
    offset[i] = gPack.entry_offsets[from];
  }
  for (size_t i = 0; i < n; ++i) {
    gPack.hashes[f + i] = static_cast<uint32_t>(keys[i] >> 32);
    gPack.archive_of[f + i] = archive[i];
    gPack.entry_offsets[f + i] = offset[i];
  }
}

namespace {
// The archives of the game: the package or the archives found in the folders,
// then the update archives in their order. 0, or -1 after a report.
int RegisterArchives() {
  PackReset();
  if (gPackage.appended_archive) {
    if (PackRegister("*") != 0) return -1;
  } else if (PackScanFolder(gPack.scan_depth, ".") != 0) {
    return -1;
  }
  for (int n = 1; n <= 9; ++n) {
    if (gPack.update_paths[n].empty()) continue;
    if (PackRegister(gPack.update_paths[n].c_str()) != 0) return -1;
  }
  return 0;
}

// Every entry of every registered archive in directory order, and the
// directories themselves: they stay in memory until the index is built, so
// that names are compared without reading the archives again. Every array is
// written for each entry before it is read, so none is cleared first.
struct DirectoryEntries {
  explicit DirectoryEntries(uint32_t entries)
      : total(entries),
        keys(new uint64_t[entries]),
        arch_of(new uint32_t[entries]),
        offset_of(new uint32_t[entries]),
        name_at(new uint32_t[entries]),
        name_len(new uint8_t[entries]),
        directories(gPack.count),
        archive_is_update(gPack.count, 0) {}

  // The stored name of entry k, in its directory.
  std::string_view NameOf(uint32_t k) const {
    return std::string_view(reinterpret_cast<const char*>(directories[arch_of[k]].get() + name_at[k]), name_len[k]);
  }

  uint32_t total;
  std::unique_ptr<uint64_t[]> keys;  // hash << 32 | entry
  std::unique_ptr<uint32_t[]> arch_of;
  std::unique_ptr<uint32_t[]> offset_of;
  std::unique_ptr<uint32_t[]> name_at;  // where the stored name starts in its directory
  std::unique_ptr<uint8_t[]> name_len;
  std::vector<std::unique_ptr<uint8_t[]>> directories;
  std::vector<uint8_t> archive_is_update;
  int64_t first_config = -1;  // the first entry that holds the compiled configuration
  uint32_t read = 0;          // entries read so far
};

// The compiled configuration in an archive means a packaged game. Names
// compare as texts, so the name may go on after a zero byte.
bool IsConfigName(const uint8_t* stored, uint8_t length) {
  constexpr size_t kConfigLength = sizeof kPackConfigName - 1;
  if (length < kConfigLength) return false;
  char name[kConfigLength + 2];
  PackRecoverName(stored, length > kConfigLength ? kConfigLength + 1 : kConfigLength, name);
  return name[kConfigLength] == 0 && SjisCompareNoCase(std::string_view(name, kConfigLength), kPackConfigName) == 0;
}

// Reads archive a's directory in one block and checks every entry to lie
// inside it. 0, or -1 after a report.
int ReadDirectory(DirectoryEntries& d, uint32_t a) {
  std::string path = PackArchivePath(a);
  PackStream s;
  if (PackStreamAttach(&s, a) != 0) return ErrReportF(kErrBadFile, 1, {path});
  uint32_t count = 0, dir_size = 0;
  PackStreamSeek(&s, 8);
  if (!PackStreamReadU32(&s, &count) || !PackStreamReadU32(&s, &dir_size) ||
      dir_size > s.length - std::min<uint64_t>(s.length, kPackHeaderSize) || dir_size > UINT32_MAX - kPackHeaderSize)
    return ErrReportF(kErrBadFile, 1, {path});
  // Not cleared first: filled whole by its read.
  d.directories[a].reset(new uint8_t[static_cast<size_t>(dir_size) + 1]);
  uint8_t* dir = d.directories[a].get();
  PackStreamSeek(&s, kPackHeaderSize);
  if (!PackStreamRead(&s, dir, dir_size)) return ErrReportF(kErrBadFile, 1, {path});
  d.archive_is_update[a] = IsUpdateArchive(gPack.names[a]) ? 1 : 0;
  ByteReader r(dir, dir_size);
  // The arrays and the counts in locals: the stores into the arrays cannot then
  // be taken to change them.
  uint64_t* keys = d.keys.get();
  uint32_t *arch_of = d.arch_of.get(), *offset_of = d.offset_of.get(), *name_at = d.name_at.get();
  uint8_t* name_len = d.name_len.get();
  const uint32_t total = d.total;
  uint32_t e = d.read;
  int64_t first_config = d.first_config;
  for (uint32_t i = 0; i < count; ++i, ++e) {
    if (e >= total) return ErrReportF(kErrBadFile, 1, {path});
    size_t at = r.pos;
    uint32_t hash = r.U32();
    uint8_t length = PackStoredLengthToTrue(r.U8());
    size_t name_pos = r.pos;
    const uint8_t* stored = r.Take(length);
    r.Skip(kPackEntryFixedSize - 5);
    if (r.failed) return ErrReportF(kErrBadFile, 1, {path});
    keys[e] = (static_cast<uint64_t>(hash) << 32) | e;
    arch_of[e] = a;
    offset_of[e] = static_cast<uint32_t>(kPackHeaderSize + at + 4);
    name_at[e] = static_cast<uint32_t>(name_pos);
    name_len[e] = length;
    if (first_config < 0 && IsConfigName(stored, length)) first_config = e;
  }
  d.read = e;
  d.first_config = first_config;
  return 0;
}

// Sorting by hash brings the candidates for a repeated path together.
void SortEntriesByHash(DirectoryEntries& d) {
  if (d.total <= 1) return;
  std::unique_ptr<uint64_t[]> spare(new uint64_t[d.total]);
  SortKeysByHash(d.keys.get(), spare.get(), d.total);
}

// The same path twice, over the entries sorted by hash. Within one hash the
// entries are taken in directory order, and each path has at most one live
// entry, which a later entry of an update archive replaces (marked in
// replaced). Any other repeat stops the start: the first entry, in directory
// order, that repeats a path, or -1 when none does.
int64_t SearchRepeats(const DirectoryEntries& d, std::vector<uint8_t>& replaced) {
  const uint64_t* keys = d.keys.get();
  const uint32_t total = d.total;
  int64_t error_at = -1;
  // The live entry of each stored name within one hash run. A map, so that an
  // archive crafted with many names of one hash costs no more than any other.
  // (Stored names map one to one onto paths, so they compare as the paths do.)
  std::unordered_map<std::string_view, uint32_t> live;
  for (size_t i = 0; i < total;) {
    size_t j = i + 1;
    while (j < total && (keys[j] >> 32) == (keys[i] >> 32)) ++j;
    if (j - i > 1) {
      live.clear();
      // Short runs (the usual case: an update and the entry it replaces) are
      // compared directly; long ones through the map.
      const bool small = j - i <= 8;
      uint32_t small_live[8];
      size_t small_count = 0;
      for (size_t p = i; p < j; ++p) {
        uint32_t cur = static_cast<uint32_t>(keys[p]);
        if (error_at >= 0 && cur > error_at) break;
        uint32_t* holder = nullptr;
        if (small) {
          std::string_view name = d.NameOf(cur);
          for (size_t q = 0; q < small_count && !holder; ++q)
            if (d.NameOf(small_live[q]) == name) holder = &small_live[q];
          if (!holder) {
            small_live[small_count++] = cur;
            continue;
          }
        } else {
          auto [it, fresh] = live.try_emplace(d.NameOf(cur), cur);
          if (fresh) continue;
          holder = &it->second;
        }
        if (!d.archive_is_update[d.arch_of[cur]]) {
          error_at = static_cast<int64_t>(cur);
          break;
        }
        replaced[*holder] = 1;
        *holder = cur;  // the newer entry is the live one now
      }
    }
    i = j;
  }
  return error_at;
}

int ReportDuplicate(const DirectoryEntries& d, uint32_t k) {
  char name[256];
  PackRecoverName(reinterpret_cast<const uint8_t*>(d.NameOf(k).data()), d.name_len[k], name);
  return ErrReportF(kErrDuplicateEntry, 0, {name});
}

// Fills the index arrays in hash order. A replaced entry's hash becomes 1 when
// it was 0 and 0 otherwise, so that it is never found again; it then sorts in
// front (hash 0 before hash 1, each in the order the live entries of that hash
// had).
void FillIndex(const DirectoryEntries& d, const std::vector<uint8_t>& replaced) {
  const uint32_t total = d.total;
  const uint64_t* keys = d.keys.get();
  const uint32_t *arch_of = d.arch_of.get(), *offset_of = d.offset_of.get();
  std::vector<uint64_t> front;
  for (uint32_t i = 0; i < total; ++i) {
    uint32_t at = static_cast<uint32_t>(keys[i]);
    if (!replaced[at]) continue;
    uint64_t h = (keys[i] >> 32) == 0 ? 1 : 0;
    front.push_back((h << 32) | at);
  }
  std::stable_sort(front.begin(), front.end(), [](uint64_t x, uint64_t y) { return (x >> 32) < (y >> 32); });
  gPack.hashes.clear();
  gPack.archive_of.clear();
  gPack.entry_offsets.clear();
  gPack.hashes.reserve(total);
  gPack.archive_of.reserve(total);
  gPack.entry_offsets.reserve(total);
  auto put = [&](uint64_t k) {
    uint32_t at = static_cast<uint32_t>(k);
    gPack.hashes.push_back(static_cast<uint32_t>(k >> 32));
    gPack.archive_of.push_back(arch_of[at]);
    gPack.entry_offsets.push_back(offset_of[at]);
  };
  // Merge the replaced entries (front) with the live ones by hash, the front
  // first among equals.
  size_t f = 0;
  for (uint32_t i = 0; i < total; ++i) {
    if (replaced[static_cast<uint32_t>(keys[i])]) continue;
    while (f < front.size() && (front[f] >> 32) <= (keys[i] >> 32)) put(front[f++]);
    put(keys[i]);
  }
  while (f < front.size()) put(front[f++]);
}
}  // namespace

int PackBuildIndex() {
  if (RegisterArchives() != 0) return -1;
  DirectoryEntries d(gPack.entry_total);
  for (uint32_t a = 0; a < gPack.count; ++a)
    if (ReadDirectory(d, a) != 0) return -1;
  SortEntriesByHash(d);
  std::vector<uint8_t> replaced(d.total, 0);
  const int64_t error_at = SearchRepeats(d, replaced);
  if (d.first_config >= 0 && (error_at < 0 || d.first_config <= error_at)) gPackage.packaged_mode = 1;
  if (error_at >= 0) return ReportDuplicate(d, static_cast<uint32_t>(error_at));
  FillIndex(d, replaced);
  return 0;
}

int PackLookup(SourceItem* item, const char* name) {
  uint32_t h = MurmurHash2(name, std::strlen(name));
  auto begin = std::lower_bound(gPack.hashes.begin(), gPack.hashes.end(), h);
  for (auto it = begin; it != gPack.hashes.end() && *it == h; ++it) {
    size_t p = static_cast<size_t>(it - gPack.hashes.begin());
    uint32_t a = gPack.archive_of[p];
    item->archive_number = a;
    PackStream s;
    if (PackStreamAttach(&s, a) != 0) return -2;
    // Length byte, name and type code in one positioned read.
    uint8_t buf[1 + 255 + 1];
    uint64_t off = gPack.entry_offsets[p];
    if (off >= s.length) return -2;
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, s.length - off));
    if (PlatFileReadAt(s.fd, static_cast<uint64_t>(s.base) + off, buf, want) != static_cast<int64_t>(want)) return -2;
    uint8_t length = PackStoredLengthToTrue(buf[0]);
    if (static_cast<size_t>(length) + 2 > want) return -2;
    char recovered[256];
    PackRecoverName(buf + 1, length, recovered);
    if (SjisCompareNoCase(recovered, name) != 0) continue;
    item->type_code = buf[1 + length];
    item->item_header_pos = static_cast<int64_t>(off + 1 + length + 1);
    item->index_slot = static_cast<uint32_t>(p);
    item->kind = kSrcArchive;
    return kSrcArchive;
  }
  return 0;
}
