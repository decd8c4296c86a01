/*
 * Checks the blend tables and kernels against the plain formulas of BlendExpected. The fixture
 * installs a span kernel set and fills the alpha and mode tables once per suite; tests then
 * compare every table cell and kernel output with the formula, pin spot values and the mask curve,
 * and check the bounds of the pick functions and the kernel names. One test runs in a child
 * process, so that the per-mode tables start empty there and are filled by several threads picking
 * at once.
 */
#include "render/blend_tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "render/span_kernels.h"
#include "blend_reference.h"
#include "wait_limits.h"

namespace {
// Shared by every TEST_F below: the span set is installed and the tables filled once before the
// first test, and the span state is reset after the last.
class Blend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SpanInstall(kSpanSetIsse);
    BlendInitAlphaTables();
    BlendInitTables();
  }
  static void TearDownTestSuite() { SpanResetState(); }
};

// Table modes are checked cell by cell over all 65536 pairs; ASSERT stops at the first wrong cell,
// so one bad table reports one failure.
TEST_F(Blend, EveryModeTableMatchesItsFormulaOverAllPairs) {
  for (int mode = 3; mode < kBlendModeCount; ++mode)
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d)
        ASSERT_EQ(gBlendTables.mode[mode][s][d], BlendExpected(mode, s, d))
            << "mode " << mode << " s " << s << " d " << d;
  // Normal, add and subtract have no table: their full kernels over all pairs.
  std::vector<uint8_t> src(65536), dst(65536);
  for (int mode = 0; mode < 3; ++mode) {
    // Each index encodes a pair, s = i >> 8 and d = i & 255, so index 0x1234 blends s = 0x12 over
    // d = 0x34; the buffers are refilled per mode because the kernel overwrites dst.
    for (int i = 0; i < 65536; ++i) {
      src[static_cast<size_t>(i)] = static_cast<uint8_t>(i >> 8);
      dst[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    // One call at opacity 256 blends all 65536 bytes in place.
    BlendPickPlain(mode, 256)(dst.data(), src.data(), 256, 65536);
    for (int i = 0; i < 65536; ++i)
      ASSERT_EQ(dst[static_cast<size_t>(i)], BlendExpected(mode, i >> 8, i & 255)) << mode;
  }
  // The clamp tables take indexes up to 510: add_clamp[300] is 255 and sub_clamp[300] is 45.
  for (int i = 0; i < 511; ++i) {
    EXPECT_EQ(gBlendTables.add_clamp[i], std::min(i, 255));
    EXPECT_EQ(gBlendTables.sub_clamp[i], std::max(i - 255, 0));
  }
}

// Start-up fills no per-mode table; the first picks of each mode, made on
// several threads at once (as the render workers make them), fill them once and
// every thread blends with whole tables. In a process of its own, so that no
// other test has filled them first.
void PickModesOnThreads() {
  SpanInstall(kSpanSetIsse);
  BlendInitKernelTables();
  // A nonzero cell before any pick means start-up filled the table; exit code 2 keeps that apart
  // from a wrong blend, which exits with 1.
  for (int mode = kBlendMultiply; mode < kBlendModeCount; ++mode)
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d)
        if (gBlendTables.mode[mode][s][d] != 0) std::exit(2);  // filled at start-up
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // Thread t starts at mode 3 * t, so thread 2 starts at mode 6; every thread still walks all
  // modes, so several threads make first picks of the same mode.
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &wrong] {
      std::vector<uint8_t> src(65536), dst(65536);
      for (int k = 0; k < kBlendModeCount; ++k) {
        const int mode = (k + 3 * t) % kBlendModeCount;
        // Half the threads meet each mode first through its opacity kernel
        // (difference's reads the alpha tables).
        const int o = t % 2 ? 256 : 100;
        for (int i = 0; i < 65536; ++i)
          src[static_cast<size_t>(i)] = static_cast<uint8_t>(i >> 8),
          dst[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        BlendPickPlain(mode, o)(dst.data(), src.data(), o, 65536);
        // The span kernels have forms and roundings of their own (checked
        // with the kernels); the others read the mode's table for every byte.
        const bool span = o == 256 ? mode <= kBlendSubtract || mode == kBlendMultiply || mode == kBlendScreen ||
                                         mode == kBlendLighten || mode == kBlendDarken || mode == kBlendLinearBurn ||
                                         mode == kBlendLinearLight
                                   : mode == kBlendNormal || mode == kBlendAdd || mode == kBlendScreen;
        if (span) continue;
        for (int i = 0; i < 65536; ++i) {
          const int s = i >> 8, d = i & 255, f = BlendExpected(mode, s, d);
          // At partial opacity d moves toward f by (f - d) * o / 256: difference divides, rounding
          // toward zero, the others shift, rounding down; f - d = -1 at o = 100 gives 0 and -1.
          const int want = o == 256 ? f : d + (mode == kBlendDifference ? (f - d) * o / 256 : ((f - d) * o) >> 8);
          if (dst[static_cast<size_t>(i)] != want) ++wrong;
        }
      }
    });
  }
  // All threads are joined before the final table check, so every pick has finished; JoinWithin
  // bounds the wait.
  for (auto& th : threads) JoinWithin(&th, "a blend thread to end");
  for (int mode = kBlendMultiply; mode < kBlendModeCount; ++mode)
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d)
        if (gBlendTables.mode[mode][s][d] != BlendExpected(mode, s, d)) ++wrong;
  // The child exits 0 only when no blended byte and no table cell was wrong.
  std::exit(wrong.load() == 0 ? 0 : 1);
}

TEST(BlendFirstPick, FillsEachModeTableOnceAcrossThreads) {
  // The threadsafe style runs the child as a fresh run of the test binary rather than a fork of
  // this process, so its tables start as start-up leaves them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PickModesOnThreads(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Blend, SpotValues) {
  struct Row {
    int mode, s, d, want;
  };
  // Each row blends one byte at opacity 256; the buffers hold four bytes and only byte 0 is
  // compared.
  const Row rows[] = {
      {kBlendSubtract, 30, 10, 20},   {kBlendSubtract, 10, 30, 0},    {kBlendDivide, 128, 255, 128},
      {kBlendDivide, 255, 128, 255},  {kBlendOverlay, 77, 128, 77},   {kBlendOverlay, 0, 255, 253},
      {kBlendOverlay, 255, 255, 255}, {kBlendHardLight, 128, 91, 91}, {kBlendHardLight, 128, 0, 0},
  };
  for (const Row& r : rows) {
    uint8_t d[4] = {static_cast<uint8_t>(r.d), 0, 0, 0};
    uint8_t s[4] = {static_cast<uint8_t>(r.s), 0, 0, 0};
    BlendPickPlain(r.mode, 256)(d, s, 256, 4);
    EXPECT_EQ(d[0], r.want) << "mode " << r.mode << " f(" << r.s << ", " << r.d << ")";
  }
}

TEST_F(Blend, TablesOfAlphaAndShare) {
  EXPECT_EQ(gBlendTables.alpha_scale256[128][255 - 1], 0);    // -128 / 256 toward zero
  EXPECT_EQ(gBlendTables.alpha_scale255[255][255 + 77], 77);  // a x b / 255
  EXPECT_EQ(gBlendTables.product255[255][200], 200);
  EXPECT_EQ(gBlendTables.share[0][200], 0);
  EXPECT_EQ(gBlendTables.share[200][100], 128);
  EXPECT_EQ(gBlendTables.share[1][255], 65280);
}

TEST_F(Blend, PickingIsBoundedAndEverySlotOfAModeIsFilled) {
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    for (int o : {0, 255, 256}) {
      EXPECT_NE(BlendPickPlain(mode, o), nullptr) << mode;
      EXPECT_NE(BlendPickAlpha(mode, o), nullptr) << mode;
      EXPECT_NE(BlendPickMask(mode, o), nullptr) << mode;
    }
    EXPECT_NE(BlendPickMaskAlpha(mode), nullptr) << mode;
  }
  // Modes and opacities from scripts and save files never reach an empty slot.
  for (int mode : {-1, 19, 20, 255}) {
    EXPECT_EQ(BlendPickPlain(mode, 256), nullptr);
    EXPECT_EQ(BlendPickAlpha(mode, 0), nullptr);
    EXPECT_EQ(BlendPickMask(mode, 256), nullptr);
    EXPECT_EQ(BlendPickMaskAlpha(mode), nullptr);
  }
  // Opacity is clamped before picking: 300 picks the kernel for 256, -5 the one for 0, and an
  // alpha pick with 4000 the one for 256.
  EXPECT_EQ(BlendPickPlain(18, 300), BlendPickPlain(18, 256));
  EXPECT_EQ(BlendPickPlain(18, -5), BlendPickPlain(18, 0));
  EXPECT_EQ(BlendPickAlpha(3, 4000), BlendPickAlpha(3, 256));
  EXPECT_EQ(gBlendKernels.plain[38], nullptr);
  EXPECT_EQ(gBlendKernels.plain[39], nullptr);
}

TEST_F(Blend, NormalAtFullOpacityIsAPlainCopyWithAlpha) {
  uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t s[8] = {9, 10, 11, 12, 13, 14, 15, 16};
  BlendPickPlain(kBlendNormal, 256)(d, s, 256, 8);
  EXPECT_EQ(0, std::memcmp(d, s, 8));
}

TEST_F(Blend, DifferenceRoundsTowardZeroWhereOthersRoundDown) {
  // T - d = -1 at opacity 128: difference(1, 2) = 1 keeps d; exclusion(1, 255) =
  // 254 takes d down by one.
  uint8_t d8[4] = {2, 0, 0, 0};
  const uint8_t s8[4] = {1, 0, 0, 0};
  BlendPickPlain(kBlendDifference, 128)(d8, s8, 128, 4);
  EXPECT_EQ(d8[0], 2);
  uint8_t d9[4] = {255, 0, 0, 0};
  const uint8_t s9[4] = {1, 0, 0, 0};
  BlendPickPlain(kBlendExclusion, 128)(d9, s9, 128, 4);
  EXPECT_EQ(d9[0], 254);
}

TEST_F(Blend, MaskCurve) {
  struct Row {
    int16_t opacity, level, softness;
    int index;
    int32_t want;
  };
  const Row rows[] = {
      {256, 256, 0, 0, 256},     {256, 256, 0, 255, 256},  // defaults: no visible effect
      {128, 256, 0, 10, 128},                              // only the opacity
      {256, 128, 256, 127, 0},   {256, 128, 256, 128, 256}, {200, 128, 256, 200, 200}, {256, 0, 256, 255, 0},
      {256, 256, 256, 0, 256},   {256, 300, 256, 0, 256},   {256, -4, 256, 255, 0},  // hard edge held to 0..256
      {256, 10, 100, 0, -12289}, {256, 10, 100, 255, 256},                           // soft edge: no lower bound
  };
  // Every row rebuilds the curve before reading its entry, so no row depends on the curve a
  // previous row built.
  for (const Row& r : rows) {
    ComposeBuildMaskCurve(r.opacity, r.level, r.softness);
    EXPECT_EQ(gBlendMask.curve[r.index], r.want) << r.opacity << " " << r.level << " " << r.softness << " " << r.index;
  }
}

TEST_F(Blend, MaskWeightsOfZeroOrOneLeaveTheDestination) {
  ComposeBuildMaskCurve(256, 10, 100);  // low mask bytes give weights far below 1
  // With curve[0] left at the soft edge's value far below 1, mask bytes 0, 1 and 2 give a negative
  // weight, 1 and 0, and every kernel must leave d as it was.
  gBlendMask.curve[1] = 1;
  gBlendMask.curve[2] = 0;
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    for (int o : {255, 256}) {
      uint8_t d[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
      const uint8_t s[12] = {200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211};
      // Only the first byte of each pixel is read as the mask (bytes 0, 4 and 8); the 9s in the
      // other bytes are ignored.
      const uint8_t m[12] = {0, 9, 9, 9, 1, 9, 9, 9, 2, 9, 9, 9};
      uint8_t before[12];
      std::memcpy(before, d, 12);
      if (!(mode == 0 && o == 256)) BlendPickMask(mode, o)(d, s, m, 10, 100, 12);
      BlendPickMaskAlpha(mode)(d, s, m, 10, 100, 12);
      EXPECT_EQ(0, std::memcmp(d, before, 12)) << "mode " << mode;
    }
  }
}

// The shaped kernels of every mode follow their formulas (T read from the
// independent blend function) on random rows.
TEST_F(Blend, ShapedKernelsFollowTheirFormulas) {
  // The fixed seed makes the random rows the same on every run.
  std::mt19937 rng(7);
  ComposeBuildMaskCurve(200, 120, 90);
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    for (int round = 0; round < 20; ++round) {
      uint8_t s[16], m[16], d0[16];
      for (int i = 0; i < 16; ++i)
        s[i] = static_cast<uint8_t>(rng()), m[i] = static_cast<uint8_t>(rng()), d0[i] = static_cast<uint8_t>(rng());
      const int o = static_cast<int>(rng() % 256);
      uint8_t d[16];
      // Moves channel c of pixel p from the original destination toward the formula by weight w,
      // shifted down by shift bits: w = 128 with shift 8 moves d = 100 toward f = 200 to 150.
      auto colour = [&](int p, int c, int w, int shift) {
        int dv = d0[p * 4 + c];
        return dv + (((BlendExpected(mode, s[p * 4 + c], dv) - dv) * w) >> shift);
      };
      // alpha x opacity
      std::memcpy(d, d0, 16);
      if (mode > 1) {
        BlendPickAlpha(mode, o)(d, s, o, 16);
        for (int p = 0; p < 4; ++p) {
          // The weight is source alpha times opacity plus o, shifted by 8: alpha 255 at o = 200
          // gives (51000 + 200) >> 8 = 200. The alpha byte of d must stay as it was.
          int w = (s[p * 4 + 3] * o + o) >> 8;
          for (int c = 0; c < 3; ++c) EXPECT_EQ(d[p * 4 + c], colour(p, c, w, 8)) << mode;
          EXPECT_EQ(d[p * 4 + 3], d0[p * 4 + 3]);
        }
      }
      // mask x alpha
      std::memcpy(d, d0, 16);
      BlendPickMaskAlpha(mode)(d, s, m, 120, 90, 16);
      for (int p = 0; p < 4; ++p) {
        int w = gBlendMask.curve[m[p * 4]];
        for (int c = 0; c < 3; ++c) {
          // The 16-bit weight is source alpha times the curve weight, plus w for every mode but 0;
          // a curve weight of 0 or 1 must leave d as it was.
          int a = mode == 0 ? s[p * 4 + 3] * w : s[p * 4 + 3] * w + w;
          EXPECT_EQ(d[p * 4 + c], w <= 1 ? d0[p * 4 + c] : colour(p, c, a, 16)) << mode;
        }
      }
      // opacity (difference rounds toward zero)
      std::memcpy(d, d0, 16);
      if (mode > 0 && mode != kBlendScreen) {
        BlendPickPlain(mode, o)(d, s, o, 16);
        for (int i = 0; i < 16; ++i) {
          int diff = BlendExpected(mode, s[i], d0[i]) - d0[i];
          int step = mode == kBlendDifference ? diff * o / 256 : (diff * o) >> 8;
          if (mode == kBlendAdd) continue;  // span slot 10, checked with the kernels
          EXPECT_EQ(d[i], d0[i] + step) << mode;
        }
      }
    }
  }
}

// An unfilled slot gives an empty string rather than null, so EXPECT_STREQ can compare it.
TEST_F(Blend, KernelNames) {
  EXPECT_STREQ(BlendKernelName(0, 1), "BlendNormal");
  EXPECT_STREQ(BlendKernelName(2, 1), "BlendNormalMaskSimd");
  EXPECT_STREQ(BlendKernelName(1, 2 * kBlendPinLight), "BlendPinLightAlphaOpacity");
  EXPECT_STREQ(BlendKernelName(3, 2 * kBlendSoftLight), "BlendSoftLightMaskAlpha");
  EXPECT_STREQ(BlendKernelName(0, 38), "");
}
}  // namespace
