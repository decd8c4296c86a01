// The picture a window last showed, written as a PNG file (colour only: a
// window shows no transparency).
#include "shot.h"

#include <png.h>

#include <csetjmp>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/plat_window.h"
#include "platform/platform.h"

namespace {
void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// The output is an in-memory vector, so there is nothing to flush.
void NoFlush(png_structp) {}
}  // namespace

bool ShotEncodePng(const std::vector<uint32_t>& pixels, int width, int height, std::vector<uint8_t>* out) {
  // Rejects empty sizes and a pixel vector too short for the picture; a 4 x 3 picture needs at
  // least 12 pixels, and any pixels beyond that are ignored.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // One pointer per row, each width pixels past the last, so rows are written top-down;
  // png_write_image takes non-const pointers, hence the const_cast.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] =
        reinterpret_cast<png_bytep>(const_cast<uint32_t*>(pixels.data() + static_cast<size_t>(y) * width));
  out->clear();
  // libpng reports errors by jumping back here, which frees both structs and fails; *out may then
  // hold a partial image.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Pixels are blue, green, red, alpha in memory: swap to RGB and drop the fourth byte.
  png_set_bgr(png);
  // On write, the filler setting strips the fourth byte of each 4-byte pixel, so with the BGR swap
  // a pixel stored as B, G, R, A becomes R, G, B in the file.
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool ShotKeep(int handle, ShotPicture* picture) {
  ShotPicture now;
  // Reads into a local first so *picture keeps its old contents when the read fails.
  if (!PlatWindowReadPixels(handle, &now.pixels, &now.width, &now.height)) return false;
  *picture = std::move(now);
  return true;
}

int ShotWritePicture(const ShotPicture& picture, const std::string& host_path, std::string* error) {
  std::vector<uint8_t> png;
  if (!ShotEncodePng(picture.pixels, picture.width, picture.height, &png)) {
    *error = "the picture could not be encoded";
    return -1;
  }
  // The whole encoded image goes out in one call; any non-zero result counts as failure.
  if (PlatWriteFileAtomic(PlatEnginePath(host_path), png.data(), png.size()) != 0) {
    *error = "cannot write " + host_path;
    return -1;
  }
  return 0;
}
