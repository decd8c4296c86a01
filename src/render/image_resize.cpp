// Resizing for the image-edit command: resampling a rectangle of a picture to
// a new size (nearest, bilinear, bicubic, supersampled over the workers, and
// Lanczos), and changing a picture's canvas by margins.
#include <immintrin.h>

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
      t->weights[i * t->stride + static_cast<size_t>(k)] =
          static_cast<int32_t>(std::trunc(CgLanczos2Weight((c - static_cast<double>(first + k)) * s) * s * 65536.0));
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

// One output pixel: the taps of destination coordinate i along a source line
// whose pixels lie src_step pixels apart.
void LanczosPixel(uint8_t* o, const uint8_t* s_line, size_t src_step, int32_t src_len, const LanczosTaps& t,
                  int32_t i) {
  int64_t sum[4] = {}, wsum = 1;
  const size_t base = static_cast<size_t>(i) * t.stride;
  for (int32_t k = 0; k < t.count[static_cast<size_t>(i)]; ++k) {
    const int64_t wt = t.weights[base + static_cast<size_t>(k)];
    const uint8_t* p =
        s_line + static_cast<size_t>(MirrorTap(t.first[static_cast<size_t>(i)] + k, src_len)) * src_step * 4;
    for (int ch = 0; ch < 4; ++ch) sum[ch] += p[ch] * wt;
    wsum += wt;
  }
  for (int ch = 0; ch < 4; ++ch) {
    const int64_t v = wsum != 0 ? sum[ch] / wsum : 0;
    o[ch] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
  }
  if (o[3] > 252) o[3] = 255;
}

// One pass over lines: dst line j, pixel i takes the taps of i along the source
// line j. Strides are in pixels.
void LanczosPass(uint8_t* dst, const uint8_t* src, int32_t lines, int32_t src_len, int32_t dst_len, size_t src_line,
                 size_t src_step, size_t dst_line, size_t dst_step, const LanczosTaps& t) {
  EditParallel(lines, [&](int32_t first_line, int32_t end_line) {
    for (int32_t j = first_line; j < end_line; ++j) {
      const uint8_t* s_line = src + static_cast<size_t>(j) * src_line * 4;
      uint8_t* d_line = dst + static_cast<size_t>(j) * dst_line * 4;
      for (int32_t i = 0; i < dst_len; ++i)
        LanczosPixel(d_line + static_cast<size_t>(i) * dst_step * 4, s_line, src_step, src_len, t, i);
    }
  });
}

// ---- Lanczos, the vector form -------------------------------------------------------------
// The taps are summed in 32 bits with 16-bit weights, two taps per multiply-add,
// and the sums divided as doubles. The division is exact for every result the
// clamp keeps: with the weight sum W in 1 .. 2^20 - 1 and a quotient q below
// 256, sum x fl(1 / W) lies within q x 2^-52 of q, a non-integer quotient lies
// at least 1 / W >= 2^-20 from the integers around it, and the nudge of 2^-30
// lifts an integer quotient that came out a hair below itself while moving no
// other one past an integer; a negative quotient stays negative (clamped to
// 0), one of 256 or more stays at or above 256 (clamped to 255). Coordinates
// whose weights do not fit 16 bits, or whose weight sum lies outside that
// range, take the plain way.
constexpr int64_t kVectorWeightSumLimit = int64_t{1} << 20;
constexpr double kQuotientNudge = 1.0 / (1 << 30);

// Whether destination coordinate i has 16-bit weights and a weight sum the
// division handles; its reciprocal when so.
bool VectorTaps(const LanczosTaps& t, size_t i, double* inverse) {
  int64_t wsum = 1;
  for (int32_t k = 0; k < t.count[i]; ++k) {
    const int32_t wt = t.weights[i * t.stride + static_cast<size_t>(k)];
    if (wt < INT16_MIN || wt > INT16_MAX) return false;
    wsum += wt;
  }
  if (wsum < 1 || wsum >= kVectorWeightSumLimit) return false;
  *inverse = 1.0 / static_cast<double>(wsum);
  return true;
}

#define TV_AVX2 __attribute__((target("avx2")))

// Four tap sums (int32) over their weight sum, as bytes-to-be (int32 0..255
// after the clamp that the packing does).
TV_AVX2 inline __m128i QuotientsOf4(__m128i sums, __m256d inverse) {
  const __m256d q = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(sums), inverse), _mm256_set1_pd(kQuotientNudge));
  return _mm256_cvttpd_epi32(q);
}
TV_AVX2 inline __m256i QuotientsOf8(__m256i sums, __m256d inverse) {
  return _mm256_set_m128i(QuotientsOf4(_mm256_extracti128_si256(sums, 1), inverse),
                          QuotientsOf4(_mm256_castsi256_si128(sums), inverse));
}
// Alpha above 252 becomes 255: each byte at or above its threshold (255 for
// the colour bytes, where only 255 itself passes, 253 for alpha) becomes 255.
TV_AVX2 inline __m256i NearlyOpaque(__m256i v) {
  const __m256i at = _mm256_set1_epi32(static_cast<int32_t>(0xFDFFFFFFu));
  return _mm256_or_si256(v, _mm256_cmpeq_epi8(_mm256_max_epu8(v, at), v));
}

// The horizontal pass in pairs of destination pixels, one per 128-bit half:
// four source pixels per step, spread into (pixel 0, pixel 1) and (pixel 2,
// pixel 3) word pairs per channel and multiplied by the taps' weight pairs.
struct HorizontalPairs {
  std::vector<uint8_t> fast;   // by pair
  std::vector<int32_t> steps;  // four-tap steps of the pair
  std::vector<size_t> at;      // the pair's first weight vector
  struct alignas(32) Words {
    int16_t v[16];
  };
  std::vector<Words> weights;   // per step: (tap 0, 1) and (tap 2, 3) pairs
  std::vector<double> inverse;  // by destination pixel
};

HorizontalPairs PairTaps(const LanczosTaps& t, int32_t src_len, int32_t dst_len) {
  HorizontalPairs hp;
  const size_t pairs = static_cast<size_t>(dst_len) / 2;
  hp.fast.assign(pairs, 0);
  hp.steps.assign(pairs, 0);
  hp.at.assign(pairs, 0);
  hp.inverse.assign(static_cast<size_t>(dst_len), 0.0);
  for (size_t p = 0; p < pairs; ++p) {
    const size_t i0 = 2 * p, i1 = i0 + 1;
    double inv0 = 0, inv1 = 0;
    if (!VectorTaps(t, i0, &inv0) || !VectorTaps(t, i1, &inv1)) continue;
    const int32_t steps = (std::max(t.count[i0], t.count[i1]) + 3) / 4;
    // Every step reads four whole pixels of the line.
    bool inside = true;
    for (size_t i : {i0, i1}) inside = inside && t.first[i] >= 0 && t.first[i] + 4 * int64_t{steps} <= src_len;
    if (!inside) continue;
    hp.fast[p] = 1;
    hp.steps[p] = steps;
    hp.at[p] = hp.weights.size();
    hp.inverse[i0] = inv0;
    hp.inverse[i1] = inv1;
    auto weight = [&](size_t i, int32_t k) -> int32_t {
      return k < t.count[i] ? t.weights[i * t.stride + static_cast<size_t>(k)] : 0;
    };
    for (int32_t step = 0; step < steps; ++step) {
      int16_t lo[16], hi[16];
      for (int half = 0; half < 2; ++half) {
        const size_t i = half ? i1 : i0;
        for (int j = 0; j < 4; ++j) {
          lo[half * 8 + 2 * j] = static_cast<int16_t>(weight(i, 4 * step));
          lo[half * 8 + 2 * j + 1] = static_cast<int16_t>(weight(i, 4 * step + 1));
          hi[half * 8 + 2 * j] = static_cast<int16_t>(weight(i, 4 * step + 2));
          hi[half * 8 + 2 * j + 1] = static_cast<int16_t>(weight(i, 4 * step + 3));
        }
      }
      HorizontalPairs::Words v;
      std::memcpy(v.v, lo, 32);
      hp.weights.push_back(v);
      std::memcpy(v.v, hi, 32);
      hp.weights.push_back(v);
    }
  }
  return hp;
}

TV_AVX2 void LanczosRowsHorizontal(uint8_t* dst, const uint8_t* src, int32_t w, int32_t dw, int32_t first_line,
                                   int32_t end_line, const LanczosTaps& t, const HorizontalPairs& hp) {
  // Words (B0, B1, G0, G1, R0, R1, A0, A1) of source pixels 0 and 1 of a step, and of 2 and 3.
  const __m256i first_two = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1, 1,
                                             -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m256i last_two = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1, 12, -1,
                                            9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
  const size_t pairs = hp.fast.size();
  for (int32_t j = first_line; j < end_line; ++j) {
    const uint8_t* line = src + static_cast<size_t>(j) * static_cast<size_t>(w) * 4;
    uint8_t* out = dst + static_cast<size_t>(j) * static_cast<size_t>(dw) * 4;
    for (size_t p = 0; p < pairs; ++p) {
      const size_t i0 = 2 * p, i1 = i0 + 1;
      if (!hp.fast[p]) {
        LanczosPixel(out + i0 * 4, line, 1, w, t, static_cast<int32_t>(i0));
        LanczosPixel(out + i1 * 4, line, 1, w, t, static_cast<int32_t>(i1));
        continue;
      }
      const uint8_t* s0 = line + static_cast<size_t>(t.first[i0]) * 4;
      const uint8_t* s1 = line + static_cast<size_t>(t.first[i1]) * 4;
      const auto* wv = reinterpret_cast<const __m256i*>(hp.weights.data() + hp.at[p]);
      __m256i acc = _mm256_setzero_si256();
      for (int32_t step = 0; step < hp.steps[p]; ++step, s0 += 16, s1 += 16, wv += 2) {
        const __m256i px =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1)), 1);
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(px, first_two), wv[0]));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(px, last_two), wv[1]));
      }
      const __m128i q0 = QuotientsOf4(_mm256_castsi256_si128(acc), _mm256_set1_pd(hp.inverse[i0]));
      const __m128i q1 = QuotientsOf4(_mm256_extracti128_si256(acc, 1), _mm256_set1_pd(hp.inverse[i1]));
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_setzero_si128());
      const __m128i v = _mm256_castsi256_si128(NearlyOpaque(_mm256_castsi128_si256(bytes)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i0 * 4), v);
    }
    for (size_t i = 2 * pairs; i < static_cast<size_t>(dw); ++i)
      LanczosPixel(out + i * 4, line, 1, w, t, static_cast<int32_t>(i));
  }
}

// 32 output bytes from the tap rows at byte x.
TV_AVX2 inline void VerticalBlock(uint8_t* out, const uint8_t* const* rows, const __m256i* pair_weights, int32_t pairs,
                                  size_t x, __m256d inv) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc[4] = {zero, zero, zero, zero};
  for (int32_t p = 0; p < pairs; ++p) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * p] + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * p + 1] + x));
    const __m256i lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
    acc[0] = _mm256_add_epi32(acc[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), pair_weights[p]));
    acc[1] = _mm256_add_epi32(acc[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), pair_weights[p]));
    acc[2] = _mm256_add_epi32(acc[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), pair_weights[p]));
    acc[3] = _mm256_add_epi32(acc[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), pair_weights[p]));
  }
  const __m256i words0 = _mm256_packs_epi32(QuotientsOf8(acc[0], inv), QuotientsOf8(acc[1], inv));
  const __m256i words1 = _mm256_packs_epi32(QuotientsOf8(acc[2], inv), QuotientsOf8(acc[3], inv));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), NearlyOpaque(_mm256_packus_epi16(words0, words1)));
}

// The vertical pass a destination row at a time: 32 bytes of the row per step,
// the tap rows in pairs, each byte pair of the two rows multiplied by the
// pair of weights.
TV_AVX2 void LanczosRowVertical(uint8_t* out, const uint8_t* work, int32_t dw, int32_t h, const LanczosTaps& t,
                                int32_t i) {
  const size_t line = static_cast<size_t>(dw) * 4;
  const int32_t count = t.count[static_cast<size_t>(i)];
  constexpr int32_t kMostTaps = 62;
  double inverse = 0;
  if (line < 32 || count > kMostTaps || !VectorTaps(t, static_cast<size_t>(i), &inverse)) {
    for (int32_t x = 0; x < dw; ++x)
      LanczosPixel(out + static_cast<size_t>(x) * 4, work + static_cast<size_t>(x) * 4, static_cast<size_t>(dw), h, t,
                   i);
    return;
  }
  const uint8_t* rows[kMostTaps + 1];
  __m256i pair_weights[kMostTaps / 2];
  int32_t pairs = 0;
  for (int32_t k = 0; k < count; ++k)
    rows[k] = work + static_cast<size_t>(MirrorTap(t.first[static_cast<size_t>(i)] + k, h)) * line;
  for (int32_t k = 0; k < count; k += 2, ++pairs) {
    const int32_t w0 = t.weights[static_cast<size_t>(i) * t.stride + static_cast<size_t>(k)];
    const int32_t w1 = k + 1 < count ? t.weights[static_cast<size_t>(i) * t.stride + static_cast<size_t>(k) + 1] : 0;
    if (k + 1 >= count) rows[k + 1] = rows[k];
    pair_weights[pairs] =
        _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(w0)) |
                          static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(w1)) << 16));
  }
  const __m256d inv = _mm256_set1_pd(inverse);
  size_t x = 0;
  for (; x + 32 <= line; x += 32) VerticalBlock(out + x, rows, pair_weights, pairs, x, inv);
  // The last bytes: one more step ending at the row's end (bytes already written
  // get the same values again).
  if (x < line) VerticalBlock(out + line - 32, rows, pair_weights, pairs, line - 32, inv);
}
TV_AVX2 void QuotientsToBytes(const int32_t sums[4], double inverse, uint8_t out[4]) {
  const __m128i q = QuotientsOf4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums)), _mm256_set1_pd(inverse));
  const int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q));
  std::memcpy(out, &v, 4);
}
#undef TV_AVX2

}  // namespace

bool EditHasVectorForm() { return __builtin_cpu_supports("avx2"); }

void CgLanczosQuotients(const int32_t sums[4], int64_t weight_sum, uint8_t out[4]) {
  QuotientsToBytes(sums, 1.0 / static_cast<double>(weight_sum), out);
}

namespace {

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
  return CgResizeLanczosForm(dst, src, w, h, dw, dh, EditHasVectorForm() ? EditForm::kVector : EditForm::kPlain);
}

// Two passes through a work picture of dw x h: along the rows, then down the
// columns (the vector form goes along the destination's rows, which gives each
// output pixel the same sums).
int CgResizeLanczosForm(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh, EditForm form) {
  uint8_t* work = CgAllocPixels(nullptr, dw, h, nullptr);
  if (!work) return -1;
  LanczosTaps taps;
  BuildTaps(&taps, w, dw);
  if (form == EditForm::kVector && EditHasVectorForm()) {
    const HorizontalPairs hp = PairTaps(taps, w, dw);
    EditParallel(h, [&](int32_t first, int32_t end) { LanczosRowsHorizontal(work, src, w, dw, first, end, taps, hp); });
    BuildTaps(&taps, h, dh);
    EditParallel(dh, [&](int32_t first, int32_t end) {
      for (int32_t i = first; i < end; ++i)
        LanczosRowVertical(dst + static_cast<size_t>(i) * static_cast<size_t>(dw) * 4, work, dw, h, taps, i);
    });
  } else {
    LanczosPass(work, src, h, w, dw, static_cast<size_t>(w), 1, static_cast<size_t>(dw), 1, taps);
    BuildTaps(&taps, h, dh);
    LanczosPass(dst, work, dw, h, dh, 1, static_cast<size_t>(dw), 1, static_cast<size_t>(dw), taps);
  }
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
    case 10: PresentStretchNearestJobs(block, src, x1, y1, x2, y2, w, h, nw, nh); break;
    case 21:
      if (gSpan.cpu.sse && gRender.use_sse_kernels)
        PresentStretchBilinearJobs(block, src, static_cast<int32_t>(fx1), static_cast<int32_t>(fy1),
                                   static_cast<int32_t>(fx2), static_cast<int32_t>(fy2), w, h, nw * 100, nh * 100);
      else
        PresentStretchBilinear(block, src, static_cast<int32_t>(fx1), static_cast<int32_t>(fy1),
                               static_cast<int32_t>(fx2), static_cast<int32_t>(fy2), w, h, nw * 100, nh * 100);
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

int CgResizeCanvas(ObjectNode* a, ObjectNode* b, int count, int64_t left, int64_t right, int64_t top, int64_t bottom) {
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
