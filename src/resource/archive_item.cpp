#include "resource/archive_item.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/crc32.h"
#include "common/error_codes.h"
#include "common/hash.h"
#include "common/trace.h"
#include "core/error_report.h"
#include "core/siblings.h"
#include "resource/pack_archive.h"
#include "resource/resource.h"
#include "resource/source_locator.h"

namespace {
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;

// One decompression: zlib's result codes (0 ok, -3 damaged, -5 too small, else
// other). Fewer bytes than the unpacked size is damage, never success.
int Decompress(uint8_t* dest, uint32_t unpacked, const uint8_t* src, uint32_t stored) {
  int r;
  uint32_t produced = unpacked;
  if (kPackUseSnp == 1) {
    if (!gBlockUncompress) return -99;
    size_t n = unpacked;
    r = gBlockUncompress(src, stored, dest, &n) == 0 ? 0 : -3;
    produced = static_cast<uint32_t>(n);
  } else {
    if (!gZlibUncompress) return -99;  // the compression library is missing
    r = gZlibUncompress(dest, &produced, src, stored);
  }
  if (r == 0 && produced != unpacked) r = -3;
  return r;
}
}  // namespace

int ItemVerifyRepair(PackStream* stream, uint8_t* data, uint32_t length, uint32_t stored_hash, const char* name) {
  if (MurmurHash2(data, length) == stored_hash) return 0;
  uint32_t parity_size = 0, blocks = 0;
  if (!PackStreamReadU32(stream, &parity_size) || parity_size == 0) return -1;
  // Only the layout the packer writes can be trusted to rebuild anything.
  if (parity_size != kRepairBlockSize) return -1;
  if (!PackStreamReadU32(stream, &blocks)) return -1;
  if (blocks != (static_cast<uint64_t>(length) + kRepairBlockSize - 1) / kRepairBlockSize) return -1;
  std::vector<uint8_t> checks(static_cast<size_t>(blocks) * 2);
  std::vector<uint8_t> stored(kRepairBlockSize);
  if (!PackStreamRead(stream, checks.data(), checks.size()) || !PackStreamRead(stream, stored.data(), stored.size()))
    return -1;

  // The parity of the data as it is now; `current` follows every rebuilt byte so
  // that a rebuild sees earlier rebuilt blocks as they now are.
  std::vector<uint8_t> computed(kRepairBlockSize, 0);
  for (uint32_t j = 0; j < blocks; ++j) {
    uint32_t start = j * kRepairBlockSize;
    uint32_t n = length - start < kRepairBlockSize ? length - start : kRepairBlockSize;
    for (uint32_t i = 0; i < n; ++i) computed[i] ^= data[start + i];
  }
  std::vector<uint8_t> current = computed;
  for (uint32_t j = 0; j < blocks; ++j) {
    uint32_t start = j * kRepairBlockSize;
    uint32_t n = length - start < kRepairBlockSize ? length - start : kRepairBlockSize;
    uint16_t check = static_cast<uint16_t>(checks[2 * j] | (checks[2 * j + 1] << 8));
    if (static_cast<uint16_t>(ItemCrc32(data + start, n)) == check) continue;
    LogTrace(0, "repair: block %u of %s", j, name);
    for (uint32_t i = 0; i < n; ++i) {
      if (stored[i] == computed[i]) continue;
      uint8_t old = data[start + i];
      // The stored parity XOR byte i of every other block.
      uint8_t rebuilt = static_cast<uint8_t>(stored[i] ^ current[i] ^ old);
      data[start + i] = rebuilt;
      current[i] = static_cast<uint8_t>(current[i] ^ old ^ rebuilt);
    }
  }
  return MurmurHash2(data, length) == stored_hash ? 1 : -1;
}

int ItemLoadPack(SourceItem* item, const char* name) {
  uint32_t archive = item->archive_number;
  std::string path = PackArchivePath(archive);
  PackStream s;
  if (archive >= gPack.count || PackStreamAttach(&s, archive) != 0) {
    ErrReportF(kErrBadFile, 1, {path});
    return -3;
  }
  uint8_t method = 0;
  uint32_t unpacked = 0, stored_size = 0, hash = 0;
  uint64_t data_pos = 0;
  PackStreamSeek(&s, static_cast<uint64_t>(item->item_header_pos));
  if (!PackStreamReadU8(&s, &method) || !PackStreamReadU32(&s, &unpacked) || !PackStreamReadU32(&s, &stored_size) ||
      !PackStreamReadU64(&s, &data_pos) || !PackStreamReadU32(&s, &hash)) {
    ErrReportF(kErrBadFile, 1, {path});
    return -3;
  }
  if (method > 1) {
    ErrReportF(kErrBadFile, 1, {path});
    return -3;
  }
  // The item's bytes must lie inside the archive; anything else is damage.
  uint64_t span = method == 0 ? unpacked : stored_size;
  if (data_pos > s.length || span > s.length - data_pos) {
    ErrReportF(kErrArchiveDamaged, 1, {path, name});
    return -2;
  }
  // No deflate stream expands more than about 1032:1 (258 bytes from every two
  // bits, plus the stream's header and check): an unpacked size beyond that is
  // damage, refused before a buffer of up to 4 GiB is asked for.
  if (method == 1 && unpacked > static_cast<uint64_t>(stored_size) * kMaxInflateRatio + kInflateSlack) {
    ErrReportF(kErrArchiveDamaged, 1, {path, name});
    return -2;
  }
  auto* block = static_cast<uint8_t*>(std::malloc(unpacked ? unpacked : 1));
  if (!block) {
    ErrReportF(kErrLoadNoMemory, 1, {name});
    return -3;
  }
  PackStreamSeek(&s, data_pos);
  if (method == 0) {
    if (!PackStreamRead(&s, block, unpacked) || ItemVerifyRepair(&s, block, unpacked, hash, name) < 0) {
      std::free(block);
      ErrReportF(kErrArchiveDamaged, 1, {path, name});
      return -2;
    }
    item->data = block;
    item->size = unpacked;
    return 0;
  }
  auto* src = static_cast<uint8_t*>(std::malloc(stored_size ? stored_size : 1));
  if (!src) {
    std::free(block);
    ErrReportF(kErrLoadNoMemory, 1, {name});
    return -3;
  }
  bool read_ok = PackStreamRead(&s, src, stored_size);
  int result = 0;
  for (int attempt = 0;; ++attempt) {
    int r = read_ok ? Decompress(block, unpacked, src, stored_size) : -3;
    if (r == 0) break;
    if (r == -3) {
      // The data hash is checked only once the decompressor reports damage.
      if (attempt == 0 && read_ok) {
        PackStreamSeek(&s, data_pos + stored_size);
        if (ItemVerifyRepair(&s, src, stored_size, hash, name) >= 0) continue;
      }
      ErrReportF(kErrArchiveDamaged, 1, {path, name});
    } else if (r == -5) {
      ErrReportF(kErrExpandBuffer, 1, {name});
    } else {
      ErrReportF(kErrExpandNoMemory, 1, {name});
    }
    result = -2;
    break;
  }
  std::free(src);
  if (result != 0) {
    std::free(block);
    return result;
  }
  item->data = block;
  item->size = unpacked;
  return 0;
}
