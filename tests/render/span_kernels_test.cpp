#include "render/span_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "render/blend_tables.h"
#include "render/render.h"

namespace {
// The kernels read the blend tables directly: every table filled, as a pick of
// each mode would. A fixture rather than a global set-up, so that the other
// tests of this program see the tables as start-up leaves them.
class SpanKernels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BlendInitTables(); }
};

// One slot called with the operands of a test span: dst, src, a third row (the
// mask, or the second lerp operand), the byte count and one parameter.
struct SlotCase {
  int slot;
  bool pixels;  // whole pixels only
  std::vector<int> params;
  std::function<void(const SpanKernelTable&, uint8_t*, const uint8_t*, const uint8_t*, int, int)> call;
};

const std::vector<int> kOpacities = {0, 1, 64, 127, 128, 129, 200, 255, 256};

std::vector<SlotCase> Cases() {
  using T = const SpanKernelTable&;
  return {
      {0, false, {0}, [](T t, uint8_t* d, const uint8_t*, const uint8_t*, int n, int) { t.zero(d, n); }},
      {1,
       false,
       {0x5A},
       [](T t, uint8_t* d, const uint8_t*, const uint8_t*, int n, int p) {
         t.fill_bytes(d, n, static_cast<uint8_t>(p));
       }},
      {2,
       false,
       {0x12345678},
       [](T t, uint8_t* d, const uint8_t*, const uint8_t*, int n, int p) {
         t.fill_dwords(d, n, static_cast<uint32_t>(p));
       }},
      {3, false, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.copy(d, s, n); }},
      {4, false, kOpacities,
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int o) { t.blend_opacity(d, s, o, n); }},
      {5, true, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.blend_alpha(d, s, n); }},
      {6, true, kOpacities,
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int o) { t.blend_alpha_opacity(d, s, o, n); }},
      // Mask: parameter = softness; level 100 (the curve is built per case).
      {7,
       true,
       {0, 100, 256},
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t* m, int n, int k) {
         ComposeBuildMaskCurve(256, 100, static_cast<int16_t>(k));
         t.blend_mask(d, s, m, 100, k, n);
       }},
      {8, false, kOpacities,
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t* m, int n, int w) { t.lerp(d, s, m, w, n); }},
      {9, false, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.add_sat(d, s, n); }},
      {10, false, kOpacities,
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int o) { t.add_opacity(d, s, o, n); }},
      {11, true, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int o) { t.add_alpha(d, s, o, n); }},
      {12, true, kOpacities,
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int o) { t.add_alpha_opacity(d, s, o, n); }},
      {13, false, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.sub_sat(d, s, n); }},
      {14, true, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.multiply(d, s, n); }},
      {15, false, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.screen(d, s, n); }},
      {16, false, kOpacities,
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int o) { t.screen_opacity(d, s, o, n); }},
      {17, false, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.max(d, s, n); }},
      {18, false, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.min(d, s, n); }},
      {19, false, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.linear_burn(d, s, n); }},
      {20, false, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.linear_light(d, s, n); }},
      // 2 x 2 reduction of a source of two rows, each twice as wide as the span.
      {21,
       true,
       {0},
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) {
         if (n >= 4) t.average4(d, s, n / 2, n / 4);
       }},
      {22, true, {0}, [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { t.alpha_over(d, s, n); }},
      {23, true, kOpacities,
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int o) { t.alpha_over_opacity(d, s, o, n); }},
      {24,
       true,
       {0, 100, 256, 300},
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int f) { t.alpha_over_fade_dst(d, s, f, n); }},
      {25,
       true,
       {0, 77, 128, 255},
       [](T t, uint8_t* d, const uint8_t* s, const uint8_t*, int n, int o) {
         t.alpha_over_fade_dst_opacity(d, s, 180, o, n);
       }},
  };
}

constexpr int kGuard = 32;
constexpr uint8_t kGuardByte = 0xC5;

// Every fast kernel writes what its scalar reference writes, byte for byte, and
// nothing outside its span: lengths 0..64, every destination alignment 0..7,
// random bytes (and alpha bytes drawn to 0 and 255 as often as between).
TEST_F(SpanKernels, FastFormsMatchTheScalarReferenceExhaustively) {
  std::mt19937 rng(12345);
  for (SpanSet set : {kSpanSetMmx, kSpanSetIsse}) {
    for (SpanForm form : {kSpanFormSse2, kSpanFormAvx2}) {
      if (form == kSpanFormAvx2 && !SpanHasAvx2()) continue;
      const SpanKernelTable ref = SpanKernelsOf(set, kSpanFormScalar);
      const SpanKernelTable fast = SpanKernelsOf(set, form);
      for (const SlotCase& c : Cases()) {
        for (int n = 0; n <= 64; ++n) {
          if (c.pixels && n % 4 != 0) continue;
          for (int align = 0; align < 8; ++align) {
            for (int param : c.params) {
              for (int round = 0; round < 2; ++round) {
                alignas(64) std::array<uint8_t, 64 + 2 * kGuard + 8> a{}, b{};
                alignas(64) std::array<uint8_t, 512> src{}, third{};
                for (auto& v : src) v = static_cast<uint8_t>(rng());
                for (auto& v : third) v = static_cast<uint8_t>(rng());
                a.fill(kGuardByte);
                uint8_t* da = a.data() + kGuard + align;
                for (int i = 0; i < n; ++i) da[i] = static_cast<uint8_t>(rng());
                if (round == 1) {
                  for (size_t i = 3; i < src.size(); i += 4)
                    src[i] = (i / 4) % 3 == 0 ? 0 : (i / 4) % 3 == 1 ? 255 : src[i];
                  for (int i = 3; i < n; i += 4) da[i] = (i / 4) % 2 ? 0 : 255;
                }
                b = a;
                uint8_t* db = b.data() + kGuard + align;
                const uint8_t* s = src.data() + (align * 3) % 8;
                c.call(ref, da, s, third.data(), n, param);
                c.call(fast, db, s, third.data(), n, param);
                ASSERT_EQ(a, b) << "set " << int(set) << " form " << int(form) << " slot " << c.slot << " n " << n
                                << " align " << align << " param " << param;
                for (int g = 0; g < kGuard + align; ++g) ASSERT_EQ(a[static_cast<size_t>(g)], kGuardByte);
                for (size_t g = kGuard + align + static_cast<size_t>(n); g < a.size(); ++g) ASSERT_EQ(a[g], kGuardByte);
              }
            }
          }
        }
      }
    }
  }
}

// Source over a destination with its own alpha: every pair of destination and
// source alpha, each with random colours, through every fast form.
TEST_F(SpanKernels, AlphaOverMatchesTheReferenceForEveryAlphaPair) {
  std::mt19937 rng(99);
  const SpanKernelTable ref = SpanKernelsOf(kSpanSetIsse, kSpanFormScalar);
  for (SpanForm form : {kSpanFormSse2, kSpanFormAvx2}) {
    if (form == kSpanFormAvx2 && !SpanHasAvx2()) continue;
    const SpanKernelTable fast = SpanKernelsOf(kSpanSetIsse, form);
    for (int da = 0; da < 256; ++da) {
      std::vector<uint8_t> dst(256 * 4), src(256 * 4);
      for (int sa = 0; sa < 256; ++sa) {
        for (int c = 0; c < 3; ++c) {
          dst[sa * 4 + c] = static_cast<uint8_t>(rng());
          src[sa * 4 + c] = static_cast<uint8_t>(rng());
        }
        dst[sa * 4 + 3] = static_cast<uint8_t>(da);
        src[sa * 4 + 3] = static_cast<uint8_t>(sa);
      }
      std::vector<uint8_t> want = dst;
      ref.alpha_over(want.data(), src.data(), 256 * 4);
      fast.alpha_over(dst.data(), src.data(), 256 * 4);
      ASSERT_EQ(dst, want) << "destination alpha " << da << " form " << int(form);
    }
  }
}

// Slot 22 written out from its definition, with no table: the combined alpha
// and the share 256 x sA / outA, then each colour byte towards the source.
int OverShare(int da, int sa) {
  const int out = (da + sa - da * sa / 255) & 255;
  return out ? 256 * sa / out : 0;
}
void OverByFormula(uint8_t* d, const uint8_t* s) {
  const int w = OverShare(d[3], s[3]);
  d[3] = static_cast<uint8_t>((d[3] + s[3] - d[3] * s[3] / 255) & 255);
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((s[c] - d[c]) * w) >> 8));
}

// Every form of slot 22 against the written-out formula, so that the vector
// forms' share (a quotient of floats, not the table) is held to the formula
// itself. Per pair of destination and source alpha, a pixel whose blue goes
// from 255 to 0 and whose green goes from 0 to 255 tells every share 0..256
// apart, so the forms agree on the share of all 65,536 pairs; the colour
// bytes then depend on the share and the two bytes alone, and for every share
// that occurs every pair of destination and source byte is run.
TEST_F(SpanKernels, OverlayEqualsItsFormulaForEveryAlphaPairAndEveryByte) {
  std::vector<SpanForm> forms = {kSpanFormScalar, kSpanFormSse2};
  if (SpanHasAvx2()) forms.push_back(kSpanFormAvx2);
  std::vector<std::pair<int, int>> pair_of_share(257, {-1, -1});
  std::vector<uint8_t> pairs_src, pairs_dst;
  for (int da = 0; da < 256; ++da)
    for (int sa = 0; sa < 256; ++sa) {
      const uint8_t third_d = static_cast<uint8_t>(da * 7 + sa), third_s = static_cast<uint8_t>(sa * 13 + da);
      pairs_dst.insert(pairs_dst.end(), {255, 0, third_d, static_cast<uint8_t>(da)});
      pairs_src.insert(pairs_src.end(), {0, 255, third_s, static_cast<uint8_t>(sa)});
      const int w = OverShare(da, sa);
      ASSERT_LE(w, 256) << "the combined alpha is never below the source alpha";
      if (pair_of_share[static_cast<size_t>(w)].first < 0) pair_of_share[static_cast<size_t>(w)] = {da, sa};
    }
  std::vector<uint8_t> want = pairs_dst;
  for (size_t i = 0; i < want.size(); i += 4) OverByFormula(&want[i], &pairs_src[i]);
  // Every destination and source byte under each share that occurs, three
  // pairs to a pixel.
  std::vector<uint8_t> bytes_src, bytes_dst;
  for (const auto& [da, sa] : pair_of_share) {
    if (da < 0) continue;
    for (int k = 0; k < 65536; k += 3) {
      for (int c = 0; c < 3; ++c) {
        const int v = std::min(k + c, 65535);
        bytes_dst.push_back(static_cast<uint8_t>(v >> 8));
        bytes_src.push_back(static_cast<uint8_t>(v & 255));
      }
      bytes_dst.push_back(static_cast<uint8_t>(da));
      bytes_src.push_back(static_cast<uint8_t>(sa));
    }
  }
  std::vector<uint8_t> want_bytes = bytes_dst;
  for (size_t i = 0; i < want_bytes.size(); i += 4) OverByFormula(&want_bytes[i], &bytes_src[i]);
  for (SpanSet set : {kSpanSetMmx, kSpanSetIsse}) {
    for (SpanForm form : forms) {
      const SpanKernelTable t = SpanKernelsOf(set, form);
      // A row of a full-HD picture at a time, as the overlay calls it.
      auto run = [&](std::vector<uint8_t> d, const std::vector<uint8_t>& src) {
        for (size_t at = 0; at < d.size(); at += 7680)
          t.alpha_over(d.data() + at, src.data() + at, static_cast<int32_t>(std::min<size_t>(7680, d.size() - at)));
        return d;
      };
      // The first pixel that differs, with its inputs.
      auto check = [&](const std::vector<uint8_t>& dst, const std::vector<uint8_t>& src,
                       const std::vector<uint8_t>& expected) {
        const std::vector<uint8_t> got = run(dst, src);
        const size_t at =
            static_cast<size_t>(std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin()) &
            ~size_t{3};
        ASSERT_EQ(at, got.size()) << "set " << int(set) << " form " << int(form) << " destination "
                                  << testing::PrintToString(std::vector<int>(dst.begin() + at, dst.begin() + at + 4))
                                  << " source "
                                  << testing::PrintToString(std::vector<int>(src.begin() + at, src.begin() + at + 4))
                                  << " gives "
                                  << testing::PrintToString(std::vector<int>(got.begin() + at, got.begin() + at + 4))
                                  << ", the formula "
                                  << testing::PrintToString(
                                         std::vector<int>(expected.begin() + at, expected.begin() + at + 4));
      };
      check(pairs_dst, pairs_src, want);
      check(bytes_dst, bytes_src, want_bytes);
    }
  }
}

// Slot 23 written out the same way; its weight passes 65,536 where the
// combined alpha falls below the source alpha, and the colour is held to
// 0..255 there (see AlphaOverOpacityHoldsTheColourInRange).
int64_t OverOpacityWeight(int da, int sa, int o) {
  const int out = (da + (((sa - da * sa / 255) * o) >> 8)) & 255;
  return int64_t{out ? 256 * sa / out : 0} * o;
}
void OverOpacityByFormula(uint8_t* d, const uint8_t* s, int o) {
  const int64_t w = OverOpacityWeight(d[3], s[3], o);
  d[3] = static_cast<uint8_t>((d[3] + (((s[3] - d[3] * s[3] / 255) * o) >> 8)) & 255);
  for (int c = 0; c < 3; ++c)
    d[c] = static_cast<uint8_t>(std::clamp<int64_t>(d[c] + (((s[c] - d[c]) * w) >> 16), 0, 255));
}

// Every form of slot 23 against the written-out formula: every pair of
// destination and source alpha at opacities across the range, each pair with
// a pixel going from 255 to 0 and from 0 to 255 and one of other bytes. The
// pairs include weights past 65,536 and runs of eight pixels without any, so
// both ways of the vector form are taken.
TEST_F(SpanKernels, OverlayWithOpacityEqualsItsFormulaForEveryAlphaPair) {
  std::vector<SpanForm> forms = {kSpanFormScalar, kSpanFormSse2};
  if (SpanHasAvx2()) forms.push_back(kSpanFormAvx2);
  std::mt19937 rng(2323);
  std::vector<uint8_t> src, dst;
  for (int da = 0; da < 256; ++da)
    for (int sa = 0; sa < 256; ++sa) {
      dst.insert(dst.end(), {255, 0, static_cast<uint8_t>(rng()), static_cast<uint8_t>(da)});
      src.insert(src.end(), {0, 255, static_cast<uint8_t>(rng()), static_cast<uint8_t>(sa)});
      dst.insert(dst.end(), {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                             static_cast<uint8_t>(da)});
      src.insert(src.end(), {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                             static_cast<uint8_t>(sa)});
    }
  for (int o : {0, 1, 2, 64, 127, 128, 129, 200, 254, 255, 256}) {
    std::vector<uint8_t> want = dst;
    for (size_t i = 0; i < want.size(); i += 4) OverOpacityByFormula(&want[i], &src[i], o);
    for (SpanSet set : {kSpanSetMmx, kSpanSetIsse}) {
      for (SpanForm form : forms) {
        std::vector<uint8_t> got = dst;
        for (size_t at = 0; at < got.size(); at += 7680)
          SpanKernelsOf(set, form).alpha_over_opacity(got.data() + at, src.data() + at, o,
                                                      static_cast<int32_t>(std::min<size_t>(7680, got.size() - at)));
        const size_t px =
            static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin()) / 4;
        ASSERT_EQ(px, got.size() / 4) << "set " << int(set) << " form " << int(form) << " opacity " << o
                                      << " destination alpha " << int(dst[px * 4 + 3]) << " source alpha "
                                      << int(src[px * 4 + 3]);
      }
    }
  }
  int wide = 0, narrow_runs = 0;
  for (int da = 0; da < 256; ++da)
    for (int sa = 0; sa < 256; sa += 4) {
      bool any = false;
      for (int k = sa; k < sa + 4; ++k) any |= OverOpacityWeight(da, k, 200) > 65535;
      wide += any;
      narrow_runs += !any;
    }
  EXPECT_GT(wide, 0);
  EXPECT_GT(narrow_runs, 0);
}

// The source-alpha blends (slots 5 and 6) over long spans, as the compositor
// calls them for a full row: every source alpha with every source byte against
// 32 destination bytes each, at several opacities, starting 8-aligned and
// 4 bytes past it, in both sets and every fast form.
TEST_F(SpanKernels, SourceAlphaBlendsMatchTheReferenceOverLongSpans) {
  std::mt19937 rng(4242);
  // Pixel k of a run: source alpha a, each colour byte one of the 256 values.
  std::vector<uint8_t> src, dst;
  for (int a = 0; a < 256; ++a)
    for (int round = 0; round < 32; ++round)
      for (int v = 0; v < 256; v += 3) {
        src.insert(src.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>((v + 1) & 255),
                               static_cast<uint8_t>((v + 2) & 255), static_cast<uint8_t>(a)});
        for (int c = 0; c < 4; ++c) dst.push_back(static_cast<uint8_t>(rng()));
      }
  for (SpanSet set : {kSpanSetMmx, kSpanSetIsse}) {
    const SpanKernelTable ref = SpanKernelsOf(set, kSpanFormScalar);
    for (SpanForm form : {kSpanFormSse2, kSpanFormAvx2}) {
      if (form == kSpanFormAvx2 && !SpanHasAvx2()) continue;
      const SpanKernelTable fast = SpanKernelsOf(set, form);
      for (int opacity : {256, 0, 1, 127, 128, 129, 255}) {
        for (size_t skew : {0, 4}) {
          // Rows of 7,680 bytes (a full-HD row) and one of the rest.
          alignas(64) static uint8_t want[1 << 23], got[1 << 23];
          const size_t n = dst.size() - skew;
          std::memcpy(want + skew, dst.data(), n);
          std::memcpy(got + skew, dst.data(), n);
          for (size_t at = 0; at < n; at += 7680) {
            const int32_t len = static_cast<int32_t>(std::min<size_t>(7680, n - at)) & ~3;
            if (opacity == 256) {
              ref.blend_alpha(want + skew + at, src.data() + at, len);
              fast.blend_alpha(got + skew + at, src.data() + at, len);
            } else {
              ref.blend_alpha_opacity(want + skew + at, src.data() + at, opacity, len);
              fast.blend_alpha_opacity(got + skew + at, src.data() + at, opacity, len);
            }
          }
          ASSERT_EQ(std::memcmp(want + skew, got + skew, n), 0)
              << "set " << int(set) << " form " << int(form) << " opacity " << opacity << " skew " << skew;
        }
      }
    }
  }
}

// The pair form of the source-alpha blends writes what the set's two single
// blends write in turn: every length up to 80 bytes and one of a full-HD row,
// every destination alignment, opacities at and below 256 in each position,
// sources with alpha 0 and 255 among the rest, in both sets and every form.
TEST_F(SpanKernels, SourceAlphaPairEqualsTwoBlendsInTurn) {
  std::mt19937 rng(808);
  std::vector<uint8_t> s1(7680 + 64), s2(7680 + 64);
  for (size_t i = 0; i < s1.size(); ++i) {
    s1[i] = static_cast<uint8_t>(rng());
    s2[i] = static_cast<uint8_t>(i % 4 == 3 && rng() % 3 == 0 ? (rng() % 2 ? 0 : 255) : rng());
  }
  const int opacity_pairs[][2] = {{256, 256}, {256, 100}, {1, 256}, {128, 255}, {0, 0}, {256, 0}};
  for (SpanSet set : {kSpanSetMmx, kSpanSetIsse}) {
    for (SpanForm form : {kSpanFormScalar, kSpanFormSse2, kSpanFormAvx2}) {
      if (form == kSpanFormAvx2 && !SpanHasAvx2()) continue;
      const SpanKernelTable one = SpanKernelsOf(set, form);
      const SpanAlphaPairFn pair = SpanAlphaPairOf(set, form);
      for (const auto& o : opacity_pairs) {
        std::vector<int> lengths;
        for (int n = 0; n <= 80; n += 4) lengths.push_back(n);
        lengths.push_back(7680);
        for (int n : lengths) {
          for (int align = 0; align < 8; ++align) {
            std::vector<uint8_t> a(static_cast<size_t>(n) + 2 * kGuard + 8, kGuardByte);
            for (int i = 0; i < n; ++i) a[kGuard + align + static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
            std::vector<uint8_t> b = a;
            uint8_t* da = a.data() + kGuard + align;
            (o[0] == 256 ? one.blend_alpha(da, s1.data(), n) : one.blend_alpha_opacity(da, s1.data(), o[0], n));
            (o[1] == 256 ? one.blend_alpha(da, s2.data() + 4, n) : one.blend_alpha_opacity(da, s2.data() + 4, o[1], n));
            pair(b.data() + kGuard + align, s1.data(), o[0], s2.data() + 4, o[1], n);
            ASSERT_EQ(a, b) << "set " << int(set) << " form " << int(form) << " opacities " << o[0] << ", " << o[1]
                            << " n " << n << " align " << align;
          }
        }
      }
    }
  }
}

// Spans at a known 8-aligned address, so that group and odd positions are known.
struct AlignedSpan {
  alignas(16) uint8_t dst[64] = {};
  alignas(16) uint8_t src[64] = {};
};

TEST_F(SpanKernels, OpacityHalfRoundsDifferentlyPerSetInGroupsOnly) {
  struct Row {
    SpanSet set;
    int n;
    uint8_t group_byte, odd_byte;
  };
  // Destination and source bytes 1: groups give 0 (MMX) or 1 (integer-SSE); the
  // odd bytes behind the group give 1 in both.
  for (Row r : {Row{kSpanSetMmx, 12, 0, 1}, Row{kSpanSetIsse, 12, 1, 1}}) {
    for (SpanForm form : {kSpanFormScalar, kSpanFormSse2, kSpanFormAvx2}) {
      if (form == kSpanFormAvx2 && !SpanHasAvx2()) continue;
      AlignedSpan sp;
      std::memset(sp.dst, 1, sizeof sp.dst);
      std::memset(sp.src, 1, sizeof sp.src);
      SpanKernelsOf(r.set, form).blend_opacity(sp.dst, sp.src, 128, r.n);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(sp.dst[i], r.group_byte) << int(r.set) << " form " << int(form);
      for (int i = 8; i < r.n; ++i) EXPECT_EQ(sp.dst[i], r.odd_byte) << int(r.set);
    }
  }
}

TEST_F(SpanKernels, EdgeCasesOfBothSets) {
  for (SpanSet set : {kSpanSetMmx, kSpanSetIsse}) {
    for (SpanForm form : {kSpanFormScalar, kSpanFormSse2, kSpanFormAvx2}) {
      if (form == kSpanFormAvx2 && !SpanHasAvx2()) continue;
      const SpanKernelTable t = SpanKernelsOf(set, form);
      SCOPED_TRACE(testing::Message() << "set " << int(set) << " form " << int(form));
      {  // n = 0 writes nothing in slots 0 to 3
        AlignedSpan sp;
        std::memset(sp.dst, 7, sizeof sp.dst);
        t.zero(sp.dst, 0);
        t.fill_bytes(sp.dst, 0, 1);
        t.fill_dwords(sp.dst, 0, 1);
        t.copy(sp.dst, sp.src, 0);
        for (uint8_t v : sp.dst) EXPECT_EQ(v, 7);
      }
      {  // slot 2 with n = 10 writes two values and leaves the last two bytes
        AlignedSpan sp;
        t.fill_dwords(sp.dst, 10, 0xA1B2C3D4u);
        const uint8_t want[10] = {0xD4, 0xC3, 0xB2, 0xA1, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0};
        EXPECT_EQ(0, std::memcmp(sp.dst, want, 10));
      }
      {  // slot 5: alpha 255 copies the source (3 pixels: a group and an odd pixel)
        AlignedSpan sp;
        for (int i = 0; i < 12; ++i) {
          sp.dst[i] = static_cast<uint8_t>(200 - i);
          sp.src[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(i * 9);
        }
        sp.dst[11] = 17;  // the odd pixel's alpha is kept
        t.blend_alpha(sp.dst, sp.src, 12);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(sp.dst[i], sp.src[i]) << i;
        EXPECT_EQ(sp.dst[11], 17);
        // alpha 0 leaves the colour bytes
        AlignedSpan z;
        for (int i = 0; i < 12; ++i) z.dst[i] = static_cast<uint8_t>(50 + i);
        for (int i = 0; i < 12; ++i) z.src[i] = (i % 4 == 3) ? 0 : 250;
        t.blend_alpha(z.dst, z.src, 12);
        for (int i = 0; i < 12; ++i) {
          if (i % 4 != 3) {
            EXPECT_EQ(z.dst[i], 50 + i) << i;
          }
        }
      }
      {  // slot 13 is source minus destination
        AlignedSpan sp;
        sp.dst[0] = 10, sp.src[0] = 30;
        sp.dst[1] = 30, sp.src[1] = 10;
        t.sub_sat(sp.dst, sp.src, 2);
        EXPECT_EQ(sp.dst[0], 20);
        EXPECT_EQ(sp.dst[1], 0);
      }
      {  // slot 22 onto a transparent destination
        AlignedSpan sp;
        const uint8_t src[8] = {10, 20, 30, 99, 40, 50, 60, 0};
        std::memcpy(sp.src, src, 8);
        const uint8_t dst[8] = {1, 2, 3, 0, 4, 5, 6, 0};
        std::memcpy(sp.dst, dst, 8);
        t.alpha_over(sp.dst, sp.src, 8);
        const uint8_t want[8] = {10, 20, 30, 99, 4, 5, 6, 0};
        EXPECT_EQ(0, std::memcmp(sp.dst, want, 8));
      }
    }
  }
}

// Slot 23 where the weight passes 65,536 (combined alpha below the source
// alpha): the colour is held at 0 instead of wrapping to 255.
TEST_F(SpanKernels, AlphaOverOpacityHoldsTheColourInRange) {
  for (SpanSet set : {kSpanSetMmx, kSpanSetIsse}) {
    AlignedSpan sp;
    const uint8_t dst[4] = {255, 255, 255, 0};
    const uint8_t src[4] = {0, 0, 0, 255};
    std::memcpy(sp.dst, dst, 4);
    std::memcpy(sp.src, src, 4);
    SpanKernelsOf(set, kSpanFormSse2).alpha_over_opacity(sp.dst, sp.src, 200, 4);
    EXPECT_EQ(sp.dst[0], 0);
    EXPECT_EQ(sp.dst[3], 199);
  }
}

TEST_F(SpanKernels, StartUpPicksTheSetTheSettingsAllow) {
  struct Row {
    uint8_t sse, sse2;
    SpanSet want;
  };
  SpanDetectCpu();
  ASSERT_TRUE(gSpan.cpu.sse2);  // every x86-64 processor
  for (Row r : {Row{0, 0, kSpanSetMmx}, Row{1, 0, kSpanSetIsse}, Row{0, 1, kSpanSetIsse}, Row{1, 1, kSpanSetIsse}}) {
    gRender.use_sse_kernels = r.sse;
    gRender.use_sse2_kernels = r.sse2;
    SpanInitKernels();
    EXPECT_EQ(gSpan.set, r.want);
  }
  RenderResetState();
}

TEST_F(SpanKernels, ZeroedAllocationIsCleared) {
  auto* p = static_cast<uint8_t*>(SpanAllocZeroed(1000));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0);
  std::free(p);
}
}  // namespace
