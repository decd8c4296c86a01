// Every row-blend kernel of the four blend tables over one 1,920-pixel row, in
// both kernel sets, beside pixman doing the nearest operation on the same data
// in the same run: OVER for the alpha modes (with a solid mask for opacity),
// ADD, MULTIPLY and SCREEN. The image-edit overlay's kernels (source over a
// destination that keeps its own alpha, at opacity 256 and 200) run over the
// same row beside pixman OVER: a row stays in the first-level cache, so these
// rows show the kernel's own cost without the memory traffic of a picture.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/blend_tables.h"
#include "render/span_kernels.h"

namespace {
constexpr int kPixels = 1920;
constexpr int kBytes = kPixels * 4;

// Premultiplied pixels (colour at most alpha) with every alpha, so that pixman
// meets no shortcut our kernels would not meet either.
struct Rows {
  std::vector<uint32_t> src, dst, mask, dst_start;
  Rows() : src(kPixels), dst(kPixels), mask(kPixels), dst_start(kPixels) {
    std::mt19937 rng(42);
    auto pixel = [&] {
      uint32_t a = rng() % 256;
      uint32_t v = a << 24;
      for (int c = 0; c < 3; ++c) v |= (a ? rng() % (a + 1) : 0) << (8 * c);
      return v;
    };
    for (int i = 0; i < kPixels; ++i) {
      src[static_cast<size_t>(i)] = pixel();
      dst_start[static_cast<size_t>(i)] = pixel();
      mask[static_cast<size_t>(i)] = rng();
    }
    dst = dst_start;
  }
};

Rows& Data() {
  static Rows rows;
  return rows;
}

void Prepare(SpanSet set) {
  static bool tables = false;
  if (!tables) {
    BlendInitAlphaTables();
    BlendInitTables();
    tables = true;
  }
  SpanInstall(set);
  ComposeBuildMaskCurve(200, 128, 100);
}

void BlendRow(benchmark::State& state, SpanSet set, int table, int slot) {
  Prepare(set);
  Rows& r = Data();
  r.dst = r.dst_start;
  auto* d = reinterpret_cast<uint8_t*>(r.dst.data());
  const auto* s = reinterpret_cast<const uint8_t*>(r.src.data());
  const auto* m = reinterpret_cast<const uint8_t*>(r.mask.data());
  const int opacity = (slot & 1) ? 256 : 200;
  for (auto _ : state) {
    if (table == 0) gBlendKernels.plain[slot](d, s, opacity, kBytes);
    if (table == 1) gBlendKernels.alpha[slot](d, s, opacity, kBytes);
    if (table == 2) gBlendKernels.mask[slot](d, s, m, 128, 100, kBytes);
    if (table == 3) gBlendKernels.mask_alpha[slot](d, s, m, 128, 100, kBytes);
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void Pixman(benchmark::State& state, pixman_op_t op, bool opacity) {
  Rows& r = Data();
  r.dst = r.dst_start;
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kPixels, 1, r.src.data(), kBytes);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kPixels, 1, r.dst.data(), kBytes);
  pixman_color_t grey = {0, 0, 0, static_cast<uint16_t>(200 * 257)};
  pixman_image_t* mask = opacity ? pixman_image_create_solid_fill(&grey) : nullptr;
  for (auto _ : state) {
    pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kPixels, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

// Span slots 22 and 23, as the image-edit overlay calls them for each row.
void OverRow(benchmark::State& state, bool opacity) {
  Prepare(kSpanSetIsse);
  Rows& r = Data();
  r.dst = r.dst_start;
  auto* d = reinterpret_cast<uint8_t*>(r.dst.data());
  const auto* s = reinterpret_cast<const uint8_t*>(r.src.data());
  for (auto _ : state) {
    if (opacity) gSpan.kernels.alpha_over_opacity(d, s, 200, kBytes);
    else gSpan.kernels.alpha_over(d, s, kBytes);
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

const int kRegistered = [] {
  benchmark::RegisterBenchmark("pixman/OVER", Pixman, PIXMAN_OP_OVER, false);
  benchmark::RegisterBenchmark("pixman/OVER_opacity", Pixman, PIXMAN_OP_OVER, true);
  benchmark::RegisterBenchmark("pixman/ADD", Pixman, PIXMAN_OP_ADD, false);
  benchmark::RegisterBenchmark("pixman/MULTIPLY", Pixman, PIXMAN_OP_MULTIPLY, false);
  benchmark::RegisterBenchmark("pixman/SCREEN", Pixman, PIXMAN_OP_SCREEN, false);
  benchmark::RegisterBenchmark("span/22/alpha_over", OverRow, false);
  benchmark::RegisterBenchmark("span/23/alpha_over_opacity", OverRow, true);
  // The blend tables are plain data: their slots can be listed before start-up.
  static const char* const kTables[4] = {"plain", "alpha", "mask", "mask_alpha"};
  for (SpanSet set : {kSpanSetMmx, kSpanSetIsse}) {
    const std::string set_name = set == kSpanSetMmx ? "mmx_set/" : "isse_set/";
    for (int table = 0; table < 4; ++table) {
      for (int slot = 0; slot < kBlendSlots; ++slot) {
        const char* name = BlendKernelName(table, slot);
        if (!*name) continue;
        benchmark::RegisterBenchmark((set_name + kTables[table] + "/" + std::to_string(slot) + "/" + name).c_str(),
                                     BlendRow, set, table, slot);
      }
    }
  }
  return 0;
}();
}  // namespace
