// Window presentation and the CPU stretchers.
#include "render/present.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/object_tree.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "core/worker_pool.h"
#include "image/layer.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "render/render.h"
#include "render/span_kernels.h"

namespace {
// Stretch tables: one entry per destination row or column. They grow with the
// largest size asked for and are not allocated again per frame.
struct StretchTables {
  // In the nearest stretch an entry is a whole-pixel offset from the source origin; in the
  // bilinear stretch it is an 8.8 fixed-point offset, so entry >> 8 is the pixel and entry & 255
  // its fraction.
  std::vector<uint32_t> rows, columns;
  std::vector<uint8_t> weights;  // bilinear: curved column fraction
};
struct PresentTables {
  StretchTables shared, own;  // own: PresentStretchBilinearOwnTables only
  // Curve()[i] remaps a column fraction i/256; it is filled once, on first use.
  uint8_t curve[256] = {};
  bool curve_made = false;
};
// All stretchers and the curve use this one instance, so two stretches on the same table set would
// overwrite each other's entries if run at once.
PresentTables gTables;

// Sizes only grow: a smaller request keeps the longer tables, and only the first w or h entries
// are written and read.
void Reserve(StretchTables& t, int32_t w, int32_t h) {
  if (t.rows.size() < static_cast<size_t>(h)) t.rows.resize(static_cast<size_t>(h));
  if (t.columns.size() < static_cast<size_t>(w)) t.columns.resize(static_cast<size_t>(w));
  if (t.weights.size() < static_cast<size_t>(w)) t.weights.resize(static_cast<size_t>(w));
}

// Steepens the fraction about its middle by 1.25 and clamps it: 0 to 26 give 0, 64 gives 48, 128
// stays 128, and 230 and above give 255, so samples near a pixel take it whole.
const uint8_t* Curve() {
  if (!gTables.curve_made) {
    for (int i = 0; i < 256; ++i) {
      const int v = static_cast<int>(1.25 * (i - 128) + 128);  // truncation toward zero
      gTables.curve[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    gTables.curve_made = true;
  }
  return gTables.curve;
}

// The range [first, end) of table entries whose source position origin +
// (entry >> shift) lies in [0, limit). Entries never decrease.
void InsideRange(const uint32_t* table, int32_t n, int32_t origin, int shift, int32_t limit, int32_t* first,
                 int32_t* end) {
  // Because entries never decrease, the entries left of 0 and those at or past limit each form one
  // run, so two forward scans find the range; when no entry lands inside, first equals end (n when
  // all lie left of 0, 0 when all lie past limit).
  int32_t a = 0;
  while (a < n && static_cast<int64_t>(origin) + (table[a] >> shift) < 0) ++a;
  int32_t b = a;
  while (b < n && static_cast<int64_t>(origin) + (table[b] >> shift) < limit) ++b;
  *first = a;
  *end = b;
}

// Zeroes columns [from, to) of a 4-byte-per-pixel row; an empty or inverted range does nothing.
void ClearRow(uint8_t* row, int32_t from, int32_t to) {
  if (to > from) gSpan.kernels.zero(row + static_cast<size_t>(from) * 4, (to - from) * 4);
}

// Everything a band of a stretch needs besides its rows.
struct StretchParams {
  uint8_t* dst;
  const uint8_t* src;
  // x1 and y1 are the source origin in whole pixels; src_w is also the source row stride in
  // pixels.
  int32_t x1, y1, src_w, src_h, dst_w, dst_h;
  // Destination columns [c0, c1) have their source inside the picture; the columns outside are
  // cleared to zero on every row.
  int32_t c0, c1;
  const StretchTables* tables;
  int64_t sy, dy;  // bilinear vertical steps
  // Chooses how BilinearRows rounds its vertical blend.
  bool job_rounding;
};

// The rows passed in must lie in the range InsideRange found for the rows table, since the source
// row y1 + rows[r] is used as read.
void NearestRows(const StretchParams& p, int32_t r_first, int32_t r_end) {
  const size_t sw = static_cast<size_t>(p.src_w);
  for (int32_t r = r_first; r < r_end; ++r) {
    uint8_t* row = p.dst + static_cast<size_t>(r) * static_cast<size_t>(p.dst_w) * 4;
    ClearRow(row, 0, p.c0);
    ClearRow(row, p.c1, p.dst_w);
    const uint8_t* srow = p.src + (static_cast<size_t>(p.y1) + p.tables->rows[static_cast<size_t>(r)]) * sw * 4;
    auto* out = reinterpret_cast<uint32_t*>(row);
    for (int32_t c = p.c0; c < p.c1; ++c)
      std::memcpy(&out[c], srow + (static_cast<size_t>(p.x1) + p.tables->columns[static_cast<size_t>(c)]) * 4, 4);
  }
}

void BilinearRows(const StretchParams& p, int32_t r_first, int32_t r_end) {
  const size_t sw = static_cast<size_t>(p.src_w);
  for (int32_t r = r_first; r < r_end; ++r) {
    uint8_t* row = p.dst + static_cast<size_t>(r) * static_cast<size_t>(p.dst_w) * 4;
    ClearRow(row, 0, p.c0);
    ClearRow(row, p.c1, p.dst_w);
    // The 8.8 source row is recomputed with the same formula that filled the rows table, so it
    // agrees with the rows InsideRange chose; its fraction fy stays linear, unlike the curved
    // column weight.
    const int64_t pos = p.sy * 256 * r / p.dy;
    const int32_t y = p.y1 + static_cast<int32_t>(pos >> 8);
    const int fy = static_cast<int>(pos & 255);
    // The row below and the column to the right carry weight 0 at the edge;
    // they are held inside the picture so no byte beyond it is read.
    const int32_t y_next = std::min(y + 1, p.src_h - 1);
    const uint8_t* r0 = p.src + static_cast<size_t>(y) * sw * 4;
    const uint8_t* r1 = p.src + static_cast<size_t>(y_next) * sw * 4;
    for (int32_t c = p.c0; c < p.c1; ++c) {
      const int32_t x = p.x1 + static_cast<int32_t>(p.tables->columns[static_cast<size_t>(c)] >> 8);
      const int32_t x_next = std::min(x + 1, p.src_w - 1);
      // Already passed through Curve() when the table was built.
      const int fx = p.tables->weights[static_cast<size_t>(c)];
      const uint8_t* p00 = r0 + static_cast<size_t>(x) * 4;
      const uint8_t* p01 = r0 + static_cast<size_t>(x_next) * 4;
      const uint8_t* p10 = r1 + static_cast<size_t>(x) * 4;
      const uint8_t* p11 = r1 + static_cast<size_t>(x_next) * 4;
      uint8_t* o = row + static_cast<size_t>(c) * 4;
      for (int k = 0; k < 4; ++k) {
        // Each horizontal blend keeps 8 extra bits and is at most 255 * 256.
        const int t = p00[k] * (256 - fx) + p01[k] * fx;
        const int b = p10[k] * (256 - fx) + p11[k] * fx;
        int v;
        // With job rounding both halves are scaled with the full 16 bits before truncating and the
        // sum is capped at 255; otherwise each blend drops its low 8 bits first.
        if (p.job_rounding) v = std::min(255, ((t * (256 - fy)) >> 16) + ((b * fy) >> 16));
        else v = ((t >> 8) * (256 - fy) + (b >> 8) * fy) >> 8;
        o[k] = static_cast<uint8_t>(v);
      }
    }
  }
}

// The parameters of the stretch being posted (read by the workers while the
// poster waits).
StretchParams gPosted{};

// p[0] and p[1] give the band's row range; every other input is read from gPosted, not from the
// job.
void JobStretch(WorkerJob& job) {
  const int32_t first = static_cast<int32_t>(job.p[0]), end = static_cast<int32_t>(job.p[1]);
  if (end <= first) return;
  if (job.kind == kJobStretchRows) NearestRows(gPosted, first, end);
  else BilinearRows(gPosted, first, end);
}

// Splits rows [r0, r1) into bands sized by pixel count; band i ends where band i + 1 starts, so
// bands neither overlap nor leave a gap.
void PostRows(uint32_t kind, int32_t r0, int32_t r1) {
  const int n = WorkerBandsFor(static_cast<int64_t>(r1 - r0) * gPosted.dst_w);
  for (int i = 0; i < n; ++i) {
    WorkerJob& j = WorkerJobAt(i);
    j.kind = kind;
    j.p[0] = static_cast<uint32_t>(r0 + WorkerBandStart(r1 - r0, i, n));
    j.p[1] = static_cast<uint32_t>(r0 + WorkerBandStart(r1 - r0, i + 1, n));
    j.p[2] = static_cast<uint32_t>(gPosted.c0);
    j.p[3] = static_cast<uint32_t>(gPosted.c1);
    j.pointer_a = gPosted.dst;
    j.pointer_b = gPosted.src;
  }
  WorkerShare(n);
}

void ClearRows(uint8_t* dst, int32_t dst_w, int32_t from, int32_t to) {
  for (int32_t r = from; r < to; ++r) ClearRow(dst + static_cast<size_t>(r) * static_cast<size_t>(dst_w) * 4, 0, dst_w);
}

// Only null buffers and non-positive sizes are refused; sources outside the picture are handled by
// InsideRange and the clearing.
bool Sane(const uint8_t* dst, const uint8_t* src, int32_t src_w, int32_t src_h, int32_t dst_w, int32_t dst_h) {
  return dst && src && src_w > 0 && src_h > 0 && dst_w > 0 && dst_h > 0;
}

void Bilinear(StretchTables& t, bool threaded, bool job_rounding, uint8_t* dst, const uint8_t* src, int32_t x1,
              int32_t y1, int32_t x2, int32_t y2, int32_t src_w, int32_t src_h, int32_t dst_w100, int32_t dst_h100) {
  // Destination sizes and the source origin arrive in hundredths of a pixel: a dst_w100 below 100
  // gives width 0, and the call does nothing.
  const int32_t dst_w = dst_w100 / 100, dst_h = dst_h100 / 100;
  if (!Sane(dst, src, src_w, src_h, dst_w, dst_h)) return;
  Reserve(t, dst_w, dst_h);
  const uint8_t* curve = Curve();
  const int64_t sx = static_cast<int64_t>(x2) - x1, sy = static_cast<int64_t>(y2) - y1;
  // dx is the destination span in hundredths, (dst_w - 1) * 100 for a whole width, so the last
  // column maps onto x2; a one-column destination would give 0, which becomes 100 so its single
  // column maps to offset 0 without dividing by zero.
  int64_t dx = static_cast<int64_t>(dst_w100) - 100, dy = static_cast<int64_t>(dst_h100) - 100;
  if (dx == 0) dx = 100;
  if (dy == 0) dy = 100;
  for (int32_t c = 0; c < dst_w; ++c) {
    // With x1 = 0, x2 = 200 (three source columns) and dst_w100 = 500: dx = 400, column 1 gives e
    // = 128 (source 0, halfway), column 2 gives 256 and column 4 gives 512, the last source
    // column.
    const int64_t e = sx * 256 * c / dx;
    t.columns[static_cast<size_t>(c)] = static_cast<uint32_t>(e);
    t.weights[static_cast<size_t>(c)] = curve[e & 255];
  }
  // Used by InsideRange; BilinearRows derives the same values itself.
  for (int32_t r = 0; r < dst_h; ++r) t.rows[static_cast<size_t>(r)] = static_cast<uint32_t>(sy * 256 * r / dy);
  StretchParams p{dst, src, x1 / 100, y1 / 100, src_w, src_h, dst_w, dst_h, 0, 0, &t, sy, dy, job_rounding};
  int32_t r0, r1;
  // Rows and columns whose source falls outside the picture are cleared instead of sampled.
  InsideRange(t.rows.data(), dst_h, p.y1, 8, src_h, &r0, &r1);
  InsideRange(t.columns.data(), dst_w, p.x1, 8, src_w, &p.c0, &p.c1);
  ClearRows(dst, dst_w, 0, r0);
  ClearRows(dst, dst_w, r1, dst_h);
  // The threaded path hands the bands to the workers through gPosted; otherwise the whole range
  // runs on this thread.
  if (threaded) {
    gPosted = p;
    PostRows(kJobScaleRows, r0, r1);
  } else {
    BilinearRows(p, r0, r1);
  }
}
}  // namespace

// The mask accepts any int, using only its low 8 bits.
uint8_t PresentSharpen(int fraction) { return Curve()[fraction & 255]; }

void PresentStretchNearestJobs(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t src_w, int32_t src_h, int32_t dst_w, int32_t dst_h) {
  if (!Sane(dst, src, src_w, src_h, dst_w, dst_h)) return;
  StretchTables& t = gTables.shared;
  Reserve(t, dst_w, dst_h);
  // 16.16 source pixels per destination pixel over the inclusive span x1..x2: 320 source columns
  // onto 640 give 32768, so column 3 maps to offset (3 * 32768) >> 16 = 1.
  const int64_t step_x = ((static_cast<int64_t>(x2) - x1 + 1) << 16) / dst_w;
  const int64_t step_y = ((static_cast<int64_t>(y2) - y1 + 1) << 16) / dst_h;
  for (int32_t c = 0; c < dst_w; ++c) t.columns[static_cast<size_t>(c)] = static_cast<uint32_t>((c * step_x) >> 16);
  for (int32_t r = 0; r < dst_h; ++r) t.rows[static_cast<size_t>(r)] = static_cast<uint32_t>((r * step_y) >> 16);
  StretchParams p{dst, src, x1, y1, src_w, src_h, dst_w, dst_h, 0, 0, &t, 0, 1, false};
  int32_t r0, r1;
  InsideRange(t.rows.data(), dst_h, y1, 0, src_h, &r0, &r1);
  InsideRange(t.columns.data(), dst_w, x1, 0, src_w, &p.c0, &p.c1);
  ClearRows(dst, dst_w, 0, r0);
  ClearRows(dst, dst_w, r1, dst_h);
  gPosted = p;
  // This stretcher always splits its rows across the workers.
  PostRows(kJobStretchRows, r0, r1);
}

void PresentStretchBilinearOwnTables(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                     int32_t src_w, int32_t src_h, int32_t dst_w100, int32_t dst_h100) {
  // Uses gTables.own, so its tables stay apart from those of the shared stretchers; it runs on the
  // calling thread.
  Bilinear(gTables.own, false, false, dst, src, x1, y1, x2, y2, src_w, src_h, dst_w100, dst_h100);
}
void PresentStretchBilinear(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t src_w, int32_t src_h, int32_t dst_w100, int32_t dst_h100) {
  Bilinear(gTables.shared, false, false, dst, src, x1, y1, x2, y2, src_w, src_h, dst_w100, dst_h100);
}
void PresentStretchBilinearJobs(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                int32_t src_w, int32_t src_h, int32_t dst_w100, int32_t dst_h100) {
  Bilinear(gTables.shared, true, true, dst, src, x1, y1, x2, y2, src_w, src_h, dst_w100, dst_h100);
}

// Both kinds go to one handler, which tells them apart by job.kind.
void PresentRegister() {
  WorkerSetHandler(kJobStretchRows, JobStretch);
  WorkerSetHandler(kJobScaleRows, JobStretch);
}

// ---- Windows ---------------------------------------------------------------------------------
namespace {
// An index out of range gives null, which every caller here treats as nothing to present.
WindowContext* Ctx(int window) { return window >= 0 && window < kWindowCount ? gWinRecords.windows[window] : nullptr; }
LayerRecord* RootOf(const WindowContext* c) {
  return c && c->root ? static_cast<LayerRecord*>(c->root->payload) : nullptr;
}

void SetHeader(WindowContext* c, int32_t w, int32_t h) {
  // A 40-byte header for a 32-bit image; the negative height marks rows stored top row first,
  // matching the pixel buffers.
  c->dib.size = 40;
  c->dib.width = w;
  c->dib.height = -h;
  c->dib.planes = 1;
  c->dib.bit_count = 32;
}

// Paints the screen image (display size) at the offset, when it has that size.
void PaintScreen(WindowContext* c, int32_t x, int32_t y, int32_t dw, int32_t dh) {
  // The stride dw * 4 means the screen buffer is packed at display width.
  PlatWindowPaint(c->handle, x, y, dw, dh, gRender.screen_buffer, static_cast<size_t>(dw) * 4);
}

bool ThreadedStretch() { return gSpan.cpu.sse && gRender.use_sse_kernels; }
}  // namespace

void PresentWindow(WindowContext* c, LayerRecord* r) {
  if (!c || !r || !r->pixels) return;
  // The changed box is inclusive at both ends; an empty or inverted box presents nothing.
  const int64_t bw = r->group_box[2] - r->group_box[0] + 1, bh = r->group_box[3] - r->group_box[1] + 1;
  const int32_t w = r->width, h = r->height;
  const int32_t dw = gRender.display_width, dh = gRender.display_height;
  if (gRun.quit_flag || bw <= 0 || bh <= 0 || dw <= 0 || dh <= 0 || w <= 0 || h <= 0) return;
  SetHeader(c, w, h);
  // Only window 0 is scaled, and only in full screen or when the picture differs from the display
  // size.
  const bool scaled = c->index == 0 && (gRender.full_screen || w != dw || h != dh);
  if (scaled) {
    // The image keeps its real size beside it: a display size it cannot hold
    // (changed without a new image) is not stretched into it.
    const int64_t have = 4 * static_cast<int64_t>(gRender.screen_width) +
                         4 * static_cast<int64_t>(gRender.screen_width) * gRender.screen_height + 4;
    // Nothing is painted when the screen buffer is missing or holds fewer than dw * dh pixels.
    if (!gRender.screen_buffer || have < 4 * static_cast<int64_t>(dw) * dh) return;
    int32_t ox = 0, oy = 0;
    if (gRender.full_screen || gRender.screen_area_width > 0) {
      // Centres the display-size image in the screen area: an area 1920 wide with dw = 1600 gives
      // ox = 160; a display wider than the area gives a negative offset.
      ox = (gRender.screen_area_width - dw) / 2;
      oy = (gRender.screen_area_height - dh) / 2;
    }
    gRender.picture_offset_x = ox;
    gRender.picture_offset_y = oy;
    SetHeader(c, dw, dh);
    // Full screen: bilinear when fitted with the bilinear filter or while the
    // switch is under way; otherwise nearest neighbour. A scaled window follows
    // the filter alone.
    const bool full = gRender.full_screen != 0;
    const bool bilinear = full ? (gRender.fit_mode && gDrawing.cpu_scale_filter == 1) || gRender.full_screen_pending
                               : gDrawing.cpu_scale_filter == 1;
    uint8_t* screen = gRender.screen_buffer;
    // The nearest stretch takes inclusive pixel bounds; the bilinear ones take hundredths, where
    // (w - 1) * 100 maps the last display column onto the last picture column.
    if (!bilinear) PresentStretchNearestJobs(screen, r->pixels, 0, 0, w - 1, h - 1, w, h, dw, dh);
    else if (!full && gGameConfig.script_thread)
      PresentStretchBilinearOwnTables(screen, r->pixels, 0, 0, (w - 1) * 100, (h - 1) * 100, w, h, dw * 100, dh * 100);
    else if (ThreadedStretch())
      PresentStretchBilinearJobs(screen, r->pixels, 0, 0, (w - 1) * 100, (h - 1) * 100, w, h, dw * 100, dh * 100);
    else PresentStretchBilinear(screen, r->pixels, 0, 0, (w - 1) * 100, (h - 1) * 100, w, h, dw * 100, dh * 100);
    // Full screen paints at the centring offset alone; a window adds the layer position, held to
    // half the int32 range before narrowing.
    const int64_t px = gRender.full_screen ? ox : r->x + ox, py = gRender.full_screen ? oy : r->y + oy;
    PaintScreen(c, static_cast<int32_t>(std::clamp<int64_t>(px, INT32_MIN / 2, INT32_MAX / 2)),
                static_cast<int32_t>(std::clamp<int64_t>(py, INT32_MIN / 2, INT32_MAX / 2)), dw, dh);
    return;
  }
  if (c->index == 0) gRender.picture_offset_x = gRender.picture_offset_y = 0;
  // 1:1: only the changed box, held inside the picture.
  const int64_t x1 = std::max<int64_t>(r->group_box[0], 0), y1 = std::max<int64_t>(r->group_box[1], 0);
  const int64_t x2 = std::min<int64_t>(r->group_box[2], w - 1), y2 = std::min<int64_t>(r->group_box[3], h - 1);
  if (x1 > x2 || y1 > y2) return;
  // The destination is the layer position plus the box corner; a position beyond half the int32
  // range paints nothing.
  const int64_t dx = r->x + x1, dy = r->y + y1;
  if (dx >= INT32_MAX / 2 || dy >= INT32_MAX / 2 || dx <= INT32_MIN / 2 || dy <= INT32_MIN / 2) return;
  // src starts at the box corner while the stride stays the full picture width.
  const uint8_t* src = r->pixels + (static_cast<size_t>(y1) * static_cast<size_t>(w) + static_cast<size_t>(x1)) * 4;
  PlatWindowPaint(c->handle, static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(x2 - x1 + 1),
                  static_cast<int32_t>(y2 - y1 + 1), src, static_cast<size_t>(w) * 4);
}

int PresentCpuFrame(int window) {
  WindowContext* c = Ctx(window);
  if (!c) return gRun.quit_flag;
  LayerRecord* r = RootOf(c);
  // A hidden or incomplete window drops its pending paint, gets a 1 x 1 header and has its surface
  // erased when it has a handle.
  if (!c->shown || !c->root || !c->window_layer || !r || !r->visible) {
    c->paint_pending = 0;
    SetHeader(c, 1, 1);
    if (c->handle >= 0) PlatWindowErase(c->handle);
    return gRun.quit_flag;
  }
  // A touched root asks the platform to repaint the window; touched itself is not cleared here.
  if (r->touched) {
    c->paint_pending = 1;
    if (c->handle >= 0) PlatInvalidateWindow(c->index);
  }
  return gRun.quit_flag;
}

void PresentFrame(int window) {
  WindowContext* c = Ctx(window);
  if (!c || !c->root || !c->window_layer) return;
  LayerRecord* r = RootOf(c);
  if (!r) return;
  // The changed box becomes the whole picture before presenting, so PresentWindow sends every
  // pixel.
  r->group_box[0] = r->group_box[1] = 0;
  r->group_box[2] = static_cast<int64_t>(r->width) - 1;
  r->group_box[3] = static_cast<int64_t>(r->height) - 1;
  if (c->handle >= 0) PresentWindow(c, r);
  // Set after painting, so a later PresentCpuFrame requests a repaint.
  r->touched = 1;
}
