#include "common/picture_codecs.h"

#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

namespace {
// The one decode the PNG entries keep open between the header and the release
// call. Pictures are decoded on the frame's thread only.
struct PngSession {
  png_image image;
  bool open = false;
};
PngSession& Session() {
  static PngSession session;
  return session;
}
}  // namespace

int PngHeaderEntry(const char*, const uint8_t* bytes, size_t length, int* width, int* height, uint8_t* no_alpha) {
  PngEndEntry();
  if (!bytes || length < 8) return kPngHeaderBad;
  PngSession& s = Session();
  std::memset(&s.image, 0, sizeof s.image);
  s.image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&s.image, bytes, length)) {
    png_image_free(&s.image);
    return kPngHeaderBad;
  }
  s.open = true;
  if (s.image.width > kPngMaxSide || s.image.height > kPngMaxSide) {
    PngEndEntry();
    return kPngHeaderLarge;
  }
  *width = static_cast<int>(s.image.width);
  *height = static_cast<int>(s.image.height);
  *no_alpha = (s.image.format & PNG_FORMAT_FLAG_ALPHA) ? 0 : 1;
  return 0;
}

int PngDecodeEntry(uint8_t* pixels, int height, int stride) {
  PngSession& s = Session();
  if (!s.open || !pixels || height != static_cast<int>(s.image.height) ||
      stride < static_cast<int>(s.image.width) * 4)
    return 1;
  s.image.format = PNG_FORMAT_BGRA;
  // Straight (not premultiplied) alpha, the colour values as stored.
  const int ok = png_image_finish_read(&s.image, nullptr, pixels, stride, nullptr);
  // finish_read ends the decode itself.
  s.open = false;
  return ok ? 0 : 1;
}

void PngEndEntry() {
  PngSession& s = Session();
  if (s.open) png_image_free(&s.image);
  s.open = false;
}

int WebpVersionEntry() { return WebPGetDecoderVersion(); }

int WebpInfoEntry(const uint8_t* bytes, size_t length, int* width, int* height) {
  if (!bytes) return 1;
  int w = 0, h = 0;
  if (!WebPGetInfo(bytes, length, &w, &h)) return 1;
  *width = w;
  *height = h;
  return 0;
}

int WebpDecodeEntry(const uint8_t* bytes, uint8_t* pixels, size_t length, int width, int height) {
  if (!bytes || !pixels || width < 1 || height < 1) return 1;
  int w = 0, h = 0;
  if (!WebPGetInfo(bytes, length, &w, &h) || w != width || h != height) return 1;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  return WebPDecodeBGRAInto(bytes, length, pixels, size, width * 4) ? 0 : 1;
}

size_t WebpEncodeEntry(const uint8_t* pixels, uint8_t** output, int width, int height, int method, int quality) {
  if (!pixels || !output || width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
    return 0;
  *output = nullptr;
  WebPConfig config;
  if (!WebPConfigInit(&config)) return 0;
  config.method = method < 0 ? 0 : method > 6 ? 6 : method;
  if (quality < 0) {
    config.lossless = 1;
    config.quality = 70;
    config.exact = 1;  // keep the colour under transparent pixels
  } else {
    config.quality = static_cast<float>(quality > 100 ? 100 : quality);
  }
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return 0;
  picture.use_argb = 1;
  picture.width = width;
  picture.height = height;
  if (!WebPPictureImportBGRA(&picture, pixels, width * 4)) {
    WebPPictureFree(&picture);
    return 0;
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const int ok = WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  if (!ok) {
    WebPMemoryWriterClear(&writer);
    return 0;
  }
  *output = writer.mem;
  return writer.size;
}

void WebpFreeEntry(void* block) { WebPFree(block); }
