// The GPU drawing path on the CPU drawing device: tile grids, device creation
// and its failures, the rebuild and the fall-back, the frame against the CPU
// compositor, the effect passes, and the device's 1:1 path.
#include "render/gpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/sjis_text.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "core/worker_pool.h"
#include "image/image.h"
#include "image/layer.h"
#include "image/picture.h"
#include "platform/platform.h"
#include "render/blend_tables.h"
#include "render/image_edit.h"
#include "render/render.h"
#include "render/span_kernels.h"
#include "window/window.h"
#include "render_fixture.h"

namespace {

// Client size of window 0 in every test here. The copy layer, the byte comparisons and the
// hand-filled back buffer of the one-to-one test are all laid out as kW x kH pixels of 4 bytes,
// rows back to back.
constexpr int kW = 48, kH = 40;

// Each test starts from a reset render state with window 0 of kW x kH and GPU drawing switched on.
// Tests that need a device call GpuInit themselves, and several inject device faults before that
// call.
class Gpu : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderTestReset();
    ASSERT_NE(RenderTestWindowZero(kW, kH), nullptr);
    gDrawing.gpu_drawing = 1;
    // Empties the message-box log, so the boxes a test later counts are only the ones its own
    // calls showed.
    PlatMessageBoxTakeLog();
  }
  void TearDown() override {
    // The pool threads are stopped before the application state is reset.
    // TheFrameEqualsTheCpuCompositor calls this pair between its modes as well.
    WorkerStopAll();
    AppResetState();
  }
  static LayerRecord* Rec(ObjectNode* n) { return static_cast<LayerRecord*>(n->payload); }
  // Each call takes the log, so it returns only the texts shown since the previous take. Two calls
  // in a row around a silent step give an empty second list.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const PlatShownBox& b : PlatMessageBoxTakeLog()) texts.push_back(b.text);
    return texts;
  }
  // A layer of w x h filled with seeded noise (alpha forced opaque when asked).
  ObjectNode* Add(const char* name, int64_t x, int64_t y, int w, int h, uint32_t seed, bool opaque = true,
                  int64_t order = 0) {
    // The layer goes straight under window 0's root. Order decides stacking, and a negative order
    // (the mask in EffectPassesAtTheirEnds) puts it first.
    ObjectNode* n = ObjCreateChild(gWinRecords.windows[0]->root, name, kObjLeaf, order);
    LayerRecord* r = ObjAttachNewLayer(n);
    EXPECT_EQ(CgResize(r, w, h, name), 0);
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h * 4; ++i) r->pixels[i] = static_cast<uint8_t>(rng());
    // Every fourth byte from index 3 is alpha, so this makes the whole noise picture opaque while
    // leaving the colour bytes random.
    if (opaque)
      for (int i = 3; i < w * h * 4; i += 4) r->pixels[i] = 255;
    r->x = x, r->y = y;
    // Fine positions are set at 100 per whole pixel, matching the whole-pixel position: x = -6
    // gives fine_x = -600. The one-to-one test moves layers the same way.
    r->fine_x = x * 100, r->fine_y = y * 100;
    LayerMarkDirty(n);
    return n;
  }
  // Uploads a layer as textures the way the layer command does.
  static void Upload(ObjectNode* n) {
    LayerRecord* r = Rec(n);
    // content_kind is set first, as the layer command does, before the upload with a column limit
    // of 512 and a row size of 256. Those are the same two numbers the tile-grid cases pass.
    r->content_kind = 1;
    ASSERT_EQ(GpuUploadLayer(r, 0, 512, 256), 0);
  }
  // An invisible layer of the client size that receives the GPU frame.
  ObjectNode* CopyLayer() {
    // Order 1000 puts the copy layer above every layer the tests add. Being invisible, it never
    // shows in the CPU picture itself.
    ObjectNode* n = ObjCreateChild(gWinRecords.windows[0]->root, "copy", kObjLeaf, 1000);
    LayerRecord* r = ObjAttachNewLayer(n);
    EXPECT_EQ(CgResize(r, kW, kH, "copy"), 0);
    std::memset(r->pixels, 0, kW * kH * 4);
    r->visible = 0;
    // Registering it here is what lets GpuRenderFrame leave its read-back frame in this layer's
    // pixels. The pixels start zeroed, so stale bytes cannot pass a comparison.
    gLayers.offscreen_copy_layer = n;
    return n;
  }
  static std::vector<uint8_t> Pixels(const LayerRecord* r) {
    return std::vector<uint8_t>(r->pixels, r->pixels + static_cast<size_t>(r->width) * r->height * 4);
  }
  // Counts filled texture slots only, so a record with no tiles gives 0 whatever its grid fields
  // hold.
  static size_t Tiles(const LayerRecord* r) {
    size_t n = 0;
    for (void* t : r->textures) n += t != nullptr;
    return n;
  }
};

TEST_F(Gpu, TileGridFollowsTheLadderAndTheLimits) {
  ASSERT_EQ(GpuInit(), 0);
  // Raises both texture limits so the refusals below come from the tile counts, not from the
  // device's size limit.
  gGpu.max_texture_size[0] = gGpu.max_texture_size[1] = 8192;
  struct Case {
    int w, h, column_limit;
    std::vector<int> columns, rows;  // empty: refused
  } cases[] = {
      {600, 300, 512, {512, 128}, {256, 64}},
      {100, 100, 512, {512}, {128}},
      {16, 1, 512, {512}, {16}},
      {40, 7936, 512, {512}, std::vector<int>(31, 256)},
      {40, 8192, 512, {}, {}},    // a 32nd row
      {4097, 7169, 512, {}, {}},  // 9 x 29 tiles: more than the record's 256 slots
      {8192, 16, 256, {}, {}},    // a 32nd column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // A free-standing record outside the tree, holding one reference, so LayerRecordRelease at the
    // end of each case frees it.
    LayerRecord* r = new LayerRecord{};
    ASSERT_EQ(CgResize(r, c.w, c.h, "t"), 0);
    r->ref_count = 1;
    // Texture bytes are sampled before the upload, so a refusal can be shown to leave the device's
    // total as it was.
    const int64_t before = d3d::gD3dState.texture_bytes;
    const int result = GpuUploadLayer(r, 0, c.column_limit, 256);
    if (c.columns.empty()) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(Tiles(r), 0u);
      EXPECT_EQ(d3d::gD3dState.texture_bytes, before);
      EXPECT_EQ(Boxes().size(), 1u);
    } else {
      ASSERT_EQ(result, 0);
      ASSERT_EQ(r->tile_columns, c.columns.size());
      ASSERT_EQ(r->tile_rows, c.rows.size());
      for (size_t i = 0; i < c.columns.size(); ++i) EXPECT_EQ(r->tile_widths[i], c.columns[i]);
      for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(r->tile_heights[i], c.rows[i]);
      EXPECT_EQ(Tiles(r), c.columns.size() * c.rows.size());
      // On success the upload also leaves half the width in renderer_i64[0]: 300 for the 600-wide
      // case.
      EXPECT_EQ(r->renderer_i64[0], c.w / 2);
    }
    LayerRecordRelease(r);
  }
}

TEST_F(Gpu, TilesHoldThePictureAndTransparentPadding) {
  ASSERT_EQ(GpuInit(), 0);
  LayerRecord* r = Rec(Add("p", 0, 0, 600, 300, 7));
  Upload(gWinRecords.windows[0]->root->last_child);
  // Slots run row by row, so with two columns slot 1 is row 0, column 1 (picture columns 512 to
  // 639) and slot 2 is row 1, column 0.
  const d3d::Surface& right_top = static_cast<d3d::Texture*>(r->textures[1])->level0;
  ASSERT_EQ(right_top.width, 128);
  uint32_t want;
  std::memcpy(&want, r->pixels + (5 * 600 + 512 + 87) * 4, 4);
  // Texel 87 of the right tile is picture column 512 + 87 = 599, the last real column. Texel 88 is
  // padding and must be transparent zero.
  EXPECT_EQ(d3d::ReadTexel(right_top, 87, 5), want);
  EXPECT_EQ(d3d::ReadTexel(right_top, 88, 5), 0u);  // beyond the right edge
  const d3d::Surface& left_bottom = static_cast<d3d::Texture*>(r->textures[2])->level0;
  // The bottom row of tiles starts at picture row 256, so texel row 44 is picture row 300. That is
  // one past the last row of a 300-row picture, hence padding.
  EXPECT_EQ(d3d::ReadTexel(left_bottom, 0, 44), 0u);  // row 300: beyond the bottom edge
}

TEST_F(Gpu, AFailedTextureMidGridReleasesTheTilesMadeSoFar) {
  ASSERT_EQ(GpuInit(), 0);
  ObjectNode* n = Add("p", 0, 0, 600, 300, 3);
  const int64_t before = d3d::gD3dState.texture_bytes;
  const size_t textures = d3d::gD3dState.textures.size();
  // A fail_after of N lets N more creations succeed, as the creation cases below show with 0, 1
  // and 2. Here two tiles are made and the third of the four fails, mid-grid.
  d3d::gD3dState.faults.fail_after["CreateTexture"] = d3d::gD3dState.faults.calls["CreateTexture"] + 2;
  EXPECT_EQ(GpuUploadLayer(Rec(n), 0, 512, 256), -1);
  EXPECT_EQ(Tiles(Rec(n)), 0u);
  EXPECT_EQ(d3d::gD3dState.texture_bytes, before);
  EXPECT_EQ(d3d::gD3dState.textures.size(), textures);
  // The record must also be dropped from the device's list of textured records, not only lose its
  // tiles.
  EXPECT_EQ(gGpu.textured.count(Rec(n)), 0u);
}

TEST_F(Gpu, EveryCreationFailureHasItsResultAndMessage) {
  struct Case {
    const char* what;
    void (*inject)();
    int result;
    // A null message is only checked as 'no boxes' when the result is 0. The old-shaders failure
    // (result 1) is not checked for boxes at all.
    const char* message;  // null: none
    // Zero means the device is not checked. Otherwise it is the device's recorded
    // vertex-processing value, compared as given.
    uint32_t vertex_processing;
  } cases[] = {
      {"ok", [] {}, 0, nullptr, 1},
      {"skip hardware", [] { gRender.skip_hw_vertex_processing = 1; }, 0, nullptr, 2},
      {"hardware fails", [] { d3d::gD3dState.faults.device_fail_mask = 1; }, 0, nullptr, 2},
      {"only software", [] { d3d::gD3dState.faults.device_fail_mask = 3; }, 0, nullptr, 3},
      {"no device", [] { d3d::gD3dState.faults.device_fail_mask = 7; }, 1,
       "[Direct3D初期化エラー]Direct3Dの初期化に失敗しました。"_sj, 0},
      {"no object", [] { d3d::gD3dState.faults.create_fails = true; }, 1, "[DX]オブジェクトを生成できませんでした。"_sj,
       0},
      {"no display mode", [] { d3d::gD3dState.faults.display_mode_fails = true; }, 1,
       "[DX]現在のディスプレイモードを取得できませんでした。(DispNo.0)"_sj, 0},
      {"no back buffer", [] { d3d::gD3dState.faults.fail_after["GetBackBuffer"] = 0; }, 1,
       "バックバッファサーフェス取得に失敗しました。"_sj, 0},
      {"no readback", [] { d3d::gD3dState.faults.fail_after["CreateOffscreenPlainSurface"] = 0; }, 1,
       "オフスクリーンサーフェスを生成できませんでした。"_sj, 0},
      {"old shaders", [] { d3d::gD3dState.faults.pixel_shader_version = 14; }, 1, nullptr, 0},
      {"no render texture", [] { d3d::gD3dState.faults.fail_after["CreateTexture"] = 0; }, -1,
       "Render テクスチャを生成できませんでした。"_sj, 0},
      {"no capture texture", [] { d3d::gD3dState.faults.fail_after["CreateTexture"] = 1; }, -1,
       "GetSS テクスチャを生成できませんでした。"_sj, 0},
      {"no white texture", [] { d3d::gD3dState.faults.fail_after["CreateTexture"] = 2; }, 0, "WHITETEXBUF ERROR.", 1},
      {"no declaration", [] { d3d::gD3dState.faults.fail_after["CreateVertexDeclaration"] = 0; }, 0,
       "CreateVertexDeclaration エラー."_sj, 1},
      {"no effect", [] { d3d::gD3dState.faults.fail_after["D3DXCreateEffect"] = 0; }, 1,
       "[エラー] Shader Init Error."_sj, 0},
      {"no technique", [] { gGpu.technique_name = "Other"; }, 1, "指定されたテクニック名が見つかりませんでした。"_sj,
       0},
      {"technique refused", [] { d3d::gD3dState.faults.fail_after["SetTechnique"] = 0; }, 1,
       "指定されたテクニックが設定できませんでした。"_sj, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GpuResetState();
    // Cleared by hand on each case because the 'skip hardware' case sets it and later cases must
    // not inherit it.
    gRender.skip_hw_vertex_processing = 0;
    c.inject();
    EXPECT_EQ(GpuInit(), c.result);
    const std::vector<std::string> boxes = Boxes();
    if (c.message) {
      EXPECT_NE(std::find(boxes.begin(), boxes.end(), std::string(c.message)), boxes.end());
    } else if (c.result == 0) {
      EXPECT_TRUE(boxes.empty());
    }
    if (c.vertex_processing) {
      ASSERT_TRUE(d3d::gD3dState.device);
      EXPECT_EQ(d3d::gD3dState.device->vertex_processing, c.vertex_processing);
    }
    if (c.result == -1) {
      EXPECT_FALSE(d3d::gD3dState.device);
    }
  }
}

TEST_F(Gpu, TheEnvironmentCheckRunsOncePerRun) {
  // The first check records the device's texture width limit of 1024.
  d3d::gD3dState.faults.max_texture_width = 1024;
  ASSERT_EQ(GpuInit(), 0);
  EXPECT_EQ(gGpu.max_texture_size[0], 1024);
  // A weaker device after a rebuild neither shows the shader message nor
  // changes the texture limits of the first check.
  d3d::gD3dState.faults.pixel_shader_version = 11;
  d3d::gD3dState.faults.max_texture_width = 512;
  // The rebuild runs against a device with older shaders and a smaller limit. Neither one reaches
  // the limits already recorded or the message log.
  EXPECT_EQ(GpuResetDevice(), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(gGpu.max_texture_size[0], 1024);
}

TEST_F(Gpu, ALostDeviceIsRebuiltOncePerFrameWithItsLayers) {
  ASSERT_EQ(GpuInit(), 0);
  ObjectNode* a = Add("a", 0, 0, kW, kH, 1);
  ObjectNode* b = Add("b", 3, 4, 20, 10, 2, true, 1);
  Upload(a);
  Upload(b);
  CopyLayer();
  void* old_tile = Rec(a)->textures[0];
  struct Case {
    const char* what;
    std::vector<int32_t> levels;
    bool pending;
    // Two lost results in a row mean no rebuild. A not-reset result, or a pending reset from a
    // window move, means one rebuild. Two not-reset results in one frame still give only one.
    int rebuilds;
  } cases[] = {
      {"ok", {}, false, 0},
      {"lost, not yet resettable", {d3d::kDeviceLost, d3d::kDeviceLost}, false, 0},
      {"resettable", {d3d::kDeviceNotReset}, false, 1},
      {"window moved", {}, true, 1},
      {"lost again right after", {d3d::kDeviceNotReset, d3d::kDeviceNotReset}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The queued cooperative levels are what the device reports to the frame's checks in turn. An
    // empty list means the device is fine.
    d3d::gD3dState.faults.cooperative_levels.assign(c.levels.begin(), c.levels.end());
    gDrawing.gpu_reset_pending = c.pending ? 1 : 0;
    const int before = gGpu.rebuilds;
    EXPECT_EQ(GpuRenderFrame(), 0);
    EXPECT_EQ(gGpu.rebuilds - before, c.rebuilds);
    EXPECT_EQ(gDrawing.gpu_reset_pending, 0);
    // After each frame, rebuilt or not, both layers hold their single tile again, since both fit
    // one tile. The pending flag is cleared and GPU drawing stays on.
    EXPECT_EQ(Tiles(Rec(a)), 1u);
    EXPECT_EQ(Tiles(Rec(b)), 1u);
    EXPECT_EQ(gDrawing.gpu_drawing, 1);
  }
  (void)old_tile;
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Gpu, AFailedRebuildFallsBackToCpuDrawingWithOneMessage) {
  // A non-zero draw mode set beforehand lets the test see the fall-back put it back to 0.
  gDrawing.draw_mode = 3;
  ASSERT_EQ(GpuInit(), 0);
  ObjectNode* a = Add("a", 0, 0, kW, kH, 1);
  Upload(a);
  CopyLayer();
  // The same fault that gives 'no device' in the creation cases, so the rebuild this pending reset
  // triggers cannot succeed.
  d3d::gD3dState.faults.device_fail_mask = 7;
  gDrawing.gpu_reset_pending = 1;
  EXPECT_EQ(GpuRenderFrame(), 0);
  EXPECT_EQ(gDrawing.gpu_drawing, 0);
  EXPECT_EQ(gDrawing.draw_mode, 0);
  // The fall-back also turns on the CPU scale filter and turns off GPU presentation, releases the
  // device and frees every texture, including the layer's tiles.
  EXPECT_EQ(gDrawing.cpu_scale_filter, 1);
  EXPECT_EQ(gDrawing.present_with_gpu, 0);
  EXPECT_FALSE(d3d::gD3dState.device);
  EXPECT_EQ(Tiles(Rec(a)), 0u);
  EXPECT_TRUE(d3d::gD3dState.textures.empty());
  std::vector<std::string> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "GPU描画が出来ませんでした。CPU描画に移行します。"_sj);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), std::string("GPU描画が出来ませんでした。CPU描画に移行します。"_sj)),
            1);
  // Later frames draw nothing and say nothing.
  gDrawing.gpu_reset_pending = 1;
  EXPECT_EQ(GpuRenderFrame(), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Gpu, TheReleaseReachesLayersBehindASiblingWithoutPixels) {
  ASSERT_EQ(GpuInit(), 0);
  ObjectNode* a = Add("a", 0, 0, 8, 8, 1, true, 0);
  ObjectNode* b = Add("b", 0, 0, 8, 8, 2, true, 1);
  ObjectNode* c = Add("c", 0, 0, 8, 8, 3, true, 2);
  Upload(a);
  Upload(b);
  Upload(c);
  std::free(Rec(b)->owned_block);
  // The middle sibling loses its pixels after upload. The release walk must still reach c, which
  // comes after it in order, and empty the textured list.
  Rec(b)->owned_block = Rec(b)->pixels = nullptr;
  GpuReleaseTreeTextures();
  EXPECT_EQ(Tiles(Rec(a)) + Tiles(Rec(b)) + Tiles(Rec(c)), 0u);
  EXPECT_TRUE(gGpu.textured.empty());
}

TEST_F(Gpu, AFreedRecordLetsGoOfItsTextures) {
  ASSERT_EQ(GpuInit(), 0);
  const size_t base = d3d::gD3dState.textures.size();
  ObjectNode* a = Add("a", 0, 0, 600, 20, 1);
  Upload(a);
  // A 600 x 20 layer needs two tiles: a 512 column and a 128 column in one row.
  EXPECT_EQ(d3d::gD3dState.textures.size(), base + 2);
  LayerReleaseImage(a);
  EXPECT_EQ(d3d::gD3dState.textures.size(), base);
  EXPECT_TRUE(gGpu.textured.empty());
}

// With point filtering, opaque layers at full opacity and integer positions, the
// GPU frame read back equals the CPU compositor's picture byte for byte.
TEST_F(Gpu, TheFrameEqualsTheCpuCompositorInModes0_1And6) {
  for (int mode : {0, 1, 6}) {
    SCOPED_TRACE(mode);
    // Each mode starts from a fresh fixture, so the device, layers and copy layer of the previous
    // mode do not carry over.
    TearDown();
    SetUp();
    // Point sampling on both samplers, so texels map to pixels without filtering and the bytes can
    // match exactly.
    gRender.sampler_filters[0] = gRender.sampler_filters[1] = 0;
    ASSERT_EQ(GpuInit(), 0);
    std::vector<ObjectNode*> layers = {Add("bg", 0, 0, kW, kH, 11, true, 0), Add("l1", 5, 3, 30, 20, 12, true, 1),
                                       Add("l2", -6, 17, 25, 30, 13, true, 2), Add("l3", 40, -5, 600, 12, 14, true, 3)};
    for (size_t i = 1; i < layers.size(); ++i) Rec(layers[i])->blend_mode = static_cast<uint8_t>(mode);
    ObjectNode* copy = CopyLayer();
    LayerMarkWholeDirty(gWinRecords.windows[0]->root);
    ComposeWindow(0);
    const std::vector<uint8_t> cpu = Pixels(Rec(gWinRecords.windows[0]->root));
    // Uploaded layers leave the CPU compositor to the GPU frame.
    for (ObjectNode* n : layers) Upload(n);
    ASSERT_EQ(GpuRenderFrame(), 0);
    const std::vector<uint8_t> gpu = Pixels(Rec(copy));
    // Finds the first differing byte. The message indexes are clamped to 0 when all bytes match,
    // so the stream never reads past the end.
    size_t first = 0;
    while (first < cpu.size() && cpu[first] == gpu[first]) ++first;
    EXPECT_EQ(first, cpu.size()) << "first difference at pixel " << first / 4 << " byte " << first % 4 << ": cpu "
                                 << int(cpu[first < cpu.size() ? first : 0]) << " gpu "
                                 << int(gpu[first < gpu.size() ? first : 0]);
  }
}

// The transitions at their ends show one of the two pictures whole.
TEST_F(Gpu, EffectPassesAtTheirEnds) {
  gRender.sampler_filters[0] = gRender.sampler_filters[1] = 0;
  ASSERT_EQ(GpuInit(), 0);
  ObjectNode* s = Add("s", 0, 0, kW, kH, 21, false, 0);
  ObjectNode* r = Add("r", 0, 0, kW, kH, 22, false, 1);
  ObjectNode* m = Add("m", 0, 0, kW, kH, 23, true, -1);
  Upload(s);
  Upload(r);
  Upload(m);
  // s and m are reached only by name, as the second picture and the mask. Hidden, neither is drawn
  // on its own.
  Rec(s)->visible = 0;
  Rec(m)->visible = 0;
  ObjectNode* copy = CopyLayer();
  // What one picture gives drawn alone through a pass at the layer's opacity
  // (255 / 256) onto the cleared frame.
  auto alone = [&](const LayerRecord* src) {
    std::vector<uint8_t> out(kW * kH * 4);
    for (int i = 0; i < kW * kH; ++i) {
      const uint8_t* p = src->pixels + i * 4;
      // Alpha scaled by the opacity 255/256 and rounded. An opaque texel gives round(254.0) = 254,
      // colours become c * 254 / 255 rounded, and alpha becomes (254 * 254 + 127) / 255 = 253.
      const int a = static_cast<int>(std::lround(p[3] / 255.0f * (255.0f / 256.0f) * 255));
      for (int k = 0; k < 3; ++k) out[i * 4 + k] = static_cast<uint8_t>((p[k] * a + 127) / 255);
      out[i * 4 + 3] = static_cast<uint8_t>((a * a + 127) / 255);
    }
    return out;
  };
  auto frame = [&] {
    EXPECT_EQ(GpuRenderFrame(), 0);
    return Pixels(Rec(copy));
  };
  std::strcpy(Rec(r)->second_name, "s");
  // The transition value at 0 shows r alone, and at 256 the second picture s alone.
  Rec(r)->renderer_value = 0;
  EXPECT_EQ(frame(), alone(Rec(r)));
  Rec(r)->renderer_value = 256;
  EXPECT_EQ(frame(), alone(Rec(s)));
  Rec(r)->second_name[0] = 0;
  std::strcpy(Rec(r)->mask_name, "m");
  // With softness and level at 256 the mask leaves r whole. Level 0 hides it entirely, leaving the
  // cleared frame of zeros.
  Rec(r)->mask_softness = 256;
  Rec(r)->mask_level = 256;
  EXPECT_EQ(frame(), alone(Rec(r)));
  Rec(r)->mask_level = 0;
  EXPECT_EQ(frame(), std::vector<uint8_t>(kW * kH * 4, 0));
}

TEST_F(Gpu, TheOneToOnePathEqualsTheGeneralPath) {
  ASSERT_EQ(GpuInit(), 0);
  std::mt19937 rng(5);
  for (int mode : {0, 1, 2, 3, 5, 6, 7, 9}) {
    SCOPED_TRACE(mode);
    // A new 16 x 16 non-opaque layer per mode, ordered by the mode, so the names never collide.
    ObjectNode* n = Add(("q" + std::to_string(mode)).c_str(), 0, 0, 16, 16, 30 + mode, false, mode);
    Upload(n);
    LayerRecord* r = Rec(n);
    r->blend_mode = static_cast<uint8_t>(mode);
    r->opacity = 180;
    std::vector<uint8_t> results[2];
    for (int fast = 0; fast < 2; ++fast) {
      d3d::gD3dState.device->use_fast_path = fast == 1;
      // The back buffer is refilled with the same opaque ramp before each path. Pixel (1, 0), for
      // example, is 0xFF000000 | 5 * 0x010203 = 0xFF050A0F, so both paths start from equal bytes.
      d3d::SetRenderTarget(gGpu.back_buffer);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const uint32_t v = 0xFF000000u | static_cast<uint32_t>(x * 5 + y * 3) * 0x010203u;
          std::memcpy(gGpu.back_buffer->bits.data() + (y * kW + x) * 4, &v, 4);
        }
      // Positions cover the layer partly off the left and top (-7, with y = -7 / 2 = -3 by integer
      // division), aligned, inside, and partly off the right (40 + 16 > 48).
      for (int pos : {-7, 0, 9, 40}) {
        r->fine_x = pos * 100;
        r->fine_y = (pos / 2) * 100;
        d3d::SetSamplerState(0, "MAGFILTER", d3d::kFilterPoint);
        d3d::SetSamplerState(1, "MAGFILTER", d3d::kFilterPoint);
        ASSERT_EQ(GpuDrawLayer(r, nullptr, nullptr, 1, mode, 0), 0);
      }
      results[fast] = gGpu.back_buffer->bits;
    }
    EXPECT_EQ(results[0], results[1]);
  }
  (void)rng;
}

TEST_F(Gpu, FixedPointFractionsKeepTheirSign) {
  const struct {
    double position, fraction;
  } cases[] = {{9.5, 0.5}, {-0.5, -0.5}, {3.0, 0.0}, {-2.25, -0.25}, {1e9 + 0.75, 0.75}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(GpuFixedFraction(c.position), c.fraction) << c.position;
}

TEST_F(Gpu, MatricesFollowTheirDefinitions) {
  const Mat4 yaw = MatRotationYawPitchRoll(0.3f, 0, 0);
  const Mat4 y = MatRotationY(0.3f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(yaw.m[i][j], y.m[i][j]);
  // A quarter turn about z takes the x axis onto the y axis (row vectors).
  const Mat4 z = MatRotationZ(static_cast<float>(3.14159265358979323846 / 2));
  // Row-vector convention: row 0 is the image of the x axis, so its y entry becomes 1 after a
  // quarter turn.
  EXPECT_NEAR(z.m[0][1], 1.0f, 1e-6);
  const float eye[3] = {0, 0, -5}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  const Mat4 view = MatLookAtLH(eye, at, up);
  // An eye 5 units behind the origin looking forward puts +5 in the view's z translation, row 3.
  EXPECT_FLOAT_EQ(view.m[3][2], 5.0f);
  const Mat4 t = MatMultiply(MatTranslation(1, 2, 3), MatIdentity());
  EXPECT_FLOAT_EQ(t.m[3][1], 2.0f);
}

}  // namespace

namespace {

TEST_F(Gpu, AFlatViewUsesOneForBothSides) {
  ASSERT_EQ(GpuInit(), 0);
  // A zero side, or equal sides, each give 1. 200 x 100 gives 100 / 200 = 0.5.
  for (const auto& wh : {std::pair<float, float>{0, 5}, {5, 0}, {1, 1}}) {
    EmoteSetTransforms(wh.first, wh.second, 0, 0, 0);
    EXPECT_FLOAT_EQ(d3d::gD3dState.device->transforms[2][0], 1.0f);  // height / width
  }
  EmoteSetTransforms(200, 100, 0, 0, 0);
  EXPECT_FLOAT_EQ(d3d::gD3dState.device->transforms[2][0], 0.5f);
}

TEST_F(Gpu, ARefillKeepsTheTexturesAndCopiesTheSource) {
  ASSERT_EQ(GpuInit(), 0);
  LayerRecord* a = Rec(Add("a", 0, 0, 40, 30, 1));
  LayerRecord* b = Rec(Add("b", 0, 0, 40, 30, 2));
  a->content_kind = 1;
  ASSERT_EQ(GpuUploadLayer(a, 0, 512, 256), 0);
  void* tile = a->textures[0];
  // The refill takes b as the source and a as the target, whose 40 x 30 tile already exists.
  gTexUpload = TexUploadParams{20, 15, 40, 30, 0, 512, 256, b, a};
  ASSERT_EQ(GpuCreateLayerTextures(1), 0);
  // The refill writes into the existing tile rather than making a new one. Texel (9, 7) then holds
  // b's pixel at row 7, column 9.
  EXPECT_EQ(a->textures[0], tile);
  uint32_t want;
  std::memcpy(&want, b->pixels + (7 * 40 + 9) * 4, 4);
  EXPECT_EQ(d3d::ReadTexel(static_cast<d3d::Texture*>(tile)->level0, 9, 7), want);
}

// The image-edit command's two device operations: the re-upload copies another
// layer's pixels into the target's tiles, and the capture draws a layer on the
// device and reads it back into a layer of the window's size.
TEST_F(Gpu, TheEditCommandRefillsTilesAndCapturesALayer) {
  gRender.sampler_filters[0] = gRender.sampler_filters[1] = 0;
  ASSERT_EQ(GpuInit(), 0);
  ObjectNode* a = Add("a", 0, 0, kW, kH, 21);
  ObjectNode* b = Add("b", 0, 0, kW, kH, 22);
  Upload(b);
  void* tile = Rec(b)->textures[0];
  // The paste copies a's pixels into b's uploaded tile in place, keeping the tile pointer.
  ASSERT_EQ(CgPasteSprite(a, b), 0);
  EXPECT_EQ(Rec(b)->textures[0], tile);
  uint32_t want;
  std::memcpy(&want, Rec(a)->pixels + (11 * kW + 13) * 4, 4);
  EXPECT_EQ(d3d::ReadTexel(static_cast<d3d::Texture*>(tile)->level0, 13, 11), want);

  Upload(a);
  ObjectNode* c = Add("c", 0, 0, 4, 4, 23);
  // The 4 x 4 target is resized to the window's size. Because a is opaque, full-window and
  // point-sampled, the read-back equals a's bytes.
  ASSERT_EQ(CgCaptureGpu(a, c), 0);
  ASSERT_EQ(Rec(c)->width, kW);
  ASSERT_EQ(Rec(c)->height, kH);
  EXPECT_EQ(Pixels(Rec(c)), Pixels(Rec(a)));
}

}  // namespace

namespace {

TEST_F(Gpu, SixteenBitTexturesRoundOrDiffuseEachChannel) {
  gRender.texture_format = d3d::kA4R4G4B4;
  ASSERT_EQ(GpuInit(), 0);
  EXPECT_EQ(gGpu.white->level0.format, d3d::kA4R4G4B4);
  EXPECT_EQ(gGpu.render_texture->level0.format, d3d::kA4R4G4B4);
  // The white texture still reads back as all ones in the 4-bit format, since 15 in each channel
  // expands to 255.
  EXPECT_EQ(d3d::ReadTexel(gGpu.white->level0, 3, 3), 0xFFFFFFFFu);
  for (int dither = 0; dither < 2; ++dither) {
    SCOPED_TRACE(dither);
    gRender.texture_dither = static_cast<uint8_t>(dither);
    LayerRecord* r = Rec(Add(dither ? "d" : "p", 0, 0, 32, 32, 1));
    for (int i = 0; i < 32 * 32; ++i) {
      // Each texel is 0xFF2A4060. Red 42 lies between the 4-bit steps 34 (0x22) and 51, and sits
      // nearer 34.
      const uint32_t v = 0xFF204060u + 0x000A0000u;  // red 0x2A: between two 4-bit steps
      std::memcpy(r->pixels + i * 4, &v, 4);
    }
    r->content_kind = 1;
    ASSERT_EQ(GpuUploadLayer(r, 0, 512, 256), 0);
    const d3d::Surface& s = static_cast<d3d::Texture*>(r->textures[0])->level0;
    int sum = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) sum += (d3d::ReadTexel(s, x, y) >> 16) & 0xFF;
    if (dither) {
      EXPECT_NEAR(sum / 1024.0, 0x2A, 1.0);  // the steps average to the colour
    } else {
      EXPECT_EQ(sum, 1024 * 0x22);  // rounded to the nearest step, 2 x 17
    }
  }
}

TEST_F(Gpu, TheSharpenedAndBicubicPassesWeighTheirTaps) {
  GpuEffect e;
  float taps4[4][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
  float out[4];
  const float half[2] = {0.5f, 0.5f}, zero[2] = {0, 0};
  // A fraction of one half over rows of 0 and 1 gives 0.5 in every channel.
  EffectPass2(taps4, half, e, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EffectPass2(taps4, zero, e, out);  // (0 - 0.5) x 1.25 + 0.5 < 0: the left taps only
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  float taps16[16][4] = {};
  // Tap index 5 is row 1, column 1 of the 4 x 4 grid, the one that takes the whole weight at
  // fraction zero.
  for (int i = 0; i < 4; ++i) taps16[5][i] = 1;  // row 1, column 1
  EffectPass3(taps16, zero, out);
  EXPECT_FLOAT_EQ(out[0], 1.0f);  // f = 0: the weight 1 lies on tap (1, 1)
  const float fade_ends[][2] = {{0, 0}, {1, 1}};
  for (const auto& fe : fade_ends) {
    e.fade = fe[0];
    e.alpha = 1;
    const float a[4] = {0.25f, 0.5f, 0.75f, 1}, b[4] = {1, 0, 0.5f, 0.5f};
    // A fade of 0 yields picture a unchanged and a fade of 1 yields picture b, with alpha held at
    // 1.
    EffectPass0(a, b, e, out);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], fe[1] == 0 ? a[i] : b[i]);
  }
}

}  // namespace
