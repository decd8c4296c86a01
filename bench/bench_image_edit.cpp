// The image-edit operations at 1280x720 and 1920x1080, each beside a library
// doing the same job in the same run: box and weighted blurs beside OpenCV's
// blur and GaussianBlur (an 11-pixel window), Lanczos and bicubic resizing to
// half the size beside libswscale, rotation by 33 degrees beside pixman's
// transformed composite (nearest and bilinear), and overlay beside pixman OVER.
// Every peer here runs on one thread, so the engine runs on one render worker
// (the poster waits meanwhile) and OpenCV is held to one thread; the times are
// real times, since the engine's work runs on the worker thread. For the
// one-core comparison pin the whole program: taskset -c N bench_image_edit.
#include <benchmark/benchmark.h>
#include <pixman.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/object_tree.h"
#include "core/worker_pool.h"
#include "image/layer.h"
#include "platform/platform.h"
#include "render/blend_tables.h"
#include "render/image_edit.h"
#include "render/render.h"
#include "render/span_kernels.h"

// Blurs a w x h picture of 32-bit pixels from src into dst over a window of the given width, box
// when gaussian is false.
void OpenCvBlur(const uint32_t* src, uint32_t* dst, int w, int h, int window, bool gaussian);

namespace {
struct Size {
  int w, h;
};
// Benchmarks take index 0 for 1280x720 and 1 for 1920x1080 through Arg(0) and Arg(1).
constexpr Size kSizes[2] = {{1280, 720}, {1920, 1080}};

std::vector<uint32_t> Noise(int w, int h, uint32_t seed) {
  std::vector<uint32_t> v(static_cast<size_t>(w) * h);
  std::mt19937 rng(seed);
  for (auto& p : v) {
    // Same premultiplied noise as the other benchmarks: colour bytes drawn in 0..alpha; seed 7 for
    // every source, 8 for pixman's OVER destination.
    const uint32_t a = rng() % 256;
    uint32_t px = a << 24;
    for (int c = 0; c < 3; ++c) px |= (a ? rng() % (a + 1) : 0) << (8 * c);
    p = px;
  }
  return v;
}

bool gReady = false;
void Prepare() {
  if (gReady) return;
  PlatSetBackend(PlatBackend::kHeadless);
  AppResetState();
  SpanInitKernels();
  BlendInitAlphaTables();
  BlendInitTables();
  // One render worker is set before the compose worker starts, so the engine runs on a single
  // thread like its peers.
  gRender.worker_count = 1;
  ComposeWorkerStart();
  AppCreateObjectTrees();
  gReady = true;
}

// A layer with a noise picture of the size (made once per name).
ObjectNode* Layer(const std::string& name, int w, int h) {
  Prepare();
  const std::string path = "W0/" + name;
  // Layers live under W0/ by name and are created only if the path is not found, so "a", "b" and
  // "c" persist across benchmarks and sizes.
  ObjectNode* n = ObjFindByPath(gObjTrees.layer_root, path.c_str(), 0);
  if (!n) {
    n = ObjCreateChild(gObjTrees.layer_root, path.c_str(), kObjLeaf, 1);
    ObjAttachNewLayer(n);
  }
  auto* r = static_cast<LayerRecord*>(n->payload);
  // The picture is resized and refilled with seed-7 noise only when the size changes or the record
  // owns no block; calls at the same size keep the picture as it stands.
  if (r->width != w || r->height != h || !r->owned_block) {
    CgResize(r, w, h, name.c_str());
    const std::vector<uint32_t> v = Noise(w, h, 7);
    std::memcpy(r->pixels, v.data(), v.size() * 4);
  }
  return n;
}

// Items count the source pixels per iteration, 921,600 at 720p and 2,073,600 at 1080p, even where
// the output is smaller, so engine and peer rows compare directly.
void Pixels(benchmark::State& s, int w, int h) { s.SetItemsProcessed(s.iterations() * int64_t{w} * h); }

// ---- Blurs ------------------------------------------------------------------------------------
void BM_EngineBoxBlur(benchmark::State& s) {
  const Size z = kSizes[s.range(0)];
  ObjectNode* a = Layer("a", z.w, z.h);
  // b is requested at 1 x 1, so it is refilled only when its size or block changes.
  ObjectNode* b = Layer("b", 1, 1);
  // The rectangle corners are the first and last pixel, 0,0 to 1279,719 at 720p, covering the
  // whole picture.
  for (auto _ : s) FilterApply(kFilterBoxBlurRgba, a, b, 0, 0, z.w - 1, z.h - 1, 5, 0, 1, 0);
  Pixels(s, z.w, z.h);
}
void BM_EngineWeightedBlur(benchmark::State& s) {
  const Size z = kSizes[s.range(0)];
  ObjectNode* a = Layer("a", z.w, z.h);
  ObjectNode* b = Layer("b", 1, 1);
  for (auto _ : s) FilterApply(kFilterWeightedBlur, a, b, 0, 0, z.w - 1, z.h - 1, 5, 0, 1, 0);
  Pixels(s, z.w, z.h);
}
void BM_OpenCvBlur(benchmark::State& s) {
  const Size z = kSizes[s.range(0)];
  std::vector<uint32_t> src = Noise(z.w, z.h, 7), dst(src.size());
  // The OpenCV rows pass an 11-pixel window, box here and Gaussian below, to the same seed-7
  // noise.
  for (auto _ : s) OpenCvBlur(src.data(), dst.data(), z.w, z.h, 11, false);
  Pixels(s, z.w, z.h);
}
void BM_OpenCvGaussianBlur(benchmark::State& s) {
  const Size z = kSizes[s.range(0)];
  std::vector<uint32_t> src = Noise(z.w, z.h, 7), dst(src.size());
  for (auto _ : s) OpenCvBlur(src.data(), dst.data(), z.w, z.h, 11, true);
  Pixels(s, z.w, z.h);
}

// ---- Resizing to half the size -----------------------------------------------------------------
void EngineResize(benchmark::State& s, int mode) {
  const Size z = kSizes[s.range(0)];
  ObjectNode* a = Layer("a", z.w, z.h);
  ObjectNode* b = Layer("b", 1, 1);
  // Coordinates are in hundredths: source corners 0,0 to (w - 1) * 100, (h - 1) * 100 and target
  // size half of each, so 720p gives 127900, 71900 and 64000, 36000; mode is 51 or 31 as the two
  // callers pass it.
  for (auto _ : s)
    CgResample(a, b, 0, 0, int64_t{z.w - 1} * 100, int64_t{z.h - 1} * 100, int64_t{z.w / 2} * 100,
               int64_t{z.h / 2} * 100, 1, mode);
  Pixels(s, z.w, z.h);
}
void BM_EngineLanczos(benchmark::State& s) { EngineResize(s, 51); }
void BM_EngineBicubic(benchmark::State& s) { EngineResize(s, 31); }
void SwsResize(benchmark::State& s, int flags) {
  const Size z = kSizes[s.range(0)];
  // The destination holds half of each side, 640 x 360 at 720p.
  std::vector<uint32_t> src = Noise(z.w, z.h, 7), dst(static_cast<size_t>(z.w / 2) * (z.h / 2));
  SwsContext* c =
      sws_getContext(z.w, z.h, AV_PIX_FMT_BGRA, z.w / 2, z.h / 2, AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(src.data())};
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(dst.data())};
  // Strides are four bytes per BGRA pixel: 5120 in and 2560 out at 720p.
  const int in_stride[1] = {z.w * 4}, out_stride[1] = {z.w / 2 * 4};
  // Each call scales the whole source height in one slice starting at row 0.
  for (auto _ : s) sws_scale(c, in, in_stride, 0, z.h, out, out_stride);
  sws_freeContext(c);
  Pixels(s, z.w, z.h);
}
void BM_SwscaleLanczos(benchmark::State& s) { SwsResize(s, SWS_LANCZOS); }
void BM_SwscaleBicubic(benchmark::State& s) { SwsResize(s, SWS_BICUBIC); }

// ---- Rotation by 33 degrees ----------------------------------------------------------------------
void BM_EngineRotateNearest(benchmark::State& s) {
  const Size z = kSizes[s.range(0)];
  ObjectNode* a = Layer("a", z.w, z.h);
  ObjectNode* b = Layer("b", 1, 1);
  // The nearest row uses CgRotate, the bilinear row CgRotateInPlace, both at 33 degrees.
  for (auto _ : s) CgRotate(a, b, 33, 1, 11);
  Pixels(s, z.w, z.h);
}
void BM_EngineRotateBilinear(benchmark::State& s) {
  const Size z = kSizes[s.range(0)];
  ObjectNode* a = Layer("a", z.w, z.h);
  ObjectNode* b = Layer("b", 1, 1);
  for (auto _ : s) CgRotateInPlace(a, b, 33, 1, 11);
  Pixels(s, z.w, z.h);
}
void PixmanRotate(benchmark::State& s, pixman_filter_t filter) {
  const Size z = kSizes[s.range(0)];
  std::vector<uint32_t> src = Noise(z.w, z.h, 7), dst(src.size());
  pixman_image_t* in = pixman_image_create_bits(PIXMAN_a8r8g8b8, z.w, z.h, src.data(), z.w * 4);
  pixman_image_t* out = pixman_image_create_bits(PIXMAN_a8r8g8b8, z.w, z.h, dst.data(), z.w * 4);
  // 33 degrees is about 0.576 radians, with cos about 0.839 and sin about 0.545.
  const double t = 33 * M_PI / 180;
  pixman_transform_t m;
  pixman_transform_init_identity(&m);
  // Moving the centre to the origin, rotating and moving it back rotates the picture about its
  // centre, as the engine's rows do.
  pixman_transform_translate(&m, nullptr, pixman_double_to_fixed(-z.w / 2.0), pixman_double_to_fixed(-z.h / 2.0));
  pixman_transform_rotate(&m, nullptr, pixman_double_to_fixed(std::cos(t)), pixman_double_to_fixed(std::sin(t)));
  pixman_transform_translate(&m, nullptr, pixman_double_to_fixed(z.w / 2.0), pixman_double_to_fixed(z.h / 2.0));
  pixman_image_set_transform(in, &m);
  pixman_image_set_filter(in, filter, nullptr, 0);
  // With OP_SRC the output is replaced rather than blended; samples falling outside the rotated
  // source come out transparent.
  for (auto _ : s) pixman_image_composite32(PIXMAN_OP_SRC, in, nullptr, out, 0, 0, 0, 0, 0, 0, z.w, z.h);
  pixman_image_unref(in);
  pixman_image_unref(out);
  Pixels(s, z.w, z.h);
}
void BM_PixmanRotateNearest(benchmark::State& s) { PixmanRotate(s, PIXMAN_FILTER_NEAREST); }
void BM_PixmanRotateBilinear(benchmark::State& s) { PixmanRotate(s, PIXMAN_FILTER_BILINEAR); }

// ---- Overlay -----------------------------------------------------------------------------------
void BM_EngineOverlay(benchmark::State& s) {
  const Size z = kSizes[s.range(0)];
  ObjectNode* a = Layer("a", z.w, z.h);
  ObjectNode* c = Layer("c", z.w, z.h);
  // Both layers are full size and kept between iterations, so each overlay runs on the result of
  // the previous one.
  for (auto _ : s) CgOverlay(a, c, 0, 0);
  Pixels(s, z.w, z.h);
}
void BM_PixmanOver(benchmark::State& s) {
  const Size z = kSizes[s.range(0)];
  // pixman's destination is rewritten in place each iteration, so later iterations blend over
  // earlier results, like the engine row.
  std::vector<uint32_t> src = Noise(z.w, z.h, 7), dst = Noise(z.w, z.h, 8);
  pixman_image_t* in = pixman_image_create_bits(PIXMAN_a8r8g8b8, z.w, z.h, src.data(), z.w * 4);
  pixman_image_t* out = pixman_image_create_bits(PIXMAN_a8r8g8b8, z.w, z.h, dst.data(), z.w * 4);
  for (auto _ : s) pixman_image_composite32(PIXMAN_OP_OVER, in, nullptr, out, 0, 0, 0, 0, 0, 0, z.w, z.h);
  pixman_image_unref(in);
  pixman_image_unref(out);
  Pixels(s, z.w, z.h);
}
}  // namespace

// Two runs per benchmark, 720p and 1080p, in real time and milliseconds; each engine row is
// registered next to its peer.
#define TV_SIZES ->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_EngineBoxBlur) TV_SIZES;
BENCHMARK(BM_OpenCvBlur) TV_SIZES;
BENCHMARK(BM_EngineWeightedBlur) TV_SIZES;
BENCHMARK(BM_OpenCvGaussianBlur) TV_SIZES;
BENCHMARK(BM_EngineLanczos) TV_SIZES;
BENCHMARK(BM_SwscaleLanczos) TV_SIZES;
BENCHMARK(BM_EngineBicubic) TV_SIZES;
BENCHMARK(BM_SwscaleBicubic) TV_SIZES;
BENCHMARK(BM_EngineRotateNearest) TV_SIZES;
BENCHMARK(BM_PixmanRotateNearest) TV_SIZES;
BENCHMARK(BM_EngineRotateBilinear) TV_SIZES;
BENCHMARK(BM_PixmanRotateBilinear) TV_SIZES;
BENCHMARK(BM_EngineOverlay) TV_SIZES;
BENCHMARK(BM_PixmanOver) TV_SIZES;
