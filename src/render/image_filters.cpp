// The pixel filters of the image-edit command: one dispatcher that owns the
// rectangle, the result block and what happens to the layers, and one kernel
// per filter over plain blocks.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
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
  for (int32_t y = k.y1; y <= k.y2; ++y)
    gSpan.kernels.copy(DstAt(k, k.x1, y), SrcAt(k, k.x1, y), (k.x2 - k.x1 + 1) * 4);
}

void Toned(const FilterArgs& k, bool colour) {
  for (int32_t y = k.y1; y <= k.y2; ++y) {
    if (colour)
      ComposeBlitToned(DstAt(k, k.x1, y), SrcAt(k, k.x1, y), k.x2 - k.x1 + 1, 1, static_cast<uint32_t>(k.value));
    else ComposeBlit(DstAt(k, k.x1, y), SrcAt(k, k.x1, y), k.x2 - k.x1 + 1, 1, k.value);
  }
}

// ---- Blurs ---------------------------------------------------------------------------------
// Both blurs work in rows: the horizontal pass row by row, the vertical pass
// row by row over whole-width rows (a running sum per byte for the box, the
// tap rows gathered for the weighted blur), so every read walks memory
// forward. Bands of rows run on the workers; each band computes its own
// outputs with the same integer sums, so the bytes do not depend on the split.
constexpr unsigned kColour = 7, kAlpha = 8;

// sum / count truncated, as a multiplication: exact while sum x count stays
// below 2^40 (a sum of at most 255 x count, count up to 32768); longer lines
// divide.
struct Reciprocals {
  std::vector<uint64_t> inv;
  explicit Reciprocals(int32_t n) : inv(static_cast<size_t>(n) + 1, 0) {
    for (int32_t d = 1; d <= n; ++d)
      inv[static_cast<size_t>(d)] = ((uint64_t{1} << 40) + uint64_t(d) - 1) / uint64_t(d);
  }
  uint8_t Div(uint32_t sum, int32_t count) const {
    if (count > 32768) return static_cast<uint8_t>(sum / static_cast<uint32_t>(count));
    return static_cast<uint8_t>((uint64_t{sum} * inv[static_cast<size_t>(count)]) >> 40);
  }
};

// Four truncated quotients sum / d at once, for sums of at most 255 x d with
// d below 2^14: (sum + 0.5) / d lies at least 0.5 / d from every integer, and
// two float roundings move a value below 256 by at most 2^-15, less than that
// margin, so truncation gives the exact quotient.
constexpr int32_t kFloatDivisorLimit = 1 << 14;
inline __m128i QuotientsOf(__m128i sums, __m128 inv) {
  const __m128 x = _mm_add_ps(_mm_cvtepi32_ps(sums), _mm_set1_ps(0.5f));
  return _mm_cvttps_epi32(_mm_mul_ps(x, inv));
}
// Sixteen quotients to sixteen bytes (each quotient is at most 255).
inline __m128i PackQuotients(__m128i q0, __m128i q1, __m128i q2, __m128i q3) {
  return _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
}
// Bytes of the channels outside the mask come from keep.
inline __m128i ChannelMaskBytes(unsigned mask) {
  uint8_t m[16];
  for (int j = 0; j < 16; ++j) m[j] = (mask >> (j & 3) & 1) ? 0xFF : 0;
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
}
inline __m128i Select(__m128i sel, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(sel, a), _mm_andnot_si128(sel, b));
}
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The window [p - r, p + r] cut to [0, n).
inline int32_t WinLo(int32_t p, int32_t r) { return std::max(0, p - r); }
inline int32_t WinHi(int32_t p, int32_t r, int32_t n) {
  return static_cast<int32_t>(std::min<int64_t>(n - 1, int64_t{p} + r));
}

bool SixteenBitDivisor(uint32_t d, uint16_t* magic, uint8_t* shift);

// Box average of positions [begin, end) of one row of n pixels; channels
// outside mask are copied. The four channel sums of the window slide along in
// one register, starting from the window of begin.
void BoxRowRange(const uint8_t* in, uint8_t* out, int32_t n, int32_t r, unsigned mask, const Reciprocals& rc,
                 int32_t begin, int32_t end) {
  const __m128i zero = _mm_setzero_si128();
  auto widen = [&](int32_t i) {
    int32_t v;
    std::memcpy(&v, in + static_cast<size_t>(i) * 4, 4);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
  };
  const __m128i sel = ChannelMaskBytes(mask);
  __m128i sum = zero;
  if (begin >= end) return;
  for (int32_t i = WinLo(begin, r); i <= WinHi(begin, r, n); ++i) sum = _mm_add_epi32(sum, widen(i));
  int32_t last_count = -1;
  __m128 inv = _mm_setzero_ps();
  for (int32_t p = begin; p < end; ++p) {
    const int32_t count = WinHi(p, r, n) - WinLo(p, r) + 1;
    const uint8_t* s = in + static_cast<size_t>(p) * 4;
    uint8_t* o = out + static_cast<size_t>(p) * 4;
    if (count < kFloatDivisorLimit) {
      if (count != last_count) {
        inv = _mm_set1_ps(1.0f / static_cast<float>(count));
        last_count = count;
      }
      const __m128i q = QuotientsOf(sum, inv);
      int32_t kept;
      std::memcpy(&kept, s, 4);
      const __m128i px = Select(sel, _mm_packus_epi16(_mm_packs_epi32(q, q), zero), _mm_cvtsi32_si128(kept));
      const int32_t v = _mm_cvtsi128_si32(px);
      std::memcpy(o, &v, 4);
    } else {
      alignas(16) uint32_t sums[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(sums), sum);
      for (int ch = 0; ch < 4; ++ch) o[ch] = (mask >> ch & 1) ? rc.Div(sums[ch], count) : s[ch];
    }
    if (int64_t{p} + 1 + r <= n - 1) sum = _mm_add_epi32(sum, widen(p + 1 + r));
    if (p - r >= 0) sum = _mm_sub_epi32(sum, widen(p - r));
  }
}

// Where every window is whole its count is 2r + 1; up to 257 the sums fit 16
// bits (at most 255 x 257) and the quotient is one multiply-high and shift
// (checked for every sum that can occur). Two pixels a step: the step's two
// differences (the pixel entering the window less the one leaving it) are
// summed in place and added to the previous sums, so the sums slide without
// a pass of their own. Returns the first position left to the caller; the
// sums are exact, so the bytes are those of the plain sliding sum.
int32_t BoxRowInterior(const uint8_t* in, uint8_t* out, int32_t n, int32_t r, unsigned mask, uint16_t magic,
                       uint8_t shift) {
  const __m128i zero = _mm_setzero_si128();
  auto widen2 = [&](int32_t i) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + static_cast<size_t>(i) * 4)), zero);
  };
  __m128i first = zero;  // the sums of position r in the low half
  for (int32_t i = 0; i <= 2 * r; ++i) {
    int32_t v;
    std::memcpy(&v, in + static_cast<size_t>(i) * 4, 4);
    first = _mm_add_epi16(first, _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero));
  }
  __m128i prev = _mm_unpacklo_epi64(first, first);
  const __m128i m = _mm_set1_epi16(static_cast<int16_t>(magic));
  const __m128i k = _mm_cvtsi32_si128(shift);
  const __m128i sel = ChannelMaskBytes(mask);
  int32_t p = r + 1;
  for (; p + 1 <= n - 1 - r; p += 2) {
    __m128i d = _mm_sub_epi16(widen2(p + r), widen2(p - r - 1));
    d = _mm_add_epi16(d, _mm_slli_si128(d, 8));
    const __m128i sums = _mm_add_epi16(d, _mm_unpackhi_epi64(prev, prev));
    prev = sums;
    const __m128i q = _mm_srl_epi16(_mm_mulhi_epu16(sums, m), k);
    __m128i px = _mm_packus_epi16(q, zero);
    uint8_t* o = out + static_cast<size_t>(p) * 4;
    if (mask != 15)
      px = Select(sel, px, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + static_cast<size_t>(p) * 4)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), px);
  }
  return p;
}

// Eight bytes of each of two rows widened to words, one row per 128-bit half.
__attribute__((target("avx2"))) inline __m256i WidenPair(const uint8_t* a, const uint8_t* b) {
  const __m128i both = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))), reinterpret_cast<const double*>(b)));
  return _mm256_cvtepu8_epi16(both);
}

// The same over two rows at once with AVX2, one row in each 128-bit half (the
// steps work within the halves), so each instruction serves both rows.
__attribute__((target("avx2"))) int32_t BoxRowInteriorPair(const uint8_t* in0, const uint8_t* in1, uint8_t* out0,
                                                           uint8_t* out1, int32_t n, int32_t r, unsigned mask,
                                                           uint16_t magic, uint8_t shift) {
  __m256i first = _mm256_setzero_si256();  // the sums of position r in each half's low quarter
  for (int32_t i = 0; i <= 2 * r; ++i) {
    int32_t a, b;
    std::memcpy(&a, in0 + static_cast<size_t>(i) * 4, 4);
    std::memcpy(&b, in1 + static_cast<size_t>(i) * 4, 4);
    first = _mm256_add_epi16(first, _mm256_cvtepu8_epi16(_mm_setr_epi32(a, 0, b, 0)));
  }
  __m256i prev = _mm256_unpacklo_epi64(first, first);
  const __m256i m = _mm256_set1_epi16(static_cast<int16_t>(magic));
  const __m128i k = _mm_cvtsi32_si128(shift);
  const __m128i sel = ChannelMaskBytes(mask);
  int32_t p = r + 1;
  for (; p + 1 <= n - 1 - r; p += 2) {
    const size_t in_at = static_cast<size_t>(p + r) * 4, out_at = static_cast<size_t>(p - r - 1) * 4;
    __m256i d = _mm256_sub_epi16(WidenPair(in0 + in_at, in1 + in_at), WidenPair(in0 + out_at, in1 + out_at));
    d = _mm256_add_epi16(d, _mm256_slli_si256(d, 8));
    const __m256i sums = _mm256_add_epi16(d, _mm256_unpackhi_epi64(prev, prev));
    prev = sums;
    const __m256i q = _mm256_srl_epi16(_mm256_mulhi_epu16(sums, m), k);
    // Each half's low eight bytes: the row's two pixels.
    const __m256i bytes = _mm256_packus_epi16(q, q);
    __m128i px0 = _mm256_castsi256_si128(bytes), px1 = _mm256_extracti128_si256(bytes, 1);
    const size_t at = static_cast<size_t>(p) * 4;
    if (mask != 15) {
      px0 = Select(sel, px0, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in0 + at)));
      px1 = Select(sel, px1, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in1 + at)));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out0 + at), px0);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out1 + at), px1);
  }
  return p;
}

// A whole row: the ends (windows cut by the row's ends) slide as above, the
// interior in 16-bit steps where its count allows.
bool ShortRowWindows(int32_t n, int32_t r, uint16_t* magic, uint8_t* shift) {
  const int64_t count = 2 * int64_t{r} + 1;
  return gSpan.form != kSpanFormScalar && count <= 257 && n - count >= 3 &&
         SixteenBitDivisor(static_cast<uint32_t>(count), magic, shift);
}

void BoxRow(const uint8_t* in, uint8_t* out, int32_t n, int32_t r, unsigned mask, const Reciprocals& rc) {
  uint16_t magic = 0;
  uint8_t shift = 0;
  if (ShortRowWindows(n, r, &magic, &shift)) {
    BoxRowRange(in, out, n, r, mask, rc, 0, r + 1);
    BoxRowRange(in, out, n, r, mask, rc, BoxRowInterior(in, out, n, r, mask, magic, shift), n);
    return;
  }
  BoxRowRange(in, out, n, r, mask, rc, 0, n);
}

// Rows [y0, y1) of n pixels (strides in bytes), two at a time where AVX2 is there.
void BoxRowsAlong(const uint8_t* in, size_t in_stride, uint8_t* out, size_t out_stride, int32_t n, int32_t y0,
                  int32_t y1, int32_t r, unsigned mask, const Reciprocals& rc) {
  uint16_t magic = 0;
  uint8_t shift = 0;
  int32_t y = y0;
  if (gSpan.form == kSpanFormAvx2 && ShortRowWindows(n, r, &magic, &shift)) {
    for (; y + 1 < y1; y += 2) {
      const uint8_t* a = in + static_cast<size_t>(y) * in_stride;
      const uint8_t* b = a + in_stride;
      uint8_t* oa = out + static_cast<size_t>(y) * out_stride;
      uint8_t* ob = oa + out_stride;
      BoxRowRange(a, oa, n, r, mask, rc, 0, r + 1);
      BoxRowRange(b, ob, n, r, mask, rc, 0, r + 1);
      const int32_t rest = BoxRowInteriorPair(a, b, oa, ob, n, r, mask, magic, shift);
      BoxRowRange(a, oa, n, r, mask, rc, rest, n);
      BoxRowRange(b, ob, n, r, mask, rc, rest, n);
    }
  }
  for (; y < y1; ++y)
    BoxRow(in + static_cast<size_t>(y) * in_stride, out + static_cast<size_t>(y) * out_stride, n, r, mask, rc);
}

// Box average down the columns of rows [p0, p1) of m rows of width bytes
// (strides in bytes); the band starts its running sums from its own first
// window.
// Row i of the input is at in + (i - in_first) x in_stride.
//
// Sixteen bytes widened to words.
__attribute__((target("avx2"))) inline __m256i WidenWords(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
// With AVX2 and windows of at most 257 rows the sums are kept in 16 bits and
// each quotient is one multiply-high and shift (exact for every sum the window
// can hold), 32 bytes a step; the sums are the same numbers, so the bytes are
// those of the 32-bit form.
__attribute__((target("avx2"))) bool BoxRowsShort(const uint8_t* in, size_t in_stride, int32_t in_first, uint8_t* out,
                                                  size_t out_stride, size_t width, int32_t m, int32_t p0, int32_t p1,
                                                  int32_t r, unsigned mask) {
  const int32_t most = static_cast<int32_t>(std::min<int64_t>(2 * int64_t{r} + 1, m));
  if (most > 257) return false;
  // A window of one row divides by 1: its sum is the quotient (no 16-bit
  // multiplier stands for 1).
  uint16_t magic[258];
  uint8_t shift[258];
  for (int32_t c = 2; c <= most; ++c)
    if (!SixteenBitDivisor(static_cast<uint32_t>(c), &magic[c], &shift[c])) return false;
  std::vector<uint16_t> sum(width + 32, 0);
  const size_t blocks = width / 32 * 32;
  auto row = [&](int32_t i) { return in + static_cast<size_t>(i - in_first) * in_stride; };
  for (int32_t i = WinLo(p0, r); i <= WinHi(p0, r, m); ++i) {
    const uint8_t* s = row(i);
    size_t j = 0;
    for (; j < blocks; j += 16) {
      auto* acc = reinterpret_cast<__m256i*>(sum.data() + j);
      _mm256_storeu_si256(acc, _mm256_add_epi16(_mm256_loadu_si256(acc), WidenWords(s + j)));
    }
    for (; j < width; ++j) sum[j] = static_cast<uint16_t>(sum[j] + s[j]);
  }
  const __m256i sel = _mm256_broadcastsi128_si256(ChannelMaskBytes(mask));
  for (int32_t p = p0; p < p1; ++p) {
    const int32_t count = WinHi(p, r, m) - WinLo(p, r) + 1;
    const uint8_t* s = row(p);
    uint8_t* o = out + static_cast<size_t>(p) * out_stride;
    const bool more = p + 1 < p1;
    const uint8_t* plus = more && int64_t{p} + 1 + r <= m - 1 ? row(p + 1 + r) : nullptr;
    const uint8_t* minus = more && p - r >= 0 ? row(p - r) : nullptr;
    const __m256i mv = _mm256_set1_epi16(static_cast<int16_t>(count == 1 ? 0 : magic[count]));
    const __m128i kv = _mm_cvtsi32_si128(count == 1 ? 0 : shift[count]);
    size_t j = 0;
    for (; j < blocks; j += 32) {
      auto* acc = reinterpret_cast<__m256i*>(sum.data() + j);
      __m256i a0 = _mm256_loadu_si256(acc), a1 = _mm256_loadu_si256(acc + 1);
      const __m256i q0 = count == 1 ? a0 : _mm256_srl_epi16(_mm256_mulhi_epu16(a0, mv), kv);
      const __m256i q1 = count == 1 ? a1 : _mm256_srl_epi16(_mm256_mulhi_epu16(a1, mv), kv);
      __m256i q = _mm256_permute4x64_epi64(_mm256_packus_epi16(q0, q1), 0xD8);
      if (mask != 15) q = _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j)), q, sel);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + j), q);
      if (plus) {
        a0 = _mm256_add_epi16(a0, WidenWords(plus + j));
        a1 = _mm256_add_epi16(a1, WidenWords(plus + j + 16));
      }
      if (minus) {
        a0 = _mm256_sub_epi16(a0, WidenWords(minus + j));
        a1 = _mm256_sub_epi16(a1, WidenWords(minus + j + 16));
      }
      _mm256_storeu_si256(acc, a0);
      _mm256_storeu_si256(acc + 1, a1);
    }
    for (; j < width; ++j) {
      o[j] = (mask >> (j & 3) & 1) ? static_cast<uint8_t>(sum[j] / count) : s[j];
      if (plus) sum[j] = static_cast<uint16_t>(sum[j] + plus[j]);
      if (minus) sum[j] = static_cast<uint16_t>(sum[j] - minus[j]);
    }
  }
  return true;
}

void BoxRows(const uint8_t* in, size_t in_stride, int32_t in_first, uint8_t* out, size_t out_stride, size_t width,
             int32_t m, int32_t p0, int32_t p1, int32_t r, unsigned mask, const Reciprocals& rc) {
  if (gSpan.form == kSpanFormAvx2 && BoxRowsShort(in, in_stride, in_first, out, out_stride, width, m, p0, p1, r, mask))
    return;
  std::vector<uint32_t> sum(width + 16, 0);
  const size_t blocks = width / 16 * 16;
  const __m128i zero = _mm_setzero_si128();
  auto row = [&](int32_t i) { return in + static_cast<size_t>(i - in_first) * in_stride; };
  auto add = [&](int32_t i) {
    const uint8_t* s = row(i);
    for (size_t j = 0; j < width; ++j) sum[j] += s[j];
  };
  for (int32_t i = WinLo(p0, r); i <= WinHi(p0, r, m); ++i) add(i);
  const __m128i sel = ChannelMaskBytes(mask);
  for (int32_t p = p0; p < p1; ++p) {
    const int32_t count = WinHi(p, r, m) - WinLo(p, r) + 1;
    const uint8_t* s = row(p);
    uint8_t* o = out + static_cast<size_t>(p) * out_stride;
    // The sums move on to the next row of the band (the last row's are done).
    const bool more = p + 1 < p1;
    const uint8_t* plus = more && int64_t{p} + 1 + r <= m - 1 ? row(p + 1 + r) : nullptr;
    const uint8_t* minus = more && p - r >= 0 ? row(p - r) : nullptr;
    size_t j = 0;
    if (count < kFloatDivisorLimit) {
      const __m128 inv = _mm_set1_ps(1.0f / static_cast<float>(count));
      for (; j < blocks; j += 16) {
        __m128i* acc = reinterpret_cast<__m128i*>(sum.data() + j);
        __m128i a[4];
        for (int k = 0; k < 4; ++k) a[k] = _mm_loadu_si128(acc + k);
        const __m128i q = PackQuotients(QuotientsOf(a[0], inv), QuotientsOf(a[1], inv), QuotientsOf(a[2], inv),
                                        QuotientsOf(a[3], inv));
        Store16(o + j, mask == 15 ? q : Select(sel, q, Load16(s + j)));
        if (plus) {
          const __m128i v = Load16(plus + j), lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
          a[0] = _mm_add_epi32(a[0], _mm_unpacklo_epi16(lo, zero));
          a[1] = _mm_add_epi32(a[1], _mm_unpackhi_epi16(lo, zero));
          a[2] = _mm_add_epi32(a[2], _mm_unpacklo_epi16(hi, zero));
          a[3] = _mm_add_epi32(a[3], _mm_unpackhi_epi16(hi, zero));
        }
        if (minus) {
          const __m128i v = Load16(minus + j), lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
          a[0] = _mm_sub_epi32(a[0], _mm_unpacklo_epi16(lo, zero));
          a[1] = _mm_sub_epi32(a[1], _mm_unpackhi_epi16(lo, zero));
          a[2] = _mm_sub_epi32(a[2], _mm_unpacklo_epi16(hi, zero));
          a[3] = _mm_sub_epi32(a[3], _mm_unpackhi_epi16(hi, zero));
        }
        for (int k = 0; k < 4; ++k) _mm_storeu_si128(acc + k, a[k]);
      }
    }
    for (; j < width; ++j) {
      o[j] = (mask >> (j & 3) & 1) ? rc.Div(sum[j], count) : s[j];
      if (plus) sum[j] += plus[j];
      if (minus) sum[j] -= minus[j];
    }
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

// The taps of one output span: tap t contributes weight[t] x its byte j to
// output byte j. Only taps of non-zero weight are listed.
struct Taps {
  std::vector<const uint8_t*> at;
  std::vector<int16_t> weight;
  int32_t wsum = 0;
  void Clear() {
    at.clear();
    weight.clear();
    wsum = 0;
  }
  void Add(const uint8_t* p, int32_t w) {
    wsum += w;
    if (w == 0) return;
    at.push_back(p);
    weight.push_back(static_cast<int16_t>(w));  // at most 512
  }
};

// out[j] = sum of the taps' bytes j by their weights / the weight sum, for j
// in [0, len); bytes of channels outside mask, and every byte when the weight
// sum is 0, come from keep. Sixteen bytes at a time, two taps per
// multiply-add (bytes and weights fit 16 bits, their sums 32).
void WeightedSpan(const Taps& t, size_t len, const uint8_t* keep, uint8_t* out, unsigned mask) {
  if (t.wsum == 0) {
    std::memcpy(out, keep, len);
    return;
  }
  const size_t n = t.at.size();
  const __m128i zero = _mm_setzero_si128();
  const __m128i sel = ChannelMaskBytes(mask);
  const bool by_float = t.wsum < kFloatDivisorLimit;
  const __m128 inv = _mm_set1_ps(1.0f / static_cast<float>(t.wsum));
  const Divisor div(static_cast<uint32_t>(t.wsum));
  size_t j = 0;
  for (; j + 16 <= len; j += 16) {
    __m128i acc[4] = {zero, zero, zero, zero};
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
      const __m128i w =
          _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(t.weight[i])) |
                         static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(t.weight[i + 1])) << 16));
      const __m128i a = Load16(t.at[i] + j), b = Load16(t.at[i + 1] + j);
      const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
      const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
      acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w));
      acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w));
      acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w));
      acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w));
    }
    if (i < n) {
      const __m128i w = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(t.weight[i])));
      const __m128i a = Load16(t.at[i] + j);
      const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
      acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(alo, zero), w));
      acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(alo, zero), w));
      acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(ahi, zero), w));
      acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(ahi, zero), w));
    }
    __m128i q;
    if (by_float) {
      q = PackQuotients(QuotientsOf(acc[0], inv), QuotientsOf(acc[1], inv), QuotientsOf(acc[2], inv),
                        QuotientsOf(acc[3], inv));
    } else {
      alignas(16) uint32_t sums[16];
      alignas(16) uint8_t bytes[16];
      for (int k = 0; k < 4; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(sums + 4 * k), acc[k]);
      for (int k = 0; k < 16; ++k) bytes[k] = div.Of(sums[k]);
      q = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
    }
    Store16(out + j, mask == 15 ? q : Select(sel, q, Load16(keep + j)));
  }
  for (; j < len; ++j) {
    int32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<int32_t>(t.at[i][j]) * t.weight[i];
    out[j] = (mask >> (j & 3) & 1) ? div.Of(static_cast<uint32_t>(sum)) : keep[j];
  }
}

// ---- Weighted blur with small weight sums ------------------------------------------------
// Dividing every weight by their common factor g leaves every quotient as it
// is (sum x / W and sum (x / g) / (W / g) are the same number). For the small
// radii the reduced weights fit a signed byte and 255 x the reduced sum fits
// 16 bits, so a pair of taps is one byte multiply-add into 16-bit sums and the
// quotient is one 16-bit multiply and shift, checked against every sum that
// can occur before it is used.
struct NarrowWeights {
  bool ok = false;
  std::vector<int32_t> w;  // the window's weights divided by g
  // By window length (weights 0 .. length - 1): whether the reduced sum d has
  // a 16-bit multiplier, the multiplier and the shift after the high half.
  std::vector<uint8_t> fits;
  std::vector<uint16_t> magic;
  std::vector<uint8_t> shift;
};

// s / d = (s x m) >> (16 + k) for every s up to 255 x d, with m = ceil(2^(16+k)
// / d) = (2^(16+k) + e) / d: s x m / 2^(16+k) = s / d + s x e / (d x 2^(16+k)),
// and a remainder of at most d - 1 keeps the sum below the next integer while
// s x e < 2^(16+k).
bool SixteenBitDivisor(uint32_t d, uint16_t* magic, uint8_t* shift) {
  for (int k = 0; k < 16; ++k) {
    const uint64_t l = uint64_t{1} << (16 + k), m = (l + d - 1) / d;
    if (m > 65535) return false;
    if (uint64_t{255} * d * (m * d - l) < l) {
      *magic = static_cast<uint16_t>(m);
      *shift = static_cast<uint8_t>(k);
      return true;
    }
  }
  return false;
}

NarrowWeights MakeNarrow(const std::vector<int64_t>& wt) {
  NarrowWeights n;
  int64_t g = 0, total = 0;
  for (int64_t v : wt) {
    g = std::gcd(g, v);
    total += v;
  }
  if (g == 0 || wt.size() > 64) return n;
  for (int64_t v : wt) n.w.push_back(static_cast<int32_t>(v / g));
  if (total / g * 255 > 65535) return n;
  // Two taps of one multiply-add stay below 32768.
  for (int32_t v : n.w)
    if (v > 64) return n;
  n.fits.assign(wt.size() + 1, 0);
  n.magic.assign(wt.size() + 1, 0);
  n.shift.assign(wt.size() + 1, 0);
  uint32_t d = 0;
  for (size_t len = 1; len <= wt.size(); ++len) {
    d += static_cast<uint32_t>(n.w[len - 1]);
    n.fits[len] = d > 0 && SixteenBitDivisor(d, &n.magic[len], &n.shift[len]);
  }
  n.ok = true;
  return n;
}

// The taps carry the reduced weights; their wsum is the reduced sum.
void NarrowTail(const Taps& t, size_t j, size_t len, const uint8_t* keep, uint8_t* out, unsigned mask) {
  const Divisor div(static_cast<uint32_t>(t.wsum));
  for (; j < len; ++j) {
    int32_t sum = 0;
    for (size_t i = 0; i < t.at.size(); ++i) sum += static_cast<int32_t>(t.at[i][j]) * t.weight[i];
    out[j] = (mask >> (j & 3) & 1) ? div.Of(static_cast<uint32_t>(sum)) : keep[j];
  }
}

// The taps in pairs for one multiply-add each: the byte pairs of their
// weights and their two rows (a missing second tap weighs 0 and reads the
// first again).
struct TapPairs {
  size_t n = 0;
  int16_t weight[32];
  const uint8_t* a[32];
  const uint8_t* b[32];
  explicit TapPairs(const Taps& t) {
    for (size_t i = 0; i < t.at.size(); i += 2, ++n) {
      const bool second = i + 1 < t.at.size();
      const int32_t wa = t.weight[i], wb = second ? t.weight[i + 1] : 0;
      weight[n] = static_cast<int16_t>((wa & 0xFF) | (wb & 0xFF) << 8);
      a[n] = t.at[i];
      b[n] = second ? t.at[i + 1] : t.at[i];
    }
  }
};

__attribute__((target("ssse3"))) void NarrowSpanSsse3(const Taps& t, uint16_t m, int k, size_t len, const uint8_t* keep,
                                                      uint8_t* out, unsigned mask) {
  const TapPairs tp(t);
  __m128i w[32];
  for (size_t i = 0; i < tp.n; ++i) w[i] = _mm_set1_epi16(tp.weight[i]);
  const __m128i sel = ChannelMaskBytes(mask);
  const __m128i magic = _mm_set1_epi16(static_cast<int16_t>(m));
  const __m128i shift = _mm_cvtsi32_si128(k);
  size_t j = 0;
  for (; j + 16 <= len; j += 16) {
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    for (size_t i = 0; i < tp.n; ++i) {
      const __m128i a = Load16(tp.a[i] + j), b = Load16(tp.b[i] + j);
      lo = _mm_add_epi16(lo, _mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), w[i]));
      hi = _mm_add_epi16(hi, _mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), w[i]));
    }
    lo = _mm_srl_epi16(_mm_mulhi_epu16(lo, magic), shift);
    hi = _mm_srl_epi16(_mm_mulhi_epu16(hi, magic), shift);
    const __m128i q = _mm_packus_epi16(lo, hi);
    Store16(out + j, mask == 15 ? q : Select(sel, q, Load16(keep + j)));
  }
  NarrowTail(t, j, len, keep, out, mask);
}

__attribute__((target("avx2"))) inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) void NarrowSpanAvx2(const Taps& t, uint16_t m, int k, size_t len, const uint8_t* keep,
                                                    uint8_t* out, unsigned mask) {
  const TapPairs tp(t);
  __m256i w[32];
  for (size_t i = 0; i < tp.n; ++i) w[i] = _mm256_set1_epi16(tp.weight[i]);
  const __m256i sel = _mm256_broadcastsi128_si256(ChannelMaskBytes(mask));
  const __m256i magic = _mm256_set1_epi16(static_cast<int16_t>(m));
  const __m128i shift = _mm_cvtsi32_si128(k);
  size_t j = 0;
  for (; j + 32 <= len; j += 32) {
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    for (size_t i = 0; i < tp.n; ++i) {
      const __m256i a = Load32(tp.a[i] + j), b = Load32(tp.b[i] + j);
      lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), w[i]));
      hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), w[i]));
    }
    lo = _mm256_srl_epi16(_mm256_mulhi_epu16(lo, magic), shift);
    hi = _mm256_srl_epi16(_mm256_mulhi_epu16(hi, magic), shift);
    __m256i q = _mm256_packus_epi16(lo, hi);
    if (mask != 15) q = _mm256_blendv_epi8(Load32(keep + j), q, sel);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), q);
  }
  NarrowTail(t, j, len, keep, out, mask);
}

// Which form the interior spans of a weighted blur take.
enum class SpanPath { kWide, kSsse3, kAvx2 };

// One span of a line whose windows take weight entries 0 .. window - 1: the
// byte form with the reduced weights where they fit, else the wide form.
void LineSpan(SpanPath path, const NarrowWeights& nw, const std::vector<int64_t>& wt, Taps& t, const uint8_t* first_tap,
              size_t tap_step, size_t window, size_t len, const uint8_t* keep, uint8_t* out, unsigned mask) {
  const bool narrow = path != SpanPath::kWide && nw.fits[window];
  t.Clear();
  for (size_t i = 0; i < window; ++i) t.Add(first_tap + i * tap_step, narrow ? nw.w[i] : static_cast<int32_t>(wt[i]));
  if (!narrow) WeightedSpan(t, len, keep, out, mask);
  else if (path == SpanPath::kAvx2) NarrowSpanAvx2(t, nw.magic[window], nw.shift[window], len, keep, out, mask);
  else NarrowSpanSsse3(t, nw.magic[window], nw.shift[window], len, keep, out, mask);
}

// The weight sums by window length and their divisors.
struct WindowSums {
  std::vector<int32_t> sum;
  std::vector<Divisor> div;
  WindowSums(const std::vector<int64_t>& wt, size_t longest) {
    int32_t s = 0;
    sum.push_back(0);
    div.emplace_back(0);
    for (size_t len = 1; len <= std::min(wt.size(), longest); ++len) {
      s += static_cast<int32_t>(wt[len - 1]);
      sum.push_back(s);
      div.emplace_back(static_cast<uint32_t>(s));
    }
  }
};

// The taps of position p are the distinct pixels of [p - r, p + r] cut to the
// line; the first takes weight entry 0. A weight sum of 0 (near the start of a
// short line with a wide radius) keeps the pixel.
void WeightedRow(const uint8_t* in, uint8_t* out, int32_t n, int32_t r, const std::vector<int64_t>& wt, unsigned mask,
                 SpanPath path, const NarrowWeights& nw, const WindowSums& ws, Taps& taps) {
  // One output position by its own window (the ends of the line).
  auto one = [&](int32_t p) {
    const int32_t lo = WinLo(p, r), hi = WinHi(p, r, n);
    const size_t window = static_cast<size_t>(hi - lo + 1);
    int32_t sum[4] = {};
    for (size_t i = 0; i < window; ++i) {
      const int32_t weight = static_cast<int32_t>(wt[i]);
      const uint8_t* s = in + (static_cast<size_t>(lo) + i) * 4;
      for (int ch = 0; ch < 4; ++ch) sum[ch] += s[ch] * weight;
    }
    const uint8_t* s = in + static_cast<size_t>(p) * 4;
    uint8_t* o = out + static_cast<size_t>(p) * 4;
    const bool weighed = ws.sum[window] != 0;
    for (int ch = 0; ch < 4; ++ch)
      o[ch] = (mask >> ch & 1) && weighed ? ws.div[window].Of(static_cast<uint32_t>(sum[ch])) : s[ch];
  };
  // Positions whose whole window lies in the line share one set of weights:
  // tap t of position p reads pixel p - r + t, a span shifted by t.
  const int64_t first = r, last = int64_t{n} - 1 - r;
  if (first > last) {
    for (int32_t p = 0; p < n; ++p) one(p);
    return;
  }
  for (int32_t p = 0; p < r; ++p) one(p);
  const size_t run = static_cast<size_t>(last - first + 1) * 4;
  LineSpan(path, nw, wt, taps, in, 4, static_cast<size_t>(2 * r + 1), run, in + static_cast<size_t>(first) * 4,
           out + static_cast<size_t>(first) * 4, mask);
  for (int32_t p = static_cast<int32_t>(last) + 1; p < n; ++p) one(p);
}

// The same down the columns, for output rows [p0, p1) of m rows of width
// bytes: each output row gathers its tap rows.
void WeightedRows(const uint8_t* in, size_t in_stride, int32_t in_first, uint8_t* out, size_t out_stride, size_t width,
                  int32_t m, int32_t p0, int32_t p1, int32_t r, const std::vector<int64_t>& wt, unsigned mask,
                  SpanPath path, const NarrowWeights& nw) {
  Taps taps;
  for (int32_t p = p0; p < p1; ++p) {
    const int32_t lo = WinLo(p, r), hi = WinHi(p, r, m);
    LineSpan(path, nw, wt, taps, in + static_cast<size_t>(lo - in_first) * in_stride, in_stride,
             static_cast<size_t>(hi - lo + 1), width, in + static_cast<size_t>(p - in_first) * in_stride,
             out + static_cast<size_t>(p) * out_stride, mask);
  }
}

// Horizontal and/or vertical passes over the rectangle. With both, each
// worker takes strips of output rows and runs the horizontal pass over the
// rows the strip's windows reach into a buffer of its own, then the vertical
// pass from that buffer while it is still in cache; a reach wider than a
// strip goes through a work picture of the rectangle's size instead.
struct Passes {
  void (*rows)(const uint8_t* in, size_t in_stride, uint8_t* out, size_t out_stride, int32_t n, int32_t y0, int32_t y1,
               const void* ctx);
  void (*columns)(const uint8_t* in, size_t in_stride, int32_t in_first, uint8_t* out, size_t out_stride, size_t width,
                  int32_t m, int32_t p0, int32_t p1, const void* ctx);
  const void* ctx;
  int32_t reach;  // the vertical radius
};
constexpr int32_t kStripRows = 64;

void RunPasses(const FilterArgs& k, bool horizontal, bool vertical, const Passes& p) {
  const int32_t rw = k.x2 - k.x1 + 1, rh = k.y2 - k.y1 + 1;
  const size_t src_stride = static_cast<size_t>(k.w) * 4, dst_stride = static_cast<size_t>(k.dw) * 4;
  const size_t line = static_cast<size_t>(rw) * 4;
  const uint8_t* src = SrcAt(k, k.x1, k.y1);
  uint8_t* dst = DstAt(k, k.x1, k.y1);
  if (horizontal && vertical && p.reach <= kStripRows / 4) {
    EditParallel(rh, [&](int32_t first, int32_t end) {
      std::unique_ptr<uint8_t[]> buf;
      size_t have = 0;
      for (int32_t a = first; a < end; a += kStripRows) {
        const int32_t b = std::min(end, a + kStripRows);
        const int32_t lo = WinLo(a, p.reach), hi = WinHi(b - 1, p.reach, rh);
        const size_t need = static_cast<size_t>(hi - lo + 1) * line;
        if (need > have) {
          buf.reset(new uint8_t[need]);
          have = need;
        }
        p.rows(src + static_cast<size_t>(lo) * src_stride, src_stride, buf.get(), line, rw, 0, hi - lo + 1, p.ctx);
        p.columns(buf.get(), line, lo, dst, dst_stride, line, rh, a, b, p.ctx);
      }
    });
    return;
  }
  std::unique_ptr<uint8_t[]> work;
  const uint8_t* vin = src;
  size_t vin_stride = src_stride;
  if (horizontal) {
    uint8_t* hout = dst;
    size_t hout_stride = dst_stride;
    if (vertical) {
      work.reset(new uint8_t[line * static_cast<size_t>(rh)]);
      hout = work.get();
      hout_stride = line;
      vin = hout;
      vin_stride = hout_stride;
    }
    EditParallel(
        rh, [&](int32_t first, int32_t end) { p.rows(src, src_stride, hout, hout_stride, rw, first, end, p.ctx); });
  }
  if (vertical) {
    EditParallel(rh, [&](int32_t first, int32_t end) {
      p.columns(vin, vin_stride, 0, dst, dst_stride, line, rh, first, end, p.ctx);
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
  const Passes p{
      [](const uint8_t* in, size_t is, uint8_t* out, size_t os, int32_t n, int32_t y0, int32_t y1, const void* c) {
        const auto* b = static_cast<const BoxContext*>(c);
        BoxRowsAlong(in, is, out, os, n, y0, y1, b->r, b->mask, *b->rc);
      },
      [](const uint8_t* in, size_t is, int32_t in_first, uint8_t* out, size_t os, size_t width, int32_t m, int32_t p0,
         int32_t p1, const void* c) {
        const auto* b = static_cast<const BoxContext*>(c);
        BoxRows(in, is, in_first, out, os, width, m, p0, p1, b->r, b->mask, *b->rc);
      },
      &ctx, r};
  RunPasses(k, h, v, p);
}

struct WeightedContext {
  int32_t r;
  unsigned mask;
  const std::vector<int64_t>* wt;
  SpanPath path;
  const NarrowWeights* nw;
  const WindowSums* ws;
};
void WeightedBlur(const FilterArgs& k, unsigned mask) {
  const int32_t r = static_cast<int32_t>(std::clamp<int64_t>(k.value, 1, 1 << 20));
  const std::vector<int64_t> wt = BlurWeights(r);
  const NarrowWeights nw = MakeNarrow(wt);
  SpanPath path = SpanPath::kWide;
  if (nw.ok && gSpan.form == kSpanFormAvx2) path = SpanPath::kAvx2;
  else if (nw.ok && __builtin_cpu_supports("ssse3")) path = SpanPath::kSsse3;
  const WindowSums ws(wt, static_cast<size_t>(std::max(k.x2 - k.x1, k.y2 - k.y1) + 1));
  const WeightedContext ctx{r, mask, &wt, path, &nw, &ws};
  const Passes p{
      [](const uint8_t* in, size_t is, uint8_t* out, size_t os, int32_t n, int32_t y0, int32_t y1, const void* c) {
        const auto* b = static_cast<const WeightedContext*>(c);
        Taps taps;
        for (int32_t y = y0; y < y1; ++y)
          WeightedRow(in + static_cast<size_t>(y) * is, out + static_cast<size_t>(y) * os, n, b->r, *b->wt, b->mask,
                      b->path, *b->nw, *b->ws, taps);
      },
      [](const uint8_t* in, size_t is, int32_t in_first, uint8_t* out, size_t os, size_t width, int32_t m, int32_t p0,
         int32_t p1, const void* c) {
        const auto* b = static_cast<const WeightedContext*>(c);
        WeightedRows(in, is, in_first, out, os, width, m, p0, p1, b->r, *b->wt, b->mask, b->path, *b->nw);
      },
      &ctx, r};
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
  // A round r touches blocks only while r is below the rectangle's width and
  // height (and draws a number only for a block), so the rounds past that are
  // nothing: a script's huge value ends as quickly as the largest useful one.
  const int64_t useful = std::max<int64_t>(0, std::min<int64_t>(int64_t{k.x2} - k.x1, int64_t{k.y2} - k.y1));
  const int64_t rounds = std::min(k.value / 2, useful);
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
        (mode & 1)
            ? WaveOffset(std::sin(static_cast<double>(static_cast<float>(y + int64_t{k.value2}) * step)), k.value)
            : 0;
    for (int32_t x = k.x1; x <= k.x2; ++x) {
      const int64_t dy =
          (mode & 2)
              ? WaveOffset(std::cos(static_cast<double>(static_cast<float>(x + int64_t{k.value2}) * step)), k.value)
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
  // One band more than there are workers: the poster runs it while they run
  // theirs, rather than only waiting.
  const int bands = std::min(workers + 1, kWorkerMax);
  for (int i = 0; i < bands; ++i) {
    WorkerJob& j = WorkerJobAt(i);
    j.kind = kJobEditRows;
    j.p[0] = static_cast<uint32_t>(WorkerBandStart(n, i, bands));
    j.p[1] = static_cast<uint32_t>(WorkerBandStart(n, i + 1, bands));
  }
  WorkerPost(bands);
}

void ImageEditResetState() { gImageEdit = ImageEditState{}; }

int ImageEditRand() {
  gImageEdit.rand_state = gImageEdit.rand_state * 214013u + 2531011u;
  return static_cast<int>((gImageEdit.rand_state >> 16) & 0x7FFF);
}

namespace {
// The range the command checks a filter's value against before it passes it
// (levels, radii, block sizes and rounds 0..256, colours 0..0xFFFFFF, the
// flags 0..1). Another caller's value beyond it acts as the nearer end, so no
// kernel sees a value its arithmetic was not made for. The waves, the swirl, the fill and the
// alpha ramp take every value and are written for any.
int64_t FilterValueInRange(int id, int64_t v) {
  switch (id) {
    case kFilterTonedBlit:
    case kFilterSepia: return std::clamp<int64_t>(v, 0, 0xFFFFFF);
    case kFilterFlipV:
    case kFilterMirrorH:
    case kFilterNegative: return std::clamp<int64_t>(v, 0, 1);
    case kFilterBrightness:
    case kFilterWeightedBlur:
    case kFilterBoxBlurH:
    case kFilterBoxBlurV:
    case kFilterBoxBlurRgba:
    case kFilterWeightedBlurAlpha:
    case kFilterBoxBlurAlpha:
    case kFilterShuffle:
    case kFilterThreshold:
    case kFilterMosaic:
    case kFilterBlit: return std::clamp<int64_t>(v, 0, 256);
    default: return v;
  }
}
}  // namespace

bool FilterRunKernel(int id, const FilterArgs& given) {
  FilterArgs k = given;
  k.value = FilterValueInRange(id, given.value);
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
