// The compositor over a full-HD window: eight full-screen layers with per-pixel
// alpha (normal mode, opacity 256 and 128) on 1, 2 and 4 workers, beside pixman
// OVER of the same eight layers banded over the same worker threads, and beside
// memcpy of the same bytes, in one run. Then a frame in which one small layer
// moved, and presentation: 1920x1080 unscaled and stretched from 1280x720.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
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

namespace {
// kW and kH give window 0's client size and the size of every full-screen layer, and kLayers
// counts those layers; the byte counters below use all three, so one frame counts 1920 * 1080 * 4
// * 8 = 66,355,200 bytes.
constexpr int kW = 1920, kH = 1080, kLayers = 8;

// Premultiplied noise with every alpha (pixman then meets no shortcut either).
void Fill(uint32_t* p, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) {
    // Alpha is drawn first, then each colour byte in 0..a through rng() % (a + 1), so colour never
    // exceeds alpha; for example a = 3 gives channels in 0..3, and a = 0 leaves the colour bytes
    // at 0 without drawing.
    uint32_t a = rng() % 256, v = a << 24;
    for (int c = 0; c < 3; ++c) v |= (a ? rng() % (a + 1) : 0) << (8 * c);
    p[i] = v;
  }
}

// One scene shared by every benchmark in this file and built once by Make: layers holds the eight
// full-screen nodes in creation order, small the 64 x 64 node, and made guards the build.
struct Scene {
  ObjectNode* layers[kLayers] = {};
  ObjectNode* small = nullptr;
  bool made = false;
  // pixman's copies of the same pictures.
  std::vector<uint32_t> dst;
  // One copy per layer taken right after Fill, so pixman and memcpy read the same pixels as the
  // compositor, but from buffers of their own.
  std::vector<std::vector<uint32_t>> src;
};
Scene gScene;

// Casts the node's payload to its layer record; the node must have had a layer attached by
// ObjAttachNewLayer.
LayerRecord* Rec(ObjectNode* n) { return static_cast<LayerRecord*>(n->payload); }
// The record of window 0's root node, whose pixels the benchmarks read as the composed picture.
LayerRecord* Root() { return Rec(gWinRecords.windows[0]->root); }

void Make() {
  // Later calls return at once, so the scene is built once per run whichever benchmark runs first.
  if (gScene.made) return;
  PlatSetBackend(PlatBackend::kHeadless);
  AppResetState();
  SpanInitKernels();
  BlendInitAlphaTables();
  BlendInitTables();
  WinAllocContexts();
  // Window 0 gets the full-HD client size and is marked shown before the object trees and its
  // layer are made.
  WindowContext* c = gWinRecords.windows[0];
  c->client_width = kW;
  c->client_height = kH;
  c->shown = 1;
  AppCreateObjectTrees();
  WinCreateLayer(0, kW, kH);
  gScene.src.resize(kLayers);
  for (int i = 0; i < kLayers; ++i) {
    const std::string name = "l" + std::to_string(i);
    ObjectNode* n = ObjCreateChild(c->root, name.c_str(), kObjLeaf, i);
    LayerRecord* r = ObjAttachNewLayer(n);
    CgResize(r, kW, kH, name.c_str());
    // Seeds 100 to 107 give each layer different noise, repeatable from run to run.
    Fill(reinterpret_cast<uint32_t*>(r->pixels), static_cast<size_t>(kW) * kH, 100u + i);
    r->alpha_flag = 1;
    gScene.layers[i] = n;
    gScene.src[static_cast<size_t>(i)].assign(reinterpret_cast<uint32_t*>(r->pixels),
                                              reinterpret_cast<uint32_t*>(r->pixels) + kW * kH);
  }
  // The small layer is created after the eight, with seed 7 for its noise.
  gScene.small = ObjCreateChild(c->root, "small", kObjLeaf, 100);
  LayerRecord* s = ObjAttachNewLayer(gScene.small);
  CgResize(s, 64, 64, "small");
  Fill(reinterpret_cast<uint32_t*>(s->pixels), 64 * 64, 7);
  s->alpha_flag = 1;
  // pixman's destination starts all zero and is composited into without being reset between
  // iterations.
  gScene.dst.assign(static_cast<size_t>(kW) * kH, 0);
  gScene.made = true;
}

void Workers(int n) {
  // The pool restarts only when the count differs or it is not running, so runs with the same
  // worker count reuse the running workers.
  if (WorkerCount() != n || !WorkerRunning()) WorkerStart(n);
}

void SetOpacity(int16_t opacity) {
  for (ObjectNode* n : gScene.layers) Rec(n)->opacity = opacity;
  // Both the full-screen layers and the small one take the opacity, here 256 or 128 from the
  // argument lists.
  Rec(gScene.small)->opacity = opacity;
}

void BM_ComposeWindow(benchmark::State& state) {
  Make();
  Workers(static_cast<int>(state.range(0)));
  SetOpacity(static_cast<int16_t>(state.range(1)));
  // The small layer is hidden during the full-screen frames and shown again after the loop, where
  // BM_ComposeSmallLayerMoved expects it visible.
  Rec(gScene.small)->visible = 0;
  for (auto _ : state) {
    // Marking the whole root dirty makes every iteration compose all pixels; resetting the dirty
    // boxes afterwards leaves the next iteration starting from the same state.
    LayerMarkWholeDirty(gWinRecords.windows[0]->root);
    ComposeWindow(0);
    LayerResetDirtyBoxes(gObjTrees.layer_root->first_child);
    benchmark::DoNotOptimize(Root()->pixels[0]);
  }
  Rec(gScene.small)->visible = 1;
  // The same byte count as the pixman and memcpy rows, so their rates compare directly.
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4 * kLayers);
}

// pixman OVER of the eight layers, each worker taking its band of rows through
// all eight (one post per frame: fewer hand-overs than the compositor's).
struct PixmanFrame {
  // Images are created on the first BM_PixmanOver call, wrap gScene's buffers and are kept for
  // later runs; only the mask changes per run.
  pixman_image_t* dst = nullptr;
  pixman_image_t* src[kLayers] = {};
  pixman_image_t* mask = nullptr;
};
PixmanFrame gPix;
// Job kind that routes posted jobs to PixmanBand through WorkerSetHandler.
constexpr uint32_t kPixmanJob = 9001;

void PixmanBand(WorkerJob& job) {
  // p[0] is the band's first row and p[1] the row past its end; each layer in turn goes OVER those
  // rows, source and destination at the same y.
  const int y0 = static_cast<int>(job.p[0]), y1 = static_cast<int>(job.p[1]);
  if (y1 <= y0) return;
  for (int i = 0; i < kLayers; ++i)
    pixman_image_composite32(PIXMAN_OP_OVER, gPix.src[i], gPix.mask, gPix.dst, 0, y0, 0, 0, 0, y0, kW, y1 - y0);
}

void BM_PixmanOver(benchmark::State& state) {
  Make();
  Workers(static_cast<int>(state.range(0)));
  WorkerSetHandler(kPixmanJob, PixmanBand);
  if (!gPix.dst) {
    gPix.dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, gScene.dst.data(), kW * 4);
    for (int i = 0; i < kLayers; ++i)
      gPix.src[i] =
          pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, gScene.src[static_cast<size_t>(i)].data(), kW * 4);
  }
  // An opacity of 256 or more uses no mask; 128 gives a solid mask alpha of 128 * 256 = 32768,
  // about half of 0xFFFF.
  pixman_color_t half = {0, 0, 0, static_cast<uint16_t>(state.range(1) >= 256 ? 0xFFFF : state.range(1) * 256)};
  gPix.mask = state.range(1) >= 256 ? nullptr : pixman_image_create_solid_fill(&half);
  const int n = WorkerCount();
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      WorkerJob& j = WorkerJobAt(i);
      j.kind = kPixmanJob;
      // Band i runs from WorkerBandStart(kH, i, n) to WorkerBandStart(kH, i + 1, n), so
      // consecutive bands meet without gaps or overlap.
      j.p[0] = static_cast<uint32_t>(WorkerBandStart(kH, i, n));
      j.p[1] = static_cast<uint32_t>(WorkerBandStart(kH, i + 1, n));
    }
    WorkerPost(n);
    benchmark::DoNotOptimize(gScene.dst[0]);
  }
  // The mask is made per run, so it is released here and cleared for the next run.
  if (gPix.mask) pixman_image_unref(gPix.mask);
  gPix.mask = nullptr;
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4 * kLayers);
}

void BM_MemcpySameBytes(benchmark::State& state) {
  Make();
  for (auto _ : state) {
    // Every layer is copied over the same destination, moving the same bytes that the compose rows
    // count.
    for (int i = 0; i < kLayers; ++i)
      std::memcpy(gScene.dst.data(), gScene.src[static_cast<size_t>(i)].data(), size_t{kW} * kH * 4);
    benchmark::DoNotOptimize(gScene.dst[0]);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4 * kLayers);
}

// One 64 x 64 layer moves by a few pixels each frame over the eight layers.
void BM_ComposeSmallLayerMoved(benchmark::State& state) {
  Make();
  Workers(static_cast<int>(state.range(0)));
  SetOpacity(256);
  LayerRecord* s = Rec(gScene.small);
  int64_t x = 100;
  for (auto _ : state) {
    // Marking the layer dirty before and after the move makes the frame recompose both its old and
    // its new spot.
    LayerMarkDirty(gScene.small);
    // x steps 100, 103, ... 1699, 1702 and then back to 100; y = x / 2, so the largest spot, x
    // 1702 and y 851, still keeps the 64 x 64 layer inside 1920 x 1080.
    x = x > 1700 ? 100 : x + 3;
    s->x = x;
    s->y = x / 2;
    LayerMarkDirty(gScene.small);
    ComposeWindow(0);
    LayerResetDirtyBoxes(gObjTrees.layer_root->first_child);
  }
}

// Presentation: one copy of the picture into the window (headless, into the
// window's kept picture), and the stretch of a 1280x720 picture to 1920x1080.
void BM_PresentUnscaled(benchmark::State& state) {
  Make();
  // The headless window is created once, on the first run, and reused; each iteration paints the
  // root's whole picture at a stride of kW * 4.
  static int handle = -1;
  if (handle < 0) {
    PlatWindowParams p;
    p.width = kW;
    p.height = kH;
    handle = PlatWindowCreate(p);
  }
  for (auto _ : state) PlatWindowPaint(handle, 0, 0, kW, kH, Root()->pixels, size_t{kW} * 4);
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}

void BM_PresentScaledFrom720(benchmark::State& state) {
  Make();
  Workers(static_cast<int>(state.range(0)));
  // Both buffers are static, allocated and zeroed once; the source is sized by CgBlockSize(1280,
  // 720), the destination is full HD plus 4 bytes.
  static std::vector<uint8_t> src(CgBlockSize(1280, 720)), dst(size_t{kW} * kH * 4 + 4);
  const int filter = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // The bilinear call takes coordinates in hundredths (last source pixel 1279 * 100, target
    // width kW * 100 = 192000); the nearest call takes plain pixels.
    if (filter)
      PresentStretchBilinearJobs(dst.data(), src.data(), 0, 0, 1279 * 100, 719 * 100, 1280, 720, kW * 100, kH * 100);
    else PresentStretchNearestJobs(dst.data(), src.data(), 0, 0, 1279, 719, 1280, 720, kW, kH);
    benchmark::DoNotOptimize(dst[0]);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}
}  // namespace

// Six runs, workers 1, 2 and 4 at opacity 256 and 128, in real time since the work is done on
// worker threads.
BENCHMARK(BM_ComposeWindow)
    ->ArgsProduct({{1, 2, 4}, {256, 128}})
    ->ArgNames({"workers", "opacity"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanOver)
    ->ArgsProduct({{1, 2, 4}, {256, 128}})
    ->ArgNames({"workers", "opacity"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->UseRealTime()->Unit(benchmark::kMillisecond);
// Microseconds, since each frame recomposes only the small layer's areas.
BENCHMARK(BM_ComposeSmallLayerMoved)->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentUnscaled)->UseRealTime()->Unit(benchmark::kMillisecond);
// Four runs: 1 and 4 workers, each nearest (0) and bilinear (1).
BENCHMARK(BM_PresentScaledFrom720)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->ArgNames({"workers", "bilinear"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
