/*
 * Turns a layer's four-byte pixels into BMP, PNG, JPEG or WebP file images in memory and writes
 * them to disk. Each Encode function gets the pixel rows through GetPicture, which refuses layers
 * without pixels or with a side of 0, then builds the complete file bytes in a vector. The
 * FileSave functions wrap an Encode call and Write, and turn any failure into a message box and
 * -1, or -2 when the JPEG encoder fails. Source pixels are read blue byte first, which is why each
 * encoder is given BGR or BGRA input.
 */
#include "files/picture_writers.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include "common/sjis_text.h"
#include "image/image.h"
#include "image/layer.h"
#include "platform/file_io.h"
#include "platform/message_box.h"

namespace {
// Pixel rows as the layer hands them out. The encoders step from row to row by stride but read
// only width x 4 bytes of each row, so stride and width are kept apart.
struct Picture {
  const uint8_t* pixels = nullptr;
  int width = 0, height = 0, stride = 0;
};

// True only when the layer gives pixels and both sides are at least 1, so no encoder ever sees an
// empty picture.
bool GetPicture(const LayerRecord& layer, Picture* p) {
  return LayerRecordPixels(&layer, &p->pixels, &p->width, &p->height, &p->stride) && p->width > 0 && p->height > 0;
}

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); }
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

// Any nonzero result from the platform's atomic writer counts as failure.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  return PlatWriteFileAtomic(path, bytes.data(), bytes.size()) == 0;
}
}  // namespace

bool EncodeBmp(const LayerRecord& layer, std::vector<uint8_t>* out) {
  Picture p;
  if (!GetPicture(layer, &p)) return false;
  // Each BMP row is padded to a multiple of 4 bytes. For example, width 5 gives 15 bytes of
  // pixels, rounded up to 18.
  const uint64_t row = BmpRowBytes(static_cast<uint64_t>(p.width));
  // 54 is the 14-byte file header plus the 40-byte info header, so width 5 and height 2 give 18 x
  // 2 + 54 = 90 bytes. The sum is done in 64 bits so it can be checked against the 32-bit size
  // field.
  const uint64_t total = row * static_cast<uint64_t>(p.height) + 54;
  if (total > UINT32_MAX) return false;
  // The buffer is zero-filled, so row padding and the header fields not set below (compression,
  // image size, resolutions, palette counts) stay 0.
  out->assign(total, 0);
  (*out)[0] = 'B';
  (*out)[1] = 'M';
  // Offset 2 holds the whole file size, and offset 10 holds where the pixel data starts.
  PutU32(*out, 2, static_cast<uint32_t>(total));
  PutU32(*out, 10, 54);
  PutU32(*out, 14, 40);
  PutU32(*out, 18, static_cast<uint32_t>(p.width));
  // A positive height marks the rows as stored bottom-up, which the loop below follows.
  PutU32(*out, 22, static_cast<uint32_t>(p.height));
  PutU16(*out, 26, 1);
  // One plane at 24 bits per pixel, with no palette.
  PutU16(*out, 28, 24);
  for (int y = 0; y < p.height; ++y) {  // bottom-up
    // Output row y comes from source row height-1-y. The offset is multiplied in size_t so a large
    // stride cannot overflow int.
    const uint8_t* src = p.pixels + static_cast<size_t>(p.height - 1 - y) * static_cast<size_t>(p.stride);
    uint8_t* dst = out->data() + 54 + row * static_cast<uint64_t>(y);
    for (int x = 0; x < p.width; ++x) {
      // Only the first three bytes of each source pixel are copied, already in BMP's blue, green,
      // red order. The fourth byte is dropped.
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }
  return true;
}

namespace {
// libpng's output callback. It appends each chunk to the vector registered with png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Output goes straight into memory, so there is nothing to flush.
void PngFlush(png_structp) {}
}  // namespace

bool EncodePng(const LayerRecord& layer, int level, std::vector<uint8_t>* out) {
  Picture p;
  if (!GetPicture(layer, &p)) return false;
  // Cleared first because PngWrite only appends.
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // If either struct could not be created, the function ends here, before the setjmp handler is
  // set up.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng's error path jumps back here. The structs are freed, and out may then hold a partial
  // stream.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, PngWrite, PngFlush);
  png_set_compression_level(png, level);
  // The layer's alpha flag chooses RGBA or RGB output. Both read four-byte source pixels.
  const bool alpha = layer.alpha_flag != 0;
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Source pixels come blue first, so libpng swaps them into PNG's red-first order.
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // rows stay 4 bytes a pixel; the fourth is dropped
  for (int y = 0; y < p.height; ++y)
    png_write_row(png, const_cast<png_bytep>(p.pixels + static_cast<size_t>(y) * static_cast<size_t>(p.stride)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

namespace {
// The libjpeg error manager with a jump target appended. Because mgr is the first member,
// cinfo->err can be cast back to the whole struct in JpegErrorExit.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf back;
};
// Replaces libjpeg's default handling of fatal errors with a jump back into EncodeJpeg's setjmp.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->back, 1); }
// Warnings and trace messages are discarded.
void JpegQuiet(j_common_ptr, int) {}
}  // namespace

bool EncodeJpeg(const LayerRecord& layer, int quality, std::vector<uint8_t>* out) {
  Picture p;
  if (!GetPicture(layer, &p)) return false;
  jpeg_compress_struct cinfo;
  JpegError err;
  // jpeg_mem_dest allocates and grows this buffer, and it is released with free on both the
  // success path and the error path.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegQuiet;
  // Reached through JpegErrorExit. It releases the compressor and any output buffer, so out is
  // left untouched.
  if (setjmp(err.back)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(p.width);
  cinfo.image_height = static_cast<JDIMENSION>(p.height);
  // The layer's four-byte pixels are passed as they are, and the extended BGRA color space ignores
  // the fourth byte.
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRA;  // the layer's rows as they are
  // jpeg_set_defaults chooses the JPEG color space from in_color_space, so it must come after that
  // field is set.
  jpeg_set_defaults(&cinfo);
  // TRUE limits the quantization tables to baseline-compatible values.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(p.pixels + static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(p.stride));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The encoded stream is copied out before libjpeg's buffer is freed.
  out->assign(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return true;
}

bool EncodeWebp(const LayerRecord& layer, int quality, std::vector<uint8_t>* out) {
  Picture p;
  // Sides over libwebp's limit are refused here, before any copy is made.
  if (!GetPicture(layer, &p) || p.width > WEBP_MAX_DIMENSION || p.height > WEBP_MAX_DIMENSION) return false;
  // A picture without alpha is written opaque, whatever its fourth bytes hold.
  std::vector<uint8_t> opaque;
  const uint8_t* pixels = p.pixels;
  if (!layer.alpha_flag) {
    // The opaque copy is tightly packed at width x 4 bytes a row: width 3 gives 12-byte rows,
    // whatever the layer's stride is.
    opaque.resize(static_cast<size_t>(p.width) * 4 * static_cast<size_t>(p.height));
    for (int y = 0; y < p.height; ++y) {
      const uint8_t* src = p.pixels + static_cast<size_t>(y) * static_cast<size_t>(p.stride);
      uint8_t* dst = opaque.data() + static_cast<size_t>(y) * static_cast<size_t>(p.width) * 4;
      for (int x = 0; x < p.width; ++x) {
        std::memcpy(dst + 4 * x, src + 4 * x, 3);
        dst[4 * x + 3] = 255;
      }
    }
    pixels = opaque.data();
  }
  const int stride = layer.alpha_flag ? p.stride : p.width * 4;
  uint8_t* encoded = nullptr;
  // Quality 101 or more selects lossless encoding. Below that, the number is passed as the lossy
  // quality factor.
  const size_t size = quality >= 101
                          ? WebPEncodeLosslessBGRA(pixels, p.width, p.height, stride, &encoded)
                          : WebPEncodeBGRA(pixels, p.width, p.height, stride, static_cast<float>(quality), &encoded);
  // Both a zero size and a null output count as failure. WebPFree is still called on whatever was
  // returned.
  if (size == 0 || !encoded) {
    WebPFree(encoded);
    return false;
  }
  out->assign(encoded, encoded + size);
  WebPFree(encoded);
  return true;
}

int FileSaveBmp(const LayerRecord& layer, const std::string& path) {
  std::vector<uint8_t> bytes;
  // Encoding and writing failures show the same message, without the path.
  if (!EncodeBmp(layer, &bytes) || !Write(path, bytes)) {
    ShowMessageBox("", "%s", "File Create Error.");
    return -1;
  }
  return 0;
}

int FileSavePng(const LayerRecord& layer, const std::string& path, int level) {
  std::vector<uint8_t> bytes;
  if (!EncodePng(layer, level, &bytes) || !Write(path, bytes)) {
    ShowMessageBox("", "[SavePNG] File Create Error.\r\n\r\n%s", path.c_str());
    return -1;
  }
  return 0;
}

int FileSaveJpeg(const LayerRecord& layer, const std::string& path, int quality) {
  Picture p;
  // The pixels are checked here first so an empty layer gets the message. An encoder failure
  // further down returns -2 with no message.
  if (!GetPicture(layer, &p)) {
    ShowMessageBox("", "%s", "File Create Error.");
    return -1;
  }
  std::vector<uint8_t> bytes;
  if (!EncodeJpeg(layer, quality, &bytes)) return -2;
  if (!Write(path, bytes)) {
    ShowMessageBox("", "%s", "File Create Error.");
    return -1;
  }
  return 0;
}

int FileSaveWebp(const LayerRecord& layer, const std::string& path, int quality) {
  Picture p;
  // Only an oversized picture gets the encode-error message. A layer without pixels passes this
  // test, fails in EncodeWebp, and gets the file message instead.
  if (GetPicture(layer, &p) && (p.width > WEBP_MAX_DIMENSION || p.height > WEBP_MAX_DIMENSION)) {
    ShowMessageBox("", "%s", "エンコードエラー."_sj);
    return -1;
  }
  std::vector<uint8_t> bytes;
  if (!EncodeWebp(layer, quality, &bytes) || !Write(path, bytes)) {
    ShowMessageBox("", "[SaveWEBP] File Create Error.\r\n\r\n%s", path.c_str());
    return -1;
  }
  return 0;
}
