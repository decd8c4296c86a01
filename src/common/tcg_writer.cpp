/*
 * Packs a 32-bit picture into the .tcg layout. The rows are split into two parts and each part is
 * packed by the chosen method. A 56-byte header records each part's unpacked and packed length,
 * and both packed parts follow it.
 */
#include "common/tcg_writer.h"

#include <cstring>

#include "common/compress.h"
#include "common/picture_codecs.h"

namespace {
// Writes value as four little-endian bytes at offset at; the vector must already hold at + 4
// bytes, which the 56-byte header provides.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool PackPart(const uint8_t* src, size_t size, int width, int rows, uint32_t method, int quality,
              std::vector<uint8_t>* out) {
  out->clear();
  // An empty part stays empty for every method, so in a one-row packed picture part 1 has zero
  // bytes.
  if (size == 0) return true;
  switch (method) {
    case 0: out->assign(src, src + size); return true;
    case 1: {
      // Deflate output gets room for the input plus a thousandth plus 64 bytes; the packer reports
      // the real length, which then trims the vector.
      uint32_t length = static_cast<uint32_t>(size + size / 1000 + 64);
      out->resize(length);
      if (ZlibCompressEntry(out->data(), &length, src, static_cast<uint32_t>(size), 9) != 0) return false;
      out->resize(length);
      return true;
    }
    case 2: {
      size_t length = BlockCompressedLengthEntry(size);
      out->resize(length);
      if (BlockCompressEntry(src, size, out->data(), &length) != 0) return false;
      out->resize(length);
      return true;
    }
    case 3: {
      uint8_t* packed = nullptr;
      const size_t n = WebpEncodeEntry(src, &packed, width, rows, 6, quality);
      if (!n) return false;
      out->assign(packed, packed + n);
      WebpFreeEntry(packed);
      return true;
    }
    default: return false;
  }
}
}  // namespace

bool TcgEncode(const uint8_t* pixels, int width, int height, uint32_t method, int quality, std::vector<uint8_t>* out) {
  // A side of at most 8192 gives at most 8192 x 8192 x 4 = 268435456 bytes, so every length below
  // fits its 32-bit header field.
  if (!pixels || width < 1 || height < 1 || width > 8192 || height > 8192 || method > 3) return false;
  const size_t row = static_cast<size_t>(width) * 4;
  const size_t total = row * static_cast<size_t>(height);
  // Stored pictures keep all rows in part 1; the other methods give part 1 height / 2 rows, so a
  // height of 5 gives parts of 2 and 3 rows.
  const int rows1 = method == 0 ? height : height / 2;
  const size_t size1 = row * static_cast<size_t>(rows1);
  std::vector<uint8_t> part1, part2;
  if (!PackPart(pixels, size1, width, rows1, method, quality, &part1) ||
      !PackPart(pixels + size1, total - size1, width, height - rows1, method, quality, &part2))
    return false;
  out->assign(56, 0);
  std::memcpy(out->data(), "TCG", 4);
  Put32(*out, 4, static_cast<uint32_t>(width));
  Put32(*out, 8, static_cast<uint32_t>(height));
  Put32(*out, 16, method);
  Put32(*out, 32, static_cast<uint32_t>(size1));
  Put32(*out, 36, static_cast<uint32_t>(part1.size()));
  Put32(*out, 48, static_cast<uint32_t>(total - size1));
  Put32(*out, 52, static_cast<uint32_t>(part2.size()));
  out->insert(out->end(), part1.begin(), part1.end());
  out->insert(out->end(), part2.begin(), part2.end());
  return true;
}
