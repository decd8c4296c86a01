// The span kernels in two forms: a scalar reference that follows the defining
// formulas byte by byte, and SSE2 forms that must write the same bytes.
//
// How a span is split matters to the bits: a group is 8 bytes (two pixels)
// handled together, odd bytes (or odd pixels) go another way. The plain split
// takes groups from the start and leaves the last n mod 8 bytes odd; the aligned
// split first takes odd bytes until the destination address is a multiple of 8.
#include "render/span_kernels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cpuid.h>
#include <cstdlib>
#include <cstring>

#include "render/blend_tables.h"

SpanState gSpan;

void SpanResetState() { gSpan = SpanState{}; }

namespace {
inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

template <class Odd, class Group>
inline void SplitBytes(const uint8_t* dst, int32_t n, bool aligned, Odd odd, Group group) {
  int32_t i = 0;
  if (aligned)
    for (; i < n && (Addr(dst + i) & 7); ++i) odd(i);
  for (; n - i >= 8; i += 8) group(i);
  for (; i < n; ++i) odd(i);
}

// The same by pixel: a group is two pixels; the aligned split takes odd pixels
// until the destination is 8-aligned (never, for a destination that is not even
// 4-aligned: then every pixel is odd).
template <class Odd, class Group>
inline void SplitPixels(const uint8_t* dst, int32_t n, bool aligned, Odd odd, Group group) {
  int32_t i = 0;
  if (aligned)
    for (; n - i >= 4 && (Addr(dst + i) & 7); i += 4) odd(i);
  for (; n - i >= 8; i += 8) {
    group(i);
    group(i + 4);
  }
  for (; n - i >= 4; i += 4) odd(i);
}

// ---- Per-byte and per-pixel formulas shared by both forms ------------------------------
inline uint8_t TowardsBy(int d, int s, int o) { return static_cast<uint8_t>(d + (((s - d) * o) >> 8)); }

template <SpanSet S>
inline uint8_t GroupTowards(int d, int s, int o) {
  if (o < 128) return static_cast<uint8_t>(d + (((s - d) * o) >> 8));
  if (o == 128) return static_cast<uint8_t>(S == kSpanSetMmx ? (d >> 1) + (s >> 1) : (d + s + 1) >> 1);
  return static_cast<uint8_t>(s + (((d - s) * (256 - o)) >> 8));
}

// Colour bytes of one pixel towards the source by weight w; alpha kept.
inline void ColourTowards(uint8_t* d, const uint8_t* s, int w) {
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((s[c] - d[c]) * w) >> 8));
}

template <SpanSet S>
inline void AlphaOpacityOddPixel(uint8_t* d, const uint8_t* s, int o) {
  int a = (s[3] * o) >> 8;
  if (S == kSpanSetIsse) {
    ColourTowards(d, s, a + 1);
  } else {
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(((d[c] * (256 - a)) >> 8) + ((s[c] * (a + 1)) >> 8));
  }
}

inline void AddWeighted(uint8_t* d, const uint8_t* s, int w) {
  for (int c = 0; c < 3; ++c) {
    int t = Min(d[c] + s[c], 255) - d[c];
    d[c] = static_cast<uint8_t>(d[c] + ((t * w) >> 8));
  }
}

template <SpanSet S>
inline int AddAlphaWeight(int sa) {
  return S == kSpanSetMmx ? sa + 1 : Min(sa + 1, 255);
}

inline void MaskTowards(uint8_t* d, int s, int w) {
  if (w > 1) *d = static_cast<uint8_t>(*d - (((*d - s) * w) >> 8));
}

// ---- Slots 0 to 3 (one kernel in both sets) ----------------------------------------------
void SpanZero(uint8_t* dst, int32_t n) {
  if (n > 0) std::memset(dst, 0, static_cast<size_t>(n));
}
void SpanFillBytes(uint8_t* dst, int32_t n, uint8_t value) {
  if (n > 0) std::memset(dst, value, static_cast<size_t>(n));
}
void SpanFillDwords(uint8_t* dst, int32_t n, uint32_t value) {
  for (int32_t i = 0; i + 4 <= n; i += 4) std::memcpy(dst + i, &value, 4);
}
void SpanCopy(uint8_t* dst, const uint8_t* src, int32_t n) {
  if (n <= 0) return;
  // Forward: an overlapping destination behind the source repeats the source.
  if (dst > src && dst < src + n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
  } else {
    std::memmove(dst, src, static_cast<size_t>(n));
  }
}

// ---- Scalar reference kernels ---------------------------------------------------------------
template <SpanSet S>
void RefBlendOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  SplitBytes(
      d, n, S == kSpanSetIsse, [&](int i) { d[i] = TowardsBy(d[i], s[i], o); },
      [&](int i) {
        for (int k = i; k < i + 8; ++k) d[k] = GroupTowards<S>(d[k], s[k], o);
      });
}

template <SpanSet S>
void RefLerp(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w, int32_t n) {
  SplitBytes(
      dst, n, false, [&](int i) { dst[i] = TowardsBy(a[i], b[i], w); },
      [&](int i) {
        for (int k = i; k < i + 8; ++k) dst[k] = GroupTowards<S>(a[k], b[k], w);
      });
}

template <SpanSet S>
void RefBlendAlpha(uint8_t* d, const uint8_t* s, int32_t n) {
  SplitPixels(
      d, n, S == kSpanSetIsse, [&](int i) { ColourTowards(d + i, s + i, s[i + 3] + 1); },
      [&](int i) {
        int sa = s[i + 3];
        for (int c = i; c < i + 4; ++c) {
          if (S == kSpanSetMmx) d[c] = static_cast<uint8_t>((s[c] * (sa + 1) + d[c] * (256 - sa)) >> 8);
          else d[c] = static_cast<uint8_t>(Min(255, ((s[c] * (sa + 1)) >> 8) + ((d[c] * (256 - sa)) >> 8)));
        }
      });
}

template <SpanSet S>
void RefBlendAlphaOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  SplitPixels(
      d, n, S == kSpanSetIsse, [&](int i) { AlphaOpacityOddPixel<S>(d + i, s + i, o); },
      [&](int i) {
        int a = (s[i + 3] * o) >> 8;
        for (int c = i; c < i + 4; ++c) {
          if (S == kSpanSetMmx) d[c] = static_cast<uint8_t>((d[c] * (256 - a) + s[c] * (a + 1)) >> 8);
          else d[c] = static_cast<uint8_t>(Min(255, ((d[c] * (256 - a)) >> 8) + ((s[c] * (a + 1)) >> 8)));
        }
      });
}

// Slot 7 (one form: the curve lookups do not vectorise).
template <SpanSet S>
void SpanBlendMaskOf(uint8_t* d, const uint8_t* s, const uint8_t* mask, int32_t t, int32_t k, int32_t n) {
  const int32_t* curve = gBlendMask.curve;
  if (S == kSpanSetMmx || k == 256) {
    for (int32_t i = 0; i + 4 <= n; i += 4) {
      int w = curve[mask[i]];
      if (w <= 1) continue;
      for (int c = i; c < i + 3; ++c) MaskTowards(d + c, s[c], w);
    }
    return;
  }
  const int half = k >> 1;
  SplitBytes(
      d, n, false, [&](int i) { MaskTowards(d + i, s[i], curve[mask[i]]); },
      [&](int i) {
        for (int c = i; c < i + 8; ++c) {
          int v = mask[c] * half + t * (half + 1) - 128 * k;
          int w = Min(Max(v, 0), 255) + 1;
          d[c] = static_cast<uint8_t>(d[c] + ((s[c] * w) >> 8) - ((d[c] * w) >> 8));
        }
      });
}

void RefAddSat(uint8_t* d, const uint8_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(Min(d[i] + s[i], 255));
}

void RefAddOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  SplitBytes(
      d, n, false, [&](int i) { d[i] = TowardsBy(d[i], Min(d[i] + s[i], 255), o); },
      [&](int i) {
        for (int c = i; c < i + 8; ++c) d[c] = static_cast<uint8_t>(Min(255, d[c] + ((s[c] * o) >> 8)));
      });
}

template <SpanSet S>
void RefAddAlpha(uint8_t* d, const uint8_t* s, int32_t, int32_t n) {
  for (int32_t i = 0; i + 4 <= n; i += 4) AddWeighted(d + i, s + i, AddAlphaWeight<S>(s[i + 3]));
}

template <SpanSet S>
void RefAddAlphaOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  for (int32_t i = 0; i + 4 <= n; i += 4) AddWeighted(d + i, s + i, (AddAlphaWeight<S>(s[i + 3]) * o) >> 8);
}

void RefSubSat(uint8_t* d, const uint8_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(Max(s[i] - d[i], 0));
}

// The last n mod 4 bytes of slot 14 go through the multiply table.
void MultiplyTail(uint8_t* d, const uint8_t* s, int32_t from, int32_t n) {
  for (int32_t i = from; i < n; ++i) d[i] = gBlendTables.mode[kBlendMultiply][s[i]][d[i]];
}

void RefMultiply(uint8_t* d, const uint8_t* s, int32_t n) {
  int32_t whole = n & ~3;
  for (int32_t i = 0; i < whole; ++i) d[i] = static_cast<uint8_t>((d[i] * (s[i] + 1)) >> 8);
  MultiplyTail(d, s, whole, n);
}

inline void ScreenOdd(uint8_t* d, const uint8_t* s, int i) { d[i] = gBlendTables.mode[kBlendScreen][s[i]][d[i]]; }

void RefScreen(uint8_t* d, const uint8_t* s, int32_t n) {
  SplitBytes(
      d, n, false, [&](int i) { ScreenOdd(d, s, i); },
      [&](int i) {
        for (int c = i; c < i + 8; ++c) d[c] = static_cast<uint8_t>(d[c] + s[c] - ((d[c] * (s[c] + 1)) >> 8));
      });
}

void SpanScreenOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = TowardsBy(d[i], gBlendTables.mode[kBlendScreen][s[i]][d[i]], o);
}

void RefMax(uint8_t* d, const uint8_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(Max(d[i], s[i]));
}
void RefMin(uint8_t* d, const uint8_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(Min(d[i], s[i]));
}
void RefLinearBurn(uint8_t* d, const uint8_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(Max(d[i] + s[i] - 255, 0));
}
void RefLinearLight(uint8_t* d, const uint8_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(Min(Max(d[i] + 2 * s[i] - 256, 0), 255));
}

template <SpanSet S>
void SpanAverage4Of(uint8_t* dst, const uint8_t* src, int32_t w, int32_t count) {
  const size_t row = static_cast<size_t>(w) * 4;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p00 = src + static_cast<size_t>(i) * 8;
    const uint8_t* p01 = p00 + 4;
    const uint8_t* p10 = p00 + row;
    const uint8_t* p11 = p10 + 4;
    for (int c = 0; c < 4; ++c) {
      int v;
      if (S == kSpanSetMmx) {
        v = (p00[c] + p01[c] + p10[c] + p11[c]) >> 2;
      } else {
        int a = (p00[c] + p10[c] + 1) >> 1, b = (p01[c] + p11[c] + 1) >> 1;
        v = (a + b + 1) >> 1;
      }
      dst[static_cast<size_t>(i) * 4 + c] = static_cast<uint8_t>(v);
    }
  }
}

// ---- Slots 22 to 25: source over a destination that keeps its own alpha ----------------
// The weights can pass 65,536 where the combined alpha wrapped or fell below the
// source alpha; the colour is held to 0..255 rather than left to wrap.
inline void OverPixel(uint8_t* d, const uint8_t* s) {
  int da = d[3], sa = s[3];
  int out = (da + sa - da * sa / 255) & 255;
  d[3] = static_cast<uint8_t>(out);
  int w = gBlendTables.share[out][sa];
  for (int c = 0; c < 3; ++c) d[c] = Clamp255(d[c] + (((s[c] - d[c]) * w) >> 8));
}

void SpanAlphaOver(uint8_t* d, const uint8_t* s, int32_t n) {
  for (int32_t i = 0; i + 4 <= n; i += 4) OverPixel(d + i, s + i);
}

void SpanAlphaOverOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    uint8_t* dp = d + i;
    const uint8_t* sp = s + i;
    int64_t da = dp[3], sa = sp[3];
    int64_t out = (da + (((sa - da * sa / 255) * o) >> 8)) & 255;
    dp[3] = static_cast<uint8_t>(out);
    int64_t w = static_cast<int64_t>(gBlendTables.share[out][sa]) * o;
    for (int c = 0; c < 3; ++c) dp[c] = Clamp255(dp[c] + (((sp[c] - dp[c]) * w) >> 16));
  }
}

void SpanAlphaOverFadeDst(uint8_t* d, const uint8_t* s, int32_t f, int32_t n) {
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    d[i + 3] = static_cast<uint8_t>((static_cast<int64_t>(d[i + 3]) * f) >> 8);
    OverPixel(d + i, s + i);
  }
}

void SpanAlphaOverFadeDstOpacity(uint8_t* d, const uint8_t* s, int32_t f, int32_t o, int32_t n) {
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    uint8_t* dp = d + i;
    const uint8_t* sp = s + i;
    int64_t da = ((static_cast<int64_t>(dp[3]) * f) >> 8) & 255;
    int64_t sa = sp[3];
    int64_t out = (da + (((sa - (((sa + 1) * da) >> 8)) * o) >> 8)) & 255;
    dp[3] = static_cast<uint8_t>(out);
    for (int c = 0; c < 3; ++c) dp[c] = Clamp255(dp[c] + ((((sp[c] - dp[c]) * o) >> 8) * sa) / (out + 1));
  }
}

// ---- SSE2 forms ---------------------------------------------------------------------------
void FastAlphaOver(uint8_t* d, const uint8_t* s, int32_t n);

inline __m128i L16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void S16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i L8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void S8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i L4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline void S4(uint8_t* p, __m128i v) {
  int32_t x = _mm_cvtsi128_si32(v);
  std::memcpy(p, &x, 4);
}

// Groups 16 bytes at a time (then one 8-byte group); odd(i) for odd bytes.
template <class Vec, class Odd>
inline void DriveBytes(uint8_t* dst, const uint8_t* src, int32_t n, bool aligned, Vec vec, Odd odd) {
  int32_t i = 0;
  if (aligned)
    for (; i < n && (Addr(dst + i) & 7); ++i) odd(i);
  for (; n - i >= 16; i += 16) S16(dst + i, vec(L16(dst + i), L16(src + i)));
  if (n - i >= 8) {
    S8(dst + i, vec(L8(dst + i), L8(src + i)));
    i += 8;
  }
  for (; i < n; ++i) odd(i);
}

template <class Vec, class Odd>
inline void DrivePixels(uint8_t* dst, const uint8_t* src, int32_t n, bool aligned, Vec vec, Odd odd) {
  int32_t i = 0;
  if (aligned)
    for (; n - i >= 4 && (Addr(dst + i) & 7); i += 4) odd(i);
  for (; n - i >= 16; i += 16) S16(dst + i, vec(L16(dst + i), L16(src + i)));
  if (n - i >= 8) {
    S8(dst + i, vec(L8(dst + i), L8(src + i)));
    i += 8;
  }
  for (; n - i >= 4; i += 4) odd(i);
}

// Every whole pixel alike; the bytes after the last whole pixel go to tail.
template <class Vec, class Tail>
inline void DriveAll(uint8_t* dst, const uint8_t* src, int32_t n, Vec vec, Tail tail) {
  int32_t i = 0;
  for (; n - i >= 16; i += 16) S16(dst + i, vec(L16(dst + i), L16(src + i)));
  if (n - i >= 8) {
    S8(dst + i, vec(L8(dst + i), L8(src + i)));
    i += 8;
  }
  if (n - i >= 4) {
    S4(dst + i, vec(L4(dst + i), L4(src + i)));
    i += 4;
  }
  tail(i);
}

inline __m128i Lo16(__m128i x) { return _mm_unpacklo_epi8(x, _mm_setzero_si128()); }
inline __m128i Hi16(__m128i x) { return _mm_unpackhi_epi8(x, _mm_setzero_si128()); }
// Each pixel's alpha word in all four of its words.
inline __m128i SpreadAlpha(__m128i x16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x16, 0xFF), 0xFF); }
inline __m128i ColourWords() { return _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1); }

// d x (256 - o) + s x o, >> 8: the same value as d + ((s - d) x o >> 8) for o in 0..256.
template <SpanSet S>
inline __m128i TowardsVec(__m128i d, __m128i s, int o) {
  if (o == 128) {
    if (S == kSpanSetIsse) return _mm_avg_epu8(d, s);
    const __m128i m = _mm_set1_epi8(0x7f);
    return _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(d, 1), m), _mm_and_si128(_mm_srli_epi16(s, 1), m));
  }
  const __m128i wd = _mm_set1_epi16(static_cast<int16_t>(256 - o)), ws = _mm_set1_epi16(static_cast<int16_t>(o));
  auto half = [&](__m128i d16, __m128i s16) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d16, wd), _mm_mullo_epi16(s16, ws)), 8);
  };
  return _mm_packus_epi16(half(Lo16(d), Lo16(s)), half(Hi16(d), Hi16(s)));
}

template <SpanSet S>
void FastBlendOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  if (o < 0 || o > 256) return RefBlendOpacity<S>(d, s, o, n);
  DriveBytes(
      d, s, n, S == kSpanSetIsse, [&](__m128i dv, __m128i sv) { return TowardsVec<S>(dv, sv, o); },
      [&](int i) { d[i] = TowardsBy(d[i], s[i], o); });
}

template <SpanSet S>
void FastLerp(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w, int32_t n) {
  if (w < 0 || w > 256) return RefLerp<S>(dst, a, b, w, n);
  int32_t i = 0;
  for (; n - i >= 16; i += 16) S16(dst + i, TowardsVec<S>(L16(a + i), L16(b + i), w));
  if (n - i >= 8) {
    S8(dst + i, TowardsVec<S>(L8(a + i), L8(b + i), w));
    i += 8;
  }
  for (; i < n; ++i) dst[i] = TowardsBy(a[i], b[i], w);
}

// Group pixels weighted by a per-pixel alpha a (words): all four bytes.
template <SpanSet S>
inline __m128i WeightedHalf(__m128i d16, __m128i s16, __m128i a16) {
  const __m128i one = _mm_set1_epi16(1), full = _mm_set1_epi16(256);
  __m128i ps = _mm_mullo_epi16(s16, _mm_add_epi16(a16, one));
  __m128i pd = _mm_mullo_epi16(d16, _mm_sub_epi16(full, a16));
  if (S == kSpanSetMmx) return _mm_srli_epi16(_mm_add_epi16(ps, pd), 8);
  return _mm_add_epi16(_mm_srli_epi16(ps, 8), _mm_srli_epi16(pd, 8));
}

template <SpanSet S>
void FastBlendAlpha(uint8_t* d, const uint8_t* s, int32_t n) {
  DrivePixels(
      d, s, n, S == kSpanSetIsse,
      [](__m128i dv, __m128i sv) {
        __m128i sl = Lo16(sv), sh = Hi16(sv);
        return _mm_packus_epi16(WeightedHalf<S>(Lo16(dv), sl, SpreadAlpha(sl)),
                                WeightedHalf<S>(Hi16(dv), sh, SpreadAlpha(sh)));
      },
      [&](int i) { ColourTowards(d + i, s + i, s[i + 3] + 1); });
}

template <SpanSet S>
void FastBlendAlphaOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  if (o < 0 || o > 256) return RefBlendAlphaOpacity<S>(d, s, o, n);
  const __m128i ov = _mm_set1_epi16(static_cast<int16_t>(o));
  DrivePixels(
      d, s, n, S == kSpanSetIsse,
      [&](__m128i dv, __m128i sv) {
        __m128i sl = Lo16(sv), sh = Hi16(sv);
        __m128i al = _mm_srli_epi16(_mm_mullo_epi16(SpreadAlpha(sl), ov), 8);
        __m128i ah = _mm_srli_epi16(_mm_mullo_epi16(SpreadAlpha(sh), ov), 8);
        return _mm_packus_epi16(WeightedHalf<S>(Lo16(dv), sl, al), WeightedHalf<S>(Hi16(dv), sh, ah));
      },
      [&](int i) { AlphaOpacityOddPixel<S>(d + i, s + i, o); });
}

void FastAddSat(uint8_t* d, const uint8_t* s, int32_t n) {
  DriveBytes(
      d, s, n, false, [](__m128i dv, __m128i sv) { return _mm_adds_epu8(dv, sv); },
      [&](int i) { d[i] = static_cast<uint8_t>(Min(d[i] + s[i], 255)); });
}

void FastAddOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  if (o < 0 || o > 256) return RefAddOpacity(d, s, o, n);
  const __m128i ov = _mm_set1_epi16(static_cast<int16_t>(o));
  DriveBytes(
      d, s, n, false,
      [&](__m128i dv, __m128i sv) {
        __m128i lo = _mm_add_epi16(Lo16(dv), _mm_srli_epi16(_mm_mullo_epi16(Lo16(sv), ov), 8));
        __m128i hi = _mm_add_epi16(Hi16(dv), _mm_srli_epi16(_mm_mullo_epi16(Hi16(sv), ov), 8));
        return _mm_packus_epi16(lo, hi);
      },
      [&](int i) { d[i] = TowardsBy(d[i], Min(d[i] + s[i], 255), o); });
}

// Colour bytes d + ((min(d + s, 255) - d) x w >> 8), alpha kept; w per pixel (words).
template <class Weight>
inline __m128i AddWeightedVec(__m128i dv, __m128i sv, Weight weight) {
  __m128i t = _mm_subs_epu8(_mm_adds_epu8(dv, sv), dv);
  auto half = [&](__m128i d16, __m128i t16, __m128i s16) {
    __m128i inc = _mm_srli_epi16(_mm_mullo_epi16(t16, weight(SpreadAlpha(s16))), 8);
    return _mm_add_epi16(d16, _mm_and_si128(inc, ColourWords()));
  };
  return _mm_packus_epi16(half(Lo16(dv), Lo16(t), Lo16(sv)), half(Hi16(dv), Hi16(t), Hi16(sv)));
}

template <SpanSet S>
inline __m128i AddAlphaWeightVec(__m128i a16) {
  __m128i w = _mm_add_epi16(a16, _mm_set1_epi16(1));
  return S == kSpanSetMmx ? w : _mm_min_epi16(w, _mm_set1_epi16(255));
}

template <SpanSet S>
void FastAddAlpha(uint8_t* d, const uint8_t* s, int32_t, int32_t n) {
  DriveAll(
      d, s, n, [](__m128i dv, __m128i sv) { return AddWeightedVec(dv, sv, AddAlphaWeightVec<S>); }, [](int) {});
}

template <SpanSet S>
void FastAddAlphaOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  if (o < 0 || o > 256) return RefAddAlphaOpacity<S>(d, s, o, n);
  if (o == 256) return FastAddAlpha<S>(d, s, o, n);  // (w x 256) >> 8 = w
  // (w x o) >> 8 as the high word of w x (o << 8): o << 8 fits a word below 256.
  const __m128i ov = _mm_set1_epi16(static_cast<int16_t>(o << 8));
  DriveAll(
      d, s, n,
      [&](__m128i dv, __m128i sv) {
        return AddWeightedVec(dv, sv, [&](__m128i a16) { return _mm_mulhi_epu16(AddAlphaWeightVec<S>(a16), ov); });
      },
      [](int) {});
}

void FastSubSat(uint8_t* d, const uint8_t* s, int32_t n) {
  DriveBytes(
      d, s, n, false, [](__m128i dv, __m128i sv) { return _mm_subs_epu8(sv, dv); },
      [&](int i) { d[i] = static_cast<uint8_t>(Max(s[i] - d[i], 0)); });
}

inline __m128i MulPlusOne(__m128i d16, __m128i s16) {
  return _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_add_epi16(s16, _mm_set1_epi16(1))), 8);
}

void FastMultiply(uint8_t* d, const uint8_t* s, int32_t n) {
  DriveAll(
      d, s, n,
      [](__m128i dv, __m128i sv) {
        return _mm_packus_epi16(MulPlusOne(Lo16(dv), Lo16(sv)), MulPlusOne(Hi16(dv), Hi16(sv)));
      },
      [&](int from) { MultiplyTail(d, s, from, n); });
}

void FastScreen(uint8_t* d, const uint8_t* s, int32_t n) {
  DriveBytes(
      d, s, n, false,
      [](__m128i dv, __m128i sv) {
        auto half = [](__m128i d16, __m128i s16) {
          return _mm_sub_epi16(_mm_add_epi16(d16, s16), MulPlusOne(d16, s16));
        };
        return _mm_packus_epi16(half(Lo16(dv), Lo16(sv)), half(Hi16(dv), Hi16(sv)));
      },
      [&](int i) { ScreenOdd(d, s, i); });
}

void FastMax(uint8_t* d, const uint8_t* s, int32_t n) {
  DriveBytes(
      d, s, n, false, [](__m128i dv, __m128i sv) { return _mm_max_epu8(dv, sv); },
      [&](int i) { d[i] = static_cast<uint8_t>(Max(d[i], s[i])); });
}

void FastMin(uint8_t* d, const uint8_t* s, int32_t n) {
  DriveBytes(
      d, s, n, false, [](__m128i dv, __m128i sv) { return _mm_min_epu8(dv, sv); },
      [&](int i) { d[i] = static_cast<uint8_t>(Min(d[i], s[i])); });
}

void FastLinearBurn(uint8_t* d, const uint8_t* s, int32_t n) {
  const __m128i ff = _mm_set1_epi8(-1);
  DriveBytes(
      d, s, n, false,
      [&](__m128i dv, __m128i sv) {
        // 255 - min((255 - d) + (255 - s), 255) = max(d + s - 255, 0)
        return _mm_xor_si128(_mm_adds_epu8(_mm_xor_si128(dv, ff), _mm_xor_si128(sv, ff)), ff);
      },
      [&](int i) { d[i] = static_cast<uint8_t>(Max(d[i] + s[i] - 255, 0)); });
}

void FastLinearLight(uint8_t* d, const uint8_t* s, int32_t n) {
  const __m128i bias = _mm_set1_epi16(256);
  DriveBytes(
      d, s, n, false,
      [&](__m128i dv, __m128i sv) {
        auto half = [&](__m128i d16, __m128i s16) {
          return _mm_sub_epi16(_mm_add_epi16(d16, _mm_add_epi16(s16, s16)), bias);
        };
        return _mm_packus_epi16(half(Lo16(dv), Lo16(sv)), half(Hi16(dv), Hi16(sv)));
      },
      [&](int i) { d[i] = static_cast<uint8_t>(Min(Max(d[i] + 2 * s[i] - 256, 0), 255)); });
}

// ---- AVX2 forms of the source-alpha blends (eight pixels a step) ---------------------------
// Chosen at start-up when the processor has AVX2.
#define TV_AVX2 __attribute__((target("avx2")))

// Eight group pixels weighted by a per-pixel alpha a (in both 16-bit words of
// each pixel): all four bytes. The bytes are taken as two sets of words, the
// even bytes (blue, red) and the odd ones (green, alpha), so no unpacking is
// needed. Integer-SSE: (x x w) >> 8 of each term is the high word of
// (x << 8) x w, and the two terms never sum past 255 (floor(s(a+1)/256) +
// floor(d(256-a)/256) <= floor(255 x 257 / 256)), so the cap of 255 never
// acts. MMX: s(a+1) + d(256-a) is at most 255 x 257, which fits a word.
template <SpanSet S>
TV_AVX2 inline __m256i WeightedPixelsX(__m256i dv, __m256i sv, __m256i a) {
  const __m256i one = _mm256_set1_epi16(1), full = _mm256_set1_epi16(256);
  const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(0xFF00)), low = _mm256_set1_epi16(0x00FF);
  const __m256i ws = _mm256_add_epi16(a, one), wd = _mm256_sub_epi16(full, a);
  if (S == kSpanSetIsse) {
    const __m256i even = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(sv, 8), ws),
                                          _mm256_mulhi_epu16(_mm256_slli_epi16(dv, 8), wd));
    const __m256i odd = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_and_si256(sv, high), ws),
                                         _mm256_mulhi_epu16(_mm256_and_si256(dv, high), wd));
    return _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
  }
  const __m256i even = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(sv, low), ws),
                                        _mm256_mullo_epi16(_mm256_and_si256(dv, low), wd));
  const __m256i odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(sv, 8), ws),
                                       _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), wd));
  return _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_and_si256(odd, high));
}

// Each pixel's alpha byte into both words of the pixel.
TV_AVX2 inline __m256i AlphaWordsX(__m256i sv) {
  const __m256i pick = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7, -1,
                                        7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  return _mm256_shuffle_epi8(sv, pick);
}

// Rows of a full-width picture are longer than the hardware's stream detection
// likes when the compositor interleaves eight of them: the source is asked
// for ahead of time, about a row of 1920 pixels ahead, on long spans only.
constexpr int32_t kPrefetchSpan = 2048, kPrefetchAhead = 8192;
// The address is formed as a number: it may lie past the end of the source,
// where the hint simply finds nothing.
inline void AskAhead(const uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + kPrefetchAhead), _MM_HINT_T0);
}

// Leading odd pixels of the aligned split first; the rest of the span after the
// 32-byte steps is split exactly as the whole span would be.
template <SpanSet S>
TV_AVX2 void Avx2BlendAlpha(uint8_t* d, const uint8_t* s, int32_t n) {
  int32_t i = 0;
  if (S == kSpanSetIsse)
    for (; n - i >= 4 && (Addr(d + i) & 7); i += 4) ColourTowards(d + i, s + i, s[i + 3] + 1);
  if (Addr(d + i) & 3) return FastBlendAlpha<S>(d + i, s + i, n - i);
  const bool ahead = n >= kPrefetchSpan;
  for (; n - i >= 32; i += 32) {
    if (ahead) AskAhead(s + i);
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), WeightedPixelsX<S>(dv, sv, AlphaWordsX(sv)));
  }
  FastBlendAlpha<S>(d + i, s + i, n - i);
}

template <SpanSet S>
TV_AVX2 void Avx2BlendAlphaOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  if (o < 0 || o > 256) return RefBlendAlphaOpacity<S>(d, s, o, n);
  int32_t i = 0;
  if (S == kSpanSetIsse)
    for (; n - i >= 4 && (Addr(d + i) & 7); i += 4) AlphaOpacityOddPixel<S>(d + i, s + i, o);
  if (Addr(d + i) & 3) return FastBlendAlphaOpacity<S>(d + i, s + i, o, n - i);
  // (sA x o) >> 8 as the high word of sA x (o << 8); at o = 256 it is sA.
  const __m256i ov = _mm256_set1_epi16(static_cast<int16_t>(o << 8));
  const bool ahead = n >= kPrefetchSpan, full = o == 256;
  for (; n - i >= 32; i += 32) {
    if (ahead) AskAhead(s + i);
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i a = full ? AlphaWordsX(sv) : _mm256_mulhi_epu16(AlphaWordsX(sv), ov);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), WeightedPixelsX<S>(dv, sv, a));
  }
  FastBlendAlphaOpacity<S>(d + i, s + i, o, n - i);
}
// Slots 5 and 6 over one span with two sources in turn: the positions of both
// blends fall in the same classes (one span, one destination), so each pixel
// can take the second blend right after the first. Leading odd pixels, then
// 32-byte steps through both sources, then the tail as the single kernels
// leave it.
template <SpanSet S>
inline void OddPixelOf(uint8_t* d, const uint8_t* s, int32_t o) {
  if (o == 256) ColourTowards(d, s, s[3] + 1);
  else AlphaOpacityOddPixel<S>(d, s, o);
}
template <SpanSet S>
inline void TailOf(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  if (o == 256) FastBlendAlpha<S>(d, s, n);
  else FastBlendAlphaOpacity<S>(d, s, o, n);
}
template <SpanSet S>
TV_AVX2 inline __m256i PairWeights(__m256i sv, int32_t o) {
  if (o == 256) return AlphaWordsX(sv);
  return _mm256_mulhi_epu16(AlphaWordsX(sv), _mm256_set1_epi16(static_cast<int16_t>(o << 8)));
}
template <SpanSet S>
TV_AVX2 void Avx2BlendAlphaPair(uint8_t* d, const uint8_t* s1, int32_t o1, const uint8_t* s2, int32_t o2, int32_t n) {
  if (o1 < 0 || o1 > 256 || o2 < 0 || o2 > 256 || (Addr(d) & 3)) {
    // Outside the kernels' own range, or a span whose every pixel is odd.
    (o1 == 256 ? Avx2BlendAlpha<S>(d, s1, n) : Avx2BlendAlphaOpacity<S>(d, s1, o1, n));
    (o2 == 256 ? Avx2BlendAlpha<S>(d, s2, n) : Avx2BlendAlphaOpacity<S>(d, s2, o2, n));
    return;
  }
  int32_t i = 0;
  if (S == kSpanSetIsse)
    for (; n - i >= 4 && (Addr(d + i) & 7); i += 4) {
      OddPixelOf<S>(d + i, s1 + i, o1);
      OddPixelOf<S>(d + i, s2 + i, o2);
    }
  const bool ahead = n >= kPrefetchSpan;
  for (; n - i >= 32; i += 32) {
    if (ahead) {
      AskAhead(s1 + i);
      AskAhead(s2 + i);
    }
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s2 + i));
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    dv = WeightedPixelsX<S>(dv, a, PairWeights<S>(a, o1));
    dv = WeightedPixelsX<S>(dv, b, PairWeights<S>(b, o2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), dv);
  }
  TailOf<S>(d + i, s1 + i, o1, n - i);
  TailOf<S>(d + i, s2 + i, o2, n - i);
}

// The two overlay kernels' shared steps on eight pixels, each value in its own
// 32-bit lane. da x sa / 255 for two alpha bytes: the high word of x x 0x8081
// shifted right by 7 (equal for every x below 2^16).
TV_AVX2 inline __m256i AlphaProductX(__m256i da, __m256i sa) {
  return _mm256_srli_epi32(_mm256_mulhi_epu16(_mm256_mullo_epi16(da, sa), _mm256_set1_epi32(0x8081)), 7);
}
// The share 256 x sa / out (truncated; 0 where out is 0) as the quotient of
// floats, exact for the reasons ShareQuotients gives for four pixels.
TV_AVX2 inline __m256i ShareQuotientsX(__m256i out, __m256i sa) {
  const __m256i none = _mm256_cmpeq_epi32(out, _mm256_setzero_si256());
  const __m256i den = _mm256_sub_epi32(out, none);  // 1 in place of 0
  const __m256i quo =
      _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(sa, 8)), _mm256_cvtepi32_ps(den)));
  return _mm256_andnot_si256(none, quo);
}
// Each lane's low word into both of its words, by a byte shuffle.
TV_AVX2 inline __m256i LowWordTwiceX(__m256i v) {
  const __m256i both_words = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4,
                                              5, 8, 9, 8, 9, 12, 13, 12, 13);
  return _mm256_shuffle_epi8(v, both_words);
}
// Each lane's low byte into its pixel's alpha byte, the colour bytes 0.
TV_AVX2 inline __m256i ToAlphaByteX(__m256i v) {
  const __m256i to_alpha = _mm256_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1, 0,
                                            -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12);
  return _mm256_shuffle_epi8(v, to_alpha);
}

// Slot 22, eight pixels at a time: the same values as FastAlphaOver in 32-byte
// registers, with fewer shifts: the product by AlphaProductX, the share spread
// to both words of its pixel and the combined alpha put into byte 3 by byte
// shuffles; long spans ask for the source and destination ahead, as the
// source-alpha blends do (a picture's rows, one after another, are what the
// overlay hands it).
TV_AVX2 void Avx2AlphaOver(uint8_t* d, const uint8_t* s, int32_t n) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF), full = _mm256_set1_epi16(256);
  const __m256i low = _mm256_set1_epi16(0x00FF), high = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  int32_t i = 0;
  const bool ahead = n >= kPrefetchSpan;
  for (; n - i >= 32; i += 32) {
    if (ahead) {
      AskAhead(s + i);
      AskAhead(d + i);
    }
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i da = _mm256_srli_epi32(dv, 24), sa = _mm256_srli_epi32(sv, 24);
    const __m256i out = _mm256_and_si256(_mm256_sub_epi32(_mm256_add_epi32(da, sa), AlphaProductX(da, sa)), byte);
    const __m256i ws = LowWordTwiceX(ShareQuotientsX(out, sa)), wd = _mm256_sub_epi16(full, ws);
    const __m256i even = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(dv, low), wd),
                                          _mm256_mullo_epi16(_mm256_and_si256(sv, low), ws));
    const __m256i odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), wd),
                                         _mm256_mullo_epi16(_mm256_srli_epi16(sv, 8), ws));
    const __m256i px = _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_and_si256(odd, high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                        _mm256_or_si256(_mm256_and_si256(px, colour), ToAlphaByteX(out)));
  }
  FastAlphaOver(d + i, s + i, n - i);
}

// Slot 23 with o in 0..256, eight pixels at a time. The share is the quotient
// of floats of slot 22 (exact while it is below 2^16, and 256 x sa / out is at
// most 65,280), 0 where the combined alpha is 0; here the combined alpha can
// fall below the source alpha, so the share passes 256 and w = share x o can
// reach 2^24. While every w of the eight pixels is below 2^16, (s - d) x w >> 16
// is the high word of the signed product of s - d and w taken as a signed word,
// plus s - d where w's top bit is set (w as a signed word is w - 2^16 there),
// and d plus it lies in -255..510, so the saturating pack holds the colour to
// 0..255 as the plain kernel does. Otherwise each colour byte takes 32-bit
// lanes: (s - d) x (w >> 16) + ((s - d) x (w & 0xFFFF) >> 16), the same floor
// in products that fit 32 bits, then held to 0..255.
template <int kShift>
TV_AVX2 inline __m256i WideOpacityColour(__m256i dv, __m256i sv, __m256i wh, __m256i wl) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i d = _mm256_and_si256(_mm256_srli_epi32(dv, kShift), byte);
  const __m256i e = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(sv, kShift), byte), d);
  const __m256i r = _mm256_add_epi32(_mm256_mullo_epi32(e, wh), _mm256_srai_epi32(_mm256_mullo_epi32(e, wl), 16));
  const __m256i v = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(d, r), _mm256_setzero_si256()), byte);
  return _mm256_slli_epi32(v, kShift);
}
TV_AVX2 inline __m256i WideOpacityPixels(__m256i dv, __m256i sv, __m256i w) {
  const __m256i wh = _mm256_srli_epi32(w, 16), wl = _mm256_and_si256(w, _mm256_set1_epi32(0xFFFF));
  return _mm256_or_si256(_mm256_or_si256(WideOpacityColour<0>(dv, sv, wh, wl), WideOpacityColour<8>(dv, sv, wh, wl)),
                         WideOpacityColour<16>(dv, sv, wh, wl));
}
// Four pixels' bytes as words (one half of an unpack) with their weights.
TV_AVX2 inline __m256i NarrowOpacityHalf(__m256i d16, __m256i s16, __m256i w16) {
  const __m256i e = _mm256_sub_epi16(s16, d16);
  const __m256i r = _mm256_add_epi16(_mm256_mulhi_epi16(e, w16), _mm256_and_si256(e, _mm256_srai_epi16(w16, 15)));
  return _mm256_add_epi16(d16, r);
}

TV_AVX2 void Avx2AlphaOverOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  if (o < 0 || o > 256) return SpanAlphaOverOpacity(d, s, o, n);
  const __m256i byte = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
  const __m256i ov = _mm256_set1_epi32(o), word = _mm256_set1_epi32(0xFFFF);
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int32_t i = 0;
  const bool ahead = n >= kPrefetchSpan;
  for (; n - i >= 32; i += 32) {
    if (ahead) {
      AskAhead(s + i);
      AskAhead(d + i);
    }
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i da = _mm256_srli_epi32(dv, 24), sa = _mm256_srli_epi32(sv, 24);
    const __m256i q = AlphaProductX(da, sa);
    // (sa - q) x o is at most 255 x 256: one 16-bit product.
    const __m256i add = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_sub_epi32(sa, q), ov), 8);
    const __m256i out = _mm256_and_si256(_mm256_add_epi32(da, add), byte);
    const __m256i w = _mm256_mullo_epi32(ShareQuotientsX(out, sa), ov);
    __m256i px;
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(w, word))) {
      px = WideOpacityPixels(dv, sv, w);
    } else {
      const __m256i w2 = LowWordTwiceX(w);
      const __m256i wl = _mm256_unpacklo_epi32(w2, w2), wh = _mm256_unpackhi_epi32(w2, w2);
      px = _mm256_and_si256(
          _mm256_packus_epi16(NarrowOpacityHalf(_mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi8(sv, zero), wl),
                              NarrowOpacityHalf(_mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi8(sv, zero), wh)),
          colour);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_or_si256(px, ToAlphaByteX(out)));
  }
  SpanAlphaOverOpacity(d + i, s + i, o, n - i);
}
#undef TV_AVX2

// The share 256 x sa / out (truncated; 0 where out is 0) of four pixels, out
// and sa in 0..255 in 32-bit lanes, without the table: the quotient of two
// floats. 256 x sa and out are exact floats and the division rounds once, by
// at most half a unit in the last place, which is 2^-9 or less for quotients
// below 2^16; a quotient that is not whole lies at least 1 / out >= 1 / 255
// below the next whole number, and a whole one is exact, so truncation gives
// the integer quotient for every pair (the tests run them all).
inline __m128i ShareQuotients(__m128i out, __m128i sa) {
  const __m128i none = _mm_cmpeq_epi32(out, _mm_setzero_si128());
  const __m128i den = _mm_sub_epi32(out, none);  // 1 in place of 0
  const __m128i quo = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_slli_epi32(sa, 8)), _mm_cvtepi32_ps(den)));
  return _mm_andnot_si128(none, quo);
}

// Slot 22, four pixels at a time: the combined alpha with da x sa / 255 as
// (x + 1 + (x >> 8)) >> 8 (equal for every product of two bytes), the share as
// an exact quotient of floats, and d + ((s - d) x w >> 8) as (d x (256 - w) +
// s x w) >> 8 (the same value, since d x 256 is a whole multiple of 256), whose
// two terms sum to at most 255 x 256 and so fit unsigned 16-bit words: the
// share never passes 256, as the combined alpha is never below the source
// alpha. The even bytes (blue, red) and the odd ones (green, alpha) are taken as
// two sets of words; the alpha byte is then replaced by the combined alpha.
void FastAlphaOver(uint8_t* d, const uint8_t* s, int32_t n) {
  const __m128i one = _mm_set1_epi32(1), byte = _mm_set1_epi32(0xFF), colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i full = _mm_set1_epi16(256), low = _mm_set1_epi16(0x00FF);
  const __m128i high = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  int32_t i = 0;
  for (; n - i >= 16; i += 16) {
    const __m128i dv = L16(d + i), sv = L16(s + i);
    const __m128i da = _mm_srli_epi32(dv, 24), sa = _mm_srli_epi32(sv, 24);
    const __m128i x = _mm_mullo_epi16(da, sa);
    const __m128i q = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, one), _mm_srli_epi32(x, 8)), 8);
    const __m128i out = _mm_and_si128(_mm_sub_epi32(_mm_add_epi32(da, sa), q), byte);
    const __m128i w = ShareQuotients(out, sa);
    const __m128i ws = _mm_or_si128(w, _mm_slli_epi32(w, 16)), wd = _mm_sub_epi16(full, ws);
    const __m128i even =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(dv, low), wd), _mm_mullo_epi16(_mm_and_si128(sv, low), ws));
    const __m128i odd =
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(dv, 8), wd), _mm_mullo_epi16(_mm_srli_epi16(sv, 8), ws));
    const __m128i px = _mm_or_si128(_mm_srli_epi16(even, 8), _mm_and_si128(odd, high));
    S16(d + i, _mm_or_si128(_mm_and_si128(px, colour), _mm_slli_epi32(out, 24)));
  }
  for (; i + 4 <= n; i += 4) OverPixel(d + i, s + i);
}

template <SpanSet S>
SpanKernelTable Kernels(bool fast) {
  SpanKernelTable t{};
  t.zero = SpanZero;
  t.fill_bytes = SpanFillBytes;
  t.fill_dwords = SpanFillDwords;
  t.copy = SpanCopy;
  t.blend_opacity = fast ? FastBlendOpacity<S> : RefBlendOpacity<S>;
  t.blend_alpha = fast ? FastBlendAlpha<S> : RefBlendAlpha<S>;
  t.blend_alpha_opacity = fast ? FastBlendAlphaOpacity<S> : RefBlendAlphaOpacity<S>;
  t.blend_mask = SpanBlendMaskOf<S>;
  t.lerp = fast ? FastLerp<S> : RefLerp<S>;
  t.add_sat = fast ? FastAddSat : RefAddSat;
  t.add_opacity = fast ? FastAddOpacity : RefAddOpacity;
  t.add_alpha = fast ? FastAddAlpha<S> : RefAddAlpha<S>;
  t.add_alpha_opacity = fast ? FastAddAlphaOpacity<S> : RefAddAlphaOpacity<S>;
  t.sub_sat = fast ? FastSubSat : RefSubSat;
  t.multiply = fast ? FastMultiply : RefMultiply;
  t.screen = fast ? FastScreen : RefScreen;
  t.screen_opacity = SpanScreenOpacity;
  t.max = fast ? FastMax : RefMax;
  t.min = fast ? FastMin : RefMin;
  t.linear_burn = fast ? FastLinearBurn : RefLinearBurn;
  t.linear_light = fast ? FastLinearLight : RefLinearLight;
  t.average4 = SpanAverage4Of<S>;
  t.alpha_over = fast ? FastAlphaOver : SpanAlphaOver;
  t.alpha_over_opacity = SpanAlphaOverOpacity;
  t.alpha_over_fade_dst = SpanAlphaOverFadeDst;
  t.alpha_over_fade_dst_opacity = SpanAlphaOverFadeDstOpacity;
  return t;
}
}  // namespace

namespace {
template <SpanSet S, SpanForm F>
void PairByTwoCalls(uint8_t* d, const uint8_t* s1, int32_t o1, const uint8_t* s2, int32_t o2, int32_t n) {
  static const SpanKernelTable t = SpanKernelsOf(S, F);
  (o1 == 256 ? t.blend_alpha(d, s1, n) : t.blend_alpha_opacity(d, s1, o1, n));
  (o2 == 256 ? t.blend_alpha(d, s2, n) : t.blend_alpha_opacity(d, s2, o2, n));
}
}  // namespace

SpanAlphaPairFn SpanAlphaPairOf(SpanSet set, SpanForm form) {
  const bool isse = set == kSpanSetIsse;
  switch (form) {
    case kSpanFormAvx2: return isse ? Avx2BlendAlphaPair<kSpanSetIsse> : Avx2BlendAlphaPair<kSpanSetMmx>;
    case kSpanFormSse2:
      return isse ? PairByTwoCalls<kSpanSetIsse, kSpanFormSse2> : PairByTwoCalls<kSpanSetMmx, kSpanFormSse2>;
    default: return isse ? PairByTwoCalls<kSpanSetIsse, kSpanFormScalar> : PairByTwoCalls<kSpanSetMmx, kSpanFormScalar>;
  }
}

SpanKernelTable SpanKernelsOf(SpanSet set, SpanForm form) {
  bool fast = form != kSpanFormScalar;
  SpanKernelTable t = set == kSpanSetIsse ? Kernels<kSpanSetIsse>(fast) : Kernels<kSpanSetMmx>(fast);
  if (form == kSpanFormAvx2) {
    t.blend_alpha = set == kSpanSetIsse ? Avx2BlendAlpha<kSpanSetIsse> : Avx2BlendAlpha<kSpanSetMmx>;
    t.blend_alpha_opacity =
        set == kSpanSetIsse ? Avx2BlendAlphaOpacity<kSpanSetIsse> : Avx2BlendAlphaOpacity<kSpanSetMmx>;
    t.alpha_over = Avx2AlphaOver;
    t.alpha_over_opacity = Avx2AlphaOverOpacity;
  }
  return t;
}

bool SpanHasAvx2() { return __builtin_cpu_supports("avx2"); }

bool SpanHasCpuid() {
#if defined(__x86_64__)
  return true;  // the ID flag always toggles in 64-bit mode
#else
  return __get_cpuid_max(0, nullptr) != 0;
#endif
}

void SpanDetectCpu() {
  CpuFeatures f{};
  if (!SpanHasCpuid()) {
    gSpan.cpu = f;
    return;
  }
  unsigned a = 0, b = 0, c = 0, d = 0;
  unsigned top = __get_cpuid_max(0, nullptr);
  if (top != 0 && __get_cpuid(1, &a, &b, &c, &d)) {
    f.mmx = (d >> 23) & 1;
    f.sse = (d >> 25) & 1;
    f.sse2 = (d >> 26) & 1;
    f.sse3 = c & 1;
    f.ssse3 = (c >> 9) & 1;
    f.sse41 = (c >> 19) & 1;
    f.sse42 = (c >> 20) & 1;
  }
  unsigned ext = __get_cpuid_max(0x80000000u, nullptr);
  if (ext > 0x80000000u && __get_cpuid(0x80000001u, &a, &b, &c, &d)) {
    f.now3d = (d >> 31) & 1;
    f.now3d_ext = (d >> 30) & 1;
    f.sse4a = (c >> 6) & 1;
    f.xop = (c >> 11) & 1;
  }
  gSpan.cpu = f;
}

void SpanInstall(SpanSet set) {
  // SSE2 is part of every x86-64 processor; AVX2 widens the source-alpha blends.
  gSpan.set = set;
  gSpan.form = SpanHasAvx2() ? kSpanFormAvx2 : kSpanFormSse2;
  gSpan.kernels = SpanKernelsOf(set, gSpan.form);
  gSpan.alpha_pair = SpanAlphaPairOf(set, gSpan.form);
}

void* SpanAllocZeroed(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) return nullptr;
  // Slot 0 takes a signed 32-bit count: clear larger blocks in pieces.
  auto* bytes = static_cast<uint8_t*>(p);
  while (n > 0) {
    int32_t step = n > 0x40000000u ? 0x40000000 : static_cast<int32_t>(n);
    gSpan.kernels.zero(bytes, step);
    bytes += step;
    n -= static_cast<size_t>(step);
  }
  return p;
}
