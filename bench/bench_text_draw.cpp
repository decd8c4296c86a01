// Drawing a 40-character Japanese line into a layer at 24 and 48 pixels, sharp
// and smooth: the first drawing (every glyph rendered) and a repeated one (the
// glyph rasters come from the cache), beside FreeType rendering the same glyphs
// into a plain buffer in the same run (the anchor: what a rendering costs
// without the engine's blit).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/sjis_text.h"
#include "core/object_tree.h"
#include "image/layer.h"
#include "image/text.h"

namespace {
constexpr const char* kLine =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"_sj;

std::vector<uint16_t> LineCodes() {
  std::vector<uint16_t> codes;
  for (const char* p = kLine; *p && codes.size() < 40;) {
    int n = 0;
    codes.push_back(SjisCharAt(p, &n));
    p += n;
  }
  return codes;
}

struct Scene {
  ObjectNode* node = nullptr;
  Scene() {
    AppResetState();
    ObjCreateRoots();
    FontInitCatalog();
    node = ObjCreateChild(gObjTrees.layer_root, "W0/line", kObjLeaf, 0);
    LayerRecord* r = ObjAttachNewLayer(node);
    CgResize(r, 48 * 41, 64, "line");
  }
};
Scene& TheScene() {
  static Scene scene;
  return scene;
}

void DrawLine(const std::vector<uint16_t>& codes, const TextDrawStyle& style) {
  int64_t x = 0;
  for (uint16_t c : codes) x += TextDrawToLayer(c, style, 0, x, 0, TheScene().node);
}

TextDrawStyle StyleFor(const benchmark::State& state) {
  TextDrawStyle s = TextSlotStyle(TextSlot{});
  s.font_size = s.drawn_height = static_cast<int>(state.range(0));
  s.smooth = static_cast<int>(state.range(1));
  return s;
}

void BM_TextLineFirstDrawing(benchmark::State& state) {
  TheScene();
  const auto codes = LineCodes();
  const TextDrawStyle style = StyleFor(state);
  for (auto _ : state) {
    state.PauseTiming();
    gText.glyphs.clear();
    gText.glyph_bytes = 0;
    state.ResumeTiming();
    DrawLine(codes, style);
  }
  state.SetItemsProcessed(state.iterations() * 40);
}

void BM_TextLineRepeated(benchmark::State& state) {
  TheScene();
  const auto codes = LineCodes();
  const TextDrawStyle style = StyleFor(state);
  DrawLine(codes, style);
  for (auto _ : state) DrawLine(codes, style);
  state.SetItemsProcessed(state.iterations() * 40);
}

// FreeType alone: the same glyphs rendered 1-bit at the size (sharp) or four
// times it (smooth, as the engine renders before reducing) and copied into a
// plain buffer.
void BM_FreeTypeAnchor(benchmark::State& state) {
  TheScene();
  const auto codes = LineCodes();
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  const FontFace& f = FontCatalog()[static_cast<size_t>(gText.slots[0].face)];
  if (FT_New_Face(lib, f.file.c_str(), f.index, &face) != 0) {
    state.SkipWithError("no face");
    return;
  }
  const int px = static_cast<int>(state.range(0)) * (state.range(1) ? 4 : 1);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
  std::vector<uint8_t> buffer(static_cast<size_t>(px) * px);
  for (auto _ : state) {
    for (uint16_t c : codes) {
      FT_Load_Char(face, SjisCodePoint(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
      const FT_Bitmap& bm = face->glyph->bitmap;
      for (unsigned y = 0; y < bm.rows && y < static_cast<unsigned>(px); ++y)
        std::memcpy(buffer.data() + static_cast<size_t>(y) * px, bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch,
                    std::min<size_t>(static_cast<size_t>(std::abs(bm.pitch)), static_cast<size_t>(px)));
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * 40);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int size : {24, 48})
    for (int smooth : {0, 1}) b->Args({size, smooth});
  b->ArgNames({"px", "smooth"});
}
}  // namespace

BENCHMARK(BM_FreeTypeAnchor)->Apply(Sizes);
BENCHMARK(BM_TextLineFirstDrawing)->Apply(Sizes);
BENCHMARK(BM_TextLineRepeated)->Apply(Sizes);
