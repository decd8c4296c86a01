// The compositor over a window's layer tree, the worker pool under it, and the
// presentation of the composed picture.
#include "render/compose.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "core/worker_pool.h"
#include "image/image.h"
#include "image/layer.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "render/blend_tables.h"
#include "render/present.h"
#include "render/render.h"
#include "render/span_kernels.h"
#include "window/window.h"
#include "blend_reference.h"
#include "render_fixture.h"
#include "wait_limits.h"

namespace {
std::vector<uint32_t> gCodes;
void Collect(uint32_t code, uint8_t, const char*) { gCodes.push_back(code); }

constexpr int kW = 64, kH = 48;

// Window 0 of kW x kH with its "W0" picture, and layers made in the test.
class Compose : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderTestReset();
    gCodes.clear();
    ErrSetReportHook(Collect);
    ASSERT_NE(RenderTestWindowZero(kW, kH), nullptr);
    ASSERT_NE(Root()->pixels, nullptr);
  }
  void TearDown() override {
    WorkerStopAll();
    ErrSetReportHook(nullptr);
    AppResetState();
  }

  static LayerRecord* Rec(ObjectNode* n) { return static_cast<LayerRecord*>(n->payload); }
  static LayerRecord* Root() { return Rec(gWinRecords.windows[0]->root); }

  // A layer under parent (window 0's root by default) filled with seeded noise.
  ObjectNode* Add(const char* name, int64_t x, int64_t y, int w, int h, uint32_t seed, int64_t order = 0,
                  ObjectNode* parent = nullptr, uint8_t kind = kObjLeaf) {
    ObjectNode* n = ObjCreateChild(parent ? parent : gWinRecords.windows[0]->root, name, kind, order);
    EXPECT_NE(n, nullptr);
    LayerRecord* r = ObjAttachNewLayer(n);
    EXPECT_NE(r, nullptr);
    if (kind == kObjGroup && w == 0) {
      r->width = r->height = 0;
    } else {
      EXPECT_EQ(CgResize(r, w, h, name), 0);
      std::mt19937 rng(seed);
      for (int i = 0; i < w * h * 4; ++i) r->pixels[i] = static_cast<uint8_t>(rng());
    }
    r->x = x;
    r->y = y;
    LayerMarkDirty(n);
    return n;
  }
  static void MarkAll() { LayerMarkWholeDirty(gWinRecords.windows[0]->root); }
  static std::vector<uint8_t> Picture() {
    const LayerRecord* r = Root();
    return std::vector<uint8_t>(r->pixels, r->pixels + static_cast<size_t>(r->width) * r->height * 4);
  }
  static void EndFrame() {
    LayerResetDirtyBoxes(gObjTrees.layer_root->first_child);
    RenderFrameBegin();
  }
  // A scene that uses every job kind, opacities, a group, and a layer half outside.
  void Scene() {
    Add("bg", 0, 0, kW, kH, 1, 0);
    LayerRecord* a = Rec(Add("alpha", -10, 5, 40, 30, 2, 1));
    a->alpha_flag = 1;
    a->opacity = 200;
    LayerRecord* b = Rec(Add("screen", 20, -4, 50, 20, 3, 2));
    b->blend_mode = kBlendScreen;
    b->opacity = 128;
    Add("mask", 0, 0, 30, 25, 4, -5);
    Rec(ObjFindByPath(gObjTrees.layer_root, "W0/mask", 0))->visible = 0;
    LayerRecord* m = Rec(Add("masked", 30, 20, 30, 25, 5, 3));
    std::strcpy(m->mask_name, "mask");
    m->mask_level = 100;
    m->mask_softness = 20;
    LayerRecord* ma = Rec(Add("masked_alpha", 2, 30, 30, 25, 6, 4));
    std::strcpy(ma->mask_name, "mask");
    ma->mask_level = 200;
    ma->alpha_flag = 1;
    ma->blend_mode = kBlendMultiply;
    ObjectNode* g = Add("grp", 5, 7, 0, 0, 0, 5, nullptr, kObjGroup);
    LayerRecord* in = Rec(Add("inner", 3, 3, 20, 10, 7, 0, g));
    in->blend_mode = kBlendAdd;
    MarkAll();
  }
};

// Every worker count, and every band size: all workers (band size 1), a few
// bands, and the default, under which areas this small stay on the poster.
TEST_F(Compose, ResultIsTheSameForEveryWorkerCount) {
  Scene();
  // A group with a picture of its own, flattened below: one blend posted at a time.
  ObjectNode* g = Add("fg", 4, 6, 40, 30, 8, 6, nullptr, kObjGroup);
  LayerRecord* in1 = Rec(Add("f1", -5, 3, 30, 20, 9, 0, g));
  in1->alpha_flag = 1;
  in1->opacity = 180;
  LayerRecord* in2 = Rec(Add("f2", 10, 8, 35, 25, 10, 1, g));
  in2->blend_mode = kBlendMultiply;
  std::vector<uint8_t> want, flat_want;
  for (int workers : {0, 1, 2, 4, 3, 64}) {
    if (workers) {
      ASSERT_TRUE(WorkerStart(workers));
    }
    for (int64_t band : {int64_t{1}, int64_t{700}, kWorkerBandPixels}) {
      WorkerSetBandPixels(band);
      std::memset(Root()->pixels, 0x55, static_cast<size_t>(kW) * kH * 4);
      MarkAll();
      ASSERT_EQ(ComposeWindow(0), 0);
      if (want.empty()) {
        want = Picture();
      } else {
        EXPECT_EQ(Picture(), want) << workers << " workers, band " << band;
      }
      EndFrame();
      LayerMarkWholeDirty(g);
      ASSERT_EQ(LayerFlattenSubtree(g), 0);
      const LayerRecord* fr = Rec(g);
      const std::vector<uint8_t> got(fr->pixels, fr->pixels + static_cast<size_t>(fr->width) * fr->height * 4);
      if (flat_want.empty()) flat_want = got;
      else EXPECT_EQ(got, flat_want) << workers << " workers, band " << band;
      EndFrame();
    }
  }
  // 64 workers over areas of fewer rows than workers: the empty bands did nothing wrong.
  EXPECT_TRUE(gCodes.empty());
}

// The reference: the background with the mode's kernel run over each row of
// the overlap (worked out here from the layer's place), and, for the modes
// whose full-opacity kernel is their plain definition, the definition itself.
TEST_F(Compose, EachBlendModeMatchesAPerPixelReference) {
  ObjectNode* bg = Add("bg", 0, 0, kW, kH, 11, 0);
  ObjectNode* top = Add("top", -3, 2, 20, 12, 12, 1);
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    for (int variant = 0; variant < 4; ++variant) {
      LayerRecord* t = Rec(top);
      t->blend_mode = static_cast<uint8_t>(mode);
      t->alpha_flag = static_cast<uint8_t>(variant & 1);
      t->opacity = variant & 2 ? 128 : 256;
      MarkAll();
      ASSERT_EQ(ComposeWindow(0), 0);
      const LayerRecord* b = Rec(bg);
      BlendRowFn kernel = t->alpha_flag ? BlendPickAlpha(mode, t->opacity) : BlendPickPlain(mode, t->opacity);
      std::vector<uint8_t> want(b->pixels, b->pixels + kW * kH * 4);
      for (int y = 2; y < 14; ++y) kernel(&want[y * kW * 4], t->pixels + ((y - 2) * 20 + 3) * 4, t->opacity, 17 * 4);
      ASSERT_EQ(Picture(), want) << "mode " << mode << " variant " << variant;
      if (variant == 0) {
        for (int y = 2; y < 14; ++y)
          for (int x = 0; x < 17; ++x)
            for (int ch = 0; ch < 3; ++ch) {
              const int s0 = t->pixels[((y - 2) * 20 + x + 3) * 4 + ch], d0 = b->pixels[(y * kW + x) * 4 + ch];
              const int g0 = Root()->pixels[(y * kW + x) * 4 + ch];
              if (mode <= 2 || mode == kBlendLighten || mode == kBlendDarken || mode == kBlendDifference) {
                ASSERT_EQ(g0, BlendExpected(mode, s0, d0)) << mode;
              }
            }
      }
      EndFrame();
    }
  }
}

// Blends into a window run together in 16-row bands: layers crossing band
// edges, of other heights, and two masked layers with their own mask curves
// give the bytes of each layer's kernel run over its rows one layer at a time.
TEST_F(Compose, BatchedBlendsEqualOneLayerAtATime) {
  struct Case {
    int x, y, w, h, mode, opacity, alpha, mask_level, softness;
  };
  const Case cases[] = {
      {3, 5, 40, 30, kBlendNormal, 200, 1, 256, 0},    {0, 15, 64, 3, kBlendScreen, 128, 0, 256, 0},
      {10, 1, 30, 46, kBlendMultiply, 256, 1, 256, 0}, {20, 17, 30, 25, kBlendNormal, 256, 0, 100, 20},
      {2, 14, 30, 25, kBlendAdd, 256, 1, 200, 0},      {33, 31, 31, 17, kBlendNormal, 90, 1, 256, 0},
  };
  ObjectNode* bg = Add("bg", 0, 0, kW, kH, 81, 0);
  ObjectNode* mask = Add("mask", 0, 0, 30, 25, 82, -1);
  Rec(mask)->visible = 0;
  std::vector<LayerRecord*> layers;
  int order = 1;
  for (const Case& c : cases) {
    const std::string name = "l" + std::to_string(order);
    LayerRecord* l = Rec(Add(name.c_str(), c.x, c.y, c.w, c.h, 82 + order, order));
    l->blend_mode = static_cast<uint8_t>(c.mode);
    l->opacity = static_cast<int16_t>(c.opacity);
    l->alpha_flag = static_cast<uint8_t>(c.alpha);
    if (c.mask_level < 256) {
      std::strcpy(l->mask_name, "mask");
      l->mask_level = static_cast<int16_t>(c.mask_level);
      l->mask_softness = static_cast<int16_t>(c.softness);
    }
    layers.push_back(l);
    ++order;
  }
  const LayerRecord* b = Rec(bg);
  std::vector<uint8_t> want(b->pixels, b->pixels + kW * kH * 4);
  for (size_t i = 0; i < layers.size(); ++i) {
    const Case& c = cases[i];
    LayerRecord* l = layers[i];
    for (int r = 0; r < c.h; ++r) {
      uint8_t* d = &want[((c.y + r) * kW + c.x) * 4];
      const uint8_t* src = l->pixels + r * c.w * 4;
      if (c.mask_level < 256) {
        ComposeBuildMaskCurve(l->opacity, l->mask_level, l->mask_softness);
        BlendMaskRowFn k = c.alpha ? BlendPickMaskAlpha(c.mode) : BlendPickMask(c.mode, c.opacity);
        k(d, src, Rec(mask)->pixels + r * c.w * 4, l->mask_level, l->mask_softness, c.w * 4);
      } else {
        BlendRowFn k = c.alpha ? BlendPickAlpha(c.mode, c.opacity) : BlendPickPlain(c.mode, c.opacity);
        k(d, src, l->opacity, c.w * 4);
      }
    }
  }
  for (int workers : {0, 2, 3}) {
    if (workers) {
      ASSERT_TRUE(WorkerStart(workers));
    }
    MarkAll();
    ASSERT_EQ(ComposeWindow(0), 0);
    EXPECT_EQ(Picture(), want) << workers << " workers";
    EndFrame();
  }
  EXPECT_TRUE(gCodes.empty());
}

// Layers stacked over the same rectangle with source alpha in normal mode are
// drawn two at a time through the kernels' pair form: three full-window
// layers (two of them a pair, the third on its own), two at another place
// and opacity, and one offset by a row (not a pair) give the bytes of each
// layer's kernel run over its rows in turn, on every worker count.
TEST_F(Compose, StackedSourceAlphaLayersEqualOneLayerAtATime) {
  struct Case {
    int x, y, w, h, opacity, mode;
  };
  const Case cases[] = {{0, 0, kW, kH, 256, kBlendNormal}, {0, 0, kW, kH, 256, kBlendNormal},
                        {0, 0, kW, kH, 200, kBlendNormal}, {5, 7, 30, 20, 90, kBlendNormal},
                        {5, 7, 30, 20, 256, kBlendNormal}, {5, 8, 30, 20, 256, kBlendNormal},
                        {5, 8, 30, 20, 256, kBlendScreen}};
  std::vector<LayerRecord*> layers;
  int order = 0;
  for (const Case& c : cases) {
    const std::string name = "s" + std::to_string(order);
    LayerRecord* l = Rec(Add(name.c_str(), c.x, c.y, c.w, c.h, 300 + order, order));
    l->alpha_flag = 1;
    l->opacity = static_cast<int16_t>(c.opacity);
    l->blend_mode = static_cast<uint8_t>(c.mode);
    layers.push_back(l);
    ++order;
  }
  std::vector<uint8_t> want(static_cast<size_t>(kW) * kH * 4, 0);
  for (size_t i = 0; i < layers.size(); ++i) {
    const Case& c = cases[i];
    BlendRowFn k = BlendPickAlpha(c.mode, c.opacity);
    for (int r = 0; r < c.h; ++r)
      k(&want[((c.y + r) * kW + c.x) * 4], layers[i]->pixels + r * c.w * 4, c.opacity, c.w * 4);
  }
  for (int workers : {0, 2, 3}) {
    if (workers) {
      ASSERT_TRUE(WorkerStart(workers));
    }
    MarkAll();
    ASSERT_EQ(ComposeWindow(0), 0);
    EXPECT_EQ(Picture(), want) << workers << " workers";
    EndFrame();
  }
}

// Without an opaque cover the changed box of the window is cleared before the
// layers are drawn over it (the clearing runs band by band with the blends):
// inside the box the picture is the layers over transparent black, outside it
// the old picture stays.
TEST_F(Compose, TheBoxIsClearedUnderLayersWithAlpha) {
  LayerRecord* a = Rec(Add("a", 5, 3, 30, 40, 91, 1));
  a->alpha_flag = 1;
  LayerRecord* b = Rec(Add("b", 20, 10, 40, 20, 92, 2));
  b->alpha_flag = 1;
  b->opacity = 150;
  std::vector<uint8_t> want(static_cast<size_t>(kW) * kH * 4, 0x55);
  // The box is the union of the two layers: x 5..59, y 3..42.
  for (int y = 3; y <= 42; ++y) std::memset(&want[(y * kW + 5) * 4], 0, 55 * 4);
  for (int r = 0; r < 40; ++r)
    BlendPickAlpha(kBlendNormal, 256)(&want[((3 + r) * kW + 5) * 4], a->pixels + r * 30 * 4, 256, 30 * 4);
  for (int r = 0; r < 20; ++r)
    BlendPickAlpha(kBlendNormal, 150)(&want[((10 + r) * kW + 20) * 4], b->pixels + r * 40 * 4, 150, 40 * 4);
  // The first frame draws the whole new window; the frames below only the layers.
  ASSERT_EQ(ComposeWindow(0), 0);
  EndFrame();
  for (int workers : {0, 3}) {
    if (workers) {
      ASSERT_TRUE(WorkerStart(workers));
    }
    std::memset(Root()->pixels, 0x55, static_cast<size_t>(kW) * kH * 4);
    LayerMarkDirty(ObjFindByPath(gObjTrees.layer_root, "W0/a", 0));
    LayerMarkDirty(ObjFindByPath(gObjTrees.layer_root, "W0/b", 0));
    ASSERT_EQ(ComposeWindow(0), 0);
    EXPECT_EQ(Picture(), want) << workers << " workers";
    EndFrame();
  }
}

TEST_F(Compose, OpaqueNormalLayerCopiesItsBytesAndHidesWhatIsBelow) {
  Add("below", 0, 0, kW, kH, 21, 0);
  ObjectNode* cover = Add("cover", -10, 0, 100, kH, 22, 1);
  MarkAll();
  ASSERT_EQ(ComposeWindow(0), 0);
  // Drawn from its column 10 into window column 0, alpha included.
  for (int y = 0; y < kH; ++y)
    ASSERT_EQ(std::memcmp(Root()->pixels + y * kW * 4, Rec(cover)->pixels + (y * 100 + 10) * 4, kW * 4), 0);
}

TEST_F(Compose, LayersFarOutsideInEveryDirectionDrawNothing) {
  Add("bg", 0, 0, kW, kH, 31, 0);
  MarkAll();
  ASSERT_EQ(ComposeWindow(0), 0);
  const std::vector<uint8_t> want = Picture();
  EndFrame();
  const int64_t far = int64_t{1} << 33;
  // Each of these narrowed to 32 bits would land inside the window.
  const int64_t xs[][2] = {{-far + 5, 0},        {far + 5, 0},  {0, -far + 5}, {0, far + 5},
                           {-far + 5, -far + 5}, {far - 20, 0}, {0, far - 20}};
  int k = 0;
  for (auto& p : xs) {
    std::string name = "far" + std::to_string(k++);
    ObjectNode* n = Add(name.c_str(), p[0], p[1], 30, 30, 32, k);
    Rec(n)->alpha_flag = k & 1;
  }
  MarkAll();
  ASSERT_EQ(ComposeWindow(0), 0);
  EXPECT_EQ(Picture(), want);
}

TEST_F(Compose, DirtyOnlyCompositionEqualsFullComposition) {
  Scene();
  ASSERT_TRUE(WorkerStart(3));
  ASSERT_EQ(ComposeWindow(0), 0);
  EndFrame();
  // One small layer moves: its old and new places are dirty, nothing else.
  ObjectNode* n = ObjFindByPath(gObjTrees.layer_root, "W0/grp/inner", 0);
  ASSERT_NE(n, nullptr);
  LayerMarkDirty(n);
  Rec(n)->x += 7;
  Rec(n)->y -= 2;
  LayerMarkDirty(n);
  ASSERT_EQ(ComposeWindow(0), 0);
  const std::vector<uint8_t> partial = Picture();
  EndFrame();
  std::memset(Root()->pixels, 0xEE, static_cast<size_t>(kW) * kH * 4);
  MarkAll();
  ASSERT_EQ(ComposeWindow(0), 0);
  EXPECT_EQ(partial, Picture());
}

TEST_F(Compose, UntouchedWindowIsNotComposed) {
  Add("bg", 0, 0, kW, kH, 41, 0);
  EndFrame();
  std::memset(Root()->pixels, 0x11, static_cast<size_t>(kW) * kH * 4);
  ASSERT_EQ(ComposeWindow(0), 0);
  EXPECT_EQ(Root()->pixels[100], 0x11);
  EXPECT_EQ(gWinRecords.windows[0]->paint_pending, 1);
}

TEST_F(Compose, MaskCases) {
  Add("bg", 0, 0, kW, kH, 51, 0);
  ObjectNode* mask = Add("mask", 0, 0, 10, 10, 52, -1);
  Rec(mask)->visible = 0;
  LayerRecord* l = Rec(Add("l", 0, 0, 10, 10, 53, 1));
  std::strcpy(l->mask_name, "mask");
  // Mask level 256: the mask is ignored, the layer drawn plainly.
  MarkAll();
  ASSERT_EQ(ComposeWindow(0), 0);
  EXPECT_EQ(std::memcmp(Root()->pixels, l->pixels, 40), 0);
  EndFrame();
  // A mask without pixels and a name that finds nothing are no mask.
  l->mask_level = 128;
  for (const char* name : {"nothing", "mask"}) {
    std::strcpy(l->mask_name, name);
    uint8_t* saved = Rec(mask)->pixels;
    if (std::string(name) == "mask") Rec(mask)->pixels = nullptr;
    MarkAll();
    ASSERT_EQ(ComposeWindow(0), 0) << name;
    EXPECT_EQ(std::memcmp(Root()->pixels, l->pixels, 40), 0) << name;
    Rec(mask)->pixels = saved;
    EndFrame();
  }
  // A mask of another size stops with 100310.
  ASSERT_EQ(CgResize(Rec(mask), 9, 10, "mask"), 0);
  MarkAll();
  EXPECT_EQ(ComposeWindow(0), -1);
  ASSERT_FALSE(gCodes.empty());
  EXPECT_EQ(gCodes.back(), kErrMaskSize);
}

TEST_F(Compose, ToneIsAppliedOncePerFrameStep) {
  Add("bg", 0, 0, kW, kH, 61, 0);
  LayerRecord* l = Rec(Add("l", 0, 0, 8, 8, 62, 1));
  l->tone_colour = 0xFF2080;
  l->tone_level = 60;
  std::vector<uint8_t> once(8 * 8 * 4);
  ComposeBlitToned(once.data(), l->owned_block, 8, 8, l->tone_colour);
  ComposeBlit(once.data(), once.data(), 8, 8, l->tone_level);
  for (int pass = 0; pass < 3; ++pass) {  // drawn three times in one frame step
    MarkAll();
    ASSERT_EQ(ComposeWindow(0), 0);
    for (int y = 0; y < 8; ++y) ASSERT_EQ(std::memcmp(Root()->pixels + y * kW * 4, &once[y * 32], 32), 0) << pass;
  }
  // Back to neutral: the picture itself again.
  l->tone_colour = 0x808080;
  l->tone_level = 128;
  EndFrame();
  MarkAll();
  ASSERT_EQ(ComposeWindow(0), 0);
  EXPECT_EQ(std::memcmp(Root()->pixels, l->owned_block, 32), 0);
}

TEST_F(Compose, ToneFormulas) {
  struct Row {
    uint32_t colour;
    int64_t level;
    uint8_t in[4], want[4];
  };
  // Levels a layer holds beyond 0..256 (the layer command stores a set value
  // unclamped) give the definition's bytes, worked out with unbounded
  // integers: no product may overflow on the way.
  const Row rows[] = {
      {0x808080, 0, {10, 100, 220, 7}, {110, 110, 110, 7}},  // level 0: grey
      {0xFF0000, 128, {10, 100, 220, 9}, {0, 0, 254, 9}},    // red lightened, green and blue darkened
      {0x000080, 128, {10, 100, 220, 9}, {10, 0, 0, 9}},     // blue kept
      {0x808080, 192, {10, 100, 220, 1}, {0, 99, 230, 1}},   // strength cut so blue stays >= 0
      {0x808080, 1000, {1, 1, 2, 3}, {1, 1, 8, 3}},
      {0x808080, 31383262, {20, 100, 250, 255}, {15, 99, 254, 255}},  // found by fuzzing
      {0x808080, 31383262, {1, 1, 2, 3}, {1, 1, 255, 3}},
      {0x808080, INT32_MAX, {200, 60, 61, 9}, {254, 32, 34, 9}},
      {0x808080, INT64_MAX, {44, 123, 202, 5}, {0, 123, 245, 5}},
      {0x808080, -1, {200, 60, 61, 9}, {107, 107, 107, 9}},
      {0x808080, INT32_MIN, {20, 100, 250, 255}, {123, 123, 123, 255}},
      {0x808080, INT64_MIN, {44, 123, 202, 5}, {123, 123, 123, 5}},
  };
  for (const Row& r : rows) {
    uint8_t out[4];
    std::memcpy(out, r.in, 4);
    if (r.colour != 0x808080) ComposeBlitToned(out, out, 1, 1, r.colour);
    if (r.level != 128) ComposeBlit(out, out, 1, 1, r.level);
    for (int ch = 0; ch < 4; ++ch)
      EXPECT_EQ(out[ch], r.want[ch]) << std::hex << r.colour << " " << std::dec << r.level << " " << ch;
  }
}

TEST_F(Compose, QuitFlagFromAnotherThreadMidCompositionStillEnds) {
  Scene();
  ASSERT_TRUE(WorkerStart(4));
  std::atomic<bool> go{true};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    gRun.quit_flag = 1;
    go = false;
  });
  int frames = 0;
  while (go || frames < 50) {
    MarkAll();
    const int r = ComposeWindow(0);
    ASSERT_GE(r, 0);
    ++frames;
    EndFrame();
  }
  JoinWithin(&setter, "the thread that sets the quit flag to end");
  EXPECT_EQ(ComposeWindow(0), 1);  // the compose reports the flag and goes on working
  WorkerStopAll();
  EXPECT_FALSE(WorkerRunning());
}

TEST_F(Compose, FlattenDrawsAGroupIntoItsOwnPicture) {
  ObjectNode* g = Add("g", 0, 0, 16, 16, 71, 1, nullptr, kObjGroup);
  ObjectNode* in = Add("in", 4, 4, 8, 8, 72, 0, g);
  LayerMarkWholeDirty(g);
  ASSERT_EQ(LayerFlattenSubtree(g), 0);
  const LayerRecord* gr = Rec(g);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = gr->pixels + (y * 16 + x) * 4;
      if (x >= 4 && x < 12 && y >= 4 && y < 12)
        ASSERT_EQ(std::memcmp(p, Rec(in)->pixels + ((y - 4) * 8 + x - 4) * 4, 4), 0);
      else ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0);
    }
}

// ---- Clip arithmetic ---------------------------------------------------------------------------
TEST(ComposeClip, CasesAndFarRectangles) {
  struct Row {
    int64_t ax;
    int32_t aw;
    int64_t bx;
    int32_t bw;
    uint8_t mode;
    int32_t x, w, off;
  };
  const Row rows[] = {
      {5, 10, 0, 100, 0, 5, 10, 0},
      {95, 10, 0, 100, 1, 95, 5, 0},
      {-10, 100, 0, 50, 3, 0, 50, 10},
      {-10, 30, 0, 50, 2, 0, 20, 10},
      {-(int64_t{1} << 33) + 105, 50, 0, 200, 2, 0, 0, 0},
      {int64_t{1} << 33, 50, 0, 200, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    ClipPair c;
    c.ax = r.ax;
    c.aw = r.aw;
    c.bx = r.bx;
    c.bw = r.bw;
    c.ay = 0;
    c.ah = 1;
    c.by = 0;
    c.bh = 1;
    ComposeClipRects(&c);
    EXPECT_EQ(c.w, r.w) << r.ax;
    if (r.w > 0) {
      EXPECT_EQ(c.mode_x, r.mode) << r.ax;
      EXPECT_EQ(c.x, r.x) << r.ax;
      EXPECT_EQ(c.offset_x, r.off) << r.ax;
    }
  }
}

// ---- Worker pool ---------------------------------------------------------------------------------
std::atomic<int> gRan[8];
void CountJob(WorkerJob& j) { gRan[j.worker_index].fetch_add(static_cast<int>(j.p[0])); }

TEST(WorkerPool, PostsRunEveryJobOnceAndWaitForAll) {
  WorkerResetState();
  WorkerSetHandler(777, CountJob);
  for (int threads : {0, 1, 2, 4}) {
    if (threads) {
      ASSERT_TRUE(WorkerStart(threads));
    }
    for (auto& r : gRan) r = 0;
    // Two parts post with any pool size, one worker included.
    for (int i = 0; i < 2; ++i) {
      WorkerJobAt(i).kind = 777;
      WorkerJobAt(i).p[0] = static_cast<uint32_t>(10 + i);
    }
    WorkerPost(2);
    EXPECT_EQ(gRan[0], 10) << threads;
    EXPECT_EQ(gRan[1], 11) << threads;
    // A kind without a handler does nothing and reports done.
    WorkerJobAt(0).kind = 12345;
    WorkerPost(1);
  }
  EXPECT_EQ(WorkerCount(), 4);
  WorkerResetState();
  EXPECT_FALSE(WorkerRunning());
  EXPECT_EQ(WorkerCount(), 1);
}

// A shared post runs its last job on the calling thread and the others on
// workers 0, 1, ...; a shared post of one job wakes no worker.
std::thread::id gRanOn[8];
void NoteThread(WorkerJob& j) { gRanOn[j.worker_index] = std::this_thread::get_id(); }

TEST(WorkerPool, SharedPostsRunTheLastJobOnThePoster) {
  WorkerResetState();
  WorkerSetHandler(778, NoteThread);
  const std::thread::id here = std::this_thread::get_id();
  for (int threads : {0, 1, 3}) {
    if (threads) {
      ASSERT_TRUE(WorkerStart(threads));
    }
    for (int count : {1, 2, 4}) {
      for (auto& t : gRanOn) t = std::thread::id();
      for (int i = 0; i < count; ++i) WorkerJobAt(i).kind = 778;
      WorkerShare(count);
      for (int i = 0; i < count; ++i) {
        // Jobs beyond the running workers also run here.
        const bool on_worker = i < count - 1 && i < threads;
        EXPECT_EQ(gRanOn[i] == here, !on_worker) << threads << " threads, job " << i << " of " << count;
        EXPECT_NE(gRanOn[i], std::thread::id()) << threads << " threads, job " << i << " of " << count;
      }
    }
  }
  WorkerResetState();
}

TEST(WorkerPool, BandsFollowTheWork) {
  WorkerResetState();
  ASSERT_TRUE(WorkerStart(4));
  const int64_t b = kWorkerBandPixels;
  const struct {
    int64_t pixels;
    int bands;
  } cases[] = {{-5, 1},    {0, 1},         {1, 1},     {b, 1},       {b + 1, 2},
               {2 * b, 2}, {3 * b - 1, 3}, {4 * b, 4}, {100 * b, 4}, {INT64_MAX, 4}};
  for (const auto& c : cases) EXPECT_EQ(WorkerBandsFor(c.pixels), c.bands) << c.pixels;
  WorkerSetBandPixels(1);
  EXPECT_EQ(WorkerBandsFor(1), 1);
  EXPECT_EQ(WorkerBandsFor(3), 3);
  EXPECT_EQ(WorkerBandsFor(1000), 4);
  WorkerSetBandPixels(0);  // taken as 1
  EXPECT_EQ(WorkerBandsFor(2), 2);
  WorkerResetState();
  EXPECT_EQ(WorkerBandsFor(1000), 1);
}

TEST(WorkerPool, BandsTileTheAreaInOrder) {
  for (int h : {0, 1, 3, 7, 1080})
    for (int n : {1, 2, 4, 64}) {
      EXPECT_EQ(WorkerBandStart(h, 0, n), 0);
      EXPECT_EQ(WorkerBandStart(h, n, n), h);
      for (int i = 0; i < n; ++i) EXPECT_LE(WorkerBandStart(h, i, n), WorkerBandStart(h, i + 1, n));
    }
}

// ---- Presentation ------------------------------------------------------------------------------------
class Present : public Compose {
 protected:
  void SetUp() override {
    Compose::SetUp();
    ASSERT_EQ(WinCreate(0, 1, "class", "caption"), 1);
    gRender.display_width = kW;
    gRender.display_height = kH;
  }
  std::vector<uint32_t> Shown(int* w, int* h) {
    std::vector<uint32_t> px;
    EXPECT_TRUE(PlatWindowReadPixels(gWinRecords.windows[0]->handle, &px, w, h));
    return px;
  }
};

TEST_F(Present, OneToOneShowsTheComposedPicture) {
  Scene();
  ASSERT_EQ(ComposeWindow(0), 0);
  ASSERT_EQ(PresentCpuFrame(0), 0);
  PresentFrame(0);
  int w = 0, h = 0;
  std::vector<uint32_t> px = Shown(&w, &h);
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  EXPECT_EQ(std::memcmp(px.data(), Root()->pixels, static_cast<size_t>(kW) * kH * 4), 0);
}

TEST_F(Present, ScaledWindowStretchesIntoTheScreenImageOfItsSize) {
  Add("bg", 0, 0, kW, kH, 81, 0);
  ASSERT_EQ(ComposeWindow(0), 0);
  gWinRecords.windows[0]->client_width = kW * 2;
  gWinRecords.windows[0]->client_height = kH * 2;
  PlatWindowSetClientRect(gWinRecords.windows[0]->handle, 0, 0, kW * 2, kH * 2);
  gRender.display_width = kW * 2;
  gRender.display_height = kH * 2;
  // The screen image still has the old size: nothing is stretched into it.
  ASSERT_EQ(WinReallocScreenImage(kW, kH), 0);
  PresentFrame(0);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  EXPECT_FALSE(PlatWindowReadPixels(gWinRecords.windows[0]->handle, &px, &w, &h));
  ASSERT_EQ(WinReallocScreenImage(kW * 2, kH * 2), 0);
  for (int filter : {0, 1}) {
    gDrawing.cpu_scale_filter = static_cast<uint8_t>(filter);
    PresentFrame(0);
    px = Shown(&w, &h);
    ASSERT_EQ(w, kW * 2);
    const auto* src = reinterpret_cast<const uint32_t*>(Root()->pixels);
    if (filter == 0) {
      for (int y = 0; y < kH * 2; ++y)
        for (int x = 0; x < kW * 2; ++x) ASSERT_EQ(px[y * kW * 2 + x], src[(y / 2) * kW + x / 2]) << x << "," << y;
    } else {
      // Corners land on source pixels exactly.
      EXPECT_EQ(px[0], src[0]);
      EXPECT_EQ(px[(kH * 2 - 1) * kW * 2 + kW * 2 - 1], src[kH * kW - 1]);
    }
  }
}

TEST(PresentStretch, BilinearTwoByTwoToThreeByThreeUsesTheFractionCurve) {
  RenderRegisterJobs();
  EXPECT_EQ(PresentSharpen(128), 128);
  EXPECT_EQ(PresentSharpen(64), 48);
  EXPECT_EQ(PresentSharpen(192), 208);
  EXPECT_EQ(PresentSharpen(0), 0);
  EXPECT_EQ(PresentSharpen(255), 255);
  // 2 x 2 grey ramps (with the spare row and bytes behind them).
  std::vector<uint8_t> src(2 * 4 * 3 + 4, 0);
  const uint8_t v[4] = {0, 200, 100, 40};
  for (int i = 0; i < 4; ++i) std::memset(&src[i * 4], v[i], 4);
  std::vector<uint8_t> a(3 * 3 * 4), b(3 * 3 * 4), j(3 * 3 * 4);
  PresentStretchBilinearOwnTables(a.data(), src.data(), 0, 0, 100, 100, 2, 2, 300, 300);
  PresentStretchBilinear(b.data(), src.data(), 0, 0, 100, 100, 2, 2, 300, 300);
  PresentStretchBilinearJobs(j.data(), src.data(), 0, 0, 100, 100, 2, 2, 300, 300);
  EXPECT_EQ(a, b);
  // Middle of the top row: fraction 128 between 0 and 200.
  EXPECT_EQ(a[4], 100);
  EXPECT_EQ(a[8], 200);
  EXPECT_EQ(a[4 * 4], (((0 * 128 + 200 * 128) >> 8) * 128 + ((100 * 128 + 40 * 128) >> 8) * 128) >> 8);
  EXPECT_EQ(j[4 * 4], std::min(255, ((25600 * 128) >> 16) + ((17920 * 128) >> 16)));
}

}  // namespace
