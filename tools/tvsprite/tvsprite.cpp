// tvsprite: writes the small pictures the sample game moves about as PNG files
// (8-bit RGBA):   tvsprite OUT_DIR
// Each file is written crash-safe (platform/atomic_write.h), as the engine writes.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_write.h"

namespace {
struct Sprite {
  const char* name;
  int size;
  // RGBA of the pixel at (x, y); alpha 0 outside the shape.
  uint32_t (*pixel)(int size, int x, int y);
};

uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
         static_cast<uint32_t>(a) << 24;
}

// A red ball with a lighter spot towards the upper left; hard edges, so the
// composed frame holds the exact colours.
uint32_t Ball(int size, int x, int y) {
  const double c = (size - 1) / 2.0, dx = x - c, dy = y - c;
  if (dx * dx + dy * dy > c * c) return 0;
  const double sx = x - c * 0.6, sy = y - c * 0.6;
  return sx * sx + sy * sy < c * c * 0.1 ? Rgba(0xFF, 0xC0, 0xC0, 0xFF) : Rgba(0xE0, 0x30, 0x30, 0xFF);
}

// A green square with a darker frame.
uint32_t Box(int size, int x, int y) {
  const bool edge = x < 3 || y < 3 || x >= size - 3 || y >= size - 3;
  return edge ? Rgba(0x20, 0x80, 0x20, 0xFF) : Rgba(0x40, 0xE0, 0x40, 0xFF);
}

// A yellow diamond.
uint32_t Diamond(int size, int x, int y) {
  const int c = size / 2;
  return std::abs(x - c) + std::abs(y - c) <= c ? Rgba(0xF0, 0xD0, 0x20, 0xFF) : 0;
}

const Sprite kSprites[] = {{"ball", 48, Ball}, {"box", 40, Box}, {"diamond", 33, Diamond}};

bool Encode(const Sprite& s, std::vector<uint8_t>* out) {
  std::vector<uint8_t> rgba(static_cast<size_t>(s.size) * s.size * 4);
  for (int y = 0; y < s.size; ++y)
    for (int x = 0; x < s.size; ++x) {
      const uint32_t v = s.pixel(s.size, x, y);
      for (int i = 0; i < 4; ++i) rgba[(static_cast<size_t>(y) * s.size + x) * 4 + i] = (v >> (8 * i)) & 0xFF;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(s.size);
  image.height = static_cast<png_uint_32>(s.size);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr)) return false;
  out->resize(bytes);
  const bool ok = png_image_write_to_memory(&image, out->data(), &bytes, 0, rgba.data(), 0, nullptr);
  out->resize(bytes);
  png_image_free(&image);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (argc != 2 || help) {
    std::fputs(
        "usage: tvsprite OUT_DIR\n"
        "Writes the sample game's pictures ball.png, box.png and diamond.png into OUT_DIR.\n"
        "  -h, --help  print this help and exit\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  for (const Sprite& s : kSprites) {
    const std::string path = std::string(argv[1]) + "/" + s.name + ".png";
    std::vector<uint8_t> bytes;
    if (!Encode(s, &bytes)) {
      std::fprintf(stderr, "tvsprite: cannot encode %s\n", s.name);
      return 1;
    }
    if (PlatWriteHostFileAtomic(path, bytes.data(), bytes.size()) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
