// Small pictures made in the test with the libraries' encoders (PNG, JPEG,
// WebP) or by hand (BMP, GIF with a plain LZW writer, and the engine's own
// format from its layout with zlib, snappy and libwebp called directly, apart
// from the project's writer). Pixels are blue, green, red, alpha, rows top-down.
#pragma once
// stdio first: the JPEG library header names FILE.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>
#include <snappy.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/picture_codecs.h"

namespace fixtures {
using Bytes = std::vector<uint8_t>;

struct Picture {
  int width = 0, height = 0;
  Bytes bgra;  // width x height x 4
  uint32_t At(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, bgra.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
    return v;
  }
};

// A picture whose every pixel differs: colours from the position, alpha in steps.
inline Picture Gradient(int width, int height, bool alpha = true) {
  Picture p{width, height, Bytes(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = &p.bgra[(static_cast<size_t>(y) * width + x) * 4];
      q[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      q[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      q[2] = static_cast<uint8_t>((x + y) * 255 / (width + height > 2 ? width + height - 2 : 1));
      q[3] = alpha ? static_cast<uint8_t>(255 - ((x * 3 + y) % 4) * 60) : 255;
    }
  return p;
}

inline void Le16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Le32(Bytes& b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}

// ---- PNG through libpng ----------------------------------------------------------------
// format: PNG_FORMAT_BGRA, PNG_FORMAT_GRAY, PNG_FORMAT_BGR ...; linear 16-bit when asked.
inline Bytes Png(const Picture& p, uint32_t format = PNG_FORMAT_BGRA, bool sixteen = false) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  // The source is always 8-bit BGRA; libpng converts to the stored format.
  image.format = PNG_FORMAT_BGRA;
  Bytes src = p.bgra;
  if (format != PNG_FORMAT_BGRA || sixteen) {
    // Write through the wanted layout: convert in memory first.
    png_image conv;
    std::memset(&conv, 0, sizeof conv);
    conv = image;
    conv.format = format | (sixteen ? PNG_FORMAT_FLAG_LINEAR : 0);
    const size_t channels = PNG_IMAGE_SAMPLE_CHANNELS(conv.format);
    const size_t comp = PNG_IMAGE_SAMPLE_COMPONENT_SIZE(conv.format);
    Bytes out(static_cast<size_t>(p.width) * p.height * channels * comp);
    for (size_t i = 0, n = static_cast<size_t>(p.width) * p.height; i < n; ++i) {
      const uint8_t* s = &src[i * 4];
      uint16_t v[4];
      if (channels == 1) v[0] = s[1];
      else if (format & PNG_FORMAT_FLAG_BGR) v[0] = s[0], v[1] = s[1], v[2] = s[2], v[3] = s[3];
      else v[0] = s[2], v[1] = s[1], v[2] = s[0], v[3] = s[3];
      for (size_t c = 0; c < channels; ++c) {
        if (comp == 2) {
          const uint16_t w = static_cast<uint16_t>(v[c] * 257);
          std::memcpy(&out[(i * channels + c) * 2], &w, 2);
        } else {
          out[i * channels + c] = static_cast<uint8_t>(v[c]);
        }
      }
    }
    image = conv;
    src = std::move(out);
  }
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, src.data(), 0, nullptr);
  Bytes bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, src.data(), 0, nullptr);
  bytes.resize(size);
  return bytes;
}

// An 8-bit RGBA picture written interlaced (Adam7) by libpng's own writer.
inline Bytes InterlacedPng(const Picture& p) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  png_set_write_fn(
      png, &out,
      [](png_structp w, png_bytep data, size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(w));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  std::vector<png_bytep> rows;
  Bytes copy = p.bgra;
  for (int y = 0; y < p.height; ++y) rows.push_back(copy.data() + static_cast<size_t>(y) * p.width * 4);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- PNG by hand ---------------------------------------------------------------------------------
// The chunks written here from the PNG layout, zlib for the picture data: any
// bit depth and colour type, rows of raw samples (big-endian for 16 bits)
// without their filter byte, and extra chunks (type, data) before IDAT.
inline void PngChunk(Bytes& b, const char* type, const Bytes& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(n >> s));
  const size_t at = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, b.data() + at, static_cast<uInt>(4 + data.size())));
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(crc >> s));
}
inline Bytes RawPng(int width, int height, int depth, int colour_type, const std::vector<Bytes>& rows,
                    const std::vector<std::pair<std::string, Bytes>>& extra = {}) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<uint8_t>(v >> s));
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colour_type), 0, 0, 0});
  PngChunk(b, "IHDR", ihdr);
  for (const auto& [type, data] : extra) PngChunk(b, type.c_str(), data);
  Bytes raw;
  for (const Bytes& row : rows) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), row.begin(), row.end());
  }
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(n);
  compress2(packed.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(n);
  PngChunk(b, "IDAT", packed);
  PngChunk(b, "IEND", {});
  return b;
}
// Big-endian 16-bit samples.
inline Bytes Be16(std::initializer_list<uint16_t> values) {
  Bytes b;
  for (uint16_t v : values) b.push_back(static_cast<uint8_t>(v >> 8)), b.push_back(static_cast<uint8_t>(v));
  return b;
}

// ---- JPEG through libjpeg ----------------------------------------------------------------
// components 3 (RGB in, YCbCr stored), 1 (grey from green) or 4 (CMYK stored as is).
inline Bytes Jpeg(const Picture& p, int quality, int components = 3) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(p.width);
  c.image_height = static_cast<JDIMENSION>(p.height);
  c.input_components = components;
  c.in_color_space = components == 3 ? JCS_RGB : components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  Bytes row(static_cast<size_t>(p.width) * components);
  while (c.next_scanline < c.image_height) {
    const uint8_t* s = &p.bgra[static_cast<size_t>(c.next_scanline) * p.width * 4];
    for (int x = 0; x < p.width; ++x) {
      if (components == 3) row[x * 3] = s[x * 4 + 2], row[x * 3 + 1] = s[x * 4 + 1], row[x * 3 + 2] = s[x * 4];
      else if (components == 1) row[x] = s[x * 4 + 1];
      else  // inverted CMYK, as the common writers store it (with their marker)
        row[x * 4] = s[x * 4 + 2], row[x * 4 + 1] = s[x * 4 + 1], row[x * 4 + 2] = s[x * 4], row[x * 4 + 3] = 255;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes bytes(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return bytes;
}

// ---- WebP through libwebp --------------------------------------------------------------------
inline Bytes Webp(const Picture& p, int quality = -1) {
  uint8_t* out = nullptr;
  const size_t n = WebpEncodeEntry(p.bgra.data(), &out, p.width, p.height, 4, quality);
  Bytes bytes(out, out + n);
  WebpFreeEntry(out);
  return bytes;
}

// ---- The engine's own format, from its layout ----------------------------------------------------
// A 56-byte header (little-endian): "TCG" and a zero byte; width at 4; height at
// 8; the method at 16 (0 stored, 1 deflate, 2 block compressor, 3 WebP); part 1's
// unpacked and packed sizes at 32 and 36; part 2's at 48 and 52; the other bytes
// zero. Then part 1's packed bytes and part 2's, as packed. Part 1 is the first
// part1_rows rows (height / 2 when negative), part 2 the rest; a stored picture
// is the whole picture's bytes from offset 56 (written as part 1).
inline Bytes TcgPack(const uint8_t* rows, int width, int count, uint32_t method) {
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(count) * 4;
  if (size == 0) return {};
  switch (method) {
    case 1: {
      uLongf n = compressBound(static_cast<uLong>(size));
      Bytes out(n);
      compress2(out.data(), &n, rows, static_cast<uLong>(size), 9);
      out.resize(n);
      return out;
    }
    case 2: {
      Bytes out(snappy::MaxCompressedLength(size));
      size_t n = 0;
      snappy::RawCompress(reinterpret_cast<const char*>(rows), size, reinterpret_cast<char*>(out.data()), &n);
      out.resize(n);
      return out;
    }
    case 3: {
      uint8_t* packed = nullptr;
      const size_t n = WebPEncodeLosslessBGRA(rows, width, count, width * 4, &packed);
      Bytes out(packed, packed + n);
      WebPFree(packed);
      return out;
    }
    default: return Bytes(rows, rows + size);
  }
}
inline Bytes Tcg(const Picture& p, uint32_t method, int part1_rows = -1) {
  const int rows1 = method == 0 ? p.height : part1_rows < 0 ? p.height / 2 : part1_rows;
  const size_t row = static_cast<size_t>(p.width) * 4;
  const Bytes part1 = TcgPack(p.bgra.data(), p.width, rows1, method);
  const Bytes part2 = TcgPack(p.bgra.data() + row * rows1, p.width, p.height - rows1, method);
  Bytes b = {'T', 'C', 'G', 0};
  Le32(b, static_cast<uint32_t>(p.width));
  Le32(b, static_cast<uint32_t>(p.height));
  Le32(b, 0);
  Le32(b, method);
  b.resize(32, 0);
  Le32(b, static_cast<uint32_t>(row * rows1));
  Le32(b, static_cast<uint32_t>(part1.size()));
  Le32(b, 0);
  Le32(b, 0);
  Le32(b, static_cast<uint32_t>(row * (p.height - rows1)));
  Le32(b, static_cast<uint32_t>(part2.size()));
  b.insert(b.end(), part1.begin(), part1.end());
  b.insert(b.end(), part2.begin(), part2.end());
  return b;
}

// ---- BMP by hand -------------------------------------------------------------------------------
// bits 1, 4, 8 (palette of `palette` entries BGRX, indices from index_of), 24, 32.
// header_size 40, or 108 / 124 for the later headers.
inline Bytes Bmp(const Picture& p, int bits, const std::vector<uint32_t>& palette = {},
                 uint8_t (*index_of)(int x, int y) = nullptr, uint32_t header_size = 40) {
  size_t row = 0;
  if (bits == 32) row = static_cast<size_t>(p.width) * 4;
  else if (bits == 24) row = (static_cast<size_t>(p.width) * 3 + 3) & ~size_t{3};
  else if (bits == 8) row = (static_cast<size_t>(p.width) + 3) & ~size_t{3};
  else if (bits == 4) row = ((static_cast<size_t>(p.width) + 7) >> 3) * 4;
  else if (bits == 1) row = ((static_cast<size_t>(p.width) + 31) >> 5) * 4;
  const uint32_t offset = 14 + header_size + static_cast<uint32_t>(palette.size()) * 4;
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  Le32(b, offset + static_cast<uint32_t>(row * p.height));
  Le32(b, 0);
  Le32(b, offset);
  Le32(b, header_size);
  Le32(b, static_cast<uint32_t>(p.width));
  Le32(b, static_cast<uint32_t>(p.height));
  Le16(b, 1);
  Le16(b, static_cast<uint32_t>(bits));
  Le32(b, 0);  // compression
  Le32(b, static_cast<uint32_t>(row * p.height));
  Le32(b, 2835);
  Le32(b, 2835);
  Le32(b, static_cast<uint32_t>(palette.size()));
  Le32(b, 0);
  b.resize(14 + header_size, 0);
  for (uint32_t c : palette) Le32(b, c);
  for (int fy = 0; fy < p.height; ++fy) {
    const int y = p.height - 1 - fy;  // bottom-up
    Bytes r(row, 0);
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* s = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
      if (bits == 32) std::memcpy(&r[x * 4], s, 4);
      else if (bits == 24) std::memcpy(&r[x * 3], s, 3);
      else {
        const uint8_t i = index_of(x, y);
        if (bits == 8) r[x] = i;
        else if (bits == 4) r[x >> 1] |= static_cast<uint8_t>(i << ((x & 1) ? 0 : 4));
        else r[x >> 3] |= static_cast<uint8_t>((i & 1) << (7 - (x & 7)));
      }
    }
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

// ---- GIF by hand -------------------------------------------------------------------------------
// A plain GIF LZW writer: codes least-significant bit first, the code size grows
// as the table passes each power of two, a clear code when the table is full.
inline Bytes LzwEncode(const Bytes& indices, int min_size) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  const int clear = 1 << min_size, end = clear + 1;
  int size = min_size + 1, next = end + 1;
  auto emit = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += size;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
    if (next > (1 << size) - 1 && size < 12) ++size;
  };
  std::map<std::pair<int, int>, int> dict;
  emit(clear);
  if (indices.empty()) {
    emit(end);
  } else {
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const auto key = std::make_pair(prefix, static_cast<int>(indices[i]));
      auto it = dict.find(key);
      if (it != dict.end()) {
        prefix = it->second;
        continue;
      }
      emit(prefix);
      if (next < 4096) {
        dict[key] = next++;
      } else {
        emit(clear);
        dict.clear();
        next = end + 1;
        size = min_size + 1;
      }
      prefix = indices[i];
    }
    emit(prefix);
    emit(end);
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

struct GifFrameSpec {
  int left = 0, top = 0, width = 0, height = 0;
  Bytes indices;  // rows top-down
  int transparent = -1;
  bool interlace = false;
  bool control = false;  // a graphic-control block also without a transparent index
};
inline void SubBlocks(Bytes& b, const Bytes& data) {
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = data.size() - i < 255 ? data.size() - i : 255;
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
  }
  b.push_back(0);
}
// palette: R, G, B triples (4 entries, min code size 2).
inline Bytes Gif(int width, int height, const std::vector<GifFrameSpec>& frames, const Bytes& palette,
                 const Bytes& before_frames = {}) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Le16(b, static_cast<uint32_t>(width));
  Le16(b, static_cast<uint32_t>(height));
  b.push_back(0x81);  // global table of 4 entries
  b.push_back(0);
  b.push_back(0);
  Bytes pal = palette;
  pal.resize(12, 0);
  b.insert(b.end(), pal.begin(), pal.end());
  b.insert(b.end(), before_frames.begin(), before_frames.end());
  for (const GifFrameSpec& f : frames) {
    if (f.transparent >= 0 || f.control) {
      const uint8_t gce[] = {0x21,
                             0xF9,
                             4,
                             static_cast<uint8_t>(f.transparent >= 0 ? 1 : 0),
                             0,
                             0,
                             static_cast<uint8_t>(f.transparent >= 0 ? f.transparent : 0),
                             0};
      b.insert(b.end(), gce, gce + sizeof gce);
    }
    b.push_back(0x2C);
    Le16(b, static_cast<uint32_t>(f.left));
    Le16(b, static_cast<uint32_t>(f.top));
    Le16(b, static_cast<uint32_t>(f.width));
    Le16(b, static_cast<uint32_t>(f.height));
    b.push_back(f.interlace ? 0x40 : 0);
    Bytes order = f.indices;
    if (f.interlace) {
      order.clear();
      const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < f.height; y += steps[pass])
          order.insert(order.end(), f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
    }
    b.push_back(2);
    SubBlocks(b, LzwEncode(order, 2));
  }
  b.push_back(0x3B);
  return b;
}
}  // namespace fixtures
