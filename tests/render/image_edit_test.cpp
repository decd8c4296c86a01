// The image-edit command and its operations: filters, resizing, rotation and
// operations between layers on small pictures, and the command's argument
// order and errors through compiled scripts.
#include "render/image_edit.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/window_context.h"
#include "core/worker_pool.h"
#include "image/image.h"
#include "image/layer.h"
#include "image/picture.h"
#include "image/text.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "render/blend_tables.h"
#include "render/render.h"
#include "render/span_kernels.h"
#include "script/command_table.h"
#include "../script/game_run.h"
#include "render_fixture.h"

namespace {
std::vector<uint32_t> gCodes;
void Collect(uint32_t code, uint8_t, const char*) { gCodes.push_back(code); }

LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

uint32_t Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return uint32_t{b} | uint32_t{g} << 8 | uint32_t{r} << 16 | uint32_t{a} << 24;
}

// Layers under "W0" with pictures given pixel by pixel.
class Edit : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderTestReset();
    gCodes.clear();
    ErrSetReportHook(Collect);
    ASSERT_EQ(WinAllocContexts(), 0);
    AppCreateObjectTrees();
  }
  void TearDown() override {
    WorkerStopAll();
    ErrSetReportHook(nullptr);
    AppResetState();
  }
  // A layer of w x h whose pixel i is f(x, y); w 0 leaves it without a picture.
  template <typename F>
  ObjectNode* Make(const char* name, int w, int h, F f) {
    ObjectNode* n = ObjCreateChild(gObjTrees.layer_root, (std::string("W0/") + name).c_str(), kObjLeaf, 1);
    EXPECT_NE(n, nullptr);
    LayerRecord* r = ObjAttachNewLayer(n);
    EXPECT_NE(r, nullptr);
    if (w > 0) {
      EXPECT_EQ(CgResize(r, w, h, name), 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint32_t v = f(x, y);
          std::memcpy(r->pixels + (static_cast<size_t>(y) * w + x) * 4, &v, 4);
        }
    }
    return n;
  }
  ObjectNode* Solid(const char* name, int w, int h, uint32_t v) {
    return Make(name, w, h, [v](int, int) { return v; });
  }
  static uint32_t Px(ObjectNode* n, int x, int y) {
    const LayerRecord* r = Rec(n);
    uint32_t v;
    std::memcpy(&v, r->pixels + (static_cast<size_t>(y) * r->width + x) * 4, 4);
    return v;
  }
  static std::vector<uint32_t> All(ObjectNode* n) {
    const LayerRecord* r = Rec(n);
    std::vector<uint32_t> v(static_cast<size_t>(r->width) * r->height);
    std::memcpy(v.data(), r->pixels, v.size() * 4);
    return v;
  }
};

// ---- Filters ------------------------------------------------------------------------------
TEST_F(Edit, FilterSpotValues) {
  struct Case {
    const char* what;
    int id;
    int64_t value;
    uint32_t in, out;
  } cases[] = {
      {"brightness 128 keeps", kFilterBrightness, 128, Bgra(10, 128, 250, 77), Bgra(10, 128, 250, 77)},
      {"brightness 256 adds 128", kFilterBrightness, 256, Bgra(10, 128, 250, 77), Bgra(138, 255, 255, 77)},
      {"brightness 0 takes 128", kFilterBrightness, 0, Bgra(10, 128, 250, 77), Bgra(0, 0, 122, 77)},
      {"threshold 0 is white", kFilterThreshold, 0, Bgra(0, 0, 0, 9), Bgra(255, 255, 255, 9)},
      {"threshold 256 is black", kFilterThreshold, 256, Bgra(255, 255, 255, 9), Bgra(0, 0, 0, 9)},
      {"sepia of black", kFilterSepia, 0, Bgra(0, 0, 0, 200), Bgra(0, 0, 17, 200)},
      {"negative", kFilterNegative, 0, Bgra(0, 100, 255, 3), Bgra(255, 155, 0, 3)},
  };
  for (const Case& c : cases) {
    ObjectNode* a = Solid(c.what, 3, 2, c.in);
    ASSERT_EQ(FilterApply(c.id, a, nullptr, 0, 0, 2, 1, c.value, 0, 0, 0), 0) << c.what;
    for (uint32_t v : All(a)) EXPECT_EQ(v, c.out) << c.what;
  }
}

// A filter takes its value in the range the command checks (the command
// itself never passes another): a value beyond it acts as the nearer end.
// Before, the blit's level
// overflowed the tone arithmetic (the first row was found by fuzzing), and the
// brightness, threshold and toned blit wrapped or overflowed.
TEST_F(Edit, FilterValuesBeyondTheirRangeActAsTheNearerEnd) {
  struct Case {
    int id;
    int64_t beyond, end;
  } cases[] = {
      {kFilterBlit, 0x4855474501DEDEDE, 256},
      {kFilterBlit, INT64_MIN, 0},
      {kFilterBlit, -1, 0},
      {kFilterBlit, 257, 256},
      {kFilterTonedBlit, 0x1000000, 0xFFFFFF},
      {kFilterTonedBlit, -1, 0},
      {kFilterTonedBlit, INT64_MAX, 0xFFFFFF},
      {kFilterBrightness, INT64_MAX, 256},
      {kFilterBrightness, INT64_MIN, 0},
      {kFilterThreshold, INT64_MAX, 256},
      {kFilterThreshold, INT64_MIN, 0},
      {kFilterWeightedBlur, int64_t{1} << 40, 256},
      {kFilterBoxBlurRgba, INT64_MAX, 256},
      {kFilterMosaic, int64_t{1} << 40, 256},
      {kFilterShuffle, INT64_MAX, 256},
  };
  auto pattern = [](int x, int y) { return Bgra(uint8_t(x * 37 + y), uint8_t(200 - y * 11), uint8_t(x * y * 5), 255); };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " " << c.beyond);
    ObjectNode* far = Make("far", 7, 5, pattern);
    ObjectNode* end = Make("end", 7, 5, pattern);
    ImageEditResetState();
    ASSERT_EQ(FilterApply(c.id, far, nullptr, 0, 0, 6, 4, c.beyond, 0, 0, 0), 0);
    ImageEditResetState();
    ASSERT_EQ(FilterApply(c.id, end, nullptr, 0, 0, 6, 4, c.end, 0, 0, 0), 0);
    EXPECT_EQ(All(far), All(end));
    LayerRemove(far);
    LayerRemove(end);
  }
}

TEST_F(Edit, FilterRectangleCropsOrGoesToTheSecondLayer) {
  ObjectNode* a = Make("a", 4, 3, [](int x, int y) { return Bgra(uint8_t(x), uint8_t(y), 0, 255); });
  ObjectNode* b = Make("b", 0, 0, [](int, int) { return 0u; });
  // Into B: A stays, B gets the 2 x 2 rectangle.
  ASSERT_EQ(FilterApply(kFilterNegative, a, b, 1, 1, 2, 2, 0, 0, 1, 0), 0);
  EXPECT_EQ(Rec(a)->width, 4);
  ASSERT_EQ(Rec(b)->width, 2);
  ASSERT_EQ(Rec(b)->height, 2);
  EXPECT_EQ(Px(b, 0, 0), Bgra(254, 254, 255, 255));
  EXPECT_EQ(Px(b, 1, 1), Bgra(253, 253, 255, 255));
  // Into A itself: the rectangle also crops it; a reversed one changes nothing.
  ASSERT_EQ(FilterApply(kFilterFlipV, a, nullptr, 0, 1, 3, 2, 0, 0, 0, 0), 0);
  ASSERT_EQ(Rec(a)->height, 2);
  EXPECT_EQ(Px(a, 3, 0), Bgra(3, 2, 0, 255));
  EXPECT_EQ(Px(a, 3, 1), Bgra(3, 1, 0, 255));
  const std::vector<uint32_t> before = All(a);
  EXPECT_EQ(FilterApply(kFilterNegative, a, nullptr, 3, 0, 1, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(All(a), before);
}

TEST_F(Edit, BoxBlurWiderThanTheLineAveragesTheWholeLine) {
  ObjectNode* a = Make("a", 4, 1, [](int x, int) { return Bgra(uint8_t(x * 40), 0, 0, uint8_t(x * 80)); });
  ASSERT_EQ(FilterApply(kFilterBoxBlurH, a, nullptr, 0, 0, 3, 0, 50, 0, 0, 0), 0);
  // (0 + 40 + 80 + 120) / 4; the alpha flag is 0, so alpha is copied.
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(Px(a, x, 0) & 0xFF, 60u);
    EXPECT_EQ(Px(a, x, 0) >> 24, uint32_t(x * 80));
  }
}

TEST_F(Edit, WeightedBlurOfTheWidestRadiusOnANarrowPictureKeepsPixelsWithoutWeight) {
  ObjectNode* a = Make("a", 100, 2, [](int x, int y) { return Bgra(uint8_t(x), uint8_t(y * 9), 7, 255); });
  ASSERT_EQ(FilterApply(kFilterWeightedBlur, a, nullptr, 0, 0, 99, 1, 256, 0, 0, 0), 0);
  // Position 0's taps all have weight 0: the pixel is kept.
  EXPECT_EQ(Px(a, 0, 0), Bgra(0, 0, 7, 255));
  ObjectNode* s = Solid("s", 5, 5, Bgra(90, 80, 70, 255));
  ASSERT_EQ(FilterApply(kFilterWeightedBlur, s, nullptr, 0, 0, 4, 4, 2, 0, 0, 0), 0);
  for (uint32_t v : All(s)) EXPECT_EQ(v, Bgra(90, 80, 70, 255));
}

// The blurs by their definitions, pixel by pixel: the window of each output is
// cut to the rectangle's line; box divides by the pixel count, weighted by the
// sum of the weights taken from entry 0 at the window's first pixel.
std::vector<uint8_t> ReferenceBlur(const std::vector<uint8_t>& pic, int w, int x1, int y1, int x2, int y2, int r,
                                   bool weighted, bool horizontal, bool vertical, unsigned mask) {
  const int rw = x2 - x1 + 1, rh = y2 - y1 + 1;
  std::vector<int64_t> wt(2 * r + 1, 1);
  const int c = r, q = 2 * r / 8;
  for (int i = c - q; i <= c + q; ++i) wt[i] = 512;
  for (int i = c - q - 1; i >= 0; --i) wt[i] = wt[i + 1] / 2;
  for (int i = c + q + 1; i <= 2 * r; ++i) wt[i] = wt[i - 1] / 2;
  std::vector<uint8_t> cur(static_cast<size_t>(rw) * rh * 4);
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x)
      for (int ch = 0; ch < 4; ++ch) cur[(y * rw + x) * 4 + ch] = pic[((y1 + y) * w + x1 + x) * 4 + ch];
  for (int pass = 0; pass < 2; ++pass) {
    if ((pass == 0 && !horizontal) || (pass == 1 && !vertical)) continue;
    std::vector<uint8_t> out = cur;
    const int n = pass == 0 ? rw : rh;
    for (int line = 0; line < (pass == 0 ? rh : rw); ++line)
      for (int p = 0; p < n; ++p) {
        const int lo = std::max(0, p - r), hi = std::min(n - 1, p + r);
        auto at = [&](int i) { return pass == 0 ? (line * rw + i) * 4 : (i * rw + line) * 4; };
        for (int ch = 0; ch < 4; ++ch) {
          if (!(mask >> ch & 1)) continue;
          int64_t sum = 0, div = 0;
          for (int i = lo; i <= hi; ++i) {
            const int64_t weight = weighted ? wt[i - lo] : 1;
            sum += cur[at(i) + ch] * weight;
            div += weight;
          }
          if (div) out[at(p) + ch] = static_cast<uint8_t>(sum / div);
        }
      }
    cur = out;
  }
  return cur;
}

TEST_F(Edit, BlursMatchTheirDefinitionOnTheWorkers) {
  WorkerStart(3);
  const int w = 70, h = 80;
  uint32_t seed = 5;
  ObjectNode* a = Make("a", w, h, [&](int, int) { return seed = seed * 1103515245u + 12345u; });
  Rec(a)->alpha_flag = 1;
  std::vector<uint8_t> pic(Rec(a)->pixels, Rec(a)->pixels + static_cast<size_t>(w) * h * 4);
  struct Case {
    int id;
    bool weighted, horizontal, vertical;
    unsigned mask;
  } cases[] = {{kFilterBoxBlurH, false, true, false, 15},   {kFilterBoxBlurV, false, false, true, 15},
               {kFilterBoxBlurRgba, false, true, true, 15}, {kFilterBoxBlurAlpha, false, true, true, 8},
               {kFilterWeightedBlur, true, true, true, 15}, {kFilterWeightedBlurAlpha, true, true, true, 8}};
  for (const Case& c : cases) {
    for (int r : {1, 4, 90}) {
      ObjectNode* b =
          Make(("b" + std::to_string(c.id) + "_" + std::to_string(r)).c_str(), 1, 1, [](int, int) { return 0u; });
      ASSERT_EQ(FilterApply(c.id, a, b, 3, 2, 66, 77, r, 0, 1, 0), 0);
      const std::vector<uint8_t> want =
          ReferenceBlur(pic, w, 3, 2, 66, 77, r, c.weighted, c.horizontal, c.vertical, c.mask);
      ASSERT_EQ(Rec(b)->width, 64);
      EXPECT_EQ(std::vector<uint8_t>(Rec(b)->pixels, Rec(b)->pixels + want.size()), want) << c.id << " radius " << r;
    }
  }
}

// The vector kernels against the definition on random pictures: odd widths
// (spans that are not whole blocks of four pixels), rectangles touching and
// not touching the edges, one-pixel lines, radii whose weight sums take the
// float quotients and the wide ones that divide exactly, windows just within
// and just beyond 16-bit sums, and pictures tall enough that the rows are
// split between the workers.
TEST_F(Edit, BlurKernelsMatchTheDefinitionOnOddSizesAndRectangles) {
  WorkerStart(3);
  struct Shape {
    int w, h, x1, y1, x2, y2;
  } shapes[] = {{1, 1, 0, 0, 0, 0},     {3, 130, 0, 0, 2, 129},   {37, 9, 0, 0, 36, 8},   {131, 67, 5, 1, 128, 66},
                {83, 97, 0, 3, 82, 96}, {200, 70, 17, 0, 199, 0}, {300, 4, 0, 0, 299, 3}, {6, 300, 1, 0, 5, 299}};
  struct Case {
    int id;
    bool weighted, horizontal, vertical;
    unsigned mask;
    uint8_t alpha_flag;
  } cases[] = {{kFilterBoxBlurH, false, true, false, 15, 1},      {kFilterBoxBlurV, false, false, true, 7, 0},
               {kFilterBoxBlurRgba, false, true, true, 15, 1},    {kFilterBoxBlurAlpha, false, true, true, 8, 0},
               {kFilterWeightedBlur, true, true, true, 7, 0},     {kFilterWeightedBlur, true, true, true, 15, 1},
               {kFilterWeightedBlurAlpha, true, true, true, 8, 1}};
  uint32_t seed = 11;
  int made = 0;
  const SpanForm installed = gSpan.form;
  for (const Shape& z : shapes) {
    ObjectNode* a = Make(("p" + std::to_string(made++)).c_str(), z.w, z.h,
                         [&](int, int) { return seed = seed * 1103515245u + 12345u; });
    const std::vector<uint8_t> pic(Rec(a)->pixels, Rec(a)->pixels + static_cast<size_t>(z.w) * z.h * 4);
    for (const Case& c : cases) {
      Rec(a)->alpha_flag = c.alpha_flag;
      // 128 and 129: the widest window whose sums fit 16 bits, and the next.
      for (int r : {0, 1, 2, 5, 6, 7, 13, 40, 64, 128, 129}) {
        const std::vector<uint8_t> want = ReferenceBlur(pic, z.w, z.x1, z.y1, z.x2, z.y2, std::max(r, 1), c.weighted,
                                                        c.horizontal, c.vertical, c.mask);
        // The widest vector form the processor has, and the 16-byte forms.
        for (SpanForm form : {installed, kSpanFormSse2}) {
          gSpan.form = form;
          ObjectNode* b = Make(("q" + std::to_string(made++)).c_str(), 1, 1, [](int, int) { return 0u; });
          ASSERT_EQ(FilterApply(c.id, a, b, z.x1, z.y1, z.x2, z.y2, r, 0, 1, 0), 0);
          ASSERT_EQ(Rec(b)->width, z.x2 - z.x1 + 1);
          ASSERT_EQ(std::vector<uint8_t>(Rec(b)->pixels, Rec(b)->pixels + want.size()), want)
              << "filter " << c.id << " mask " << c.mask << " radius " << r << " picture " << z.w << "x" << z.h
              << " form " << int(form);
        }
      }
    }
  }
}

TEST_F(Edit, AlphaRampAndFillSetTheAlphaFlag) {
  ObjectNode* a = Solid("a", 4, 2, Bgra(1, 2, 3, 255));
  ASSERT_EQ(FilterApply(kFilterAlphaRamp, a, nullptr, 0, 0, 3, 1, -1, -1, 0, 0), 0);
  for (uint32_t v : All(a)) EXPECT_EQ(v >> 24, 0u);
  EXPECT_EQ(Rec(a)->alpha_flag, 1);
  ObjectNode* r = Solid("r", 5, 1, Bgra(1, 2, 3, 255));
  ASSERT_EQ(FilterApply(kFilterAlphaRamp, r, nullptr, 0, 0, 4, 0, 1, 3, 0, 0), 0);
  const uint32_t want[5] = {255, 255, 128, 0, 0};  // kept, then 255 x (255 - 127) / 255, ...
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(r, x, 0) >> 24, want[x]) << x;

  ObjectNode* f = Solid("f", 3, 3, Bgra(9, 9, 9, 9));
  ASSERT_EQ(FilterApply(kFilterFill, f, nullptr, 0, 0, 2, 2, int64_t{0xFF000000}, 0, 0, 3), 0);
  EXPECT_EQ(Rec(f)->alpha_flag, 0);
  EXPECT_EQ(Px(f, 1, 1), 0xFF000000u);
  ASSERT_EQ(FilterApply(kFilterFill, f, nullptr, 1, 1, 1, 1, int64_t{0xFF000000}, 0, 0, 3), 0);
  EXPECT_EQ(Rec(f)->alpha_flag, 1);
  ASSERT_EQ(FilterApply(kFilterFill, f, nullptr, 0, 0, 0, 0, 0x123456, 0, 0, 1), 0);
  EXPECT_EQ(Px(f, 0, 0), 0xFF123456u);
  // Into B: the whole picture, filled over the rectangle.
  ObjectNode* b = Solid("b", 1, 1, 0u);
  ASSERT_EQ(FilterApply(kFilterFill, f, b, 0, 0, 0, 0, 0x00FF00, 0, 1, 1), 0);
  ASSERT_EQ(Rec(b)->width, 3);
  EXPECT_EQ(Px(b, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(Px(b, 2, 2), 0xFF000000u);
}

TEST_F(Edit, ShuffleFollowsTheEnginesOwnGenerator) {
  // The classic sequence from seed 1.
  const int first[5] = {41, 18467, 6334, 26500, 19169};
  for (int v : first) EXPECT_EQ(ImageEditRand(), v);
  ImageEditResetState();
  // Value 1 is no round: an unchanged copy.
  auto pattern = [](int x, int y) { return Bgra(uint8_t(10 + x), uint8_t(20 + y), 30, uint8_t(x + 2 * y)); };
  ObjectNode* same = Make("same", 2, 2, pattern);
  ASSERT_EQ(FilterApply(kFilterShuffle, same, nullptr, 0, 0, 1, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(Px(same, 1, 0), pattern(1, 0));
  // One round on a 2 x 2 picture: the blocks of the two passes take orders 17
  // and 11; colours move, alpha stays.
  ObjectNode* a = Make("a", 2, 2, pattern);
  ASSERT_EQ(FilterApply(kFilterShuffle, a, nullptr, 0, 0, 1, 1, 2, 0, 0, 0), 0);
  auto colour = [&](int x, int y) { return pattern(x, y) & 0xFFFFFF; };
  EXPECT_EQ(Px(a, 0, 0), colour(0, 0) | 0u << 24);
  EXPECT_EQ(Px(a, 1, 0), colour(1, 1) | 1u << 24);
  EXPECT_EQ(Px(a, 0, 1), colour(0, 1) | 2u << 24);
  EXPECT_EQ(Px(a, 1, 1), colour(1, 0) | 3u << 24);
}

TEST_F(Edit, ShuffleOfAHugeValueEndsAsTheLastUsefulRoundLeavesIt) {
  // Rounds past the rectangle's size touch no block and draw no number: a
  // value of 2^63 - 1 gives what the last useful round gave, at once.
  auto pattern = [](int x, int y) { return Bgra(uint8_t(x * 29 + y), uint8_t(y * 7), uint8_t(x ^ y), 255); };
  ObjectNode* huge = Make("huge", 5, 4, pattern);
  ObjectNode* enough = Make("enough", 5, 4, pattern);
  ImageEditResetState();
  ASSERT_EQ(FilterApply(kFilterShuffle, huge, nullptr, 0, 0, 4, 3, INT64_MAX, 0, 0, 0), 0);
  const int after_huge = ImageEditRand();
  ImageEditResetState();
  ASSERT_EQ(FilterApply(kFilterShuffle, enough, nullptr, 0, 0, 4, 3, 40, 0, 0, 0), 0);
  EXPECT_EQ(ImageEditRand(), after_huge);
  EXPECT_EQ(All(huge), All(enough));
}

TEST_F(Edit, SwirlOfARectangleReadsThePictureWithItsStride) {
  auto pattern = [](int x, int y) { return Bgra(uint8_t(x * 17), uint8_t(y * 13), uint8_t(x ^ y), 255); };
  ObjectNode* big = Make("big", 8, 6, pattern);
  ObjectNode* part = Make("part", 5, 4, [&](int x, int y) { return pattern(x + 2, y + 1); });
  ASSERT_EQ(FilterApply(kFilterSwirl, big, nullptr, 2, 1, 6, 4, 900, 0, 0, 0), 0);
  ASSERT_EQ(FilterApply(kFilterSwirl, part, nullptr, 0, 0, 4, 3, 900, 0, 0, 0), 0);
  EXPECT_EQ(All(big), All(part));
}

TEST_F(Edit, WavesStayInsideThePicture) {
  for (int64_t amplitude : {int64_t{0}, int64_t{3}, int64_t{1} << 40, -(int64_t{1} << 62)}) {
    ObjectNode* a =
        Make(("w" + std::to_string(amplitude)).c_str(), 1, 3, [](int, int y) { return Bgra(uint8_t(y), 0, 0, 255); });
    for (int id : {kFilterWaveRows, kFilterWaveColumns, kFilterWaveBoth})
      EXPECT_EQ(FilterApply(id, a, nullptr, 0, 0, 0, 2, amplitude, 45, 0, 0), 0);
  }
}

// ---- Resizing -------------------------------------------------------------------------------
TEST_F(Edit, LanczosFromOnePixelAndToOnePixel) {
  ObjectNode* one = Solid("one", 1, 1, Bgra(200, 100, 0, 255));
  ASSERT_EQ(CgResample(one, nullptr, 0, 0, 0, 0, 500, 100, 0, 51), 0);
  ASSERT_EQ(Rec(one)->width, 5);
  // The weight sum starts at 1, so a full tap gives a little less in each of
  // the two passes; an alpha above 252 becomes 255. Between the source
  // positions the mirrored taps all read the one pixel.
  for (uint32_t v : All(one)) {
    EXPECT_NEAR(static_cast<int>(v & 0xFF), 198, 2);
    EXPECT_NEAR(static_cast<int>(v >> 8 & 0xFF), 98, 2);
    EXPECT_EQ(v >> 24, 255u);
  }
  ObjectNode* wide = Make("wide", 8192, 1, [](int x, int) { return Bgra(uint8_t(x & 1 ? 100 : 50), 0, 0, 255); });
  ASSERT_EQ(CgResample(wide, nullptr, 0, 0, 819100, 0, 100, 100, 0, 51), 0);
  ASSERT_EQ(Rec(wide)->width, 1);
  EXPECT_NEAR(static_cast<int>(Px(wide, 0, 0) & 0xFF), 75, 3);
}

// The vector form of the Lanczos resize writes the plain form's bytes: pictures
// of random bytes (alpha near opaque as often as anywhere else), shrunk and
// grown by many factors, from and to one pixel, 1 to 8 pixels across (the
// vector steps reach past such a row), and with one and three workers.
TEST_F(Edit, LanczosVectorFormMatchesThePlainForm) {
  if (!EditHasVectorForm()) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(77);
  const int sizes[][4] = {{64, 48, 32, 24}, {64, 48, 31, 23}, {40, 30, 80, 60},   {50, 40, 49, 39}, {97, 13, 23, 41},
                          {1, 1, 9, 9},     {9, 9, 1, 1},     {2, 3, 17, 5},      {300, 7, 37, 3},  {8, 8, 8, 8},
                          {5, 33, 3, 70},   {33, 5, 70, 3},   {200, 150, 13, 11}, {16, 16, 64, 64}};
  for (int workers : {0, 3}) {
    if (workers) {
      ASSERT_TRUE(WorkerStart(workers));
    }
    for (const auto& z : sizes) {
      const int w = z[0], h = z[1], dw = z[2], dh = z[3];
      std::vector<uint8_t> src(static_cast<size_t>(w) * (h + 1) * 4 + 4);
      for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i % 4 == 3 && rng() % 2 ? 250 + rng() % 6 : rng());
      std::vector<uint8_t> plain(static_cast<size_t>(dw) * dh * 4, 1), vector = plain;
      ASSERT_EQ(CgResizeLanczosForm(plain.data(), src.data(), w, h, dw, dh, EditForm::kPlain), 0);
      ASSERT_EQ(CgResizeLanczosForm(vector.data(), src.data(), w, h, dw, dh, EditForm::kVector), 0);
      ASSERT_EQ(vector, plain) << w << "x" << h << " to " << dw << "x" << dh << ", " << workers << " workers";
    }
  }
}

// The vector form's division gives the plain form's quotient for sums at and
// beside every multiple of the weight sum that the clamp can keep (where a
// rounded reciprocal alone would come out a hair below the integer), over
// weight sums from 1 to the largest the form takes.
TEST(LanczosDivision, VectorQuotientsAreExact) {
  if (!EditHasVectorForm()) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(3);
  std::vector<int64_t> divisors = {1, 2, 3, 7, 255, 256, 49151, 65535, 65536, 65537, 99991, (int64_t{1} << 20) - 1};
  for (int i = 0; i < 300; ++i) divisors.push_back(1 + rng() % ((1 << 20) - 1));
  for (int64_t w : divisors) {
    for (int64_t k = -2; k <= 258; ++k) {
      int32_t sums[4];
      for (int64_t d = -1; d <= 1; ++d) {
        const int64_t base = std::clamp<int64_t>(k * w + d, INT32_MIN + 2, INT32_MAX - 2);
        for (int c = 0; c < 4; ++c) sums[c] = static_cast<int32_t>(base + (c == 3 ? 0 : c - 1));
        uint8_t got[4];
        CgLanczosQuotients(sums, w, got);
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(got[c], std::clamp<int64_t>(sums[c] / w, 0, 255)) << "sum " << sums[c] << " over " << w;
      }
    }
  }
}

TEST_F(Edit, EveryMethodKeepsASolidColourAndItsSize) {
  for (int mode : {10, 21, 31, 41}) {
    ObjectNode* a = Solid(("m" + std::to_string(mode)).c_str(), 4, 3, Bgra(40, 80, 120, 255));
    ASSERT_EQ(CgResample(a, nullptr, 0, 0, 300, 200, 700, 500, 0, mode), 0) << mode;
    ASSERT_EQ(Rec(a)->width, 7);
    ASSERT_EQ(Rec(a)->height, 5);
    EXPECT_EQ(Px(a, 0, 0), Bgra(40, 80, 120, 255)) << mode;
    EXPECT_EQ(Px(a, 3, 2), Bgra(40, 80, 120, 255)) << mode;
  }
  // A mode without a method leaves a cleared picture, not an undefined one.
  ObjectNode* z = Solid("z", 2, 2, Bgra(1, 1, 1, 1));
  ASSERT_EQ(CgResample(z, nullptr, 0, 0, 100, 100, 300, 300, 0, 61), 0);
  for (uint32_t v : All(z)) EXPECT_EQ(v, 0u);
}

TEST_F(Edit, BicubicEdgesReadOnlyThePicture) {
  ObjectNode* a = Make("a", 3, 3, [](int x, int y) { return Bgra(uint8_t(x * 100), uint8_t(y * 100), 0, 255); });
  ASSERT_EQ(CgResample(a, nullptr, 0, 0, 200, 200, 800, 800, 0, 31), 0);
  EXPECT_EQ(Px(a, 0, 0), Bgra(0, 0, 0, 255));
  const uint32_t corner = Px(a, 7, 7);
  EXPECT_GE(corner & 0xFF, 180u);
  EXPECT_GE((corner >> 8) & 0xFF, 180u);
}

// Bicubic by its definition, one output pixel at a time on one thread: 16 taps
// weighted by the truncated products of the table's row and column weights,
// taps beyond the picture reading its edge, positions outside it transparent.
void ReferenceBicubic(uint8_t* dst, const uint8_t* src, int x1, int y1, int x2, int y2, int w, int h, int dw, int dh) {
  auto weight = [](int i) {
    const double x = std::abs(i) / 256.0;
    return static_cast<int64_t>(
        std::trunc((x <= 1 ? x * x * x - 2 * x * x + 1 : -x * x * x + 5 * x * x - 8 * x + 4) * 256));
  };
  auto position = [](int i, int d, int a, int b) { return ((int64_t{i} * 65536 / d) * (int64_t{b} - a + 1)) >> 8; };
  for (int r = 0; r < dh; ++r)
    for (int c = 0; c < dw; ++c) {
      uint8_t* o = dst + (static_cast<size_t>(r) * dw + c) * 4;
      const int64_t py = position(r, dh, y1, y2), px = position(c, dw, x1, x2);
      const int64_t sy = y1 + (py >> 8), sx = x1 + (px >> 8);
      std::memset(o, 0, 4);
      if (sy < 0 || sy >= h || sx < 0 || sx >= w) continue;
      const int fy = static_cast<int>(py & 255), fx = static_cast<int>(px & 255);
      int64_t sum[4] = {}, wsum = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const int64_t wt = (weight(fy + 256 - 256 * j) * weight(fx + 256 - 256 * i)) >> 8;
          const int64_t ty = std::clamp<int64_t>(sy - 1 + j, 0, h - 1), tx = std::clamp<int64_t>(sx - 1 + i, 0, w - 1);
          for (int ch = 0; ch < 4; ++ch) sum[ch] += src[(ty * w + tx) * 4 + ch] * wt;
          wsum += wt;
        }
      for (int ch = 0; ch < 4; ++ch)
        o[ch] =
            wsum > 0 ? static_cast<uint8_t>(std::clamp<int64_t>(sum[ch] / wsum, 0, 255)) : src[(sy * w + sx) * 4 + ch];
    }
}

TEST_F(Edit, BicubicRowsOnTheWorkersMatchTheDefinition) {
  WorkerStart(3);
  struct Case {
    int w, h, x1, y1, x2, y2, dw, dh;
  } cases[] = {{37, 91, 0, 0, 36, 90, 18, 45}, {37, 91, 0, 0, 36, 90, 75, 200}, {50, 70, -5, 3, 60, 80, 33, 131},
               {1, 1, 0, 0, 0, 0, 3, 67},      {64, 3, 10, 0, 20, 2, 129, 65},  {90, 90, 0, 0, 89, 89, 1, 1}};
  uint32_t seed = 3;
  for (const Case& c : cases) {
    std::vector<uint8_t> src(static_cast<size_t>(c.w) * c.h * 4 + 64);
    for (auto& v : src) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    std::vector<uint8_t> got(static_cast<size_t>(c.dw) * c.dh * 4, 0xAB), want(got.size());
    CgResizeFixedPoint(got.data(), src.data(), c.x1, c.y1, c.x2, c.y2, c.w, c.h, c.dw, c.dh);
    ReferenceBicubic(want.data(), src.data(), c.x1, c.y1, c.x2, c.y2, c.w, c.h, c.dw, c.dh);
    EXPECT_EQ(got, want) << c.w << "x" << c.h << " to " << c.dw << "x" << c.dh;
  }
}

TEST_F(Edit, ASecondLayerOfTheTransposedSizeGetsItsOwnBlock) {
  ObjectNode* a = Solid("a", 4, 2, Bgra(5, 5, 5, 255));
  ObjectNode* b = Solid("b", 2, 4, Bgra(0, 0, 0, 0));
  ASSERT_EQ(CgResample(a, b, 0, 0, 300, 100, 200, 400, 1, 10), 0);
  EXPECT_EQ(Rec(b)->width, 2);
  ASSERT_EQ(CgRotate(a, b, 180, 1, 11), 0);
  EXPECT_EQ(Rec(b)->width, 4);
  EXPECT_EQ(Rec(b)->height, 2);
  EXPECT_EQ(Px(b, 3, 1), Bgra(5, 5, 5, 255));
}

TEST_F(Edit, CanvasMargins) {
  ObjectNode* a = Solid("a", 2, 2, Bgra(1, 2, 3, 255));
  ASSERT_EQ(CgResizeCanvas(a, nullptr, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(Rec(a)->alpha_flag, 0);
  ASSERT_EQ(CgResizeCanvas(a, nullptr, 0, 1, 1, 0, 1), 0);
  ASSERT_EQ(Rec(a)->width, 4);
  ASSERT_EQ(Rec(a)->height, 3);
  EXPECT_EQ(Rec(a)->alpha_flag, 1);
  EXPECT_EQ(Px(a, 0, 0), kTransparentFillColour);
  EXPECT_EQ(Px(a, 1, 0), Bgra(1, 2, 3, 255));
  EXPECT_EQ(Px(a, 3, 2), kTransparentFillColour);
  // Negative margins crop; a size of 0 is refused and changes nothing.
  ASSERT_EQ(CgResizeCanvas(a, nullptr, 0, -1, -1, 0, -1), 0);
  EXPECT_EQ(Rec(a)->width, 2);
  EXPECT_EQ(All(a), std::vector<uint32_t>(4, Bgra(1, 2, 3, 255)));
  EXPECT_EQ(CgResizeCanvas(a, nullptr, 0, -1, -1, 0, 0), -1);
  EXPECT_EQ(Rec(a)->width, 2);
}

// ---- Rotation ----------------------------------------------------------------------------------
TEST_F(Edit, QuarterTurnsAreExactOnOddAndEvenSquares) {
  for (int n : {3, 4}) {
    for (int mode : {11, 12, 0}) {
      auto p = [](int x, int y) { return Bgra(uint8_t(x), uint8_t(y), 9, 255); };
      ObjectNode* a = Make(("q" + std::to_string(n) + "_" + std::to_string(mode)).c_str(), n, n, p);
      ASSERT_EQ(mode ? CgRotate(a, nullptr, 90, 0, mode) : CgRotateInPlace(a, nullptr, 90, 0, 10), 0);
      // Clockwise: the top row comes from the left column, read upward.
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) EXPECT_EQ(Px(a, x, y), p(y, n - 1 - x)) << n << " " << mode;
      EXPECT_EQ(Rec(a)->alpha_flag, 1);
    }
  }
}

TEST_F(Edit, TurnsKeepTheSizeAndClearTheUncoveredArea) {
  ObjectNode* a = Solid("a", 6, 2, Bgra(7, 7, 7, 255));
  ASSERT_EQ(CgRotate(a, nullptr, 90, 0, 11), 0);
  EXPECT_EQ(Rec(a)->width, 6);
  EXPECT_EQ(Px(a, 0, 0), 0u);  // outside the turned picture
  EXPECT_EQ(Px(a, 3, 0), Bgra(7, 7, 7, 255));
  ObjectNode* b = Solid("b", 9, 9, Bgra(7, 7, 7, 255));
  ASSERT_EQ(CgRotateInPlace(b, nullptr, 45, 0, 10), 0);
  EXPECT_EQ(Px(b, 0, 0), 0u);
  EXPECT_EQ(Px(b, 4, 4), Bgra(7, 7, 7, 255));
  ObjectNode* c = Solid("c", 3, 3, Bgra(1, 1, 1, 255));
  Rec(c)->alpha_flag = 0;
  ASSERT_EQ(CgRotate(c, nullptr, 360, 0, 11), 0);
  EXPECT_EQ(Rec(c)->alpha_flag, 0);
  EXPECT_EQ(All(c), std::vector<uint32_t>(9, Bgra(1, 1, 1, 255)));
  for (int64_t angle : {int64_t{33}, int64_t{-1} << 40, INT64_MAX})
    EXPECT_EQ(CgRotateInPlace(c, nullptr, angle, 0, 10), 0);
}

// ---- Operations between layers ------------------------------------------------------------------
TEST_F(Edit, OverlayAtAnOffsetAndOutside) {
  ObjectNode* a = Solid("a", 2, 2, Bgra(200, 0, 0, 255));
  ObjectNode* b = Solid("b", 4, 4, Bgra(0, 0, 50, 255));
  ASSERT_EQ(CgOverlay(a, b, 3, 3), 0);
  EXPECT_EQ(Px(b, 3, 3), Bgra(200, 0, 0, 255));
  EXPECT_EQ(Px(b, 2, 2), Bgra(0, 0, 50, 255));
  EXPECT_EQ(Rec(b)->alpha_flag, 1);
  Rec(b)->alpha_flag = 0;
  const std::vector<uint32_t> before = All(b);
  ASSERT_EQ(CgOverlay(a, b, -(int64_t{1} << 32) + 1, 0), 0);  // far left: no overlap
  EXPECT_EQ(All(b), before);
  EXPECT_EQ(Rec(b)->alpha_flag, 1);
  Rec(b)->alpha_flag = 0;
  Rec(a)->opacity = 0;
  ASSERT_EQ(CgOverlay(a, b, 0, 0), 0);
  EXPECT_EQ(Rec(b)->alpha_flag, 0);
}

TEST_F(Edit, KeepEqualAndDifferentWithItself) {
  auto p = [](int x, int y) { return Bgra(uint8_t(x), uint8_t(y), 3, 200); };
  ObjectNode* a = Make("a", 3, 3, p);
  ASSERT_EQ(CgKeepEqual(a, a, 0, 0), 0);
  EXPECT_EQ(Px(a, 2, 1), p(2, 1));
  ASSERT_EQ(CgKeepDifferent(a, a, 0, 0), 0);
  EXPECT_EQ(All(a), std::vector<uint32_t>(9, 0u));
  // Shifted onto itself: A is read as it was before the call.
  ObjectNode* s = Make("s", 3, 1, [](int x, int) { return Bgra(uint8_t(x), 0, 0, 255); });
  ASSERT_EQ(CgKeepDifferent(s, s, 1, 0), 0);
  EXPECT_EQ(Px(s, 1, 0), Bgra(0, 0, 0, 255));
  EXPECT_EQ(Px(s, 2, 0), Bgra(1, 0, 0, 255));
}

TEST_F(Edit, MaskedBlendNeedsCAndReadsBOnlyWhereItHasPixels) {
  ObjectNode* a = Solid("a", 4, 4, Bgra(0, 0, 0, 255));
  ObjectNode* b = Solid("b", 2, 2, Bgra(255, 255, 255, 255));
  ObjectNode* c = Solid("c", 4, 4, Bgra(9, 9, 9, 9));
  ASSERT_EQ(CgBlendMasked(a, b, nullptr, 0, 0, 128), 0);
  ASSERT_EQ(CgBlendMasked(a, b, c, 0, 0, 999), 0);  // weight held to 255: C takes B
  EXPECT_EQ(Px(c, 1, 1), Bgra(255, 255, 255, 255));
  EXPECT_EQ(Px(c, 3, 3), Bgra(9, 9, 9, 9));  // beyond B: not written
  EXPECT_EQ(Rec(c)->alpha_flag, 1);
}

// The weight moves C from A towards B by (weight + 1) / 256, the weight held to
// 255 above; below, -1 (a share of 0) leaves C equal to A, and a lower weight
// would move C away from B out of the bytes' range, so it acts as -1.
TEST_F(Edit, MaskedBlendWeightsFromNoneToAll) {
  struct Case {
    int64_t weight;
    uint8_t want;
  } cases[] = {{INT64_MIN, 100}, {-2, 100}, {-1, 100}, {0, 99}, {127, 75}, {255, 50}, {INT64_MAX, 50}};
  ObjectNode* a = Solid("a", 2, 1, Bgra(100, 100, 100, 100));
  ObjectNode* b = Solid("b", 2, 1, Bgra(50, 50, 50, 50));
  ObjectNode* c = Solid("c", 2, 1, 0);
  for (const Case& k : cases) {
    ASSERT_EQ(CgBlendMasked(a, b, c, 0, 0, k.weight), 0);
    EXPECT_EQ(Px(c, 1, 0), Bgra(k.want, k.want, k.want, k.want)) << k.weight;
  }
}

TEST_F(Edit, TrimToTheVisibleBox) {
  ObjectNode* a = Make("a", 5, 4, [](int x, int y) { return Bgra(1, 1, 1, x >= 1 && x <= 2 && y == 2 ? 255 : 0); });
  ObjectNode* b = Make("b", 0, 0, [](int, int) { return 0u; });
  ASSERT_EQ(CgAutoTrim(a, b, 1, 0, 0), 0);
  EXPECT_EQ(Rec(b)->width, 5);
  ASSERT_EQ(CgAutoTrim(a, b, 1, 15, 0), 0);
  EXPECT_EQ(Rec(b)->width, 2);
  EXPECT_EQ(Rec(b)->height, 1);
  // Nothing above the threshold: the whole picture stays.
  ObjectNode* clear = Solid("clear", 3, 2, 0u);
  ASSERT_EQ(CgAutoTrim(clear, nullptr, 0, 15, 0), 0);
  EXPECT_EQ(Rec(clear)->width, 3);
  EXPECT_EQ(Rec(clear)->height, 2);
}

TEST_F(Edit, LayersWithoutPicturesAreNeverTouched) {
  ObjectNode* empty = Make("empty", 0, 0, [](int, int) { return 0u; });
  Rec(empty)->pixels = nullptr;
  Rec(empty)->owned_block = nullptr;
  ObjectNode* b = Solid("b", 2, 2, Bgra(1, 2, 3, 4));
  EXPECT_EQ(FilterApply(kFilterNegative, empty, b, 0, 0, 1, 1, 0, 0, 1, 0), 0);
  EXPECT_EQ(CgResample(empty, b, 0, 0, 100, 100, 200, 200, 1, 10), 0);
  EXPECT_EQ(CgRotate(empty, b, 90, 1, 11), 0);
  EXPECT_EQ(CgOverlay(empty, b, 0, 0), 0);
  EXPECT_EQ(CgAutoTrim(empty, b, 1, 15, 0), 0);
  EXPECT_EQ(CgResizeCanvas(empty, b, 1, 1, 1, 1, 1), 0);
  EXPECT_EQ(All(b), std::vector<uint32_t>(4, Bgra(1, 2, 3, 4)));
  EXPECT_EQ(CgOverlay(b, empty, 0, 0), 0);  // B without a block is refused
  EXPECT_TRUE(gCodes.empty());
}

TEST_F(Edit, ACopyTakesTheAnimationPlayerAlongButNotFromItself) {
  static LayerRecord* moved[2];
  gImageEdit.player_moved = [](LayerRecord* from, LayerRecord* to) {
    moved[0] = from;
    moved[1] = to;
  };
  int player = 0;
  ObjectNode* a = Solid("a", 2, 2, Bgra(1, 2, 3, 4));
  ObjectNode* b = Solid("b", 1, 1, 0u);
  Rec(a)->content_kind = 2;
  Rec(a)->animation_player = &player;
  ASSERT_EQ(FilterApply(kFilterCopy, a, a, 0, 0, 1, 1, 0, 0, 1, 0), 0);
  EXPECT_EQ(Rec(a)->animation_player, &player);
  EXPECT_EQ(moved[0], nullptr);
  Rec(a)->opacity = 100;
  ASSERT_EQ(FilterApply(kFilterCopyWithAttrs, a, b, 0, 0, 1, 1, 0, 0, 1, 0), 0);
  EXPECT_EQ(Rec(b)->content_kind, 2);
  EXPECT_EQ(Rec(b)->animation_player, &player);
  EXPECT_EQ(Rec(a)->content_kind, 1);
  EXPECT_EQ(Rec(a)->animation_player, nullptr);
  EXPECT_EQ(moved[0], Rec(a));
  EXPECT_EQ(moved[1], Rec(b));
  EXPECT_EQ(Rec(b)->opacity, 100);  // the display attributes came along
  EXPECT_EQ(Px(b, 1, 1), Bgra(1, 2, 3, 4));
  Rec(b)->animation_player = nullptr;
}

TEST_F(Edit, GpuOperationsWithoutADeviceChangeNothing) {
  ObjectNode* a = Solid("a", 2, 2, Bgra(1, 2, 3, 4));
  ObjectNode* b = Solid("b", 2, 2, Bgra(5, 6, 7, 8));
  EXPECT_EQ(CgPasteSprite(a, b), -1);
  EXPECT_EQ(gTexUpload.source, Rec(a));
  EXPECT_EQ(gTexUpload.dest, Rec(b));
  EXPECT_EQ(CgCaptureGpu(a, b), 0);
  EXPECT_EQ(Px(b, 0, 0), Bgra(5, 6, 7, 8));
}

// ---- The command in games ------------------------------------------------------------------------
struct EditGame : GameRun {
  void SetUp() override {
    GameRun::SetUp();
    AppResetState();
    SpanInstall(kSpanSetIsse);
    BlendInitKernelTables();
    ScriptRegisterCommands();
    ImageRegisterCommands();
    TextRegisterCommands();
    ImageEditRegisterCommands();
    FontInitCatalog();
  }
  void TearDown() override {
    GameRun::TearDown();
    AppResetState();
  }
  ObjectNode* Layer(const char* path, uint8_t kind = 0) { return ObjFindByPath(gObjTrees.layer_root, path, kind); }
  // Runs body after a 4 x 3 layer "a" of opaque grey 100 was made.
  void Run(const std::string& body) {
    Start({{"main.tvs",
            "global int V\nlabel SYSTEM_START\n"
            "cg name=\"a\" file=\"\" priority=1\n"
            "cgedit a=\"a\" canvas=1 x2=3 y2=2\n"
            "cgedit a=\"a\" fill=1 value=0x646464\n" +
                body + "halt\n"}});
    if (!HasFatalFailure()) Frames(1);
  }
  uint32_t Px(const char* path, int x, int y) {
    const LayerRecord* r = Rec(Layer(path));
    uint32_t v = 0;
    if (r && r->pixels) std::memcpy(&v, r->pixels + (static_cast<size_t>(y) * r->width + x) * 4, 4);
    return v;
  }
};

TEST_F(EditGame, ErrorsOfTheCommand) {
  struct Case {
    const char* body;
    uint32_t code;
  } cases[] = {
      {"cgedit a=\"a\" bright=1 value=257\n", kErrArgOutOfRange},
      {"cgedit a=\"a\" bright=1 value=-1\n", kErrArgOutOfRange},
      {"cgedit a=\"a\" trim=1 value=16\n", kErrArgOutOfRange},
      {"cgedit a=\"a\" resample=1 w=0 h=5\n", kErrArgOutOfRange},
      {"cgedit a=\"a\" resample=1 w=5 h=8193\n", kErrArgOutOfRange},
      {"cgedit a=\"a\" swap=1 b=\"b\" x1=0\n", kErrEditSwapRect},
      {"cgedit a=\"a\" rotate=1 value=90 y2=1\n", kErrEditRotateRect},
      {"cgedit a=\"a\" mosaic=1 value=2 x1=1\n", kErrEditMosaicRect},
      {"cgedit a=\"a\" shuffle=1 value=2 x2=1\n", kErrEditShuffleRect},
      {"cgedit a=\"a\" b=\"g/\" bright=1 value=128\n", kErrEditLayerIsGroup},
      {"cgedit a=\"a\" copyrect=1\n", kErrEditCopyNoLayer},
      {"cgedit a=\"a\" swapall=1\n", kErrEditSwapNoLayer},
      {"cgedit a=\"a\" overlay=1\n", kErrEditPairNoLayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Run(c.body);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], c.code);
    TearDown();
    SetUp();
  }
}

TEST_F(EditGame, ArgumentsAndOrder) {
  Run("cg name=\"bg\" num=3 file=\"\" priority=2\n"
      "cgedit a=\"bg\" anum=3 canvas=1 x2=1 y2=1\n"             // bg.3 becomes 2 x 2
      "cgedit a=\"a\" bright=1 value=200 resample=1 w=2 h=1\n"  // only the resize runs
      "cgedit a=\"a\" b=\"copy\" copyrect=1 x1=-5\n"            // x1 clamped to 0
      "cgedit a=\"a\" b=\"made\" none=1\n"                      // creates and marks B, nothing else
      "cgedit a=\"a\" textslot=3\n");                           // the slot holds only for this command
  ASSERT_TRUE(reports.empty()) << reports[0];
  ASSERT_NE(Layer("W0/bg.3"), nullptr);
  EXPECT_EQ(Rec(Layer("W0/bg.3"))->width, 2);
  EXPECT_EQ(Rec(Layer("W0/a"))->width, 2);
  EXPECT_EQ(Rec(Layer("W0/a"))->height, 1);
  EXPECT_EQ(Px("W0/a", 1, 0), 0xFF646464u);  // not brightened
  EXPECT_EQ(Rec(Layer("W0/copy"))->width, 2);
  ASSERT_NE(Layer("W0/made"), nullptr);
  EXPECT_EQ(Rec(Layer("W0/made"))->width, 1);
  EXPECT_EQ(gText.current, 0);
}

// Coordinates near the 64-bit limits reach the operations that take them
// unclamped, and method values are added to an operation's base: neither may
// wrap (both found by fuzzing the command).
TEST_F(EditGame, ValuesNearTheLimitsDoNotWrap) {
  const char* big = "0x7FFFFFFF*0x7FFFFFFF*2";                   // about 2^63
  const char* max = "(0x7FFFFFFF*0x7FFFFFFF*2+0x7FFFFFFF*4+1)";  // 2^63 - 1
  const std::string cases[] = {
      std::string("cgedit a=\"a\" b=\"b\" overlay=1 x1=") + big + " y1=-" + big + "\n",
      std::string("cgedit a=\"a\" b=\"c\" resample=1 w=2 h=2 x2=") + big + " y1=-" + big + "\n",
      std::string("cgedit a=\"a\" b=\"d\" canvas=1 x1=-") + big + " y2=" + big + "\n",
      std::string("cgedit a=\"a\" b=\"e\" rotate=") + big + " value=90\n",
      std::string("cgedit a=\"a\" b=\"f\" rotatesmooth=-") + big + " value=90\n",
      // Drawn at the very ends of 64 bits over a picture: nothing meets it.
      std::string("cgedit a=\"a\" b=\"p\" canvas=1 x2=0 y2=0\n") + "cgedit a=\"a\" b=\"p\" overlay=1 x1=" + max +
          " y1=0\n" + "cgedit a=\"a\" b=\"p\" keepdiff=1 y1=-" + max + "-1\n",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    Run(body);
    EXPECT_EQ(Rec(Layer("W0/a"))->width, 4);
    EXPECT_EQ(Px("W0/a", 3, 2), 0xFF646464u);
    TearDown();
    SetUp();
  }
}

// The layer command stores a set tone level unclamped, so a layer may hold
// any 32-bit level; flattening its group through the command tones it with
// the definition's bytes (worked out with unbounded integers) for every one,
// never an overflow (a level of 31383262 overflowed, found by fuzzing).
TEST_F(EditGame, FlatteningAGroupTonesAChildOfEveryLevel) {
  struct Case {
    const char* level;
    uint32_t want[3];
  } cases[] = {
      {"31383262", {Bgra(15, 99, 254, 0), Bgra(1, 1, 255, 0), Bgra(254, 32, 34, 0)}},
      {"0x7FFFFFFF", {Bgra(15, 99, 254, 0), Bgra(1, 1, 255, 0), Bgra(254, 32, 34, 0)}},
      {"1000", {Bgra(15, 99, 254, 0), Bgra(1, 1, 8, 0), Bgra(254, 32, 34, 0)}},
      {"-0x7FFFFFFF-1", {Bgra(123, 123, 123, 0), Bgra(1, 1, 1, 0), Bgra(107, 107, 107, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Run(std::string("cg name=\"g/\" priority=5 width=3 height=1\n"
                    "cg name=\"g/k\" file=\"\" priority=1\n"
                    "cgedit a=\"g/k\" canvas=1 x2=2 y2=0\n"
                    "cgedit a=\"g/k\" fill=1 value=0xFA6414 x1=0 x2=0\n"
                    "cgedit a=\"g/k\" fill=1 value=0x020101 x1=1 x2=1\n"
                    "cgedit a=\"g/k\" fill=1 value=0x3D3CC8 x1=2 x2=2\n"
                    "cg name=\"g/k\" tone=") +
        c.level + "\ncgedit a=\"g/\"\n");
    ASSERT_TRUE(reports.empty()) << reports[0];
    const LayerRecord* g = Rec(Layer("W0/g", kObjGroup));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->width, 3);
    for (int x = 0; x < 3; ++x) {
      uint32_t v;
      std::memcpy(&v, g->pixels + x * 4, 4);
      EXPECT_EQ(v & 0xFFFFFF, c.want[x]) << x;  // colour: the group's own alpha is not the child's
    }
    TearDown();
    SetUp();
  }
}

// A method value that names no method leaves a cleared picture of the asked
// size, however far outside it is.
TEST_F(EditGame, UnknownResampleMethodClears) {
  for (const char* method : {"7", "0x7FFFFFFF", "0x7FFFFFFF*0x7FFFFFFF*2", "-0x7FFFFFFF*0x7FFFFFFF*2"}) {
    SCOPED_TRACE(method);
    Run(std::string("cgedit a=\"a\" b=\"c\" resample2=") + method + " w=2 h=2\n");
    ASSERT_TRUE(reports.empty()) << reports[0];
    ASSERT_EQ(Rec(Layer("W0/c"))->width, 2);
    EXPECT_EQ(Px("W0/c", 1, 1), 0u);
    TearDown();
    SetUp();
  }
}

TEST_F(EditGame, OperationsThroughTheCommand) {
  Run("cg name=\"b\" file=\"\" priority=2\n"
      "cgedit a=\"b\" canvas=1 x2=5 y2=5\n"
      "cgedit a=\"b\" fill=1 value=0x0000FF\n"
      "cgedit a=\"a\" b=\"b\" overlay=1 x1=-1 y1=4\n"  // unclamped: lands at (-1, 4)
      "cgedit a=\"a\" b=\"n\" negative=1\n"
      "cgedit a=\"a\" b=\"r\" rotate=1 value=180\n"
      "cgedit a=\"a\" b=\"t\" trim=1 value=15\n");
  ASSERT_TRUE(reports.empty()) << reports[0];
  EXPECT_EQ(Px("W0/b", 0, 4), 0xFF646464u);
  EXPECT_EQ(Px("W0/b", 2, 4), 0xFF646464u);
  EXPECT_EQ(Px("W0/b", 3, 4), 0xFF0000FFu);
  EXPECT_EQ(Px("W0/b", 0, 3), 0xFF0000FFu);
  EXPECT_EQ(Px("W0/n", 0, 0), 0xFF9B9B9Bu);
  EXPECT_EQ(Rec(Layer("W0/r"))->width, 4);
  EXPECT_EQ(Rec(Layer("W0/t"))->width, 4);
}

TEST_F(EditGame, TextDrawnThroughTheCommandAndThenOverB) {
  Run("cg name=\"c\" file=\"\" priority=2\n"
      "cgedit a=\"c\" canvas=1 x2=63 y2=23\n"
      "cg name=\"d\" file=\"\" priority=3\n"
      "cgedit a=\"d\" canvas=1 x2=63 y2=23\n"
      "font slot=2 size=20 height=20 color=0xFFFFFF smooth=0 inkonly=0\n"
      "cgedit a=\"c\" b=\"d\" textslot=2 drawtext=1 text=\"AB\" x1=1 y1=2 overlay=1\n");
  ASSERT_TRUE(reports.empty()) << reports[0] << " of " << reports.size();
  const LayerRecord* c = Rec(Layer("W0/c"));
  const LayerRecord* d = Rec(Layer("W0/d"));
  ASSERT_NE(c, nullptr);
  int ink = 0, covered = 0;
  for (int i = 0; i < 64 * 24; ++i) {
    uint32_t v, w;
    std::memcpy(&v, c->pixels + 4 * i, 4);
    std::memcpy(&w, d->pixels + 4 * i, 4);
    ink += v == 0xFFFFFFFFu;
    covered += w == 0xFFFFFFFFu;
  }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(covered, ink);  // the whole of A went over B
}

}  // namespace

// ---- Text in every orientation, through the engine's own frames -----------------------------------
namespace {
struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  uint8_t Red(uint32_t x, uint32_t y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool ReadShot(const std::string& png, Shot* shot) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  shot->width = image.width;
  shot->height = image.height;
  shot->rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, shot->rgba.data(), 0, nullptr) != 0;
}

// Compiles the game, runs it for two frames under tvrun and reads window 0's
// picture; the game reports no error. TALVEN_KEEP_SHOT names a copy to keep.
void RunGameShot(const std::string& src, Shot* shot) {
  TempDir dir;
  std::string err, out;
  ASSERT_EQ(CompileGame(dir, {{"main.tvs", src}}, &err), 0) << err;
  const std::string png = (dir.path / "shot.png").string();
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", (dir.path / "game").string(), "--frames", "2",
                        "--shot", png},
                       &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}),
            0)
      << err;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  ASSERT_TRUE(ReadShot(png, shot));
  if (const char* keep = std::getenv("TALVEN_KEEP_SHOT"))
    std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

// What one cell of the shot holds: ink pixels, pixels between ink and
// background, and the ink's bounding box.
struct Cell {
  int ink = 0, partial = 0;
  int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
  int Width() const { return x2 - x1 + 1; }
  int Height() const { return y2 - y1 + 1; }
};
Cell Measure(const Shot& s, int x0, int y0, int size) {
  Cell c;
  for (int y = y0; y < y0 + size; ++y)
    for (int x = x0; x < x0 + size; ++x) {
      const uint8_t v = s.Red(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      if (v > 0 && v < 255) ++c.partial;
      if (v >= 128) {
        ++c.ink;
        c.x1 = std::min(c.x1, x - x0);
        c.y1 = std::min(c.y1, y - y0);
        c.x2 = std::max(c.x2, x - x0);
        c.y2 = std::max(c.y2, y - y0);
      }
    }
  return c;
}
}  // namespace

TEST(EditText, EachOrientationSharpAndSmoothInTheWindow) {
  // Eight 40 x 40 cells side by side: orientations 0 to 3 sharp, then smooth;
  // one tall character (its box is square, so a turn keeps every pixel).
  std::string src =
      "config width=320 height=80 caption=\"t\"\nlabel SYSTEM_START\n"
      "font slot=0 size=32 height=32 color=0xFFFFFF direction=0 inkonly=1\n";
  for (int k = 0; k < 8; ++k) {
    const std::string n = std::to_string(k);
    src += "cg name=\"t\" num=" + n + " file=\"\" priority=1 x=" + std::to_string(40 * k) + " y=20\n";
    src += "cgedit a=\"t\" anum=" + n + " canvas=1 x2=39 y2=39\n";
    src += "font orientation=" + std::to_string(k % 4) + " smooth=" + std::to_string(k / 4) + "\n";
    src += "cgedit a=\"t\" anum=" + n + " drawtext=1 text=\"日\" x1=4 y1=4\n";
  }
  src += "loop\nwait frames=1\nend\n";
  Shot shot;
  ASSERT_NO_FATAL_FAILURE(RunGameShot(src, &shot));
  ASSERT_EQ(shot.width, 320u);
  Cell cells[8];
  for (int k = 0; k < 8; ++k) cells[k] = Measure(shot, 40 * k, 20, 40);
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(cells[k].ink, 60);
    // The box lies at (4, 4) and is 32 pixels each way, whatever the turn.
    EXPECT_GE(cells[k].x1, 4);
    EXPECT_GE(cells[k].y1, 4);
    EXPECT_LE(cells[k].x2, 35);
    EXPECT_LE(cells[k].y2, 35);
    // The character is taller than wide; a quarter turn lays it down.
    if (k % 2 == 0) EXPECT_GT(cells[k].Height(), cells[k].Width());
    else EXPECT_GT(cells[k].Width(), cells[k].Height());
  }
  // Sharp: only full ink or background, and a turn keeps every pixel; smooth
  // edges are graded.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(cells[k].partial, 0) << k;
    EXPECT_EQ(cells[k].ink, cells[0].ink) << k;
    EXPECT_EQ(cells[k].Width(), k % 2 ? cells[0].Height() : cells[0].Width()) << k;
    EXPECT_GT(cells[4 + k].partial, 10) << k;
  }
}

TEST(EditShowcase, EveryOperationShowsInTheWindow) {
  // A 40 x 40 source (blue, a red square, a letter), and one cell per
  // operation with its result, eight cells a row.
  std::string src =
      "config width=320 height=200 caption=\"t\"\nlabel SYSTEM_START\n"
      "cg name=\"src\" file=\"\" priority=1 x=0 y=0 visible=0\n"
      "cgedit a=\"src\" canvas=1 x2=39 y2=39\n"
      "cgedit a=\"src\" fill=1 value=0x3060C0\n"
      "cgedit a=\"src\" fill=1 value=0xE04020 x1=10 y1=10 x2=29 y2=29\n"
      "font slot=0 size=20 height=20 color=0xFFFFFF smooth=0 inkonly=1\n"
      "cgedit a=\"src\" drawtext=1 text=\"A\" x1=12 y1=12\n";
  const char* ops[] = {"copyrect=1",
                       "bright=1 value=200",
                       "threshold=1 value=100",
                       "sepia=1",
                       "negative=1",
                       "flipv=1",
                       "fliph=1",
                       "mosaic=1 value=8",
                       "blur1=1 value=3",
                       "blur2=1 value=3",
                       "blur3=1 value=3",
                       "blur4=1 value=3",
                       "blur6=1 value=3",
                       "shuffle=1 value=8",
                       "wave1=1 value=5",
                       "wave2=1 value=5",
                       "wave3=1 value=5",
                       "swirl=1 value=900",
                       "blit=1 value=20",
                       "tonedblit=1 value=0xFF4040",
                       "resample=1 w=40 h=20",
                       "resample2=1 w=20 h=40",
                       "resample3=1 w=40 h=40",
                       "resample4=1 w=30 h=30",
                       "resample5=1 w=20 h=20",
                       "rotate=1 value=30",
                       "rotatesmooth=1 value=45",
                       "alpharamp=1 value=0 value2=39",
                       "fill=1 value=0x00FF00 x1=0 y1=0 x2=19 y2=19",
                       "canvas=1 x1=-10 x2=-10 y1=-10 y2=-10"};
  const int n_ops = static_cast<int>(std::size(ops));
  for (int k = 0; k < n_ops; ++k) src += "cgedit a=\"src\" b=\"o\" bnum=" + std::to_string(k) + " " + ops[k] + "\n";
  // Operations between layers, each on a copy of the source.
  const char* pairs[] = {"cgedit a=\"o\" anum=4 b=\"o\" bnum=K overlay=1 x1=20 y1=20",
                         "cgedit a=\"o\" anum=4 b=\"o\" bnum=K mix=1 x1=10 y1=10",
                         "cgedit a=\"o\" anum=1 b=\"o\" bnum=K keepdiff=1",
                         "cgedit a=\"src\" b=\"o\" bnum=4 c=\"o\" cnum=K blendmask=1 value=128",
                         "cgedit a=\"o\" anum=27 b=\"o\" bnum=K trim=1 value=15 value2=0"};
  int cells = n_ops;
  for (const char* p : pairs) {
    const std::string k = std::to_string(cells++);
    src += "cgedit a=\"src\" b=\"o\" bnum=" + k + " copyrect=1\n";
    std::string line = p;
    line.replace(line.find("=K"), 2, "=" + k);
    src += line + "\n";
  }
  for (int k = 0; k < cells; ++k)
    src += "cg name=\"o\" num=" + std::to_string(k) + " x=" + std::to_string(40 * (k % 8)) +
           " y=" + std::to_string(40 * (k / 8)) + "\n";
  src += "loop\nwait frames=1\nend\n";

  Shot shot;
  ASSERT_NO_FATAL_FAILURE(RunGameShot(src, &shot));
  auto cell = [&](int k) {
    std::vector<uint8_t> v;
    for (int y = 40 * (k / 8); y < 40 * (k / 8) + 40; ++y)
      for (int x = 40 * (k % 8); x < 40 * (k % 8) + 40; ++x)
        for (int c = 0; c < 3; ++c) v.push_back(shot.rgba[(static_cast<size_t>(y) * shot.width + x) * 4 + c]);
    return v;
  };
  const std::vector<uint8_t> source = cell(0);
  for (int k = 0; k < cells; ++k) {
    const std::vector<uint8_t> v = cell(k);
    int lit = 0;
    for (size_t i = 0; i < v.size(); i += 3) lit += v[i] + v[i + 1] + v[i + 2] > 30;
    EXPECT_GT(lit, 100) << "cell " << k;
    // Each result differs from the source, but the alpha-only blur of an
    // opaque picture (cell 12).
    if (k > 0 && k != 12) {
      EXPECT_NE(v, source) << "cell " << k;
    }
  }
}
