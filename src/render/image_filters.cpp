// The pixel filters of the image-edit command: one dispatcher that owns the
// rectangle, the result block and what happens to the layers, and one kernel
// per filter over plain blocks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/object_tree.h"
#include "core/worker_pool.h"
#include "image/layer.h"
#include "render/compose.h"
#include "render/image_edit.h"
#include "render/span_kernels.h"

namespace {

LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

inline size_t Off(int32_t stride, int32_t x, int32_t y) {
  return (static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)) * 4;
}
inline const uint8_t* SrcAt(const FilterArgs& k, int32_t x, int32_t y) { return k.src + Off(k.w, x, y); }
inline uint8_t* DstAt(const FilterArgs& k, int32_t x, int32_t y) { return k.dst + Off(k.dw, x - k.x1, y - k.y1); }
inline uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Runs f(source pixel, destination pixel) over the rectangle.
template <typename F>
void EachPixel(const FilterArgs& k, F f) {
  for (int32_t y = k.y1; y <= k.y2; ++y)
    for (int32_t x = k.x1; x <= k.x2; ++x) f(SrcAt(k, x, y), DstAt(k, x, y));
}

void Brightness(const FilterArgs& k) {
  const int64_t shift = k.value - 128;
  EachPixel(k, [&](const uint8_t* s, uint8_t* d) {
    for (int ch = 0; ch < 3; ++ch) d[ch] = Clamp255(s[ch] + shift);
    d[3] = s[3];
  });
}

void Negative(const FilterArgs& k) {
  EachPixel(k, [](const uint8_t* s, uint8_t* d) {
    for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<uint8_t>(255 - s[ch]);
    d[3] = s[3];
  });
}

void Sepia(const FilterArgs& k) {
  EachPixel(k, [](const uint8_t* s, uint8_t* d) {
    const int64_t y = (117 * int64_t{s[0]} + 601 * int64_t{s[1]} + 306 * int64_t{s[2]}) * 1024;
    d[0] = static_cast<uint8_t>(std::max<int64_t>(0, (y - 46347025) / 1048576));
    d[1] = static_cast<uint8_t>(std::max<int64_t>(0, (y - 287585) / 1048576));
    d[2] = static_cast<uint8_t>(std::min<int64_t>(255, (y + 18748416) / 1048576));
    d[3] = s[3];
  });
}

// In place: the destination is the whole picture at the picture's coordinates.
void Threshold(const FilterArgs& k) {
  const int64_t limit = 3 * k.value;
  for (int32_t y = k.y1; y <= k.y2; ++y)
    for (int32_t x = k.x1; x <= k.x2; ++x) {
      uint8_t* d = k.dst + Off(k.dw, x, y);
      const uint8_t v = d[0] + d[1] + d[2] >= limit ? 255 : 0;
      d[0] = d[1] = d[2] = v;
    }
}

void MirrorH(const FilterArgs& k) {
  for (int32_t y = k.y1; y <= k.y2; ++y)
    for (int32_t x = k.x1; x <= k.x2; ++x) std::memcpy(DstAt(k, x, y), SrcAt(k, k.w - 1 - x, y), 4);
}

// The rectangle turned upside down (its own rows, top for bottom).
void FlipV(const FilterArgs& k) {
  for (int32_t y = k.y1; y <= k.y2; ++y)
    gSpan.kernels.copy(DstAt(k, k.x1, y), SrcAt(k, k.x1, k.y1 + k.y2 - y), (k.x2 - k.x1 + 1) * 4);
}

void CopyRows(const FilterArgs& k) {
  for (int32_t y = k.y1; y <= k.y2; ++y) gSpan.kernels.copy(DstAt(k, k.x1, y), SrcAt(k, k.x1, y), (k.x2 - k.x1 + 1) * 4);
}

void Toned(const FilterArgs& k, bool colour) {
  for (int32_t y = k.y1; y <= k.y2; ++y) {
    if (colour)
      ComposeBlitToned(DstAt(k, k.x1, y), SrcAt(k, k.x1, y), k.x2 - k.x1 + 1, 1, static_cast<uint32_t>(k.value));
    else
      ComposeBlit(DstAt(k, k.x1, y), SrcAt(k, k.x1, y), k.x2 - k.x1 + 1, 1, static_cast<int32_t>(k.value));
  }
}

// ---- Blurs ---------------------------------------------------------------------------------
// Both blurs work in rows: the horizontal pass row by row, the vertical pass
// over bands of columns with a running state per column, so every read walks
// memory forward. Bands run on the workers; each band computes its own
// outputs with the same arithmetic, so the bytes do not depend on the split.
constexpr unsigned kColour = 7, kAlpha = 8;

// sum / count truncated, as a multiplication: exact while sum x count stays
// below 2^40 (a sum of at most 255 x count, count up to 32768); longer lines
// divide.
struct Reciprocals {
  std::vector<uint64_t> inv;
  explicit Reciprocals(int32_t n) : inv(static_cast<size_t>(n) + 1, 0) {
    for (int32_t d = 1; d <= n; ++d) inv[static_cast<size_t>(d)] = ((uint64_t{1} << 40) + uint64_t(d) - 1) / uint64_t(d);
  }
  uint8_t Div(uint32_t sum, int32_t count) const {
    if (count > 32768) return static_cast<uint8_t>(sum / static_cast<uint32_t>(count));
    return static_cast<uint8_t>((uint64_t{sum} * inv[static_cast<size_t>(count)]) >> 40);
  }
};

// The window [p - r, p + r] cut to [0, n).
inline int32_t WinLo(int32_t p, int32_t r) { return std::max(0, p - r); }
inline int32_t WinHi(int32_t p, int32_t r, int32_t n) {
  return static_cast<int32_t>(std::min<int64_t>(n - 1, int64_t{p} + r));
}

// Box average of one row of n pixels; channels outside mask are copied.
void BoxRow(const uint8_t* in, uint8_t* out, int32_t n, int32_t r, unsigned mask, const Reciprocals& rc) {
  uint32_t sum[4] = {};
  for (int32_t i = 0; i <= WinHi(0, r, n); ++i)
    for (int ch = 0; ch < 4; ++ch) sum[ch] += in[static_cast<size_t>(i) * 4 + ch];
  for (int32_t p = 0; p < n; ++p) {
    const int32_t count = WinHi(p, r, n) - WinLo(p, r) + 1;
    const uint8_t* s = in + static_cast<size_t>(p) * 4;
    uint8_t* o = out + static_cast<size_t>(p) * 4;
    for (int ch = 0; ch < 4; ++ch) o[ch] = (mask >> ch & 1) ? rc.Div(sum[ch], count) : s[ch];
    if (int64_t{p} + 1 + r <= n - 1)
      for (int ch = 0; ch < 4; ++ch) sum[ch] += in[static_cast<size_t>(p + 1 + r) * 4 + ch];
    if (p - r >= 0)
      for (int ch = 0; ch < 4; ++ch) sum[ch] -= in[static_cast<size_t>(p - r) * 4 + ch];
  }
}

// Box average down columns [c0, c1) of m rows (strides in bytes).
void BoxColumns(const uint8_t* in, size_t in_stride, uint8_t* out, size_t out_stride, int32_t c0, int32_t c1,
                int32_t m, int32_t r, unsigned mask, const Reciprocals& rc) {
  const size_t width = static_cast<size_t>(c1 - c0) * 4;
  std::vector<uint32_t> sum(width, 0);
  auto add = [&](int32_t row, bool plus) {
    const uint8_t* s = in + static_cast<size_t>(row) * in_stride + static_cast<size_t>(c0) * 4;
    if (plus)
      for (size_t i = 0; i < width; ++i) sum[i] += s[i];
    else
      for (size_t i = 0; i < width; ++i) sum[i] -= s[i];
  };
  for (int32_t i = 0; i <= WinHi(0, r, m); ++i) add(i, true);
  for (int32_t p = 0; p < m; ++p) {
    const int32_t count = WinHi(p, r, m) - WinLo(p, r) + 1;
    const uint8_t* s = in + static_cast<size_t>(p) * in_stride + static_cast<size_t>(c0) * 4;
    uint8_t* o = out + static_cast<size_t>(p) * out_stride + static_cast<size_t>(c0) * 4;
    for (size_t i = 0; i < width; ++i) o[i] = (mask >> (i & 3) & 1) ? rc.Div(sum[i], count) : s[i];
    if (int64_t{p} + 1 + r <= m - 1) add(p + 1 + r, true);
    if (p - r >= 0) add(p - r, false);
  }
}

// The weights of the weighted blurs: 2r + 1 entries, 512 in the middle quarter
// and halving outward.
std::vector<int64_t> BlurWeights(int32_t r) {
  const int32_t n = 2 * r;
  std::vector<int64_t> wt(static_cast<size_t>(n) + 1, 1);
  const int32_t c = n / 2, q = n / 8;
  for (int32_t i = c - q; i <= c + q; ++i) wt[static_cast<size_t>(i)] = 512;
  for (int32_t i = c - q - 1; i >= 0; --i) wt[static_cast<size_t>(i)] = wt[static_cast<size_t>(i) + 1] / 2;
  for (int32_t i = c + q + 1; i <= n; ++i) wt[static_cast<size_t>(i)] = wt[static_cast<size_t>(i) - 1] / 2;
  return wt;
}

// Division by one weight sum as a multiplication by its 64-bit reciprocal:
// exact for every quotient here (sums below 2^27, divisors below 2^19). The
// weights keep 32-bit sums: 255 x 513 x 512 stays below 2^31.
struct Divisor {
  uint64_t m = 0;
  uint32_t d = 1;
  explicit Divisor(uint32_t divisor) : d(divisor) {
    if (d > 1) m = UINT64_MAX / d + 1;
  }
  uint8_t Of(uint32_t sum) const {
    if (d <= 1) return static_cast<uint8_t>(sum);
    return static_cast<uint8_t>(static_cast<uint64_t>((static_cast<unsigned __int128>(sum) * m) >> 64));
  }
};

// The taps of position p are the distinct pixels of [p - r, p + r] cut to the
// line; the first takes weight entry 0. A weight sum of 0 (near the start of a
// short line with a wide radius) keeps the pixel.
void WeightedRow(const uint8_t* in, uint8_t* out, int32_t n, int32_t r, const std::vector<int64_t>& wt,
                 unsigned mask) {
  const std::vector<int32_t> w32(wt.begin(), wt.end());
  // One output position by its own window (the ends of the line).
  auto one = [&](int32_t p) {
    const int32_t lo = WinLo(p, r), hi = WinHi(p, r, n);
    int32_t sum[4] = {}, wsum = 0;
    for (int32_t i = lo; i <= hi; ++i) {
      const int32_t weight = w32[static_cast<size_t>(i - lo)];
      const uint8_t* s = in + static_cast<size_t>(i) * 4;
      for (int ch = 0; ch < 4; ++ch) sum[ch] += s[ch] * weight;
      wsum += weight;
    }
    const uint8_t* s = in + static_cast<size_t>(p) * 4;
    uint8_t* o = out + static_cast<size_t>(p) * 4;
    const Divisor div(static_cast<uint32_t>(wsum));
    for (int ch = 0; ch < 4; ++ch)
      o[ch] = (mask >> ch & 1) && wsum != 0 ? div.Of(static_cast<uint32_t>(sum[ch])) : s[ch];
  };
  // Positions whose whole window lies in the line share one weight sum; their
  // sums are gathered tap by tap over the run, which the compiler vectorises.
  const int64_t first = r, last = int64_t{n} - 1 - r;
  if (first > last) {
    for (int32_t p = 0; p < n; ++p) one(p);
    return;
  }
  for (int32_t p = 0; p < r; ++p) one(p);
  const size_t run = static_cast<size_t>(last - first + 1) * 4;
  std::vector<int32_t> sum(run, 0);
  int32_t wsum = 0;
  for (int32_t t = 0; t <= 2 * r; ++t) {
    const int32_t weight = w32[static_cast<size_t>(t)];
    wsum += weight;
    if (weight == 0) continue;
    const uint8_t* s = in + static_cast<size_t>(t) * 4;
    // Weights are at most 512 and bytes at most 255: a 16-bit by 16-bit
    // product into 32 bits, which vectorises without 32-bit multiplies.
    const int16_t w16 = static_cast<int16_t>(weight);
    for (size_t j = 0; j < run; ++j) sum[j] += static_cast<int32_t>(static_cast<int16_t>(s[j]) * w16);
  }
  const Divisor div(static_cast<uint32_t>(wsum));
  const uint8_t* s = in + static_cast<size_t>(first) * 4;
  uint8_t* o = out + static_cast<size_t>(first) * 4;
  for (size_t j = 0; j < run; ++j)
    o[j] = (mask >> (j & 3) & 1) && wsum != 0 ? div.Of(static_cast<uint32_t>(sum[j])) : s[j];
  for (int32_t p = static_cast<int32_t>(last) + 1; p < n; ++p) one(p);
}

// The same down columns [c0, c1) of m rows: each output row gathers its tap
// rows one after the other.
void WeightedColumns(const uint8_t* in, size_t in_stride, uint8_t* out, size_t out_stride, int32_t c0, int32_t c1,
                     int32_t m, int32_t r, const std::vector<int64_t>& wt, unsigned mask) {
  const size_t width = static_cast<size_t>(c1 - c0) * 4;
  std::vector<int32_t> sum(width);
  for (int32_t p = 0; p < m; ++p) {
    const int32_t lo = WinLo(p, r), hi = WinHi(p, r, m);
    std::fill(sum.begin(), sum.end(), 0);
    int32_t wsum = 0;
    for (int32_t i = lo; i <= hi; ++i) {
      const int32_t weight = static_cast<int32_t>(wt[static_cast<size_t>(i - lo)]);
      wsum += weight;
      if (weight == 0) continue;
      const uint8_t* s = in + static_cast<size_t>(i) * in_stride + static_cast<size_t>(c0) * 4;
      const int16_t w16 = static_cast<int16_t>(weight);
      for (size_t j = 0; j < width; ++j) sum[j] += static_cast<int32_t>(static_cast<int16_t>(s[j]) * w16);
    }
    const uint8_t* s = in + static_cast<size_t>(p) * in_stride + static_cast<size_t>(c0) * 4;
    uint8_t* o = out + static_cast<size_t>(p) * out_stride + static_cast<size_t>(c0) * 4;
    const Divisor div(static_cast<uint32_t>(wsum));
    for (size_t j = 0; j < width; ++j)
      o[j] = (mask >> (j & 3) & 1) && wsum != 0 ? div.Of(static_cast<uint32_t>(sum[j])) : s[j];
  }
}

// Horizontal and/or vertical passes over the rectangle, through a work
// picture of the rectangle's size between the two.
struct Passes {
  void (*row)(const uint8_t* in, uint8_t* out, int32_t n, const void* ctx);
  void (*columns)(const uint8_t* in, size_t in_stride, uint8_t* out, size_t out_stride, int32_t c0, int32_t c1,
                  int32_t m, const void* ctx);
  const void* ctx;
};
void RunPasses(const FilterArgs& k, bool horizontal, bool vertical, const Passes& p) {
  const int32_t rw = k.x2 - k.x1 + 1, rh = k.y2 - k.y1 + 1;
  const size_t src_stride = static_cast<size_t>(k.w) * 4, dst_stride = static_cast<size_t>(k.dw) * 4;
  const uint8_t* src = SrcAt(k, k.x1, k.y1);
  uint8_t* dst = DstAt(k, k.x1, k.y1);
  std::vector<uint8_t> work;
  const uint8_t* vin = src;
  size_t vin_stride = src_stride;
  if (horizontal) {
    uint8_t* hout = dst;
    size_t hout_stride = dst_stride;
    if (vertical) {
      work.resize(static_cast<size_t>(rw) * static_cast<size_t>(rh) * 4);
      hout = work.data();
      hout_stride = static_cast<size_t>(rw) * 4;
      vin = hout;
      vin_stride = hout_stride;
    }
    EditParallel(rh, [&](int32_t first, int32_t end) {
      for (int32_t y = first; y < end; ++y)
        p.row(src + static_cast<size_t>(y) * src_stride, hout + static_cast<size_t>(y) * hout_stride, rw, p.ctx);
    });
  }
  if (vertical) {
    // Bands of at least 16 columns, so that each band's rows are long runs.
    const int32_t bands = (rw + 15) / 16;
    EditParallel(bands, [&](int32_t first, int32_t end) {
      p.columns(vin, vin_stride, dst, dst_stride, first * 16, std::min(rw, end * 16), rh, p.ctx);
    });
  }
}

struct BoxContext {
  int32_t r;
  unsigned mask;
  const Reciprocals* rc;
};
void BoxBlur(const FilterArgs& k, bool h, bool v, unsigned mask) {
  const int32_t r = static_cast<int32_t>(std::clamp<int64_t>(k.value, 1, 1 << 20));
  const Reciprocals rc(std::max(k.x2 - k.x1, k.y2 - k.y1) + 1);
  const BoxContext ctx{r, mask, &rc};
  const Passes p{[](const uint8_t* in, uint8_t* out, int32_t n, const void* c) {
                   const auto* b = static_cast<const BoxContext*>(c);
                   BoxRow(in, out, n, b->r, b->mask, *b->rc);
                 },
                 [](const uint8_t* in, size_t is, uint8_t* out, size_t os, int32_t c0, int32_t c1, int32_t m,
                    const void* c) {
                   const auto* b = static_cast<const BoxContext*>(c);
                   BoxColumns(in, is, out, os, c0, c1, m, b->r, b->mask, *b->rc);
                 },
                 &ctx};
  RunPasses(k, h, v, p);
}

struct WeightedContext {
  int32_t r;
  unsigned mask;
  const std::vector<int64_t>* wt;
};
void WeightedBlur(const FilterArgs& k, unsigned mask) {
  const int32_t r = static_cast<int32_t>(std::clamp<int64_t>(k.value, 1, 1 << 20));
  const std::vector<int64_t> wt = BlurWeights(r);
  const WeightedContext ctx{r, mask, &wt};
  const Passes p{[](const uint8_t* in, uint8_t* out, int32_t n, const void* c) {
                   const auto* b = static_cast<const WeightedContext*>(c);
                   WeightedRow(in, out, n, b->r, *b->wt, b->mask);
                 },
                 [](const uint8_t* in, size_t is, uint8_t* out, size_t os, int32_t c0, int32_t c1, int32_t m,
                    const void* c) {
                   const auto* b = static_cast<const WeightedContext*>(c);
                   WeightedColumns(in, is, out, os, c0, c1, m, b->r, *b->wt, b->mask);
                 },
                 &ctx};
  RunPasses(k, true, true, p);
}

// ---- Shuffle, mosaic, waves, swirl ------------------------------------------------------
// For each of the 24 orders: which source pixel (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right) each output position takes its colour from.
constexpr uint8_t kShuffleOrders[24][4] = {
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0}, {3, 2, 0, 1}, {2, 3, 0, 1},
    {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1}, {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2},
    {1, 0, 3, 2}, {0, 1, 3, 2}, {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3}};

void ShuffleBlock(const FilterArgs& k, int32_t x, int32_t y) {
  if (x < k.x1 || y < k.y1 || x + 1 > k.x2 || y + 1 > k.y2) return;  // the block lies inside the rectangle
  uint8_t* px[4] = {DstAt(k, x, y), DstAt(k, x + 1, y), DstAt(k, x, y + 1), DstAt(k, x + 1, y + 1)};
  uint8_t old[4][4];
  for (int i = 0; i < 4; ++i) std::memcpy(old[i], px[i], 4);
  const uint8_t* order = kShuffleOrders[ImageEditRand() % 24];
  for (int j = 0; j < 4; ++j) std::memcpy(px[j], old[order[j]], 3);
}

void Shuffle(const FilterArgs& k) {
  CopyRows(k);
  const int64_t rounds = k.value / 2;
  for (int64_t r64 = 0; r64 < rounds; ++r64) {
    const int32_t r = static_cast<int32_t>(r64);
    int32_t per_row = 0;
    for (int32_t i = 0; k.x1 + r + 2 * i < k.x2; ++i) ++per_row;
    for (int32_t j = 0; k.y1 + r + 2 * j < k.y2; ++j)
      for (int32_t i = 0; i < per_row; ++i) ShuffleBlock(k, k.x1 + r + 2 * i, k.y1 + r + 2 * j);
    for (int32_t j = 0; k.y2 - 1 - 2 * j >= k.y1 + r; ++j)
      for (int32_t i = 0; i < per_row; ++i) ShuffleBlock(k, k.x2 - 1 - r - 2 * i, k.y2 - 1 - 2 * j);
  }
}

// The first block edge at or left of lo on a grid through origin with step s.
int32_t GridStart(int32_t origin, int32_t lo, int32_t s) {
  int64_t start = origin;
  if (start > lo) start -= (start - lo + s - 1) / s * int64_t{s};
  return static_cast<int32_t>(start);
}

void Mosaic(const FilterArgs& k) {
  const int32_t s = static_cast<int32_t>(std::clamp<int64_t>(k.value, 1, 1 << 20));
  const int32_t sx = GridStart((k.x2 + 1) / 2, k.x1, s), sy = GridStart((k.y2 + 1) / 2, k.y1, s);
  for (int64_t by = sy; by <= k.y2; by += s) {
    const int32_t ya = static_cast<int32_t>(std::max<int64_t>(by, k.y1));
    const int32_t yb = static_cast<int32_t>(std::min<int64_t>(by + s - 1, k.y2));
    for (int64_t bx = sx; bx <= k.x2; bx += s) {
      const int32_t xa = static_cast<int32_t>(std::max<int64_t>(bx, k.x1));
      const int32_t xb = static_cast<int32_t>(std::min<int64_t>(bx + s - 1, k.x2));
      if (xa > xb || ya > yb) continue;
      int64_t sum[3] = {};
      for (int32_t y = ya; y <= yb; ++y)
        for (int32_t x = xa; x <= xb; ++x)
          for (int ch = 0; ch < 3; ++ch) sum[ch] += SrcAt(k, x, y)[ch];
      const int64_t count = int64_t{xb - xa + 1} * (yb - ya + 1);
      for (int32_t y = ya; y <= yb; ++y)
        for (int32_t x = xa; x <= xb; ++x) {
          uint8_t* d = DstAt(k, x, y);
          for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<uint8_t>(sum[ch] / count);
          d[3] = SrcAt(k, x, y)[3];
        }
    }
  }
}

// Amplitude times a sine, truncated, in 64 bits (held to the picture's range so
// the sum with a coordinate cannot overflow).
int64_t WaveOffset(double sine, int64_t amplitude) {
  const double v = std::trunc(sine * static_cast<double>(amplitude));
  return static_cast<int64_t>(std::clamp(v, -1e12, 1e12));
}

void Wave(const FilterArgs& k, int mode) {
  const float step = static_cast<float>(3.14159265358979323846 / 180.0);
  for (int32_t y = k.y1; y <= k.y2; ++y) {
    const int64_t dx =
        (mode & 1) ? WaveOffset(std::sin(static_cast<double>(static_cast<float>(y + int64_t{k.value2}) * step)),
                                k.value)
                   : 0;
    for (int32_t x = k.x1; x <= k.x2; ++x) {
      const int64_t dy =
          (mode & 2) ? WaveOffset(std::cos(static_cast<double>(static_cast<float>(x + int64_t{k.value2}) * step)),
                                  k.value)
                     : 0;
      int64_t col = (x - k.x1) + dx;
      if (col < 0) col = 0;
      if (col > k.x2) col = k.x2 - 1;
      col = std::max<int64_t>(col, 0);  // a one-column rectangle at x 0
      const int64_t row = std::clamp<int64_t>(y + dy, k.y1, k.y2);
      std::memcpy(DstAt(k, x, y), SrcAt(k, static_cast<int32_t>(col), static_cast<int32_t>(row)), 4);
    }
  }
}

void Swirl(const FilterArgs& k) {
  const int32_t rw = k.x2 - k.x1 + 1, rh = k.y2 - k.y1 + 1;
  const int32_t cx = rw / 2, cy = rh / 2;
  const int64_t n = static_cast<int64_t>(std::trunc(1 + (std::hypot(double(rw), double(rh)) + 1) * 0.5));
  std::vector<int32_t> cos_t(static_cast<size_t>(n)), sin_t(static_cast<size_t>(n));
  const double v = static_cast<double>(k.value);
  for (int64_t i = 0; i < n; ++i) {
    const double t = v / 10 - static_cast<double>(i) * v / (10 * static_cast<double>(n));
    cos_t[static_cast<size_t>(i)] = static_cast<int32_t>(std::trunc(std::cos(t * 0.017453292519444445) * 256));
    sin_t[static_cast<size_t>(i)] = static_cast<int32_t>(std::trunc(std::sin(t * 0.017453292519444445) * 256));
  }
  auto& dist = gImageEdit.swirl_distances;
  if (gImageEdit.swirl_w != rw || gImageEdit.swirl_h != rh || dist.empty()) {
    dist.assign(static_cast<size_t>(rw) * static_cast<size_t>(rh), 0);
    for (int32_t y = 0; y < rh; ++y)
      for (int32_t x = 0; x < rw; ++x)
        dist[static_cast<size_t>(y) * static_cast<size_t>(rw) + static_cast<size_t>(x)] =
            static_cast<uint16_t>(std::trunc(std::hypot(double(std::abs(x - cx)), double(std::abs(y - cy)))));
    gImageEdit.swirl_w = rw;
    gImageEdit.swirl_h = rh;
  }
  for (int32_t y = 0; y < rh; ++y)
    for (int32_t x = 0; x < rw; ++x) {
      const int64_t dx = x - cx, dy = y - cy;
      const size_t i = std::min<size_t>(dist[static_cast<size_t>(y) * static_cast<size_t>(rw) + static_cast<size_t>(x)],
                                        static_cast<size_t>(n - 1));
      const int64_t sx = std::clamp<int64_t>(((dx * cos_t[i] - dy * sin_t[i]) >> 8) + cx, 0, rw - 1);
      const int64_t sy = std::clamp<int64_t>(((dx * sin_t[i] + dy * cos_t[i]) >> 8) + cy, 0, rh - 1);
      // The source is the rectangle inside the picture, read with the picture's stride.
      std::memcpy(DstAt(k, k.x1 + x, k.y1 + y),
                  SrcAt(k, k.x1 + static_cast<int32_t>(sx), k.y1 + static_cast<int32_t>(sy)), 4);
    }
}

// ---- In-place filters --------------------------------------------------------------------
void Fill(const FilterArgs& k) {
  const uint32_t v = static_cast<uint32_t>(k.value);
  for (int32_t y = k.y1; y <= k.y2; ++y)
    for (int32_t x = k.x1; x <= k.x2; ++x) {
      uint8_t* d = k.dst + Off(k.dw, x, y);
      if (k.mode == 1) {
        const uint32_t px = 0xFF000000u | (v & 0xFFFFFFu);
        std::memcpy(d, &px, 4);
      } else if (k.mode == 2) {
        d[3] = static_cast<uint8_t>(v & 0xFF);
      } else if (k.mode == 3) {
        std::memcpy(d, &v, 4);
      }
    }
}

void AlphaRamp(const FilterArgs& k) {
  // Held to a range where the products below stay far inside 64 bits; a ramp
  // end that far outside the picture gives the same columns.
  constexpr int64_t kFar = int64_t{1} << 40;
  int64_t a = std::clamp<int64_t>(k.value, -kFar, kFar), b = k.value2;
  const bool falling = a < b;
  if (a > b) std::swap(a, b);
  for (int32_t y = k.y1; y <= k.y2; ++y)
    for (int32_t x = 0; x < k.w; ++x) {
      uint8_t* alpha = k.dst + Off(k.dw, x, y) + 3;
      if (a == b) {
        if (x > a) *alpha = 0;
      } else if (falling) {
        if (x > b) *alpha = 0;
        else if (x >= a) *alpha = static_cast<uint8_t>(*alpha * (255 - ((x - a) * 255 / (b - a))) / 255);
      } else {
        if (x < a) *alpha = 0;
        else if (x <= b) *alpha = static_cast<uint8_t>(*alpha * ((x - a) * 255 / (b - a)) / 255);
      }
    }
}

// The display attributes that follow a copy with attributes.
void LayerCopyDisplayAttrs(const LayerRecord* a, LayerRecord* b) {
  b->visible = a->visible;
  b->opacity = a->opacity;
  b->display_a = a->display_a;
  b->display_b = a->display_b;
  b->x = a->x;
  b->y = a->y;
  b->mask_level = a->mask_level;
  b->mask_softness = a->mask_softness;
  b->blend_mode = a->blend_mode;
  b->alpha_flag = a->alpha_flag;
  std::memcpy(b->mask_name, a->mask_name, sizeof b->mask_name);
  std::memcpy(b->second_name, a->second_name, sizeof b->second_name);
  b->fine_x = a->fine_x;
  b->fine_y = a->fine_y;
  b->zoom_x = a->zoom_x;
  b->zoom_y = a->zoom_y;
  std::memcpy(b->renderer_i64, a->renderer_i64, sizeof b->renderer_i64);
  std::memcpy(b->transform, a->transform, sizeof b->transform);
  std::memcpy(b->renderer_floats, a->renderer_floats, sizeof b->renderer_floats);
  b->tone2_level = a->tone2_level;
  b->tone2_colour = a->tone2_colour;
  b->spare_byte = a->spare_byte;
  b->renderer_value = a->renderer_value;
}

// An animation player goes with a copy from A to B.
void MovePlayer(LayerRecord* a, LayerRecord* b) {
  if (a == b || a->content_kind != 2 || !a->animation_player) return;
  b->content_kind = 2;
  b->animation_player = a->animation_player;
  if (gImageEdit.player_moved) gImageEdit.player_moved(a, b);
  a->content_kind = 1;
  a->animation_player = nullptr;
}

bool WholePictureFilter(int id) { return id == kFilterThreshold || (id >= kFilterFill && id <= kFilterAlphaRamp); }

// The alpha flag that the fill and the ramp leave on A.
void SetAlphaFlagAfter(int id, const FilterArgs& k, LayerRecord* a) {
  if (id == kFilterAlphaRamp) {
    a->alpha_flag = 1;
  } else if (id == kFilterFill && (k.mode == 2 || k.mode == 3)) {
    const uint32_t v = static_cast<uint32_t>(k.value);
    const uint8_t written = k.mode == 2 ? static_cast<uint8_t>(v & 0xFF) : static_cast<uint8_t>(v >> 24);
    const bool whole = k.x1 == 0 && k.y1 == 0 && k.x2 == k.w - 1 && k.y2 == k.h - 1;
    a->alpha_flag = written == 0xFF && whole ? 0 : 1;
  }
}

}  // namespace

ImageEditState gImageEdit;

namespace {
struct BandWork {
  void (*body)(void*, int32_t, int32_t);
  void* context;
};
BandWork gBandWork{};
void JobEditRows(WorkerJob& job) {
  gBandWork.body(gBandWork.context, static_cast<int32_t>(job.p[0]), static_cast<int32_t>(job.p[1]));
}
}  // namespace

void EditRunBands(int32_t n, void (*body)(void*, int32_t, int32_t), void* context) {
  if (n <= 0) return;
  const int workers = WorkerCount();
  // Small jobs are not worth waking the workers for.
  if (workers <= 1 || n < 64) {
    body(context, 0, n);
    return;
  }
  gBandWork = BandWork{body, context};
  WorkerSetHandler(kJobEditRows, JobEditRows);
  for (int i = 0; i < workers; ++i) {
    WorkerJob& j = WorkerJobAt(i);
    j.kind = kJobEditRows;
    j.p[0] = static_cast<uint32_t>(WorkerBandStart(n, i, workers));
    j.p[1] = static_cast<uint32_t>(WorkerBandStart(n, i + 1, workers));
  }
  WorkerPost(workers);
}

void ImageEditResetState() { gImageEdit = ImageEditState{}; }

int ImageEditRand() {
  gImageEdit.rand_state = gImageEdit.rand_state * 214013u + 2531011u;
  return static_cast<int>((gImageEdit.rand_state >> 16) & 0x7FFF);
}

bool FilterRunKernel(int id, const FilterArgs& k) {
  switch (id) {
    case kFilterBrightness: Brightness(k); return true;
    case kFilterWeightedBlur: WeightedBlur(k, kColour | (k.alpha_flag ? kAlpha : 0)); return true;
    case kFilterBoxBlurH: BoxBlur(k, true, false, kColour | (k.alpha_flag ? kAlpha : 0)); return true;
    case kFilterBoxBlurV: BoxBlur(k, false, true, kColour | (k.alpha_flag ? kAlpha : 0)); return true;
    case kFilterBoxBlurRgba: BoxBlur(k, true, true, kColour | (k.alpha_flag ? kAlpha : 0)); return true;
    case kFilterWeightedBlurAlpha: WeightedBlur(k, kAlpha); return true;
    case kFilterBoxBlurAlpha: BoxBlur(k, true, true, kAlpha); return true;
    case kFilterCopyWithAttrs:
    case kFilterCopy: CopyRows(k); return true;
    case kFilterShuffle: Shuffle(k); return true;
    case kFilterMirrorH: MirrorH(k); return true;
    case kFilterTonedBlit: Toned(k, true); return true;
    case kFilterThreshold: Threshold(k); return true;
    case kFilterMosaic: Mosaic(k); return true;
    case kFilterWaveRows: Wave(k, 1); return true;
    case kFilterWaveColumns: Wave(k, 2); return true;
    case kFilterWaveBoth: Wave(k, 3); return true;
    case kFilterFill: Fill(k); return true;
    case kFilterAlphaRamp: AlphaRamp(k); return true;
    case kFilterNegative: Negative(k); return true;
    case kFilterBlit: Toned(k, false); return true;
    case kFilterFlipV: FlipV(k); return true;
    case kFilterSepia: Sepia(k); return true;
    case kFilterSwirl: Swirl(k); return true;
    default: return false;
  }
}

int FilterApply(int id, ObjectNode* a, ObjectNode* b, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t value,
                int32_t value2, int count, int mode) {
  LayerRecord* ra = Rec(a);
  if (!ra || !ra->owned_block) return 0;
  const int32_t w = ra->alloc_width, h = ra->alloc_height;
  if (w < 1 || h < 1) return 0;
  x1 = std::max<int64_t>(x1, 0);
  y1 = std::max<int64_t>(y1, 0);
  x2 = std::min<int64_t>(x2, w - 1);
  y2 = std::min<int64_t>(y2, h - 1);
  if (x1 > x2 || y1 > y2) return 0;  // an empty or reversed rectangle
  LayerRecord* rb = count ? Rec(b) : nullptr;
  if (count && !rb) return 0;

  FilterArgs k;
  k.src = ra->owned_block;
  k.x1 = static_cast<int32_t>(x1);
  k.y1 = static_cast<int32_t>(y1);
  k.x2 = static_cast<int32_t>(x2);
  k.y2 = static_cast<int32_t>(y2);
  k.w = w;
  k.h = h;
  k.value = value;
  k.value2 = value2;
  k.mode = static_cast<uint8_t>(mode);
  k.alpha_flag = ra->alpha_flag;
  const int32_t rw = k.x2 - k.x1 + 1, rh = k.y2 - k.y1 + 1;
  const bool whole = WholePictureFilter(id);

  if (!count && whole) {
    // In the owned block itself: the toned copy is made again from it.
    k.dst = ra->owned_block;
    k.dw = w;
    k.dh = h;
    FilterRunKernel(id, k);
    SetAlphaFlagAfter(id, k, ra);
    ra->copy_stamp = 0;
    if (ra->toned_copy == nullptr) ra->pixels = ra->owned_block;
    LayerMarkDirty(a);
    return 0;
  }

  const int32_t out_w = count && whole ? w : rw, out_h = count && whole ? h : rh;
  uint8_t* block = CgAllocPixels(nullptr, out_w, out_h, nullptr);
  if (!block) return -1;
  k.dst = block;
  k.dw = out_w;
  k.dh = out_h;
  if (whole) {
    std::memcpy(block, ra->owned_block, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    k.src = block;
  }
  // Destination offsets are relative to the rectangle, except for the
  // whole-picture filters, which keep the picture's coordinates. The result
  // block is new, so no kernel reads its own output.
  if (!FilterRunKernel(id, k)) std::memset(block, 0, static_cast<size_t>(out_w) * static_cast<size_t>(out_h) * 4);
  if (whole) SetAlphaFlagAfter(id, k, ra);

  if (!count) {
    LayerMarkDirty(a);
    CgReplacePixels(ra, block, rw, rh);
    LayerMarkDirty(a);
    return 0;
  }
  if (id == kFilterCopyWithAttrs || id == kFilterCopy) MovePlayer(ra, rb);
  CgReplacePixels(rb, block, out_w, out_h);
  LayerMarkDirty(b);
  if (id == kFilterCopyWithAttrs && ra != rb) {
    LayerCopyDisplayAttrs(ra, rb);
    LayerMarkDirty(b);  // its new place
  }
  rb->alpha_flag = ra->alpha_flag;
  return 0;
}
