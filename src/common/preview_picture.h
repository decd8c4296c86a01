// The screen saver's preview picture: a BMP file (14-byte file header, 40-byte
// information header, 24-bit rows) carried in the package trailer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct PreviewPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top-down
};

// false (and an empty picture) when the bytes are not a whole 24-bit BMP: the
// headers, the size and every row must lie inside the bytes given.
bool ParsePreviewBmp(const uint8_t* data, size_t size, PreviewPicture* out);
