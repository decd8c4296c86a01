// Resizing for the image-edit command: resampling a rectangle of a picture to
// a new size (nearest, bilinear, bicubic, supersampled over the workers, and
// Lanczos), and changing a picture's canvas by margins.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/sjis_text.h"
#include "core/object_tree.h"
#include "core/worker_pool.h"
#include "image/layer.h"
#include "platform/message_box.h"
#include "render/image_edit.h"
#include "render/present.h"
#include "render/render.h"
#include "render/span_kernels.h"

namespace {

LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

inline size_t Off(int32_t stride, int64_t x, int64_t y) {
  return (static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)) * 4;
}

// ---- Lanczos ---------------------------------------------------------------------------------
// Taps of one axis: per destination coordinate the first source tap, the tap
// count and the weights (16.16), tap by tap.
struct LanczosTaps {
  std::vector<int64_t> first;
  std::vector<int32_t> count;
  std::vector<int32_t> weights;
  size_t stride = 0;
};

// The scale of one axis; a side of one pixel (source or destination) scales
// by the plain ratio, so no division by zero and no infinite radius.
double AxisScale(int32_t s, int32_t d) {
  if (s == 1 || d == 1) return static_cast<double>(d) / static_cast<double>(s);
  return static_cast<double>(d - 1) / static_cast<double>(s - 1);
}

// The kernel follows the scale when the picture shrinks, so every source pixel
// is taken into account; when it grows, the kernel keeps its width of two source
// pixels each way (a kernel narrowed by the scale would fall between the source
// pixels and give black between them).
void BuildTaps(LanczosTaps* t, int32_t s_size, int32_t d_size) {
  const double scale = AxisScale(s_size, d_size);
  const double s = std::min(scale, 1.0);
  const double radius = 2.0 / s;
  const int64_t tap_count = static_cast<int64_t>(std::trunc(1 + 2 * radius));
  const size_t n = static_cast<size_t>(d_size);
  t->stride = static_cast<size_t>(tap_count) + 3;
  t->first.assign(n, 0);
  t->count.assign(n, 0);
  t->weights.assign(n * t->stride, 0);
  for (size_t i = 0; i < n; ++i) {
    const double c = static_cast<double>(i) / scale;
    const int64_t first = static_cast<int64_t>(std::floor(c - radius));
    const int64_t last = static_cast<int64_t>(std::ceil(c + radius));
    const int64_t taps = std::min<int64_t>(last - first + 1, static_cast<int64_t>(t->stride));
    t->first[i] = first;
    t->count[i] = static_cast<int32_t>(taps);
    for (int64_t k = 0; k < taps; ++k)
      t->weights[i * t->stride + static_cast<size_t>(k)] = static_cast<int32_t>(
          std::trunc(CgLanczos2Weight((c - static_cast<double>(first + k)) * s) * s * 65536.0));
  }
}

// Mirrors a tap into 0..n-1: a tap left of the picture reflects about its
// first pixel (-1 reads 1), one right of it about its last edge (n reads n - 1);
// the two reflections repeat with period 2n - 1, so every tap lands inside.
int32_t MirrorTap(int64_t k, int32_t n) {
  if (n <= 1) return 0;
  const int64_t period = 2 * int64_t{n} - 1;
  k %= period;
  if (k < 0) k += period;
  if (k >= n) k = period - k;
  return static_cast<int32_t>(k);
}

// One pass over lines: dst line j, pixel i takes the taps of i along the source
// line j. Strides are in pixels.
void LanczosPass(uint8_t* dst, const uint8_t* src, int32_t lines, int32_t src_len, int32_t dst_len,
                 size_t src_line, size_t src_step, size_t dst_line, size_t dst_step, const LanczosTaps& t) {
  EditParallel(lines, [&](int32_t first_line, int32_t end_line) {
  for (int32_t j = first_line; j < end_line; ++j) {
    const uint8_t* s_line = src + static_cast<size_t>(j) * src_line * 4;
    uint8_t* d_line = dst + static_cast<size_t>(j) * dst_line * 4;
    for (int32_t i = 0; i < dst_len; ++i) {
      int64_t sum[4] = {}, wsum = 1;
      const size_t base = static_cast<size_t>(i) * t.stride;
      for (int32_t k = 0; k < t.count[static_cast<size_t>(i)]; ++k) {
        const int64_t wt = t.weights[base + static_cast<size_t>(k)];
        const uint8_t* p = s_line + static_cast<size_t>(MirrorTap(t.first[static_cast<size_t>(i)] + k, src_len)) * src_step * 4;
        for (int ch = 0; ch < 4; ++ch) sum[ch] += p[ch] * wt;
        wsum += wt;
      }
      uint8_t* o = d_line + static_cast<size_t>(i) * dst_step * 4;
      for (int ch = 0; ch < 4; ++ch) {
        const int64_t v = wsum != 0 ? sum[ch] / wsum : 0;
        o[ch] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
      }
      if (o[3] > 252) o[3] = 255;
    }
  }
  });
}

// ---- Bicubic -----------------------------------------------------------------------------------
const int32_t* BicubicTable() {
  static const std::vector<int32_t> table = [] {
    std::vector<int32_t> t(513);
    for (int i = 0; i <= 512; ++i) {
      const double x = i / 256.0;
      const double w = x <= 1 ? x * x * x - 2 * x * x + 1 : -x * x * x + 5 * x * x - 8 * x + 4;
      t[static_cast<size_t>(i)] = static_cast<int32_t>(std::trunc(w * 256));
    }
    return t;
  }();
  return table.data();
}

// ---- Supersampled rows over the workers ------------------------------------------------------
struct ThreadedParams {
  uint8_t* dst;
  const uint8_t* src;
  int32_t w, h, dw, dh;
  int32_t x0, y0;
  int64_t span_y, div_y;
  const std::vector<int64_t>* columns;  // two 24.8 positions per column
};
ThreadedParams gThreaded{};

inline void Bilerp(const ThreadedParams& p, int64_t x, int64_t y, int fx, int fy, int out[4]) {
  const int64_t x1 = std::min<int64_t>(x + 1, p.w - 1), y1 = std::min<int64_t>(y + 1, p.h - 1);
  const uint8_t* p00 = p.src + Off(p.w, x, y);
  const uint8_t* p01 = p.src + Off(p.w, x1, y);
  const uint8_t* p10 = p.src + Off(p.w, x, y1);
  const uint8_t* p11 = p.src + Off(p.w, x1, y1);
  for (int ch = 0; ch < 4; ++ch) {
    const int top = (p00[ch] * (256 - fx) + p01[ch] * fx) >> 8;
    const int bottom = (p10[ch] * (256 - fx) + p11[ch] * fx) >> 8;
    out[ch] = (top * (256 - fy) + bottom * fy) >> 8;
  }
}

void JobResampleRows(WorkerJob& job) {
  const ThreadedParams& p = gThreaded;
  const int32_t r0 = static_cast<int32_t>(job.p[0]), r1 = static_cast<int32_t>(job.p[1]);
  const int32_t c0 = static_cast<int32_t>(job.p[2]), c1 = static_cast<int32_t>(job.p[3]);
  for (int32_t r = r0; r < r1; ++r) {
    uint8_t* row = p.dst + Off(p.dw, 0, r);
    if (c0 > 0) gSpan.kernels.zero(row, c0 * 4);
    if (c1 < p.dw) gSpan.kernels.zero(row + static_cast<size_t>(c1) * 4, (p.dw - c1) * 4);
    const int64_t ya = p.span_y * 256 * r / p.div_y;
    int64_t yb = p.span_y * (256 * int64_t{r} + 128) / p.div_y;
    if (p.y0 + (yb >> 8) > p.h - 1) yb = ya;
    const int64_t rows[2] = {p.y0 + (ya >> 8), p.y0 + (yb >> 8)};
    const int fys[2] = {static_cast<int>(ya & 255), static_cast<int>(yb & 255)};
    for (int32_t c = c0; c < c1; ++c) {
      int s[2][2][4];
      for (int e = 0; e < 2; ++e) {
        const int64_t pos = (*p.columns)[2 * static_cast<size_t>(c) + static_cast<size_t>(e)];
        const int64_t x = std::min<int64_t>(p.x0 + (pos >> 8), p.w - 1);
        for (int k = 0; k < 2; ++k)
          Bilerp(p, x, std::clamp<int64_t>(rows[k], 0, p.h - 1), static_cast<int>(pos & 255), fys[k], s[e][k]);
      }
      uint8_t* o = row + static_cast<size_t>(c) * 4;
      for (int ch = 0; ch < 4; ++ch) {
        const int a = (s[0][0][ch] + s[0][1][ch] + 1) >> 1, b = (s[1][0][ch] + s[1][1][ch] + 1) >> 1;
        o[ch] = static_cast<uint8_t>((a + b + 1) >> 1);
      }
    }
  }
}

}  // namespace

double CgLanczos2Weight(double x) {
  x = std::fabs(x);
  if (x >= 2.0) return 0.0;
  const double p = 3.1415927410125732;
  auto sinc = [p](double t) { return t == 0.0 ? 1.0 : std::sin(p * t) / (p * t); };
  return sinc(x) * sinc(x * 0.5);
}

int CgResizeLanczos(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh) {
  uint8_t* work = CgAllocPixels(nullptr, dw, h, nullptr);
  if (!work) return -1;
  LanczosTaps taps;
  BuildTaps(&taps, w, dw);
  LanczosPass(work, src, h, w, dw, static_cast<size_t>(w), 1, static_cast<size_t>(dw), 1, taps);
  BuildTaps(&taps, h, dh);
  LanczosPass(dst, work, dw, h, dh, 1, static_cast<size_t>(dw), 1, static_cast<size_t>(dw), taps);
  std::free(work);
  return 0;
}

void CgResizeFixedPoint(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                        int32_t h, int32_t dw, int32_t dh) {
  const int32_t* table = BicubicTable();
  auto position = [](int32_t i, int32_t d, int32_t a, int32_t b) {
    return ((int64_t{i} * 65536 / d) * (int64_t{b} - a + 1)) >> 8;
  };
  // The columns' taps and weights are the same on every row: made once.
  struct Column {
    bool inside;
    int64_t sx;
    int32_t wx[4];
    int64_t tx[4];
  };
  std::vector<Column> columns(static_cast<size_t>(dw));
  for (int32_t c = 0; c < dw; ++c) {
    Column& col = columns[static_cast<size_t>(c)];
    const int64_t px = position(c, dw, x1, x2);
    col.sx = x1 + (px >> 8);
    col.inside = col.sx >= 0 && col.sx < w;
    const int fx = static_cast<int>(px & 255);
    const int32_t wx[4] = {table[std::abs(fx + 256)], table[std::abs(fx)], table[std::abs(fx - 256)],
                           table[std::abs(fx - 512)]};
    for (int i = 0; i < 4; ++i) {
      col.wx[i] = wx[i];
      // Taps beyond the picture read its edge.
      col.tx[i] = std::clamp<int64_t>(col.sx - 1 + i, 0, w - 1);
    }
  }
  // Rows are independent: they go to the workers in bands.
  EditParallel(dh, [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r) {
      uint8_t* row = dst + Off(dw, 0, r);
      const int64_t py = position(r, dh, y1, y2);
      const int64_t sy = y1 + (py >> 8);
      if (sy < 0 || sy >= h) {
        gSpan.kernels.zero(row, dw * 4);
        continue;
      }
      const int fy = static_cast<int>(py & 255);
      const int32_t wy[4] = {table[std::abs(fy + 256)], table[std::abs(fy)], table[std::abs(fy - 256)],
                             table[std::abs(fy - 512)]};
      int64_t ty[4];
      for (int j = 0; j < 4; ++j) ty[j] = std::clamp<int64_t>(sy - 1 + j, 0, h - 1);
      for (int32_t c = 0; c < dw; ++c) {
        uint8_t* o = row + static_cast<size_t>(c) * 4;
        const Column& col = columns[static_cast<size_t>(c)];
        if (!col.inside) {
          std::memset(o, 0, 4);
          continue;
        }
        int64_t sum[4] = {}, wsum = 0;
        for (int j = 0; j < 4; ++j) {
          for (int i = 0; i < 4; ++i) {
            const int64_t wt = (int64_t{wy[j]} * col.wx[i]) >> 8;
            const uint8_t* p = src + Off(w, col.tx[i], ty[j]);
            for (int ch = 0; ch < 4; ++ch) sum[ch] += p[ch] * wt;
            wsum += wt;
          }
        }
        for (int ch = 0; ch < 4; ++ch)
          o[ch] = wsum > 0 ? static_cast<uint8_t>(std::clamp<int64_t>(sum[ch] / wsum, 0, 255))
                           : src[Off(w, col.sx, sy) + ch];
      }
    }
  });
}

void CgResizeThreaded(uint8_t* dst, const uint8_t* src, int64_t fx1, int64_t fy1, int64_t fx2, int64_t fy2, int32_t w,
                      int32_t h, int32_t dw, int32_t dh) {
  const int64_t fine_w = int64_t{dw} * 100, fine_h = int64_t{dh} * 100;
  const int64_t span_x = fx2 - fx1, span_y = fy2 - fy1;
  const int64_t div_x = fine_w - 100 != 0 ? fine_w - 100 : 100, div_y = fine_h - 100 != 0 ? fine_h - 100 : 100;
  const int32_t x0 = static_cast<int32_t>(fx1 / 100), y0 = static_cast<int32_t>(fy1 / 100);
  std::vector<int64_t> columns(2 * static_cast<size_t>(dw));
  for (int32_t c = 0; c < dw; ++c) {
    columns[2 * static_cast<size_t>(c)] = span_x * 256 * c / div_x;
    columns[2 * static_cast<size_t>(c) + 1] = span_x * (256 * int64_t{c} + 128) / div_x;
  }
  auto inside_x = [&](int32_t c) {
    const int64_t x = x0 + (columns[2 * static_cast<size_t>(c)] >> 8);
    return x >= 0 && x < w;
  };
  auto inside_y = [&](int32_t r) {
    const int64_t y = y0 + ((span_y * 256 * r / div_y) >> 8);
    return y >= 0 && y < h;
  };
  int32_t c0 = 0, c1, r0 = 0, r1;
  while (c0 < dw && !inside_x(c0)) ++c0;
  for (c1 = c0; c1 < dw && inside_x(c1);) ++c1;
  while (r0 < dh && !inside_y(r0)) ++r0;
  for (r1 = r0; r1 < dh && inside_y(r1);) ++r1;
  for (int32_t r = 0; r < dh; ++r)
    if (r < r0 || r >= r1 || c0 >= c1) gSpan.kernels.zero(dst + Off(dw, 0, r), dw * 4);
  if (c0 >= c1 || r0 >= r1) return;
  gThreaded = ThreadedParams{dst, src, w, h, dw, dh, x0, y0, span_y, div_y, &columns};
  WorkerSetHandler(kJobResampleRows, JobResampleRows);
  const int n = WorkerCount();
  for (int i = 0; i < n; ++i) {
    WorkerJob& j = WorkerJobAt(i);
    j.kind = kJobResampleRows;
    j.p[0] = static_cast<uint32_t>(r0 + WorkerBandStart(r1 - r0, i, n));
    j.p[1] = static_cast<uint32_t>(r0 + WorkerBandStart(r1 - r0, i + 1, n));
    j.p[2] = static_cast<uint32_t>(c0);
    j.p[3] = static_cast<uint32_t>(c1);
  }
  WorkerPost(n);
}

int CgResample(ObjectNode* a, ObjectNode* b, int64_t fx1, int64_t fy1, int64_t fx2, int64_t fy2, int64_t fine_w,
               int64_t fine_h, int count, int mode) {
  LayerRecord* ra = Rec(a);
  ObjectNode* tn = count ? b : a;
  LayerRecord* t = Rec(tn);
  if (!ra || !ra->owned_block || !t) return 0;
  const int64_t nw64 = fine_w / 100, nh64 = fine_h / 100;
  if (nw64 < 1 || nh64 < 1 || nh64 > kCgMaxWidth) return 0;  // the command refuses these with a report
  const int32_t nw = static_cast<int32_t>(std::min<int64_t>(nw64, kCgMaxWidth + 1)), nh = static_cast<int32_t>(nh64);
  const int32_t w = ra->alloc_width, h = ra->alloc_height;
  // The source rectangle lies inside the picture; an empty or reversed one changes nothing.
  fx1 = std::max<int64_t>(fx1, 0);
  fy1 = std::max<int64_t>(fy1, 0);
  fx2 = std::min<int64_t>(fx2, int64_t{w - 1} * 100);
  fy2 = std::min<int64_t>(fy2, int64_t{h - 1} * 100);
  if (fx1 > fx2 || fy1 > fy2) return 0;
  LayerMarkDirty(tn);

  // The target's own block is reused only when it is another record's, it owns
  // the block, and both sides fit (the same size, or smaller for a record the
  // renderer shrinks in place).
  const bool other = count && t != ra && t->owned_block;
  const bool same = other && t->alloc_width == nw && t->alloc_height == nh;
  const bool smaller = other && !same && t->renderer_flag == 1 && nw < t->alloc_width && nh < t->alloc_height;
  uint8_t* block = same || smaller ? t->owned_block : CgAllocPixels(nullptr, nw, nh, nullptr);
  if (!block) return -1;
  const bool fresh = !(same || smaller);

  const uint8_t* src = ra->owned_block;
  const int32_t x1 = static_cast<int32_t>(fx1 / 100), y1 = static_cast<int32_t>(fy1 / 100);
  const int32_t x2 = static_cast<int32_t>(fx2 / 100), y2 = static_cast<int32_t>(fy2 / 100);
  int r = 0;
  switch (mode) {
    case 10:
      PresentStretchJobsA(block, src, x1, y1, x2, y2, w, h, nw, nh);
      break;
    case 21:
      if (gSpan.cpu.sse && gRender.use_sse_kernels)
        PresentStretchJobsB(block, src, static_cast<int32_t>(fx1), static_cast<int32_t>(fy1),
                            static_cast<int32_t>(fx2), static_cast<int32_t>(fy2), w, h, nw * 100, nh * 100);
      else
        PresentStretchB(block, src, static_cast<int32_t>(fx1), static_cast<int32_t>(fy1), static_cast<int32_t>(fx2),
                        static_cast<int32_t>(fy2), w, h, nw * 100, nh * 100);
      break;
    case 31: CgResizeFixedPoint(block, src, x1, y1, x2, y2, w, h, nw, nh); break;
    case 41: CgResizeThreaded(block, src, fx1, fy1, fx2, fy2, w, h, nw, nh); break;
    case 51: r = CgResizeLanczos(block, src, w, h, nw, nh); break;
    default:
      // No method: the picture is cleared rather than left undefined.
      std::memset(block, 0, static_cast<size_t>(nw) * static_cast<size_t>(nh) * 4);
      break;
  }
  if (r != 0) {
    if (fresh) std::free(block);
    return -1;
  }
  t->alpha_flag = ra->alpha_flag;
  if (fresh) {
    CgReplacePixels(t, block, nw, nh);
  } else {
    t->pixels = t->owned_block;
    t->copy_stamp = 0;
    t->width = t->alloc_width = nw;
    t->height = t->alloc_height = nh;
  }
  LayerMarkDirty(tn);
  return 0;
}

int CgResizeCanvas(ObjectNode* a, ObjectNode* b, int count, int64_t left, int64_t right, int64_t top,
                   int64_t bottom) {
  LayerRecord* ra = Rec(a);
  ObjectNode* tn = count ? b : a;
  LayerRecord* t = Rec(tn);
  if (!ra || !ra->pixels || !t) return 0;
  LayerMarkDirty(tn);
  constexpr int64_t kFar = int64_t{1} << 40;  // margins beyond this give no picture anyway
  left = std::clamp(left, -kFar, kFar);
  right = std::clamp(right, -kFar, kFar);
  top = std::clamp(top, -kFar, kFar);
  bottom = std::clamp(bottom, -kFar, kFar);
  const int64_t nw = left + ra->width + right, nh = top + ra->height + bottom;
  if (nw < 1 || nh < 1) {
    ShowMessageBox("", "%s", "リサイズ後のサイズが不正です。"_sj);
    return -1;
  }
  uint8_t* block = CgAllocPixels(nullptr, static_cast<int32_t>(std::min<int64_t>(nw, INT32_MAX)),
                                 static_cast<int32_t>(std::min<int64_t>(nh, INT32_MAX)), nullptr);
  if (!block) return -1;
  const int32_t w32 = static_cast<int32_t>(nw), h32 = static_cast<int32_t>(nh);
  for (int32_t y = 0; y < h32; ++y) gSpan.kernels.fill_dwords(block + Off(w32, 0, y), w32 * 4, kTransparentFillColour);
  const uint8_t alpha = left > 0 || right > 0 || top > 0 || bottom > 0 ? 1 : ra->alpha_flag;
  // The old picture at (left, top), cut to the new one.
  const int64_t x_from = std::max<int64_t>(0, -left), x_to = std::min<int64_t>(ra->width, nw - left);
  const int64_t y_from = std::max<int64_t>(0, -top), y_to = std::min<int64_t>(ra->height, nh - top);
  if (x_from < x_to)
    for (int64_t y = y_from; y < y_to; ++y)
      gSpan.kernels.copy(block + Off(w32, x_from + left, y + top), ra->pixels + Off(ra->width, x_from, y),
                         static_cast<int32_t>((x_to - x_from) * 4));
  t->alpha_flag = alpha;
  CgReplacePixels(t, block, w32, h32);
  LayerMarkDirty(tn);
  return 0;
}
