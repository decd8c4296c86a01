/*
 * Decodes Ogg Theora movies for the engine behind a C entry table. A Movie reads the file in
 * chunks through the engine's read callback and splits the Ogg pages into packets of the one
 * Theora stream it finds. It decodes those packets in order with libtheora and converts the wanted
 * picture with libswscale into BGRA rows that the engine hands out through its row callback. Load
 * must succeed before DecodeFrame does anything, and asking for an earlier frame reloads from the
 * start of the file.
 */
#include "common/theora_codec.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// Holds one open movie: file callbacks and position, libogg and libtheora states, the packet held
// back after the headers, frame counters and the converter. Reset returns it to the unloaded state
// but keeps the callbacks, size and the vertical order.
struct Movie {
  // The file, served through the engine's callbacks.
  const uint8_t* data = nullptr;
  TheoraReadFn read = nullptr;
  uint32_t size = 0;
  uint32_t position = 0;  // next byte handed to the page reader
  TheoraRowFn row = nullptr;
  TheoraFrameSizeFn frame_size = nullptr;

  ogg_sync_state sync{};
  ogg_stream_state stream{};
  bool stream_open = false;
  th_info info{};
  th_comment comment{};
  th_setup_info* setup = nullptr;
  th_dec_ctx* decoder = nullptr;
  int serial = 0;
  bool loaded = false;
  bool top_down = true;
  int decode_mode = 0;

  // The first data packet, read while the headers were taken.
  bool pending_packet = false;
  std::vector<uint8_t> pending_bytes;
  ogg_packet pending{};

  int next_frame = 0;    // index of the next packet's frame
  int shown_frame = -1;  // the frame in the rows now
  int total_frames = 0;
  int width = 0, height = 0;

  SwsContext* sws = nullptr;
  int sws_format = -1;
  std::vector<uint8_t> staging;  // used when the rows are not evenly spaced

  Movie() {
    ogg_sync_init(&sync);
    th_info_init(&info);
    th_comment_init(&comment);
  }
  ~Movie() {
    Reset();
    ogg_sync_clear(&sync);
  }

  // Frees the decoder, setup and stream only when present, so it may run on a fresh, loaded or
  // half-loaded movie. Info and comment are cleared and initialised again so that ReadHeaders can
  // fill them anew.
  void Reset() {
    if (decoder) th_decode_free(decoder);
    decoder = nullptr;
    if (setup) th_setup_free(setup);
    setup = nullptr;
    if (stream_open) ogg_stream_clear(&stream);
    stream_open = false;
    th_info_clear(&info);
    th_comment_clear(&comment);
    th_info_init(&info);
    th_comment_init(&comment);
    ogg_sync_reset(&sync);
    sws_freeContext(sws);
    sws = nullptr;
    sws_format = -1;
    position = 0;
    pending_packet = false;
    next_frame = 0;
    shown_frame = -1;
    loaded = false;
  }

  // Feeds the page reader 4 KiB more of the file; false at the end.
  bool Feed() {
    if (!read || position >= size) return false;
    const uint32_t want = std::min<uint32_t>(4096, size - position);
    char* buffer = ogg_sync_buffer(&sync, want);
    if (!buffer) return false;
    uint32_t got = read(data, reinterpret_cast<uint8_t*>(buffer), position, want);
    got = std::min(got, want);  // a callback never makes the reader take more than it asked for
    // A read of 0 bytes is taken as the end even when position is still below size.
    if (got == 0) return false;
    ogg_sync_wrote(&sync, static_cast<long>(got));
    position += got;
    return true;
  }

  bool NextPage(ogg_page* page) {
    for (;;) {
      const int r = ogg_sync_pageout(&sync, page);
      if (r == 1) return true;
      if (r < 0) continue;  // skipped garbage; look again
      if (!Feed()) return false;
    }
  }

  // The next packet of the Theora stream; false at the end of the file.
  bool NextPacket(ogg_packet* packet) {
    for (;;) {
      const int r = ogg_stream_packetout(&stream, packet);
      if (r == 1) return true;
      if (r < 0) continue;  // a gap: go on with what follows
      ogg_page page;
      if (!NextPage(&page)) return false;
      // Pages of other logical streams are dropped; only pages with the movie's serial reach the
      // stream state.
      if (ogg_page_serialno(&page) == serial) ogg_stream_pagein(&stream, &page);
    }
  }

  bool ReadHeaders() {
    ogg_page page;
    // Beginning-of-stream pages come first; the first one whose first packet is
    // a Theora header is the movie.
    while (!stream_open) {
      // Reaching a page that is not beginning-of-stream before a Theora header is found ends the
      // load, as does the end of the file.
      if (!NextPage(&page) || !ogg_page_bos(&page)) return false;
      ogg_stream_state probe;
      ogg_stream_init(&probe, ogg_page_serialno(&page));
      ogg_stream_pagein(&probe, &page);
      ogg_packet packet;
      if (ogg_stream_packetout(&probe, &packet) == 1 && th_decode_headerin(&info, &comment, &setup, &packet) > 0) {
        // The probe's state is taken over by stream and not cleared here; Reset clears it later
        // because stream_open is set.
        stream = probe;
        stream_open = true;
        serial = ogg_page_serialno(&page);
      } else {
        ogg_stream_clear(&probe);
      }
    }
    for (;;) {
      ogg_packet packet;
      if (!NextPacket(&packet)) return false;
      // A positive result is a header packet, 0 marks the first frame's data packet, and a
      // negative result is a bad header.
      const int r = th_decode_headerin(&info, &comment, &setup, &packet);
      if (r < 0) return false;
      if (r == 0) {
        // The first frame: keep it for the first decode.
        pending_bytes.assign(packet.packet, packet.packet + packet.bytes);
        pending = packet;
        // The packet data points into libogg's buffers, which later page reads may reuse, so
        // pending is pointed at the private copy.
        pending.packet = pending_bytes.data();
        pending_packet = true;
        break;
      }
    }
    // Sizes outside 1..8192 are refused before the decoder allocates for them.
    if (info.pic_width < 1 || info.pic_height < 1 || info.pic_width > kTheoraMaxSide ||
        info.pic_height > kTheoraMaxSide || info.frame_width > kTheoraMaxSide + 16 ||
        info.frame_height > kTheoraMaxSide + 16)
      return false;
    decoder = th_decode_alloc(&info, setup);
    return decoder != nullptr;
  }

  // Frames of the movie: from the last granule position of its pages.
  int CountFrames() const {
    // Scans the whole file with its own sync state in 64 KiB chunks, leaving the decoder's
    // position and pages untouched. Each page of the movie's serial that carries a granule
    // position can raise last.
    ogg_sync_state scan;
    ogg_sync_init(&scan);
    int64_t last = -1;
    uint32_t pos = 0;
    ogg_page page;
    while (pos < size) {
      const uint32_t want = std::min<uint32_t>(65536, size - pos);
      char* buffer = ogg_sync_buffer(&scan, want);
      uint32_t got = buffer ? std::min(read(data, reinterpret_cast<uint8_t*>(buffer), pos, want), want) : 0;
      if (got == 0) break;
      ogg_sync_wrote(&scan, static_cast<long>(got));
      pos += got;
      int r;
      while ((r = ogg_sync_pageout(&scan, &page)) != 0)
        if (r == 1 && ogg_page_serialno(&page) == serial && ogg_page_granulepos(&page) >= 0)
          last = std::max<int64_t>(last, ogg_page_granulepos(&page));
    }
    ogg_sync_clear(&scan);
    if (last < 0) return 0;
    // The highest granule maps to a frame index, so index 299 gives 300 frames; a negative or
    // out-of-range result gives 0.
    const int64_t frame = th_granule_frame(decoder, last);
    return frame < 0 || frame >= INT32_MAX ? 0 : static_cast<int>(frame + 1);
  }

  // Each load starts again from byte 0: Reset, read the headers, check the picture, tell the
  // engine the size, then count frames. Only when all of these pass does loaded become true.
  bool Load() {
    Reset();
    if (!ReadHeaders()) return false;
    const int w = static_cast<int>(info.pic_width), h = static_cast<int>(info.pic_height);
    // Sizes outside 1..8192 are refused before anyone allocates for them.
    if (w < 1 || h < 1 || w > kTheoraMaxSide || h > kTheoraMaxSide) return false;
    if (info.pic_x + info.pic_width > info.frame_width || info.pic_y + info.pic_height > info.frame_height)
      return false;
    width = w;
    height = h;
    // The engine must make room for w x h before any frame is converted; a nonzero answer fails
    // the load.
    if (frame_size && frame_size(this, w, h) != 0) return false;
    total_frames = CountFrames();
    loaded = true;
    return true;
  }

  // Converts the decoder's current picture into the engine's rows.
  void Convert() {
    th_ycbcr_buffer ycbcr;
    if (th_decode_ycbcr_out(decoder, ycbcr) != 0 || !row) return;
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    int xs = 1, ys = 1;
    // xs and ys are the chroma shifts: 4:2:0 halves both directions, 4:2:2 only across, and 4:4:4
    // neither.
    if (info.pixel_fmt == TH_PF_422) format = AV_PIX_FMT_YUV422P, ys = 0;
    else if (info.pixel_fmt == TH_PF_444) format = AV_PIX_FMT_YUV444P, xs = 0, ys = 0;
    // The converter is kept between frames and rebuilt only when the chroma layout changes. Source
    // and target are the same size, so it converts colours without resizing.
    if (!sws || sws_format != format) {
      sws_freeContext(sws);
      sws = sws_getContext(width, height, format, width, height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
      sws_format = format;
      if (!sws) return;
    }
    const uint8_t* src[3];
    int src_stride[3];
    for (int p = 0; p < 3; ++p) {
      // Chroma planes start at the picture offset shifted by the subsampling: pic_x 6 in 4:2:0
      // gives chroma column 3.
      const int px = p == 0 ? static_cast<int>(info.pic_x) : static_cast<int>(info.pic_x) >> xs;
      const int py = p == 0 ? static_cast<int>(info.pic_y) : static_cast<int>(info.pic_y) >> ys;
      src[p] = ycbcr[p].data + static_cast<ptrdiff_t>(py) * ycbcr[p].stride + px;
      src_stride[p] = ycbcr[p].stride;
    }
    // Rows evenly spaced in the engine's order: convert straight into them.
    uint8_t* first = row(this, top_down ? 0 : height - 1);
    uint8_t* second = height > 1 ? row(this, top_down ? 1 : height - 2) : nullptr;
    uint8_t* last = row(this, top_down ? height - 1 : 0);
    // For width 100 the rows must be at least 400 bytes apart, and height 3 passes only when the
    // last row lies exactly 2 strides after the first. A single row uses width x 4. Spacing that
    // is negative, too small or uneven falls back to staging.
    const ptrdiff_t stride = second ? second - first : static_cast<ptrdiff_t>(width) * 4;
    if (first && last && stride >= static_cast<ptrdiff_t>(width) * 4 && stride <= INT32_MAX &&
        last == first + stride * (height - 1)) {
      uint8_t* dst[1] = {first};
      int dst_stride[1] = {static_cast<int>(stride)};
      sws_scale(sws, src, src_stride, 0, height, dst, dst_stride);
      return;
    }
    const size_t line = static_cast<size_t>(width) * 4;
    // The staging buffer keeps kConvertSlack spare bytes after the picture for the converter's
    // overrun. Each line is then copied into its engine row, and any row the callback returns as
    // null is skipped.
    staging.resize(line * static_cast<size_t>(height) + kConvertSlack);
    uint8_t* dst[1] = {staging.data()};
    int dst_stride[1] = {static_cast<int>(line)};
    sws_scale(sws, src, src_stride, 0, height, dst, dst_stride);
    for (int i = 0; i < height; ++i)
      if (uint8_t* r = row(this, top_down ? i : height - 1 - i)) std::memcpy(r, staging.data() + line * i, line);
  }

  int DecodeFrame(int index) {
    // Returns 0 without decoding when nothing is loaded, the index is negative, or that frame is
    // already in the rows.
    if (!loaded || index < 0) return 0;
    if (index == shown_frame) return 0;
    if (index < next_frame) {
      // Backwards: start again from the first frame.
      const int shown = shown_frame;
      if (!Load()) return 0;
      shown_frame = shown;
    }
    for (;;) {
      ogg_packet packet;
      // Packets go through the decoder strictly in order, and after every load the packet held
      // back by ReadHeaders comes first.
      if (pending_packet) {
        packet = pending;
        pending_packet = false;
      } else if (!NextPacket(&packet)) {
        return 0;
      }
      ogg_int64_t granule = -1;
      const int r = th_decode_packetin(decoder, &packet, &granule);
      // A packet without a granule position counts as the frame after the previous one; a packet
      // with one sets the count to its frame.
      int frame = next_frame;
      if (granule >= 0) {
        const int64_t g = th_granule_frame(decoder, granule);
        if (g >= 0 && g < INT32_MAX) frame = static_cast<int>(g);
      }
      next_frame = frame + 1;
      // A packet that fails still advances the count but is never shown; earlier frames are
      // decoded without being converted.
      if (r < 0 && r != TH_DUPFRAME) continue;
      if (frame >= index) {
        Convert();
        shown_frame = frame;
        return 1;
      }
    }
  }
};

struct Wave {
  bool loaded = false;
};

Movie* M(void* h) { return static_cast<Movie*>(h); }

void* MCreate() { return new (std::nothrow) Movie; }
void MFree(void* h) { delete M(h); }
int MInit(void* h) {
  if (!h) return 0;
  M(h)->Reset();
  return 1;
}
// size is called once, here; a failed load resets the movie so that MExists then answers 0.
int MLoad(void* h, const uint8_t* data, TheoraReadFn read, TheoraSizeFn size, uint8_t*, TheoraRowFn row,
          TheoraFrameSizeFn frame_size, int) {
  Movie* m = M(h);
  if (!m || !read || !size) return 0;
  m->data = data;
  m->read = read;
  m->size = size();
  m->row = row;
  m->frame_size = frame_size;
  if (m->Load()) return 1;
  m->Reset();
  return 0;
}
int MExists(void* h) { return h && M(h)->loaded ? 1 : 0; }
int MDecodeFrame(void* h, int index) { return h ? M(h)->DecodeFrame(index) : 0; }
void MSetVReverse(void* h, int v) {
  if (h) M(h)->top_down = v != 0;
}
void MSetDecodeMode(void* h, int v) {
  if (h) M(h)->decode_mode = v;
}
int MNowFrame(void* h) { return h ? M(h)->shown_frame : -1; }
int MTotalFrame(void* h) { return h && M(h)->loaded ? M(h)->total_frames : 0; }
// Returns milliseconds computed from the frame count and frame rate: 300 frames at 30000/1001 fps
// give 300 x 1000 x 1001 / 30000 = 10010.
int MTotalTime(void* h) {
  if (!h || !M(h)->loaded || M(h)->info.fps_numerator == 0) return 0;
  const Movie* m = M(h);
  return static_cast<int>(static_cast<int64_t>(m->total_frames) * 1000 * m->info.fps_denominator /
                          m->info.fps_numerator);
}
int MInfo(void* h, int* w, int* hh, int* fps) {
  if (!h || !M(h)->loaded) return 0;
  const Movie* m = M(h);
  if (w) *w = m->width;
  if (hh) *hh = m->height;
  // Reports frames per 1000 seconds: 30000/1001 fps gives 29970, and a zero denominator gives 0.
  if (fps)
    *fps = m->info.fps_denominator
               ? static_cast<int>(static_cast<int64_t>(m->info.fps_numerator) * 1000 / m->info.fps_denominator)
               : 0;
  return 1;
}
// The vendor string belongs to the movie's comment and lasts until the next Reset or load.
const char* MComment(void* h) { return h && M(h)->comment.vendor ? M(h)->comment.vendor : ""; }

// The movie's sound track is not played: the wave handle only records that a
// file was given and answers position 0.
void* WCreate() { return new (std::nothrow) Wave; }
void WFree(void* h) { delete static_cast<Wave*>(h); }
int WInit(void* h) { return h ? 1 : 0; }
// Succeeds for any non-null handle; the wave counts as loaded only when both callbacks were given.
int WLoad(void* h, const uint8_t*, TheoraReadFn read, TheoraSizeFn size) {
  if (!h) return 0;
  static_cast<Wave*>(h)->loaded = read && size;
  return 1;
}
int WExists(void* h) { return h && static_cast<Wave*>(h)->loaded ? 1 : 0; }
int WDecodeSample(void*, int16_t*, int) { return 0; }
int64_t WNowSample(void*) { return 0; }
int WTotalSample(void*) { return 0; }
int WTotalTime(void*) { return 0; }
int WInfo(void*, int* channels, int* rate) {
  if (channels) *channels = 0;
  if (rate) *rate = 0;
  return 0;
}
const char* WComment(void*) { return ""; }

}  // namespace

// The entries, exported by the names the engine binds (the rest of this file is
// the library's own and stays hidden).
#define TV_ENTRY extern "C" __attribute__((visibility("default")))
TV_ENTRY void* theoralib_m_create() { return MCreate(); }
TV_ENTRY void theoralib_m_free(void* h) { MFree(h); }
TV_ENTRY int theoralib_m_init(void* h) { return MInit(h); }
TV_ENTRY int theoralib_m_load(void* h, const uint8_t* data, TheoraReadFn read, TheoraSizeFn size, uint8_t* buffer,
                              TheoraRowFn row, TheoraFrameSizeFn frame_size, int flags) {
  return MLoad(h, data, read, size, buffer, row, frame_size, flags);
}
TV_ENTRY int theoralib_m_exists(void* h) { return MExists(h); }
TV_ENTRY int theoralib_m_decodeframe(void* h, int index) { return MDecodeFrame(h, index); }
TV_ENTRY void theoralib_m_setvrevers(void* h, int v) { MSetVReverse(h, v); }
TV_ENTRY void theoralib_m_setdecodemode(void* h, int v) { MSetDecodeMode(h, v); }
TV_ENTRY int theoralib_m_nowframe(void* h) { return MNowFrame(h); }
TV_ENTRY int theoralib_m_totalframe(void* h) { return MTotalFrame(h); }
TV_ENTRY int theoralib_m_totaltime(void* h) { return MTotalTime(h); }
TV_ENTRY int theoralib_m_info(void* h, int* w, int* hh, int* fps) { return MInfo(h, w, hh, fps); }
TV_ENTRY const char* theoralib_m_comment(void* h) { return MComment(h); }
TV_ENTRY void* theoralib_w_create() { return WCreate(); }
TV_ENTRY void theoralib_w_free(void* h) { WFree(h); }
TV_ENTRY int theoralib_w_init(void* h) { return WInit(h); }
TV_ENTRY int theoralib_w_load(void* h, const uint8_t* data, TheoraReadFn read, TheoraSizeFn size) {
  return WLoad(h, data, read, size);
}
TV_ENTRY int theoralib_w_exists(void* h) { return WExists(h); }
TV_ENTRY int theoralib_w_decodesample(void* h, int16_t* out, int frames) { return WDecodeSample(h, out, frames); }
TV_ENTRY int64_t theoralib_w_nowsample(void* h) { return WNowSample(h); }
TV_ENTRY int theoralib_w_totalsample(void* h) { return WTotalSample(h); }
TV_ENTRY int theoralib_w_totaltime(void* h) { return WTotalTime(h); }
TV_ENTRY int theoralib_w_info(void* h, int* channels, int* rate) { return WInfo(h, channels, rate); }
TV_ENTRY const char* theoralib_w_comment(void* h) { return WComment(h); }
