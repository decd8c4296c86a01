// Decoding a 1920x1080 picture into a layer (the engine's decoder, the commit
// into a layer record and the transparent fill of a load) beside the libraries
// used directly in the same run: libpng's simplified reader to BGRA for PNG,
// TurboJPEG to BGRA for a quality-90 JPEG. The engine's own format is decoded
// with its two parts one after the other, and with the two parts on two threads
// as the two render workers will run them.
#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <random>
#include <thread>

#include "core/siblings.h"
#include "image/layer.h"
#include "image/picture.h"
#include "picture_fixtures.h"
#include "resource/source_locator.h"

using namespace fixtures;

namespace {
constexpr int kWidth = 1920, kHeight = 1080;

// A photograph-like picture: smooth gradients with fine noise, opaque.
const Picture& Photo() {
  static const Picture p = [] {
    Picture q = Gradient(kWidth, kHeight, false);
    std::mt19937 rng(7);
    for (size_t i = 0; i < q.bgra.size(); ++i)
      if (i % 4 != 3) q.bgra[i] = static_cast<uint8_t>(q.bgra[i] + rng() % 9);
    return q;
  }();
  return p;
}

void Libraries() {
  static const bool done = [] {
    for (SiblingId id : {kLibDeflate, kLibPng, kLibBlockCompressor, kLibWebp}) SysLoadSibling(id, nullptr, nullptr);
    return true;
  }();
  (void)done;
}

// The engine: decode and commit into a layer, as a load does.
void IntoLayer(benchmark::State& state, uint8_t type, const Bytes& file) {
  Libraries();
  LayerRecord record;
  record.ref_count = 1;
  Bytes work = file;
  for (auto _ : state) {
    DecodedPicture d;
    if (CgDecodeBytesByType(type, work.data(), work.size(), "bench", &d) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    CgCommitDecoded(&record, &d);
    CgFillAfterLoad(&record, type);
    benchmark::DoNotOptimize(record.pixels);
  }
  std::free(record.owned_block);
  CgGifFreeFrames(static_cast<GifFrameTable*>(record.gif_frames));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Png_Engine(benchmark::State& state) {
  static const Bytes file = Png(Photo());
  IntoLayer(state, kTypePng, file);
}
void BM_Png_LibpngSimplified(benchmark::State& state) {
  static const Bytes file = Png(Photo());
  Bytes out(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    image.format = PNG_FORMAT_BGRA;
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Jpeg_Engine(benchmark::State& state) {
  static const Bytes file = Jpeg(Photo(), 90);
  IntoLayer(state, kTypeJpg, file);
}
void BM_Jpeg_TurboJpeg(benchmark::State& state) {
  static const Bytes file = Jpeg(Photo(), 90);
  Bytes out(static_cast<size_t>(kWidth) * kHeight * 4);
  tjhandle tj = tjInitDecompress();
  for (auto _ : state) {
    tjDecompress2(tj, file.data(), file.size(), out.data(), kWidth, 0, kHeight, TJPF_BGRA, 0);
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Tcg_Engine(benchmark::State& state) {
  static const Bytes files[3] = {Tcg(Photo(), 1), Tcg(Photo(), 2), Tcg(Photo(), 3)};
  IntoLayer(state, kTypeTcg, files[state.range(0) - 1]);
}

// The two parts on two threads, as two workers run jobs 1000 + method.
void BM_Tcg_TwoThreads(benchmark::State& state) {
  Libraries();
  static const Bytes files[3] = {Tcg(Photo(), 1), Tcg(Photo(), 2), Tcg(Photo(), 3)};
  const Bytes& file = files[state.range(0) - 1];
  Bytes work = file;
  uint32_t f[4];
  std::memcpy(&f[0], &file[32], 4);
  std::memcpy(&f[1], &file[36], 4);
  std::memcpy(&f[2], &file[48], 4);
  std::memcpy(&f[3], &file[52], 4);
  const int kind = kTcgJobKindBase + static_cast<int>(state.range(0));
  const int rows1 = static_cast<int>(f[0] / (kWidth * 4));
  for (auto _ : state) {
    uint8_t* block = CgAllocPixels(nullptr, kWidth, kHeight, "bench");
    TcgPartJob jobs[2] = {{kind, work.data() + 56, f[1], block, f[0], kWidth, rows1, 0},
                          {kind, work.data() + 56 + f[1], f[3], block + f[0], f[2], kWidth, kHeight - rows1, 0}};
    std::thread second([&] { TcgRunPartJob(&jobs[1]); });
    TcgRunPartJob(&jobs[0]);
    second.join();
    if (jobs[0].status || jobs[1].status) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
}  // namespace

BENCHMARK(BM_Png_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_LibpngSimplified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_TurboJpeg)->Unit(benchmark::kMillisecond);
// Argument: the method (1 deflate, 2 block compressor, 3 WebP).
BENCHMARK(BM_Tcg_Engine)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tcg_TwoThreads)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
