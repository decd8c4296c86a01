/*
 * Wraps libpng and libwebp behind plain entry functions that return status codes. A PNG decode
 * spans three calls that share one static session. PngHeaderEntry releases any earlier session,
 * creates the libpng structures over the caller's bytes and reads the header. PngDecodeEntry reads
 * the rows into the caller's buffer and closes the session, and PngEndEntry frees whatever is
 * open. A libpng error long-jumps back to the setjmp in the running entry, which frees the session
 * and returns failure. The WebP entries keep no state, and the encoder hands back a libwebp block
 * that WebpFreeEntry frees.
 */
#include "common/picture_codecs.h"

#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace {
// The one decode the PNG entries keep open between the header and the release
// call. Pictures are decoded on the frame's thread only. The samples are read
// as stored: no gamma or colour conversion, 16-bit samples scaled to 8 bits.
struct PngSession {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0, pos = 0;
  bool alpha = false;  // an alpha channel or a transparent colour
};
// A function-local static, so there is one session at a time: a second header call closes the
// decode the first one left open.
PngSession& Session() {
  static PngSession session;
  return session;
}

// libpng needs an error handler that does not return, so this jumps to the setjmp armed by
// whichever entry is running; warnings are dropped.
[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarn(png_structp, png_const_charp) {}
void PngRead(png_structp png, png_bytep out, size_t count) {
  auto* s = static_cast<PngSession*>(png_get_io_ptr(png));
  // Written as a subtraction so it cannot overflow; pos only advances past this check, so it never
  // exceeds size. Example: size 100, pos 90, count 16 gives 16 > 10, an error.
  if (count > s->size - s->pos) png_error(png, "read past the end of the file");
  std::memcpy(out, s->data + s->pos, count);
  s->pos += count;
}
}  // namespace

int PngHeaderEntry(const char*, const uint8_t* bytes, size_t length, int* width, int* height, uint8_t* no_alpha) {
  // Releases a decode an earlier header call left open before the session's pointers are
  // overwritten.
  PngEndEntry();
  if (!bytes || length < 8 || png_sig_cmp(bytes, 0, 8) != 0) return kPngHeaderBad;
  PngSession& s = Session();
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, PngFail, PngWarn);
  if (!s.png) return kPngHeaderBad;
  s.info = png_create_info_struct(s.png);
  if (!s.info) {
    PngEndEntry();
    return kPngHeaderBad;
  }
  s.data = bytes;
  s.size = length;
  s.pos = 0;
  // Armed before png_read_info, because reading the header can reach PngFail.
  if (setjmp(png_jmpbuf(s.png))) {
    PngEndEntry();
    return kPngHeaderBad;
  }
  png_set_read_fn(s.png, &s, PngRead);
  png_read_info(s.png, s.info);
  const png_uint_32 w = png_get_image_width(s.png, s.info), h = png_get_image_height(s.png, s.info);
  if (w > kPngMaxSide || h > kPngMaxSide) {
    PngEndEntry();
    return kPngHeaderLarge;
  }
  // A tRNS chunk counts as alpha because png_set_expand later turns the transparent colour into an
  // alpha channel.
  s.alpha = (png_get_color_type(s.png, s.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
            png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *no_alpha = s.alpha ? 0 : 1;
  return 0;
}

int PngDecodeEntry(uint8_t* pixels, int height, int stride) {
  PngSession& s = Session();
  // Each row needs width x 4 bytes, so for width 100 the stride must be at least 400.
  if (!s.png || !pixels || height != static_cast<int>(png_get_image_height(s.png, s.info)) ||
      stride < static_cast<int>(png_get_image_width(s.png, s.info)) * 4)
    return 1;
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = pixels + static_cast<size_t>(y) * stride;
  // Armed again here because the frame that the header call's setjmp saved is gone once that call
  // has returned.
  if (setjmp(png_jmpbuf(s.png))) {
    PngEndEntry();
    return 1;
  }
  // Palette to colours, small greys to 8 bits, a transparent colour to alpha;
  // 16-bit samples to v x 255 / 65535 rounded; grey to colour; blue first; an
  // opaque alpha byte where the file has none.
  png_set_expand(s.png);
  png_set_scale_16(s.png);
  png_set_gray_to_rgb(s.png);
  png_set_bgr(s.png);
  // Only pictures without alpha get the filler byte; the others already come out with four
  // channels after expansion.
  if (!s.alpha) png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  // After the transforms a row must be exactly four bytes per pixel, or rows would overrun the
  // caller's stride.
  if (png_get_rowbytes(s.png, s.info) != static_cast<size_t>(png_get_image_width(s.png, s.info)) * 4)
    png_error(s.png, "unexpected row layout");
  png_read_image(s.png, rows.data());
  // The session closes on success too, so a second decode call returns 1 until a new header call.
  PngEndEntry();
  return 0;
}

void PngEndEntry() {
  PngSession& s = Session();
  // The info structure is passed only when it was created; destroying the read structure nulls the
  // pointers it is given.
  if (s.png) png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
  s.png = nullptr;
  s.info = nullptr;
  s.data = nullptr;
  s.size = s.pos = 0;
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
  // The size is read again so the caller's buffer is known to match the picture before decoding
  // into it.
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
  // The effort is clamped to 0..6, so 9 becomes 6 and -2 becomes 0.
  config.method = method < 0 ? 0 : method > 6 ? 6 : method;
  // In lossless mode libwebp reads quality as compression effort rather than fidelity.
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
  // The import copies the pixels into the picture's own ARGB buffer, which must be freed on every
  // path.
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
