// tvsave: prints what a save file holds: its DNOs with their record offsets,
// entry kinds and sizes, and what each entry stores (a variable's type and
// dimensions, a layer's picture size, a list's variables, the memory blocks
// of the packed copy). Damage is reported, never trusted.
//   tvsave FILE.sd
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/compress.h"
#include "files/save_format.h"
#include "image/layer.h"

namespace {
// Any kind that is neither variable nor layer, including unknown values, is printed as a list.
const char* KindName(uint8_t kind) {
  switch (kind) {
    case kSaveKindVariable: return "variable";
    case kSaveKindLayer: return "layer";
    default: return "list";
  }
}

void DescribeVariable(const uint8_t* packed, const SaveEntryHeader& h, const char* indent) {
  size_t length = 0;
  // The cap on h.raw and the length check run before the buffer is allocated, so a damaged size
  // cannot force a huge allocation.
  if (h.raw > kSaveVarRecordMaxRaw || BlockUncompressedLengthEntry(packed, h.packed, &length) != 0 || length != h.raw) {
    std::printf("%sdamaged: the packed bytes do not unpack to %u bytes\n", indent, h.raw);
    return;
  }
  std::vector<uint8_t> raw(length);
  if (BlockUncompressEntry(packed, h.packed, raw.data(), &length) != 0) {
    std::printf("%sdamaged: the packed bytes do not unpack\n", indent);
    return;
  }
  ByteReader r(raw.data(), raw.size());
  const uint32_t type = r.U32();
  const uint32_t dims = r.U32();
  std::string shape = dims == 0 ? "one element" : "";
  // The cap keeps a huge dimension count from running long; counts above it are rejected below.
  // Two dimensions of 3 and 4 print as "3 x 4".
  for (uint32_t i = 0; i < dims && i < kSaveMaxDimensions; ++i) shape += (i ? " x " : "") + std::to_string(r.U32());
  const uint32_t data = r.U32();
  // r.failed means a read ran past the end; the data length must equal exactly the bytes left, so
  // extra or missing bytes count as damage.
  if (r.failed || dims > kSaveMaxDimensions || data != r.Remaining()) {
    std::printf("%sdamaged record\n", indent);
    return;
  }
  std::printf("%s%s, %s, %u data bytes\n", indent,
              type == 1   ? "int"
              : type == 2 ? "double"
              : type == 3 ? "string"
                          : "unknown type",
              shape.c_str(), data);
}

void DescribeLayer(const uint8_t* packed, const SaveEntryHeader& h) {
  // The raw record must hold the 8-byte prefix plus a whole layer record and stay under the cap
  // before anything is allocated.
  if (h.raw < 8 + kSaveCgRecordBytes || h.raw > kSaveCgRecordMaxRaw) {
    std::printf("    damaged: raw size %u\n", h.raw);
    return;
  }
  std::vector<uint8_t> raw(h.raw);
  uint32_t length = h.raw;
  // Inflation must produce exactly h.raw bytes; a shorter result is damage too.
  if (ZlibUncompressEntry(raw.data(), &length, packed, h.packed) != 0 || length != h.raw) {
    std::printf("    damaged: the packed bytes do not inflate to %u bytes\n", h.raw);
    return;
  }
  LayerRecord rec;
  // The layer record starts after the 8-byte prefix, whose two 32-bit words are printed as the
  // record size (offset 0) and the pixel byte count (offset 4).
  LayerRecordDecode(raw.data() + 8, kSaveCgRecordBytes, &rec);
  std::printf("    picture %d x %d, %u pixel bytes, record of %u bytes\n", rec.width, rec.height,
              LoadU32(raw.data() + 4), LoadU32(raw.data()));
}
}  // namespace

int main(int argc, char** argv) {
  // Help is recognised only as the sole argument; any other argument count prints usage to stderr
  // and exits with 2.
  const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (argc != 2 || help) {
    std::fputs(
        "usage: tvsave FILE.sd\n"
        "  -h, --help  print this help and exit\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tvsave: cannot open %s\n", argv[1]);
    return 1;
  }
  // The whole file is read into memory, and every offset below is checked against its size.
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SaveDirectory dir;
  switch (SaveParseHeader(image.data(), image.size(), image.size(), &dir)) {
    case kSaveOk: break;
    case kSaveBadMagic: std::fprintf(stderr, "tvsave: %s is not a save file\n", argv[1]); return 1;
    case kSaveBadVersion:
      std::fprintf(stderr, "tvsave: %s is a save file of version %u\n", argv[1], LoadU32(image.data() + 4));
      return 1;
    // Any status other than ok, bad magic or bad version is reported as a damaged directory.
    default: std::fprintf(stderr, "tvsave: %s: damaged directory\n", argv[1]); return 1;
  }
  std::printf("%s: version %u, %u entries, %zu bytes\n", argv[1], kSaveVersion, dir.count, image.size());
  int damaged = 0;
  // DNOs run from 1 to kSaveSlotCount; an offset of 0 marks an unused slot.
  for (uint32_t dno = 1; dno <= kSaveSlotCount; ++dno) {
    const uint32_t at = dir.offset[dno];
    if (!at) continue;
    SaveEntryHeader h;
    uint64_t packed_at = 0;
    // Validates the record head against its DNO, its offset and the file size, and gives where its
    // packed bytes start.
    if (SaveCheckRecordHead(image.data() + at, dno, at, image.size(), &h, &packed_at) != kSaveOk) {
      std::printf("DNO %u at %u: damaged record\n", dno, at);
      ++damaged;
      continue;
    }
    const uint8_t* packed = image.data() + packed_at;
    if (SaveIsMemStore(dno, h)) {
      std::printf("DNO %u at %u: memory blocks, %u packed bytes, %u raw bytes\n", dno, at, h.packed, h.raw);
      ByteReader r(packed, h.packed);
      // Each block is a raw length, a stored length and the stored bytes; Skip fails when the
      // stored length runs past the entry, and blocks with raw length 0 are not listed.
      for (uint32_t b = 0; b < kSaveMemBlockCount; ++b) {
        const uint32_t raw = r.U32(), stored = r.U32();
        if (!r.Skip(stored)) {
          std::printf("    damaged at block %u\n", b);
          ++damaged;
          break;
        }
        if (raw) std::printf("    block %u: %u bytes (%u packed)\n", b, raw, stored);
      }
      continue;
    }
    std::printf("DNO %u at %u: %s", dno, at, KindName(h.kind));
    if (h.kind == kSaveKindVariable) std::printf(" %u", h.var_id);
    std::printf(", %u packed bytes, %u raw bytes\n", h.packed, h.raw);
    if (h.kind == kSaveKindVariable) DescribeVariable(packed, h, "    ");
    else if (h.kind == kSaveKindLayer) DescribeLayer(packed, h);
    else {
      // A list holds sub-entries back to back, each a header followed by its packed bytes; each
      // header is checked against only the bytes still left in the entry.
      for (size_t pos = 0; pos < h.packed;) {
        SaveEntryHeader sh;
        if (SaveCheckSubHeader(packed + pos, h.packed - pos, &sh) != kSaveOk) {
          std::printf("    damaged sub-entry at %zu\n", pos);
          ++damaged;
          break;
        }
        std::printf("    variable %u: ", sh.var_id);
        DescribeVariable(packed + pos + kSaveEntryHeaderBytes, sh, "");
        pos += kSaveEntryHeaderBytes + sh.packed;
      }
    }
  }
  // The exit status is 1 only for damage counted here: bad records, memory blocks or sub-entries,
  // not damage that DescribeVariable or DescribeLayer reports.
  return damaged ? 1 : 0;
}
