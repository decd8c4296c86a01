#include "image/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "image/image.h"
#include "image/layer.h"
#include "image/picture.h"
#include "script/command_table.h"
#include "script/text_buffer.h"
#include "../script/game_run.h"

namespace {
std::vector<uint32_t> gCodes;
void Collect(uint32_t code, uint8_t, const char*) { gCodes.push_back(code); }

// Ink statistics of a layer: the sum of alpha, and the box of pixels whose
// alpha passes a threshold.
struct Ink {
  int64_t alpha_sum = 0;
  int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  bool Empty() const { return x1 < 0; }
};
Ink Measure(const LayerRecord* r, int threshold = 0) {
  Ink ink;
  for (int y = 0; y < r->height; ++y) {
    for (int x = 0; x < r->width; ++x) {
      const uint8_t a = r->pixels[(static_cast<size_t>(y) * r->width + x) * 4 + 3];
      ink.alpha_sum += a;
      if (a <= threshold) continue;
      if (ink.x1 < 0 || x < ink.x1) ink.x1 = x;
      if (ink.y1 < 0) ink.y1 = y;
      ink.x2 = std::max(ink.x2, x);
      ink.y2 = y;
    }
  }
  return ink;
}
uint32_t Pixel(const LayerRecord* r, int x, int y) {
  uint32_t v;
  std::memcpy(&v, r->pixels + (static_cast<size_t>(y) * r->width + x) * 4, 4);
  return v;
}
uint16_t Code(const char* sjis) {
  int n = 0;
  return SjisCharAt(sjis, &n);
}

struct Text : ::testing::Test {
  ObjectNode* node = nullptr;
  void SetUp() override {
    AppResetState();
    gCodes.clear();
    ErrSetReportHook(Collect);
    ObjCreateRoots();
    FontInitCatalog();
  }
  void TearDown() override {
    ErrSetReportHook(nullptr);
    AppResetState();
  }
  LayerRecord* Layer(int w, int h) {
    if (!node) node = ObjCreateChild(gObjTrees.layer_root, "W0/t", kObjLeaf, 0);
    LayerRecord* r = node->payload ? static_cast<LayerRecord*>(node->payload) : ObjAttachNewLayer(node);
    EXPECT_EQ(CgResize(r, w, h, "t"), 0);
    std::memset(r->pixels, 0, static_cast<size_t>(w) * h * 4);
    return r;
  }
  static TextDrawStyle Style(int n, int h, int smooth, int orientation = 0) {
    TextDrawStyle s = TextSlotStyle(TextSlot{});
    s.font_size = n;
    s.drawn_height = h;
    s.smooth = smooth;
    s.orientation = orientation;
    s.ink_only = 1;
    return s;
  }
  bool Select(const char* name) { return FontSelectByName(name) == 1; }
};

TEST_F(Text, JapaneseFaceNamesResolveToInstalledFaces) {
  ASSERT_GT(FontCount(), 0);
  // The first default face of every slot is the usual gothic, a Japanese face.
  const int face = gText.slots[0].face;
  EXPECT_STREQ(FontNameAt(face), "ＭＳ ゴシック"_sj);
  EXPECT_EQ(FontScriptFlagAt(face), 0);
  for (const char* name : {"MS Gothic", "ＭＳ Ｐゴシック"_sj, "ＭＳ 明朝"_sj, "標準明朝"_sj})
    EXPECT_TRUE(Select(name)) << name;
  // Mincho names take a mincho face's file when one is installed.
  Select("ＭＳ 明朝"_sj);
  const std::string mincho = FontCatalog()[static_cast<size_t>(gText.slots[0].face)].file;
  Select("ＭＳ ゴシック"_sj);
  EXPECT_NE(FontCatalog()[static_cast<size_t>(gText.slots[0].face)].file, mincho);
}

TEST_F(Text, WithoutJapaneseFacesTheSlotsKeepFaceZeroAndDrawingReports) {
  FontFace latin{"Plain", "/nonexistent/plain.ttf", 0, 1, 1};
  FontBuildCatalog({latin});
  EXPECT_EQ(FontCount(), 1);  // no alias without a Japanese face
  EXPECT_EQ(gText.slots[3].face, 0);
  LayerRecord* r = Layer(20, 20);
  EXPECT_EQ(TextDrawToLayer('A', Style(20, 20, 1), 0, 0, 0, node), 0);
  EXPECT_EQ(gCodes, std::vector<uint32_t>{kErrFontCreate});
  EXPECT_TRUE(Measure(r).Empty());
  FontBuildCatalog({});
  EXPECT_EQ(TextDrawToLayer('A', Style(20, 20, 1), 0, 0, 0, node), 0);
}

TEST_F(Text, ExtentsByPitch) {
  ASSERT_TRUE(Select("IPAGothic"));  // fixed pitch: half and full cells
  EXPECT_EQ(TextRenderRun('A', 24, 30, 0, 1)->width, 12);
  EXPECT_EQ(TextRenderRun(Code("あ"_sj), 24, 30, 0, 0)->width, 24);
  EXPECT_EQ(TextRenderRun(Code("あ"_sj), 24, 30, 0, 0)->height, 30);
  ASSERT_TRUE(Select("IPAPGothic"));  // variable pitch: measured from the ink
  for (int smooth : {0, 1}) {
    const int narrow = TextRenderRun('i', 24, 24, 0, smooth)->width;
    const int wide = TextRenderRun('W', 24, 24, 0, smooth)->width;
    EXPECT_GT(narrow, 4) << smooth;
    EXPECT_LT(narrow, wide) << smooth;
    EXPECT_LE(wide, 24) << smooth;
    // A blank character advances by its own width, not by nothing.
    const int space = TextRenderRun(' ', 24, 24, 0, smooth)->width;
    EXPECT_GT(space, 2) << smooth;
    EXPECT_LT(space, 24) << smooth;
  }
}

TEST_F(Text, EveryOrientationDrawsTheSameGlyphTurned) {
  const uint16_t code = Code("永"_sj);
  for (int smooth : {0, 1}) {
    Ink ink[4];
    for (int o = 0; o < 4; ++o) {
      LayerRecord* r = Layer(40, 40);
      TextDrawToLayer(code, Style(24, 24, smooth, o), 0, 8, 8, node);
      ink[o] = Measure(r, 128);
      ASSERT_FALSE(ink[o].Empty()) << o;
      EXPECT_EQ(r->alpha_flag, 1);
    }
    // Every glyph pixel stays within its 24 x 24 box and the glyph is a real one.
    EXPECT_GE(ink[0].x1, 8);
    EXPECT_LE(ink[0].x2, 31);
    EXPECT_GT(ink[0].x2 - ink[0].x1, 10);
    EXPECT_GT(ink[0].y2 - ink[0].y1, 10);
    for (int o = 1; o < 4; ++o) EXPECT_EQ(ink[o].alpha_sum, ink[0].alpha_sum) << o;
    // In box coordinates (origin 8, side 24): turned clockwise, anticlockwise, halfway.
    const int L = ink[0].x1 - 8, R = ink[0].x2 - 8, T = ink[0].y1 - 8, B = ink[0].y2 - 8;
    EXPECT_EQ(ink[1].x1 - 8, 23 - B);
    EXPECT_EQ(ink[1].y1 - 8, L);
    EXPECT_EQ(ink[2].x1 - 8, 23 - R);
    EXPECT_EQ(ink[2].y1 - 8, 23 - B);
    EXPECT_EQ(ink[3].x1 - 8, T);
    EXPECT_EQ(ink[3].y1 - 8, 23 - R);
  }
}

TEST_F(Text, TurnedBoxesAreTestedAcrossTheLayer) {
  // A 20 x 10 box turned lies 10 wide and 20 tall.
  for (int o : {1, 3}) {
    LayerRecord* r = Layer(10, 20);
    TextDrawStyle s = Style(20, 10, 0, o);
    s.ink_only = 0;
    TextDrawToLayer('A', s, 0, 0, 0, node);
    EXPECT_EQ(Measure(r).alpha_sum, 10 * 20 * 255) << o;
    r = Layer(20, 10);
    TextDrawToLayer('A', s, 0, 0, 0, node);
    EXPECT_TRUE(Measure(r).Empty()) << o;
  }
  // A 20 x 20 box at x = 1 of a 20-wide layer does not fit.
  LayerRecord* r = Layer(20, 20);
  TextDrawToLayer('A', Style(20, 20, 1), 0, 1, 0, node);
  EXPECT_TRUE(Measure(r).Empty());
}

TEST_F(Text, DefaultStyleFillsTheBoxWhiteWithCoverage) {
  LayerRecord* r = Layer(20, 20);
  TextDrawStyle s = TextSlotStyle(gText.slots[0]);
  EXPECT_EQ(TextDrawToLayer(Code("あ"_sj), s, 0, 0, 0, node), 20);
  int glyph = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      EXPECT_EQ(Pixel(r, x, y) & 0xFFFFFF, 0xFFFFFFu);
      glyph += (Pixel(r, x, y) >> 24) != 0;
    }
  EXPECT_GT(glyph, 30);
  EXPECT_LT(glyph, 300);
}

// The byte form of the blits writes every pixel the plain form writes: sharp
// and smooth, with and without ink only, every orientation, flat colour and
// gradients, boxes square, tall, wide and tiny, over a layer of random pixels;
// and the same characters drawn again at another size and back give the same
// pixels (the faces keep their size between renderings).
TEST_F(Text, ByteBlitsMatchThePlainBlits) {
  std::mt19937 rng(17);
  const uint16_t codes[] = {Code("永"_sj), Code("あ"_sj), 'g', Code("。"_sj)};
  const int sizes[][2] = {{24, 24}, {20, 33}, {37, 15}, {9, 9}, {1, 1}, {48, 48}};
  const int colours[][3] = {
      {0xFFFFFF, 0xFFFFFF, 1}, {0xFF0000, 0x0000FF, 1}, {0x123456, 0xFEDCBA, 5}, {0x00FF00, 0xFF00FF, 8}};
  for (const auto& size : sizes) {
    for (int smooth : {0, 1}) {
      for (int ink_only : {0, 1}) {
        for (int o = 0; o < 4; ++o) {
          for (const auto& colour : colours) {
            TextDrawStyle st = Style(size[0], size[1], smooth, o);
            st.ink_only = ink_only;
            st.color1 = static_cast<uint32_t>(colour[0]);
            st.color2 = static_cast<uint32_t>(colour[1]);
            st.direction = colour[2];
            LayerRecord* r = Layer(110, 110);
            for (size_t i = 0; i < 110 * 110 * 4; ++i) r->pixels[i] = static_cast<uint8_t>(rng());
            const std::vector<uint8_t> before(r->pixels, r->pixels + 110 * 110 * 4);
            std::vector<uint8_t> drawn[2];
            for (TextForm form : {TextForm::kPlain, TextForm::kBytes}) {
              gText.blit_form = form;
              std::memcpy(r->pixels, before.data(), before.size());
              int64_t x = 2;
              for (uint16_t c : codes) x += std::max(1, TextDrawToLayer(c, st, 0, x % 50, x / 2, node));
              drawn[form == TextForm::kBytes].assign(r->pixels, r->pixels + before.size());
            }
            ASSERT_EQ(drawn[1], drawn[0])
                << "size " << size[0] << "x" << size[1] << " smooth " << smooth << " ink only " << ink_only
                << " orientation " << o << " colour " << colour[0];
          }
        }
      }
    }
  }
  gText.blit_form = TextForm::kBytes;
  const GlyphRaster first = *TextRenderRun(codes[0], 30, 30, 0, 1);
  TextRenderRun(codes[0], 17, 17, 0, 1);
  gText.glyphs.clear();
  gText.glyph_bytes = 0;
  const GlyphRaster again = *TextRenderRun(codes[0], 30, 30, 0, 1);
  EXPECT_EQ(again.bits, first.bits);
  EXPECT_EQ(again.width, first.width);
}

TEST_F(Text, GradientEnds) {
  LayerRecord* r = Layer(20, 20);
  TextDrawStyle s = Style(20, 20, 1);
  s.ink_only = 0;
  s.color1 = 0xFF0000;
  s.color2 = 0x0000FF;
  s.direction = 1;
  TextDrawToLayer('A', s, 0, 0, 0, node);
  EXPECT_EQ(Pixel(r, 5, 0) & 0xFFFFFF, 0xFF0000u);   // blue, green, red bytes: red
  EXPECT_EQ(Pixel(r, 5, 19) & 0xFFFFFF, 0x0000FFu);  // blue
  s.direction = 3;                                   // across: left colour 1, right colour 2
  TextDrawToLayer('A', s, 0, 0, 0, node);
  EXPECT_EQ(Pixel(r, 0, 7) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(r, 19, 7) & 0xFFFFFF, 0x0000FFu);
  s.color2 = 0xFFFFFFFFu;  // -1: one colour
  TextDrawToLayer('A', s, 0, 0, 0, node);
  EXPECT_EQ(Pixel(r, 19, 19) & 0xFFFFFF, 0xFF0000u);
  uint32_t corners[4];
  TextGradientEnds(0x000000, 0x646464, 5, 0, corners);
  EXPECT_EQ(corners[0], 0u);
  EXPECT_EQ(corners[1], 0x323232u);
  EXPECT_EQ(corners[3], 0x646464u);
  TextGradientEnds(1, 2, 0, 2, corners);
  EXPECT_EQ(corners[3], 1u);
}

TEST_F(Text, OutlineAndShadowCopies) {
  TextDrawStyle s = Style(10, 10, 0);
  s.ink_only = 0;  // sharp boxes are written whole: the copies' boxes show
  LayerRecord* r = Layer(40, 40);
  TextDrawToLayer('A', s, 13, 10, 10, node);
  Ink ink = Measure(r);
  EXPECT_EQ(ink.x1, 10);
  EXPECT_EQ(ink.y1, 10);
  EXPECT_EQ(ink.x2, 22);
  EXPECT_EQ(ink.y2, 22);
  EXPECT_EQ(Pixel(r, 11, 11) >> 24, 0u);  // the character's own place stays
  r = Layer(40, 40);
  TextDrawToLayer('A', s, 2, 10, 10, node);
  ink = Measure(r);
  EXPECT_EQ(ink.x1, 8);
  EXPECT_EQ(ink.y1, 8);
  EXPECT_EQ(ink.x2, 21);
  EXPECT_EQ(ink.y2, 21);
  EXPECT_EQ(Pixel(r, 8, 8) >> 24, 0u);
}

TEST_F(Text, DegenerateBoxesDrawNothing) {
  LayerRecord* r = Layer(300, 300);
  TextDrawToLayer('A', Style(0, 20, 1), 0, 0, 0, node);  // no width
  TextDrawToLayer('A', Style(20, 0, 0), 0, 0, 0, node);  // no height
  EXPECT_TRUE(Measure(r).Empty());
  TextDrawToLayer('A', Style(256, 1, 1), 0, 0, 0, node);     // stretch ratio below 1
  TextDrawToLayer('A', Style(2, 256, 1), 0, 0, 0, node);     // far stretched
  TextDrawToLayer(0xFFFF, Style(20, 20, 1), 0, 0, 0, node);  // no such character
  EXPECT_TRUE(gCodes.empty());
}

TEST_F(Text, BoldInksMore) {
  LayerRecord* r = Layer(40, 40);
  TextDrawToLayer(Code("永"_sj), Style(24, 24, 1), 0, 0, 0, node);
  const int64_t plain = Measure(r).alpha_sum;
  r = Layer(40, 40);
  TextDrawStyle s = Style(24, 24, 1);
  s.bold = 1;
  TextDrawToLayer(Code("永"_sj), s, 0, 0, 0, node);
  EXPECT_GT(Measure(r).alpha_sum, plain);
}

// The byte form of the glyph stamp clears the bits the plain bit-by-bit form
// clears: random 1-bit glyphs of widths 1 to 40 (with stray bits past the width
// in the last byte of each row) at every shift, hanging over each edge of the
// raster or lying wholly outside it.
TEST(TextForms, GlyphStampInBytesMatchesThePlainForm) {
  std::mt19937 rng(5);
  for (int width = 1; width <= 40; ++width) {
    for (int trial = 0; trial < 30; ++trial) {
      const int rows = 1 + static_cast<int>(rng() % 40), pitch = (width + 7) / 8 + static_cast<int>(rng() % 3);
      std::vector<uint8_t> glyph(static_cast<size_t>(rows * pitch));
      for (auto& b : glyph) b = static_cast<uint8_t>(rng() % 4 ? rng() : 0);
      const int left = static_cast<int>(rng() % 120) - 50, top = static_cast<int>(rng() % 120) - 50;
      GlyphRaster plain;
      plain.side = 64;
      plain.bits.assign(64 * 64 / 8, 0xFF);
      GlyphRaster bytes = plain;
      TextStampGlyph(glyph.data(), pitch, rows, width, left, top, &plain, TextForm::kPlain);
      TextStampGlyph(glyph.data(), pitch, rows, width, left, top, &bytes, TextForm::kBytes);
      ASSERT_EQ(bytes.bits, plain.bits) << "width " << width << " at " << left << ", " << top;
      int right[2], topmost[2];
      TextInkExtent(plain, &right[0], &topmost[0], TextForm::kPlain);
      TextInkExtent(plain, &right[1], &topmost[1], TextForm::kBytes);
      ASSERT_EQ(right[1], right[0]);
      ASSERT_EQ(topmost[1], topmost[0]);
    }
  }
  GlyphRaster blank;
  blank.side = 64;
  blank.bits.assign(64 * 64 / 8, 0xFF);
  int right = 0, top = 0;
  TextInkExtent(blank, &right, &top, TextForm::kBytes);
  EXPECT_EQ(right, -1);
  EXPECT_EQ(top, -1);
  blank.bits.back() = 0xFE;  // the last column of the last row
  TextInkExtent(blank, &right, &top, TextForm::kBytes);
  EXPECT_EQ(right, 63);
  EXPECT_EQ(top, 63);
}

TEST(SjisCodePoints, ConvertWithTheCodePageTable) {
  EXPECT_EQ(SjisCodePoint('A'), U'A');
  EXPECT_EQ(SjisCodePoint(0x82A0), U'あ');
  EXPECT_EQ(SjisCodePoint(0xB1), U'ｱ');
  EXPECT_EQ(SjisCodePoint(0x85A0), 0u);
}

// ---- The commands in games ----------------------------------------------------------------------
struct TextGame : GameRun {
  void SetUp() override {
    GameRun::SetUp();
    AppResetState();
    ScriptRegisterCommands();
    ImageRegisterCommands();
    FontInitCatalog();
  }
  void TearDown() override {
    GameRun::TearDown();
    AppResetState();
  }
};

TEST_F(TextGame, StyleAndQueries) {
  Start({{"main.tvs",
          "global int A[16]\nglobal text T = \"\"\n"
          "label SYSTEM_START\n"
          "font size=30 height=40 color=0x112233 color2=-1 direction=5 orientation=2 smooth=0 bold=1 inkonly=1\n"
          "fontquery size=1 result=A[0]\n"
          "fontquery height=1 result=A[1]\n"
          "fontquery color=1 result=A[2]\n"
          "fontquery color2=1 result=A[3]\n"
          "fontquery direction=1 result=A[4]\n"
          "fontquery orientation=1 result=A[5]\n"
          "fontquery smooth=1 result=A[6]\n"
          "fontquery bold=1 result=A[7]\n"
          "fontquery inkonly=1 result=A[8]\n"
          "fontquery count=1 result=A[9]\n"
          "font facename=\"IPAGothic\" size+=500\n"
          "fontquery size=1 result=A[10]\n"
          "fontquery width=1 text=\"A\" result=A[11]\n"
          "fontquery facename=1 result=T\n"
          "fontquery facescript=1 result=A[12]\n"
          "font slot=9 size=12\n"
          "fontquery size=1 result=A[13]\n"
          "font slot=1 size=12\n"
          "fontquery size=1 result=A[14]\n"}});
  Frames(1);
  EXPECT_TRUE(reports.empty());
  const int64_t want[] = {30, 40, 0x112233, -1, 5, 2, 0, 1, 1, FontCount(), 256, 128, 0};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(Int("A", static_cast<int64_t>(i)), want[i]) << i;
  EXPECT_EQ(Text("T"), "IPAGothic");
  EXPECT_EQ(Int("A", 13), 12);  // slot 9 does not exist: slot 0 took the size
  EXPECT_EQ(Int("A", 14), 12);  // slot 1's size is not slot 0's
  EXPECT_EQ(gText.slots[1].font_size, 12);
}

// As a game starts: the catalogue not listed yet. A game that draws no text
// never lists the installed faces; the first use lists them and gives every
// slot the default face, keeping what the script set before.
struct TextGameUnlisted : GameRun {
  void SetUp() override {
    GameRun::SetUp();
    AppResetState();
    ScriptRegisterCommands();
    ImageRegisterCommands();
  }
  void TearDown() override {
    GameRun::TearDown();
    AppResetState();
  }
};

TEST_F(TextGameUnlisted, NoTextNoListing) {
  Start({{"main.tvs", "global int V\nlabel SYSTEM_START\nlet V = 1\nfont slot=2 size=30\n"}});
  Frames(1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(Int("V"), 1);
  EXPECT_FALSE(gText.catalog_built);
}

TEST_F(TextGameUnlisted, FirstUseGivesEverySlotTheDefaultFace) {
  Start({{"main.tvs",
          "global int A[4]\nglobal text T = \"\"\nlabel SYSTEM_START\n"
          "font slot=2 size=30 color=0x123456\n"
          "fontquery facename=1 result=T\n"
          "fontquery facescript=1 result=A[0]\n"}});
  Frames(1);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(gText.catalog_built);
  EXPECT_EQ(Text("T"), "ＭＳ ゴシック"_sj);  // the slot's face, not face 1
  EXPECT_EQ(Int("A", 0), 0);                 // a Japanese face
  EXPECT_EQ(gText.slots[2].font_size, 30);
  EXPECT_EQ(gText.slots[2].color1, 0x123456u);
  for (const TextSlot& slot : gText.slots) EXPECT_EQ(slot.face, gText.slots[2].face);
  EXPECT_EQ(gText.current, 2);
}

TEST_F(TextGame, FaceNumbersOutsideTheCatalogueStop) {
  Start({{"main.tvs", "label SYSTEM_START\nfont face=0\n"}});
  Frames(1);
  EXPECT_EQ(reports, std::vector<uint32_t>{kErrArgBelowMinimum});
}

TEST_F(TextGame, FaceNumberAboveTheCount) {
  Start({{"main.tvs",
          "global text T\nlabel SYSTEM_START\nfont face=1\nfontquery facename=1 result=T\n"
          "fontquery face=99999 facename=1 result=T\n"}});
  Frames(1);
  EXPECT_EQ(Text("T"), FontNameAt(0));
  EXPECT_EQ(reports, std::vector<uint32_t>{kErrArgAboveCount});
}
}  // namespace
