// The picture decoders: BMP and GIF read here, PNG and WebP through their
// library entries, JPEG through libjpeg. Every read is bounded by the file image,
// and every decoder builds its picture apart from the layer so that a failure
// leaves the layer's size and block as they were.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/run_state.h"
#include "core/siblings.h"
#include "image/layer.h"
#include "image/picture.h"
#include "platform/message_box.h"
#include "resource/source_locator.h"

namespace {
inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A fresh block for the decoded picture (CgAllocPixels reports its own failures).
bool Allocate(DecodedPicture* out, int32_t width, int32_t height, const char* path) {
  out->block = CgAllocPixels(nullptr, width, height, path);
  if (!out->block) return false;
  out->width = width;
  out->height = height;
  return true;
}

int TooLarge(const char* path) { return ErrReportScriptF(kErrPictureTooLarge, 1, {path}); }
}  // namespace

void CgDiscardDecoded(DecodedPicture* picture) {
  std::free(picture->block);
  CgGifFreeFrames(picture->frames);
  *picture = DecodedPicture{};
}

void CgCommitDecoded(LayerRecord* record, DecodedPicture* picture) {
  CgReplacePixels(record, picture->block, picture->width, picture->height);
  record->alpha_flag = picture->alpha;
  if (picture->frames) {
    CgGifFreeFrames(static_cast<GifFrameTable*>(record->gif_frames));
    record->gif_frames = picture->frames;
  }
  *picture = DecodedPicture{};
}

int CgFetchFile(SourceItem* item, const char* path, int locate) {
  if (locate) {
    const int r = SrcLocate(item, path, 0);
    if (r < 0) return ErrReportF(kErrFileRead, 1, {path});
    if (r == 0) return ErrReportF(kErrFileMissing, 1, {path});
  }
  if (SrcLoadItem(item, path) != 0) {
    std::free(item->data);
    item->data = nullptr;
    return -1;
  }
  return 0;
}

// ---- BMP ------------------------------------------------------------------------------------
int CgBmpDecodeBytes(const uint8_t* bytes, size_t size, const char* path, DecodedPicture* out) {
  *out = DecodedPicture{};
  constexpr size_t kFileHeader = 14, kInfoHeader = 40;
  if (size < kFileHeader + kInfoHeader || U16(bytes) != 0x4D42) return ErrReportScriptF(kErrBmpNotBmp, 1, {path});
  const uint32_t header_size = U32(bytes + 14);
  if (header_size < kInfoHeader || header_size > size - kFileHeader) return ErrReportScriptF(kErrBmpNotBmp, 1, {path});
  const uint32_t data_offset = U32(bytes + 10);
  if (data_offset <= 10 || data_offset > size) return ErrReportScriptF(kErrBmpDataOffset, 1, {path});
  const int32_t width = static_cast<int32_t>(U32(bytes + 18));
  const int32_t height = static_cast<int32_t>(U32(bytes + 22));
  const uint16_t bits = U16(bytes + 28);
  const uint32_t compression = U32(bytes + 30);
  const uint32_t colours_used = U32(bytes + 46);
  if (width > kCgMaxWidth || height > kCgMaxWidth) return TooLarge(path);
  if (height < 0) return ErrReportScriptF(kErrBmpTopDown, 1, {path});
  if ((bits == 1 || bits == 4 || bits == 8) && compression != 0) return ErrReportF(kErrBmpCompressed, 1, {path});

  size_t row_bytes = 0;
  switch (bits) {
    case 32: row_bytes = static_cast<size_t>(width) * 4; break;
    case 24: row_bytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; break;
    case 8: row_bytes = (static_cast<size_t>(width) + 3) & ~size_t{3}; break;
    case 4: row_bytes = ((static_cast<size_t>(width) + 7) >> 3) * 4; break;
    case 1: row_bytes = ((static_cast<size_t>(width) + 31) >> 5) * 4; break;
    default: break;
  }
  // The rows must lie inside the file before the picture is made.
  if (width > 0 && height > 0 && row_bytes && static_cast<size_t>(height) > (size - data_offset) / row_bytes)
    return ErrReportScriptF(kErrBmpDataOffset, 1, {path});
  if (!Allocate(out, width, height, path)) return -1;
  uint8_t* pixels = out->block;
  const size_t stride = static_cast<size_t>(width) * 4;
  if (!row_bytes) {
    // A bit count without a reader: an empty (transparent) picture.
    std::memset(pixels, 0, stride * static_cast<size_t>(height));
    return 0;
  }
  uint32_t palette[256];
  if (bits <= 8) {
    const uint32_t entries = 1u << bits;
    uint32_t count = colours_used ? colours_used : entries;
    if (count > entries) count = entries;
    // The palette follows the information header, whatever its size, and ends
    // where the file (or the pixel rows) do.
    const size_t start = kFileHeader + header_size;
    const size_t end = data_offset > start ? data_offset : size;
    const size_t room = end > start ? (end - start) / 4 : 0;
    if (count > room) count = static_cast<uint32_t>(room);
    for (uint32_t i = 0; i < entries; ++i) palette[i] = 0xFF000000u;
    for (uint32_t i = 0; i < count; ++i) palette[i] |= U32(bytes + start + 4 * i) & 0x00FFFFFFu;
  }
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* src = bytes + data_offset + static_cast<size_t>(r) * row_bytes;
    uint8_t* dst = pixels + static_cast<size_t>(height - 1 - r) * stride;
    switch (bits) {
      case 32: std::memcpy(dst, src, stride); break;
      case 24:
        for (int32_t x = 0; x < width; ++x) {
          dst[4 * x] = src[3 * x];
          dst[4 * x + 1] = src[3 * x + 1];
          dst[4 * x + 2] = src[3 * x + 2];
          dst[4 * x + 3] = 255;
        }
        break;
      default:
        for (int32_t x = 0; x < width; ++x) {
          uint32_t index;
          if (bits == 8) index = src[x];
          else if (bits == 4) index = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
          else index = (src[x >> 3] >> (7 - (x & 7))) & 1;
          std::memcpy(dst + 4 * x, &palette[index], 4);
        }
        break;
    }
  }
  out->alpha = bits == 32 ? 1 : 0;
  return 0;
}

// ---- PNG ---------------------------------------------------------------------------------------
int CgPngDecodeBytes(const uint8_t* bytes, size_t size, const char* path, DecodedPicture* out) {
  *out = DecodedPicture{};
  auto header = reinterpret_cast<PngHeaderFn>(gPngEntries[0]);
  auto decode = reinterpret_cast<PngDecodeFn>(gPngEntries[1]);
  auto end = reinterpret_cast<PngEndFn>(gPngEntries[2]);
  if (!header || !decode || !end) return 1;
  int width = 0, height = 0;
  uint8_t no_alpha = 0;
  const int r = header(path, bytes, size, &width, &height, &no_alpha);
  if (r == 101) return ErrReport(kErrPngDecode, 1), 1;
  if (r == 102) return TooLarge(path), 1;
  if (r != 0) return 1;
  int result = 0;
  if (!Allocate(out, width, height, path)) {
    result = 1;
  } else if (decode(out->block, height, width * 4) != 0) {
    // Damaged rows fail the load rather than show half a picture.
    ErrReport(kErrPngDecode, 1);
    CgDiscardDecoded(out);
    result = 1;
  } else {
    out->alpha = no_alpha ? 0 : 1;
  }
  end();
  return result;
}

// ---- JPEG --------------------------------------------------------------------------------------
namespace {
struct JpegErrors {
  jpeg_error_mgr base;
  jmp_buf jump;
};
[[noreturn]] void CgJpegErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}
void JpegQuiet(j_common_ptr) {}

// The memory source: the whole file image at once; when libjpeg asks for more,
// the stream has run dry and an end marker is handed over, so a truncated file
// ends (with a warning) instead of being read again.
struct JpegSource {
  jpeg_source_mgr base;
  const uint8_t* data;
  size_t size;
};
const JOCTET kJpegEnd[2] = {0xFF, JPEG_EOI};
void JpegInit(j_decompress_ptr) {}
boolean JpegFill(j_decompress_ptr cinfo) {
  cinfo->src->next_input_byte = kJpegEnd;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}
void JpegSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<size_t>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    JpegFill(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}
void JpegTerm(j_decompress_ptr) {}

// A hostile progressive file can hold thousands of scans that each cost a pass.
constexpr int kJpegMaxScans = 1000;
void JpegProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->is_decompressor && d->input_scan_number > kJpegMaxScans) cinfo->err->error_exit(cinfo);
}
constexpr long kJpegMemoryLimit = 768L << 20;
}  // namespace

int CgJpegDecodeBytes(const uint8_t* bytes, size_t size, const char* path, DecodedPicture* out, bool bank_sizes) {
  *out = DecodedPicture{};
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  JpegSource source;
  jpeg_progress_mgr progress;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = CgJpegErrorExit;
  errors.base.output_message = JpegQuiet;
  // Locals changed between setjmp and longjmp are kept in a volatile holder.
  DecodedPicture* volatile target = out;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    CgDiscardDecoded(target);
    return -2;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
  progress.progress_monitor = JpegProgress;
  cinfo.progress = &progress;
  source.base.init_source = JpegInit;
  source.base.fill_input_buffer = JpegFill;
  source.base.skip_input_data = JpegSkip;
  source.base.resync_to_restart = jpeg_resync_to_restart;
  source.base.term_source = JpegTerm;
  source.base.next_input_byte = bytes;
  source.base.bytes_in_buffer = size;
  source.data = bytes;
  source.size = size;
  cinfo.src = &source.base;
  jpeg_read_header(&cinfo, TRUE);
  bool cmyk = false;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: cinfo.out_color_space = JCS_EXT_BGRA; break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:  // a component layout without a colour reading
      jpeg_destroy_decompress(&cinfo);
      return -2;
  }
  if (bank_sizes && cinfo.image_width > static_cast<JDIMENSION>(kCgMaxWidth)) {
    const int32_t width = static_cast<int32_t>(cinfo.image_width), height = static_cast<int32_t>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    CgAllocPixels(nullptr, width, height, path);  // refuses it with the size box and 100010
    return kJpegTooWide;
  }
  if (cinfo.image_width > 8192 || cinfo.image_height > 8192) {
    jpeg_destroy_decompress(&cinfo);
    TooLarge(path);
    return -3;
  }
  jpeg_start_decompress(&cinfo);
  const int32_t width = static_cast<int32_t>(cinfo.output_width);
  const int32_t height = static_cast<int32_t>(cinfo.output_height);
  if (cinfo.output_components != 4 || !Allocate(out, width, height, path)) {
    jpeg_destroy_decompress(&cinfo);
    CgDiscardDecoded(out);
    return -1;
  }
  const size_t stride = static_cast<size_t>(width) * 4;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->block + stride * cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  if (cmyk) {
    // Stored inverted (as the common writers store CMYK): R = C x K / 255.
    const bool inverted = cinfo.saw_Adobe_marker;
    uint8_t* p = out->block;
    for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i, p += 4) {
      uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      p[0] = static_cast<uint8_t>(y * k / 255);
      p[1] = static_cast<uint8_t>(m * k / 255);
      p[2] = static_cast<uint8_t>(c * k / 255);
      p[3] = 255;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  out->alpha = 0;
  return 0;
}

// ---- GIF ----------------------------------------------------------------------------------------
namespace {
// The file image with a read position; reading past the end gives 0 and marks
// the stream as overrun.
struct GifStream {
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool overrun;
  uint8_t Byte() {
    if (pos >= size) {
      overrun = true;
      return 0;
    }
    return data[pos++];
  }
  uint16_t Word() {
    uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | Byte() << 8);
  }
  // Skips data sub-blocks up to and with the zero-length terminator.
  void SkipSubBlocks() {
    for (;;) {
      const uint8_t n = Byte();
      if (n == 0 || overrun) return;
      pos = size - pos < n ? size : pos + n;
    }
  }
};

constexpr uint16_t kLzwNone = 4098;
struct GifLzw {
  int min_size, clear, end, next, code_size, limit, prev;
  uint32_t acc;
  int bits;
  uint8_t block[255];
  int block_len, block_pos;
  bool ended;  // the terminator (or the file's end) was read
  uint16_t prefix[4096];
  uint8_t suffix[4096];
  uint8_t stack[4097];
  void Reset() {
    next = clear + 2;
    code_size = min_size + 1;
    limit = 1 << code_size;
    prev = kLzwNone;
    for (int i = 0; i < 4096; ++i) prefix[i] = kLzwNone;
  }
};

// The next code, or -1 when the data has ended.
int CgGifReadCode(GifLzw& z, GifStream& s) {
  while (z.bits < z.code_size) {
    if (z.block_pos >= z.block_len) {
      if (z.ended) return -1;
      const uint8_t n = s.Byte();
      if (n == 0 || s.overrun) {
        z.ended = true;
        return -1;
      }
      const size_t take = s.size - s.pos < n ? s.size - s.pos : n;
      std::memcpy(z.block, s.data + s.pos, take);
      s.pos += take;
      z.block_len = static_cast<int>(take);
      z.block_pos = 0;
      if (take == 0) {
        z.ended = true;
        return -1;
      }
    }
    z.acc |= static_cast<uint32_t>(z.block[z.block_pos++]) << z.bits;
    z.bits += 8;
  }
  const int code = static_cast<int>(z.acc & ((1u << z.code_size) - 1));
  z.acc >>= z.code_size;
  z.bits -= z.code_size;
  return code;
}

// Places decoded indices in frame order (rows in interlace order when asked).
struct IndexSink {
  uint8_t* indices;
  int32_t width, height;
  bool interlace;
  int pass = 0;
  int32_t row = 0, column = 0;
  size_t written = 0, total = 0;
  void Put(uint8_t v) {
    if (written >= total) return;
    indices[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)] = v;
    ++written;
    if (++column < width) return;
    column = 0;
    if (!interlace) {
      ++row;
      return;
    }
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    row += kStep[pass];
    while (row >= height && pass < 3) row = kStart[++pass];
  }
};

// Decodes one frame's data; stops when the frame is full, at the end code, when
// the data ends or at a code that cannot be.
void CgGifLzwDecode(GifLzw& z, GifStream& s, IndexSink& sink) {
  int first = 0;
  while (sink.written < sink.total) {
    const int code = CgGifReadCode(z, s);
    if (code < 0 || code > 4095) return;
    if (code == z.clear) {
      z.Reset();
      continue;
    }
    if (code == z.end) return;
    if (z.prev == kLzwNone) {
      if (code > z.clear) return;
      sink.Put(static_cast<uint8_t>(code));
      first = code;
      z.prev = code;
      continue;
    }
    int depth = 0;
    int c = code;
    if (code >= z.next) {
      if (code != z.next) return;
      z.stack[depth++] = static_cast<uint8_t>(first);
      c = z.prev;
    }
    // Walks the prefix chain backwards; every chain ends at a literal.
    while (c > z.end) {
      if (depth >= 4096 || z.prefix[c] == kLzwNone) return;
      z.stack[depth++] = z.suffix[c];
      c = z.prefix[c];
    }
    if (c >= z.clear) return;
    z.stack[depth++] = static_cast<uint8_t>(c);
    first = c;
    while (depth > 0) sink.Put(z.stack[--depth]);
    if (z.next < 4096) {
      z.prefix[z.next] = static_cast<uint16_t>(z.prev);
      z.suffix[z.next] = static_cast<uint8_t>(first);
      ++z.next;
      if (z.next >= z.limit && z.code_size < 12) {
        ++z.code_size;
        z.limit <<= 1;
      }
    }
    z.prev = code;
  }
}

struct PendingControl {
  int32_t disposal = 0, transparent_flag = 0, delay = 0, transparent_index = 0, loop_count = 1;
};

// What the reading carries from block to block.
struct GifReader {
  // The file's blocks start after the six bytes of its signature.
  GifReader(const uint8_t* bytes, size_t size) : s{bytes, size, 6, false} {}
  GifStream s;
  uint8_t palette[256 * 3] = {};  // the colour table in force
  PendingControl pending;         // from the last control block
  GifFrameTable* table = nullptr;
  GifLzw* lzw = nullptr;
  size_t kept = 0;  // indices held by the frames so far
};

// A colour table of 2 << bits entries (bits 0 to 7: at most 256) over the
// palette, in one bounded copy; entries past the data read as 0 and mark the
// overrun, as bytes read one by one would.
void ReadColourTable(GifStream& s, uint8_t (&palette)[256 * 3], int bits) {
  const size_t want = (size_t{2} << (bits & 7)) * 3;
  const size_t have = std::min(want, s.pos < s.size ? s.size - s.pos : 0);
  std::memcpy(palette, s.data + s.pos, have);
  std::memset(palette + have, 0, want - have);
  s.pos += have;
  if (have < want) s.overrun = true;
}

// An extension block after its introducer: the control block's values and a
// loop count are kept, everything else is skipped. False when the reading stops.
bool ReadGifExtension(GifReader& d) {
  GifStream& s = d.s;
  const uint8_t label = s.Byte();
  if (label != 0xF9 && label != 0xFE && label != 0x01 && label != 0xFF) return false;
  // Every extension is a run of data sub-blocks; the ones read are parsed
  // from their first sub-block, and the rest skipped to the terminator.
  const uint8_t n = s.Byte();
  if (s.overrun || n > s.size - s.pos) return false;
  const uint8_t* sub = s.data + s.pos;
  s.pos += n;
  if (label == 0xF9 && n >= 4) {
    d.pending.disposal = (sub[0] & 0x1C) >> 2;
    d.pending.transparent_flag = sub[0] & 1;
    d.pending.delay = U16(sub + 1);
    d.pending.transparent_index = sub[3];
  } else if (label == 0xFF && n == 11 && s.pos < s.size) {
    const uint8_t m = s.data[s.pos];
    if (m >= 3 && m <= s.size - s.pos - 1 && s.data[s.pos + 1] == 1) d.pending.loop_count = U16(s.data + s.pos + 2);
  }
  if (n != 0) s.SkipSubBlocks();
  return !s.overrun;
}

// The place and size an image descriptor gives a frame.
struct GifFrameBox {
  int32_t left, top, width, height;
};

// A new frame in the table with the box, the pending control values and the
// colour table in force, its indices (zero) right after it. Null when out of memory.
GifFrame* AddGifFrame(GifReader& d, const GifFrameBox& box, size_t count) {
  auto* frame = static_cast<GifFrame*>(std::calloc(1, sizeof(GifFrame) + count + 16));
  if (!frame) return nullptr;
  d.table->frames[d.table->count++] = frame;
  d.kept += count;
  frame->left = box.left;
  frame->top = box.top;
  frame->width = box.width;
  frame->height = box.height;
  frame->disposal = d.pending.disposal;
  frame->transparent_flag = d.pending.transparent_flag;
  frame->delay = d.pending.delay;
  frame->transparent_index = d.pending.transparent_index;
  frame->loop_count = d.pending.loop_count;
  std::memcpy(frame->palette, d.palette, sizeof d.palette);
  frame->indices = reinterpret_cast<uint8_t*>(frame + 1);
  return frame;
}

// Decodes the frame's image data from a fresh code table; the data left after
// the frame is full is skipped to its terminator.
void DecodeGifFrameData(GifReader& d, GifFrame* frame, int min_size, bool interlace) {
  GifLzw& z = *d.lzw;
  z.min_size = min_size;
  z.clear = 1 << min_size;
  z.end = z.clear + 1;
  z.acc = 0;
  z.bits = 0;
  z.block_len = z.block_pos = 0;
  z.ended = false;
  z.Reset();
  IndexSink sink{frame->indices, frame->width, frame->height, interlace};
  sink.total = static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height);
  CgGifLzwDecode(z, d.s, sink);
  if (!z.ended) d.s.SkipSubBlocks();
}

// An image block after its introducer: descriptor, local colour table and the
// data, decoded into a new frame; frames past the table or the index budget
// are skipped unread. False when the reading stops.
bool ReadGifImage(GifReader& d) {
  GifStream& s = d.s;
  GifFrameBox box;
  box.left = s.Word();
  box.top = s.Word();
  box.width = s.Word();
  box.height = s.Word();
  const uint8_t packed = s.Byte();
  if (packed & 0x80) ReadColourTable(s, d.palette, packed & 7);
  const int min_size = s.Byte();
  if (s.overrun || min_size < 1 || min_size > 11) return false;
  const size_t count = static_cast<size_t>(box.width) * static_cast<size_t>(box.height);
  if (d.table->count >= kGifMaxFrames || count > kGifFrameBudget - d.kept) {
    s.SkipSubBlocks();
    return !s.overrun;
  }
  GifFrame* frame = AddGifFrame(d, box, count);
  if (!frame) return false;
  DecodeGifFrameData(d, frame, min_size, (packed & 0x40) != 0);
  return !s.overrun;
}

// The trailer: the picture of the logical screen with frame 0 drawn into it,
// the frame table handed over with it. 0, or 1 when out of memory.
int FinishGifPicture(GifReader& d, int32_t width, int32_t height, DecodedPicture* out) {
  if (!Allocate(out, width, height, nullptr)) return 1;
  std::memset(out->block, 0, static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
  if (d.table->count > 0) {
    CgGifRenderFrameInto(*d.table->frames[0], out->block, width, height);
    // The flag is the shown frame's: a later control block without
    // transparency would draw frame 0's transparent pixels opaque grey
    // (docs/pictures.md).
    out->alpha = d.table->frames[0]->transparent_flag ? 1 : 0;
  }
  out->frames = d.table;
  d.table = nullptr;
  return 0;
}
}  // namespace

void CgGifFreeFrames(GifFrameTable* table) {
  if (!table) return;
  for (int i = 0; i < table->count; ++i) std::free(table->frames[i]);
  std::free(table);
}

void CgGifRenderFrameInto(const GifFrame& f, uint8_t* pixels, int32_t width, int32_t height) {
  for (int32_t r = 0; r < f.height; ++r) {
    const int64_t y = static_cast<int64_t>(f.top) + r;
    if (y < 0 || y >= height) continue;
    for (int32_t c = 0; c < f.width; ++c) {
      const int64_t x = static_cast<int64_t>(f.left) + c;
      if (x < 0 || x >= width) continue;
      const uint8_t i = f.indices[static_cast<size_t>(r) * static_cast<size_t>(f.width) + static_cast<size_t>(c)];
      uint8_t* p = pixels + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
      p[0] = f.palette[i * 3 + 2];
      p[1] = f.palette[i * 3 + 1];
      p[2] = f.palette[i * 3];
      p[3] = f.transparent_flag && i == f.transparent_index ? 0 : 255;
    }
  }
}

void CgGifRenderFrame(LayerRecord* record, int n) {
  auto* table = record ? static_cast<GifFrameTable*>(record->gif_frames) : nullptr;
  if (!table || n < 0 || n >= table->count || !record->pixels) return;
  CgGifRenderFrameInto(*table->frames[n], record->pixels, record->width, record->height);
}

int CgGifDecodeBytes(const uint8_t* bytes, size_t size, const char*, DecodedPicture* out) {
  *out = DecodedPicture{};
  GifReader d(bytes, size);
  GifStream& s = d.s;
  if (size < 13) return 1;
  const int32_t screen_w = s.Word();
  const int32_t screen_h = s.Word();
  const uint8_t packed = s.Byte();
  s.Byte();  // background
  s.Byte();  // aspect
  if (packed & 0x80) ReadColourTable(s, d.palette, packed & 7);
  if (screen_w > 8192 || screen_h > 8192) return 2;  // reported by the caller with the name
  d.table = static_cast<GifFrameTable*>(std::calloc(1, sizeof(GifFrameTable)));
  d.lzw = static_cast<GifLzw*>(std::malloc(sizeof(GifLzw)));
  if (!d.table || !d.lzw) {
    std::free(d.table);
    std::free(d.lzw);
    return 1;
  }
  int result = 1;
  for (;;) {
    const uint8_t introducer = s.Byte();
    if (s.overrun) break;
    if (introducer == 0x21) {
      if (!ReadGifExtension(d)) break;
    } else if (introducer == 0x2C) {
      if (!ReadGifImage(d)) break;
    } else {
      if (introducer == 0x3B) result = FinishGifPicture(d, screen_w, screen_h, out);
      break;
    }
  }
  std::free(d.lzw);
  CgGifFreeFrames(d.table);
  return result;
}

// ---- WebP ---------------------------------------------------------------------------------------
int CgWebpDecodeBytes(const uint8_t* bytes, size_t size, const char* path, DecodedPicture* out) {
  *out = DecodedPicture{};
  auto info = reinterpret_cast<WebpInfoFn>(gWebpEntries[1]);
  auto decode = reinterpret_cast<WebpDecodeFn>(gWebpEntries[2]);
  if (!info || !decode) {
    ShowMessageBox("", "%s", "WebP の読込に対応していません。"_sj);
    return -1;
  }
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WEBP", 4) != 0) {
    ShowMessageBox("", "%s", "File Check Error.");
    return -1;
  }
  int width = 0, height = 0;
  if (info(bytes, size, &width, &height) != 0) {
    ShowMessageBox("", "%s", "File Check Error.");
    return -1;
  }
  if (width > 8192 || height > 8192) return TooLarge(path);
  if (!Allocate(out, width, height, path)) return -1;
  if (decode(bytes, out->block, size, width, height) != 0) {
    ShowMessageBox("", "%s", "File Check Error.");
    CgDiscardDecoded(out);
    return -1;
  }
  out->alpha = 1;
  return 0;
}

// ---- By type ------------------------------------------------------------------------------------
int CgDecodeBytesByType(uint8_t type_code, uint8_t* bytes, size_t size, const char* path, DecodedPicture* out) {
  switch (type_code) {
    case kTypeBmp: return CgBmpDecodeBytes(bytes, size, path, out);
    case kTypePng: return CgPngDecodeBytes(bytes, size, path, out);
    case kTypeJpg: return CgJpegDecodeBytes(bytes, size, path, out);
    case kTypeGif: {
      const int r = CgGifDecodeBytes(bytes, size, path, out);
      if (r == 2) TooLarge(path);
      return r;
    }
    case kTypeWebp: return CgWebpDecodeBytes(bytes, size, path, out);
    case kTypeTcg: return CgTcgDecodeBytes(bytes, size, path, out);
    default: return -1;
  }
}

// ---- The load switch's entries -----------------------------------------------------------------
namespace {
int DecodeItem(uint8_t type, SourceItem* item, LayerRecord* record, const char* path) {
  if (CgFetchFile(item, path, 0) != 0) return -1;
  DecodedPicture picture;
  const int r = CgDecodeBytesByType(type, item->data, item->size, path, &picture);
  std::free(item->data);
  item->data = nullptr;
  if (r != 0) return r;
  CgCommitDecoded(record, &picture);
  return 0;
}
}  // namespace

int CgDecodeBmp(SourceItem* item, LayerRecord* record, const char* path) {
  return DecodeItem(kTypeBmp, item, record, path);
}
int CgDecodePng(SourceItem* item, LayerRecord* record, const char* path) {
  return DecodeItem(kTypePng, item, record, path);
}
int CgDecodeJpegFile(SourceItem* item, LayerRecord* record, const char* path) {
  return DecodeItem(kTypeJpg, item, record, path);
}
int CgDecodeGif(SourceItem* item, LayerRecord* record, const char* path) {
  return DecodeItem(kTypeGif, item, record, path);
}
int CgDecodeWebp(SourceItem* item, LayerRecord* record, const char* path) {
  return DecodeItem(kTypeWebp, item, record, path);
}
int CgDecodeTcg(SourceItem* item, LayerRecord* record, const char* path) {
  return DecodeItem(kTypeTcg, item, record, path);
}

int CgDecodePsdHeader(SourceItem* item, LayerRecord*, const char* path) {
  if (CgFetchFile(item, path, 0) == 0) {
    std::free(item->data);
    item->data = nullptr;
  }
  return ErrReportScriptF(kErrPsdRefused, 1, {path});
}

int CgDecodeEmote(SourceItem* item, LayerRecord* record, const char* path) {
  DecodedPicture picture;
  if (!Allocate(&picture, 2, 2, path)) return -1;
  std::memset(picture.block, 0, 16);
  CgCommitDecoded(record, &picture);
  // Without the middleware the layer shows the placeholder picture.
  if (!gLayers.gpu.middleware_loaded || !gLayers.gpu.middleware_loaded() || !gLayers.gpu.load_player) return 0;
  record->content_kind = 2;
  if (CgFetchFile(item, path, 0) != 0) return 1;
  const int r = gLayers.gpu.load_player(record, static_cast<const uint8_t*>(item->data), item->size, path);
  std::free(item->data);
  item->data = nullptr;
  return r < 0 ? -1 : 0;
}
