/*
 * Decodes an uncompressed 24-bit BMP into 0x00RRGGBB pixels with rows top-down, after checking
 * that the headers, sizes and every row fit in the given bytes.
 */
#include "common/preview_picture.h"

#include <cstring>

namespace {
// The last byte is widened before the shift so a value of 0x80 or more does not shift into an
// int's sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
constexpr int kMaxSide = 8192;
}  // namespace

bool ParsePreviewBmp(const uint8_t* data, size_t size, PreviewPicture* out) {
  *out = PreviewPicture{};
  if (!data || size < 54 || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t info_size = U32(data + 14);
  const int32_t width = static_cast<int32_t>(U32(data + 18));
  const int32_t raw_height = static_cast<int32_t>(U32(data + 22));
  const uint16_t bits = U16(data + 28);
  const uint32_t compression = U32(data + 30);
  if (info_size < 40 || bits != 24 || compression != 0) return false;
  if (width <= 0 || width > kMaxSide || raw_height == 0 || raw_height < -kMaxSide || raw_height > kMaxSide)
    return false;
  const bool top_down = raw_height < 0;
  const int height = top_down ? -raw_height : raw_height;
  // The rows start where the file header says, never inside the headers.
  uint64_t offset = U32(data + 10);
  // An offset that points inside the headers falls back to 54, just past the 40-byte information
  // header.
  if (offset < 14 + static_cast<uint64_t>(info_size)) offset = 54;
  // Rows are padded to four bytes: width 5 gives 15, rounded up to 16.
  const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  // offset > size is tested first so that size - offset cannot wrap.
  if (offset > size || stride * static_cast<uint64_t>(height) > size - offset) return false;
  out->width = width;
  out->height = height;
  out->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // A bottom-up file stores the picture's last row first.
    const uint8_t* row = data + offset + stride * static_cast<uint64_t>(top_down ? y : height - 1 - y);
    uint32_t* dst = out->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x)
      dst[x] = static_cast<uint32_t>(row[3 * x + 2]) << 16 | static_cast<uint32_t>(row[3 * x + 1]) << 8 | row[3 * x];
  }
  return true;
}
