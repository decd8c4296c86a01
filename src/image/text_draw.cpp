// The glyph rasteriser and the blits. A character is rendered by FreeType into a
// square 1-bit raster (ink = 0 bits), at the font size for sharp text and at four
// times it for smooth text, with the face scaled so that its cell (ascent plus
// descent) is that size and the baseline at the face's ascent. The blit then
// stretches the raster to the character box, reduces a smooth raster to
// coverage, colours it with the box's gradient and writes it in one of four
// orientations. Rasters are kept per style and character, so a repeated
// character costs a copy.
#include <emmintrin.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "image/layer.h"
#include "image/text.h"

TextState gText{};

struct FontLibrary {
  FT_Library library = nullptr;
  // By font file and face index; null when it failed to open.
  std::map<std::pair<std::string, int>, FT_Face> faces;
  // The cell height last set on each face: asking a face for the size it already
  // has would only make it scale and hint its outlines' setup again.
  std::map<FT_Face, FT_Long> cell_height;
  ~FontLibrary() {
    for (auto& [index, face] : faces)
      if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

void TextResetState() {
  delete gText.library;
  gText = TextState{};
}

FontLibrary* FontLibraryNew() {
  auto* library = new FontLibrary;
  if (FT_Init_FreeType(&library->library) != 0) library->library = nullptr;
  return library;
}
void FontLibraryFree(FontLibrary* library) { delete library; }

// ---- Shift-JIS to code points ----------------------------------------------------------------
namespace {
// Code points by Shift-JIS code, from the same code page table the texts of the
// sources are converted with; built on first use.
struct SjisDecodeTable {
  char32_t code_points[65536] = {};
  SjisDecodeTable() {
    for (const auto& pair : sjis_text::kCp932) code_points[pair.sjis] = pair.code_point;
    for (char32_t c = 0; c < 0x80; ++c) code_points[c] = c;
  }
};
}  // namespace

char32_t SjisCodePoint(uint16_t code) {
  static const std::unique_ptr<SjisDecodeTable> table = std::make_unique<SjisDecodeTable>();
  return table->code_points[code];
}

uint16_t SjisCharAt(const char* text, int* length) {
  const auto b0 = static_cast<uint8_t>(text[0]);
  if (SjisIsLead(b0) && text[1] != '\0') {
    *length = 2;
    return static_cast<uint16_t>(b0 << 8 | static_cast<uint8_t>(text[1]));
  }
  *length = b0 ? 1 : 0;
  return b0;
}

// ---- Rendering ----------------------------------------------------------------------------------
int TextRasterSide(int n) { return ((4 * n + 32) & ~31) + 32; }

namespace {
FT_Face OpenFace(FontLibrary*& library, const FontFace& f) {
  if (!library) {
    library = new FontLibrary;
    if (FT_Init_FreeType(&library->library) != 0) library->library = nullptr;
  }
  FontLibrary& lib = *library;
  if (!lib.library) return nullptr;
  const std::pair<std::string, int> key{f.file, f.index};
  auto it = lib.faces.find(key);
  if (it != lib.faces.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(lib.library, f.file.c_str(), f.index, &face) != 0) face = nullptr;
  if (face && !FT_IS_SCALABLE(face)) {
    // Bitmap-only faces cannot take the cell size asked for.
    FT_Done_Face(face);
    face = nullptr;
  }
  lib.faces[key] = face;
  return face;
}

// Draws the character into g's raster; its advance in raster pixels, or -1
// when the face cannot be used.
int RenderInto(FontLibrary*& library, const FontFace& face_entry, uint16_t code, int font_height, int bold,
               GlyphRaster* g) {
  FT_Face face = OpenFace(library, face_entry);
  if (!face) return -1;
  if (font_height <= 0) return 0;
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_CELL;
  request.height = static_cast<FT_Long>(font_height) * 64;
  FT_Long& cell = library->cell_height[face];
  if (cell != request.height) {
    cell = 0;
    if (FT_Request_Size(face, &request) != 0) return -1;
    cell = request.height;
  }
  const char32_t cp = SjisCodePoint(code);
  if (cp == 0) return 0;
  const FT_UInt glyph = FT_Get_Char_Index(face, cp);
  if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return 0;
  if (bold) FT_GlyphSlot_Embolden(face->glyph);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return 0;
  const int ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
  const FT_Bitmap& bm = face->glyph->bitmap;
  TextStampGlyph(bm.buffer, bm.pitch, static_cast<int>(bm.rows), static_cast<int>(bm.width), face->glyph->bitmap_left,
                 ascent - face->glyph->bitmap_top, g, TextForm::kBytes);
  return static_cast<int>((face->glyph->advance.x + 32) >> 6);
}

// The extent of a rendered character by its face's pitch.
void Measure(const FontFace& face, uint16_t code, int n, int h, int smooth, int advance, GlyphRaster* g) {
  if (face.pitch_flag == 0) {
    g->width = code < 0x100 ? n / 2 : n;
    g->height = h;
    return;
  }
  if (face.pitch_flag != 1) {
    g->width = std::min(n, 4);
    g->height = std::min(h, 4);
    return;
  }
  // Smooth rasters are four times the box; sharp ones are the box's own scale.
  const int scale = smooth == 1 ? 4 : 1;
  int right = -1, top = -1;
  TextInkExtent(*g, &right, &top, TextForm::kBytes);
  if (right < 0) {
    // A blank character (a space) advances by its own width.
    g->width = std::min(n, std::max(0, advance / scale));
    g->height = h;
    return;
  }
  g->width = std::min(n, right / scale + 4);
  g->height = std::min(h, (g->side - top) / scale + 4);
}
}  // namespace

// The glyph's ink into the raster. The plain form goes bit by bit; the byte
// form makes each raster byte from the two source bytes it straddles (the
// raster's side is a multiple of 8, so a raster byte lies wholly inside or
// wholly outside it).
void TextStampGlyph(const uint8_t* buffer, int pitch, int rows, int width, int left, int top, GlyphRaster* g,
                    TextForm form) {
  const int stride = g->side / 8;
  const int bytes = (width + 7) / 8;
  // Bits past the glyph's width in its last byte are not ink.
  const unsigned tail = width % 8 ? (0xFF00u >> (width % 8)) & 0xFFu : 0xFFu;
  const int shift = left & 7, first = left >> 3;  // left = 8 x first + shift, also when negative
  std::vector<uint8_t> padding;
  uint8_t* padded = nullptr;
  if (form != TextForm::kPlain) {
    padding.assign(static_cast<size_t>(bytes) + 2, 0);
    padded = padding.data();
  }
  for (int y = 0; y < rows; ++y) {
    const int ry = top + y;
    if (ry < 0 || ry >= g->side) continue;
    const uint8_t* src = buffer + static_cast<ptrdiff_t>(y) * pitch;
    uint8_t* dst = g->bits.data() + static_cast<size_t>(ry) * static_cast<size_t>(stride);
    if (form == TextForm::kPlain) {
      for (int x = 0; x < width; ++x) {
        if (!(src[x >> 3] & (0x80 >> (x & 7)))) continue;
        const int rx = left + x;
        if (rx < 0 || rx >= g->side) continue;
        dst[rx >> 3] &= static_cast<uint8_t>(~(0x80 >> (rx & 7)));
      }
      continue;
    }
    // The row between two zero bytes: raster byte first + i takes the low bits
    // of source byte i - 1 and the high bits of source byte i.
    std::memcpy(padded + 1, src, static_cast<size_t>(bytes));
    padded[bytes] = static_cast<uint8_t>(padded[bytes] & tail);
    const int k0 = std::max(0, first), k1 = std::min(stride, first + bytes + 1);
    for (int k = k0; k < k1; ++k) {
      const int i = k - first;
      const unsigned ink = ((static_cast<unsigned>(padded[i]) << 8 | padded[i + 1]) >> shift) & 0xFFu;
      dst[k] = static_cast<uint8_t>(dst[k] & ~ink);
    }
  }
}

// The rightmost ink column and the topmost ink row (-1 without ink). The byte
// form skips blank words and takes each row's rightmost ink from its last
// byte with ink.
void TextInkExtent(const GlyphRaster& g, int* right, int* top, TextForm form) {
  const int stride = g.side / 8;
  *right = *top = -1;
  for (int y = 0; y < g.side; ++y) {
    const uint8_t* row = g.bits.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    if (form == TextForm::kPlain) {
      for (int b = 0; b < stride; ++b) {
        if (row[b] == 0xFF) continue;
        if (*top < 0) *top = y;
        for (int bit = 7; bit >= 0; --bit)
          if (!(row[b] & (1 << bit))) *right = std::max(*right, b * 8 + 7 - bit);
      }
      continue;
    }
    int b = stride;
    while (b >= 8) {
      uint64_t word;
      std::memcpy(&word, row + b - 8, 8);
      if (word != ~uint64_t{0}) break;
      b -= 8;
    }
    while (b > 0 && row[b - 1] == 0xFF) --b;
    if (b == 0) continue;
    if (*top < 0) *top = y;
    const unsigned ink = ~static_cast<unsigned>(row[b - 1]) & 0xFFu;
    *right = std::max(*right, (b - 1) * 8 + 7 - __builtin_ctz(ink));
  }
}

namespace {
// Renders and measures one character with the face into g: false when the
// face cannot be used.
bool Rasterise(FontLibrary*& library, const FontFace& face, uint16_t code, int n, int h, int bold, int smooth,
               GlyphRaster* g) {
  g->side = TextRasterSide(n);
  g->bits.assign(static_cast<size_t>(g->side) * static_cast<size_t>(g->side) / 8, 0xFF);
  g->width = g->height = 0;
  const int advance = RenderInto(library, face, code, smooth == 1 ? 4 * n : n, bold, g);
  if (advance < 0) return false;
  Measure(face, code, n, h, smooth, advance, g);
  return true;
}
}  // namespace

bool TextRasterise(FontLibrary* library, const FontFace& face, uint16_t code, int n, GlyphRaster* out) {
  if (!library) return false;
  return Rasterise(library, face, code, std::clamp(n, 0, kTextSizeLimit), n, 0, 0, out);
}

const GlyphRaster* TextRenderRun(uint16_t code, int n, int h, int bold, int smooth) {
  const std::vector<FontFace>& catalog = FontCatalog();  // gives the slots their faces
  TextSlot& slot = gText.slots[std::clamp(gText.current, 0, kTextSlotCount - 1)];
  n = std::clamp(n, 0, kTextSizeLimit);
  const GlyphKey key{slot.face, n, h, static_cast<uint8_t>(bold != 0), static_cast<uint8_t>(smooth == 1), code};
  if (gText.cache_enabled) {
    auto it = gText.glyphs.find(key);
    if (it != gText.glyphs.end()) {
      slot.last_width = it->second.width;
      slot.last_height = it->second.height;
      return &it->second;
    }
  }
  GlyphRaster g;
  if (slot.face < 0 || slot.face >= static_cast<int>(catalog.size()) ||
      !Rasterise(gText.library, catalog[static_cast<size_t>(slot.face)], code, n, h, bold, smooth, &g)) {
    slot.last_width = slot.last_height = 0;
    ErrReportF(kErrFontCreate, 1, {FontNameAt(slot.face)});
    return nullptr;
  }
  slot.last_width = g.width;
  slot.last_height = g.height;
  if (!gText.cache_enabled) {
    gText.scratch = std::move(g);
    return &gText.scratch;
  }
  if (gText.glyph_bytes + g.bits.size() > kGlyphCacheBudget) {
    gText.glyphs.clear();
    gText.glyph_bytes = 0;
  }
  gText.glyph_bytes += g.bits.size();
  return &gText.glyphs.emplace(key, std::move(g)).first->second;
}

// ---- Gradients -------------------------------------------------------------------------------------
namespace {
int32_t Lerp(int32_t a, int32_t b, int32_t t, int32_t span) { return span <= 0 ? a : a + (b - a) * t / span; }

uint32_t LerpColour(uint32_t a, uint32_t b, int32_t t, int32_t span) {
  if (a == b) return a;  // every channel a + 0 (and no division on the way)
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const auto ca = static_cast<int32_t>(a >> shift & 0xFF), cb = static_cast<int32_t>(b >> shift & 0xFF);
    out |= static_cast<uint32_t>(Lerp(ca, cb, t, span)) << shift;
  }
  return out;
}
}  // namespace

void TextGradientEnds(uint32_t c1, uint32_t c2, int direction, int orientation, uint32_t corners[4]) {
  c1 &= 0xFFFFFF;
  c2 &= 0xFFFFFF;
  const uint32_t m = LerpColour(c1, c2, 1, 2);
  // TL, TR, BL, BR of patterns 1 to 8: 1 = colour 1, 2 = colour 2, 3 = midpoint.
  static const uint8_t kPatterns[8][4] = {{1, 1, 2, 2}, {2, 2, 1, 1}, {1, 2, 1, 2}, {2, 1, 2, 1},
                                          {1, 3, 3, 2}, {3, 1, 2, 3}, {2, 3, 3, 1}, {3, 2, 1, 3}};
  // Pattern by direction (1..8) and orientation (0..3).
  static const uint8_t kByDirection[8][4] = {{1, 3, 2, 4}, {2, 4, 1, 3}, {3, 2, 4, 1}, {4, 1, 3, 2},
                                             {5, 8, 7, 6}, {6, 5, 8, 7}, {7, 6, 5, 8}, {8, 7, 6, 5}};
  if (direction < 1 || direction > 8) {
    for (int i = 0; i < 4; ++i) corners[i] = c1;
    return;
  }
  const int o = orientation >= 0 && orientation <= 3 ? orientation : 0;
  const uint8_t* p = kPatterns[kByDirection[direction - 1][o] - 1];
  for (int i = 0; i < 4; ++i) corners[i] = p[i] == 1 ? c1 : p[i] == 2 ? c2 : m;
}

// ---- Blits -----------------------------------------------------------------------------------------------
namespace {
struct CoverageTables {
  uint16_t coverage[256];
  uint8_t ramp[32];
  CoverageTables() {
    for (int v = 0; v < 256; ++v) {
      auto zeros = [](int nibble) { return 4 - __builtin_popcount(static_cast<unsigned>(nibble)); };
      coverage[v] = static_cast<uint16_t>(256 * zeros(v >> 4) + zeros(v & 15));
    }
    for (int n = 0; n < 32; ++n) ramp[n] = static_cast<uint8_t>(std::min(18 * n, 255));
  }
};
const CoverageTables kCoverage;

// Blue, green, red, alpha from 0xRRGGBB: one little-endian word.
void PutPixel(uint8_t* p, uint32_t colour, uint8_t alpha) {
  const uint32_t v = (colour & 0xFFFFFF) | static_cast<uint32_t>(alpha) << 24;
  std::memcpy(p, &v, 4);
}

void BlendPixel(uint8_t* p, uint32_t colour, int a) {
  const int s = a + 1, d = p[3];
  const int total = s + d - (s * d >> 8) - 1;
  for (int i = 0; i < 3; ++i) {
    const int c = static_cast<int>(colour >> (8 * i) & 0xFF);
    p[i] = static_cast<uint8_t>(p[i] + (c - p[i]) * s / (total + 1));
  }
  p[3] = static_cast<uint8_t>(total);
}

void BlitPlain(const GlyphRaster& g, const TextDrawStyle& st, int64_t x, int64_t y, LayerRecord* r) {
  const int w = std::min(st.font_size, kTextSizeLimit), h = std::min(st.drawn_height, kTextSizeLimit);
  // An empty box has nothing to draw (and would divide by zero below).
  if (w <= 0 || h <= 0 || !r->pixels) return;
  const int o = st.orientation;
  // Turned boxes lie across: their extent on the layer is h x w.
  const bool across = o == 1 || o == 3;
  const int64_t bw = across ? h : w, bh = across ? w : h;
  if (x < 0 || y < 0 || x + bw - 1 >= r->width || y + bh - 1 >= r->height) return;
  uint32_t corner[4];
  TextGradientEnds(st.color1, st.color2 == 0xFFFFFFFFu ? st.color1 : st.color2, st.direction, o, corner);
  const int q = std::max(1, 100 * h / w);
  const int stride = g.side / 8;
  // Kept in locals: the pixel stores below could otherwise alias the style.
  const bool smooth = st.smooth == 1, ink_only = st.ink_only != 0;
  // Box pixel (c, row) lies at origin + c x step_c + row x step_r (in bytes).
  const auto line = static_cast<int64_t>(r->width) * 4;
  int64_t ox = x, oy = y, step_c = 4, step_r = line;
  switch (o) {
    case 1: ox = x + h - 1, step_c = line, step_r = -4; break;
    case 2: ox = x + w - 1, oy = y + h - 1, step_c = -4, step_r = -line; break;
    case 3: oy = y + w - 1, step_c = -line, step_r = 4; break;
    default: break;
  }
  uint8_t* const origin = r->pixels + oy * line + ox * 4;
  // Rows past the raster's edge read as blank.
  static const std::vector<uint8_t> kBlank(static_cast<size_t>(TextRasterSide(kTextSizeLimit) / 8), 0xFF);
  uint32_t colours[kTextSizeLimit];  // w is at most the size limit
  for (int row = 0; row < h; ++row) {
    const int raster_row = smooth ? 400 * row / q : 100 * row / q;
    if (raster_row >= g.side) break;  // every later row lies further down
    const uint32_t left = LerpColour(corner[0], corner[2], row, h - 1);
    const uint32_t right = LerpColour(corner[1], corner[3], row, h - 1);
    if (left == right) std::fill(colours, colours + w, left);
    else
      for (int c = 0; c < w; ++c) colours[c] = LerpColour(left, right, c, w - 1);
    const uint8_t* rows[4];
    for (int k = 0; k < 4; ++k) {
      const int rr = raster_row + k;
      rows[k] = rr < g.side ? g.bits.data() + static_cast<size_t>(rr) * static_cast<size_t>(stride) : kBlank.data();
    }
    uint8_t* p = origin + row * step_r;
    if (!smooth) {
      const uint8_t* bits = rows[0];
      if (ink_only) {
        for (int c = 0; c < w; ++c, p += step_c)
          if (!(bits[c >> 3] & (0x80 >> (c & 7)))) PutPixel(p, colours[c], 255);
        continue;
      }
      // Every box pixel is written: without a branch, ink keeps its colour and
      // the rest becomes opaque black.
      for (int c = 0; c < w; ++c, p += step_c) {
        const uint32_t keep = ((bits[c >> 3] >> (7 - (c & 7))) & 1u) - 1u;  // all ones for ink
        const uint32_t v = (colours[c] & keep & 0xFFFFFF) | 0xFF000000u;
        std::memcpy(p, &v, 4);
      }
      continue;
    }
    for (int c = 0; c < w; ++c, p += step_c) {
      const int b = c >> 1;
      const int sum = kCoverage.coverage[rows[0][b]] + kCoverage.coverage[rows[1][b]] + kCoverage.coverage[rows[2][b]] +
                      kCoverage.coverage[rows[3][b]];
      const uint8_t a = kCoverage.ramp[(c & 1) ? (sum & 0xFF) : (sum >> 8)];
      if (ink_only) BlendPixel(p, colours[c], a);
      else PutPixel(p, colours[c], a);
    }
  }
}

// Where and how a character box is drawn on a layer. Box pixel (c, row) lies
// at origin + c x step_c + row x step_r (in bytes).
struct BlitBox {
  int w, h;    // the box upright, at most the size limit
  int q;       // box rows per 100 raster rows (per 400 for a smooth raster)
  int stride;  // bytes per raster row
  bool smooth, ink_only;
  uint8_t* origin;
  int64_t step_c, step_r;
  const uint8_t* blank;  // a row of no ink, read for the rows past the raster's edge
};

const uint8_t* BlankRasterRow() {
  static const std::vector<uint8_t> kBlank(static_cast<size_t>(TextRasterSide(kTextSizeLimit) / 8), 0xFF);
  return kBlank.data();
}

// The box of a character drawn at (x, y) on r in the style's orientation; none
// when it is empty, the layer has no picture or the box does not lie wholly on it.
std::optional<BlitBox> PlaceBlitBox(const GlyphRaster& g, const TextDrawStyle& st, int64_t x, int64_t y,
                                    LayerRecord* r) {
  BlitBox b;
  b.w = std::min(st.font_size, kTextSizeLimit);
  b.h = std::min(st.drawn_height, kTextSizeLimit);
  if (b.w <= 0 || b.h <= 0 || !r->pixels) return std::nullopt;
  const int o = st.orientation;
  const bool across = o == 1 || o == 3;
  const int64_t bw = across ? b.h : b.w, bh = across ? b.w : b.h;
  if (x < 0 || y < 0 || x + bw - 1 >= r->width || y + bh - 1 >= r->height) return std::nullopt;
  b.q = std::max(1, 100 * b.h / b.w);
  b.stride = g.side / 8;
  b.smooth = st.smooth == 1;
  b.ink_only = st.ink_only != 0;
  const auto line = static_cast<int64_t>(r->width) * 4;
  int64_t ox = x, oy = y;
  b.step_c = 4;
  b.step_r = line;
  switch (o) {
    case 1: ox = x + b.h - 1, b.step_c = line, b.step_r = -4; break;
    case 2: ox = x + b.w - 1, oy = y + b.h - 1, b.step_c = -4, b.step_r = -line; break;
    case 3: oy = y + b.w - 1, b.step_c = -line, b.step_r = 4; break;
    default: break;
  }
  b.origin = r->pixels + oy * line + ox * 4;
  b.blank = BlankRasterRow();
  return b;
}

// The colours of a box row with the alpha byte clear, made again only when the
// row's end colours differ from the last row's.
struct RowColours {
  explicit RowColours(const TextDrawStyle& st) {
    TextGradientEnds(st.color1, st.color2 == 0xFFFFFFFFu ? st.color1 : st.color2, st.direction, st.orientation, corner);
  }
  uint32_t corner[4];               // the gradient's colours at the box's corners
  uint32_t at[kTextSizeLimit + 8];  // two spare entries for a pair past w
  uint32_t left = 0, right = 0;
  bool have = false;

  void ForRow(const BlitBox& b, int row) {
    const uint32_t l = LerpColour(corner[0], corner[2], row, b.h - 1);
    const uint32_t r = LerpColour(corner[1], corner[3], row, b.h - 1);
    if (have && l == left && r == right) return;
    if (l == r) std::fill(at, at + b.w, l & 0xFFFFFF);
    else
      for (int c = 0; c < b.w; ++c) at[c] = LerpColour(l, r, c, b.w - 1) & 0xFFFFFF;
    left = l;
    right = r;
    have = true;
  }
};

void PutWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Raster row rr, or the blank row past the raster's edge.
const uint8_t* RasterRow(const GlyphRaster& g, const BlitBox& b, int rr) {
  return rr < g.side ? g.bits.data() + static_cast<size_t>(rr) * static_cast<size_t>(b.stride) : b.blank;
}

// Eight upright sharp pixels side by side from one byte of ink bits (bit 7 =
// the first), ink chosen by a mask per pixel, the rest opaque black.
void PutEightUpright(uint8_t* p, unsigned ink, const uint32_t* colours) {
  const __m128i bits8 = _mm_set1_epi32(static_cast<int32_t>(ink));
  const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i lo = _mm_cmpeq_epi32(_mm_and_si128(bits8, _mm_setr_epi32(0x80, 0x40, 0x20, 0x10)), _mm_setzero_si128());
  const __m128i hi = _mm_cmpeq_epi32(_mm_and_si128(bits8, _mm_setr_epi32(8, 4, 2, 1)), _mm_setzero_si128());
  const __m128i c_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours));
  const __m128i c_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + 4));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_andnot_si128(lo, c_lo), opaque));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_or_si128(_mm_andnot_si128(hi, c_hi), opaque));
}

// One sharp box row from p, eight pixels per byte of bits.
void BlitSharpRow(const BlitBox& b, const uint8_t* bits, const uint32_t* colours, uint8_t* p) {
  // Kept in locals: the pixel stores could otherwise alias the box.
  const int w = b.w;
  const int64_t step_c = b.step_c;
  const bool ink_only = b.ink_only;
  for (int c0 = 0; c0 < w; c0 += 8) {
    const unsigned ink = ~static_cast<unsigned>(bits[c0 >> 3]) & 0xFFu;  // bit 7 = column c0
    const int end = std::min(w, c0 + 8);
    if (ink_only) {
      if (ink == 0) {
        p += (end - c0) * step_c;
        continue;
      }
      for (int c = c0; c < end; ++c, p += step_c)
        if (ink & (0x80u >> (c - c0))) PutWord(p, colours[c] | 0xFF000000u);
      continue;
    }
    if (step_c == 4 && end - c0 == 8) {
      PutEightUpright(p, ink, colours + c0);
      p += 32;
      continue;
    }
    for (int c = c0; c < end; ++c, p += step_c) {
      const uint32_t keep = 0u - ((ink >> (7 - (c - c0))) & 1u);
      PutWord(p, (colours[c] & keep) | 0xFF000000u);
    }
  }
}

// One smooth box row from p: two pixels per byte of the four raster rows (one
// coverage sum serves both).
void BlitSmoothRow(const BlitBox& b, const uint8_t* const rows[4], const uint32_t* colours, uint8_t* p) {
  const int w = b.w;
  const int64_t step_c = b.step_c;
  const bool ink_only = b.ink_only;
  for (int c = 0; c < w; c += 2) {
    const int k = c >> 1;
    const int sum = kCoverage.coverage[rows[0][k]] + kCoverage.coverage[rows[1][k]] + kCoverage.coverage[rows[2][k]] +
                    kCoverage.coverage[rows[3][k]];
    const uint8_t a0 = kCoverage.ramp[sum >> 8], a1 = kCoverage.ramp[sum & 0xFF];
    if (ink_only) {
      BlendPixel(p, colours[c], a0);
      p += step_c;
      if (c + 1 < w) {
        BlendPixel(p, colours[c + 1], a1);
        p += step_c;
      }
      continue;
    }
    PutWord(p, colours[c] | static_cast<uint32_t>(a0) << 24);
    p += step_c;
    if (c + 1 < w) {
      PutWord(p, colours[c + 1] | static_cast<uint32_t>(a1) << 24);
      p += step_c;
    }
  }
}

// The same pixels as BlitPlain, a raster byte at a time: eight sharp pixels per
// byte of bits, two smooth pixels per byte of the four raster rows, and the
// writes without the ink test of every pixel.
void BlitBytes(const GlyphRaster& g, const TextDrawStyle& st, int64_t x, int64_t y, LayerRecord* r) {
  const std::optional<BlitBox> placed = PlaceBlitBox(g, st, x, y, r);
  if (!placed) return;
  const BlitBox b = *placed;
  RowColours colours(st);
  for (int row = 0; row < b.h; ++row) {
    const int raster_row = b.smooth ? 400 * row / b.q : 100 * row / b.q;
    if (raster_row >= g.side) break;  // every later row lies further down
    colours.ForRow(b, row);
    uint8_t* p = b.origin + row * b.step_r;
    if (!b.smooth) {
      BlitSharpRow(b, RasterRow(g, b, raster_row), colours.at, p);
      continue;
    }
    const uint8_t* rows[4];
    for (int k = 0; k < 4; ++k) rows[k] = RasterRow(g, b, raster_row + k);
    BlitSmoothRow(b, rows, colours.at, p);
  }
}

void Blit(const GlyphRaster& g, const TextDrawStyle& st, int64_t x, int64_t y, LayerRecord* r) {
  if (gText.blit_form == TextForm::kPlain) BlitPlain(g, st, x, y, r);
  else BlitBytes(g, st, x, y, r);
}
}  // namespace

TextDrawStyle TextSlotStyle(const TextSlot& s) {
  return TextDrawStyle{s.color1,       s.color2, s.direction, s.orientation, s.font_size,
                       s.drawn_height, s.bold,   s.smooth,    s.ink_only};
}

int TextDrawToLayer(uint16_t code, const TextDrawStyle& st, int edge, int64_t x, int64_t y, ObjectNode* node) {
  const GlyphRaster* g = TextRenderRun(code, st.font_size, st.drawn_height, st.bold, st.smooth);
  if (!g) return 0;
  LayerRecord* r = node ? static_cast<LayerRecord*>(node->payload) : nullptr;
  if (!r) return g->width;
  r->alpha_flag = 1;
  if (edge <= 0) {
    Blit(*g, st, x, y, r);
  } else if (edge <= 10) {
    Blit(*g, st, x + edge, y, r);
    Blit(*g, st, x, y - edge, r);
    Blit(*g, st, x, y + edge, r);
    Blit(*g, st, x - edge, y, r);
  } else {
    const int d = edge - 10;
    Blit(*g, st, x + d, y, r);
    Blit(*g, st, x, y + d, r);
    Blit(*g, st, x + d, y + d, r);
  }
  LayerMarkDirty(node);
  return g->width;
}

void TextDrawControlBox(const std::string& text, int n, int width, int height, std::vector<uint32_t>* out,
                        const std::string& composing, bool selected) {
  out->clear();
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return;
  out->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFFu);
  for (int x = 0; x < width; ++x)
    (*out)[static_cast<size_t>(x)] = (*out)[static_cast<size_t>(height - 1) * width + x] = 0x808080u;
  for (int y = 0; y < height; ++y)
    (*out)[static_cast<size_t>(y) * width] = (*out)[static_cast<size_t>(y) * width + width - 1] = 0x808080u;
  if (FontCatalog().empty()) return;  // no face: an empty box
  TextSlot& slot = gText.slots[std::clamp(gText.current, 0, kTextSlotCount - 1)];
  const int keep_w = slot.last_width, keep_h = slot.last_height;
  n = std::clamp(n, 1, kTextSizeLimit);
  const int top = std::max(1, (height - n) / 2);
  int pen = 3;
  // Draws a run from the pen in ink (or only steps over it), stopping at the
  // box's right edge.
  const auto run = [&](const std::string& s, uint32_t ink, bool draw) {
    for (size_t i = 0; i < s.size() && pen < width - 1;) {
      int len = 1;
      const uint16_t code = SjisCharAt(s.c_str() + i, &len);
      i += static_cast<size_t>(len > 0 ? len : 1);
      const GlyphRaster* g = TextRenderRun(code, n, n, 0, 0);
      if (!g) break;
      const int stride = g->side / 8;
      for (int row = 0; draw && row < g->side && top + row < height - 1; ++row)
        for (int col = 0; col < g->side && pen + col < width - 1; ++col)
          if (!(g->bits[static_cast<size_t>(row) * stride + (col >> 3)] & (0x80 >> (col & 7))))
            (*out)[static_cast<size_t>(top + row) * width + pen + col] = ink;
      pen += g->width > 0 ? g->width : n / 2;
    }
  };
  if (selected && !text.empty()) {
    run(text, 0, false);
    const int right = std::min(pen, width - 1);
    for (int y = std::max(1, top - 1); y < std::min(top + n + 1, height - 1); ++y)
      for (int x = 3; x < right; ++x) (*out)[static_cast<size_t>(y) * width + x] = kTextSelectionColour;
    pen = 3;
  }
  run(text, selected ? 0xFFFFFFu : 0u, true);
  if (!composing.empty()) {
    const int from = pen;
    run(composing, 0, true);
    const int line = std::min(top + n, height - 2);
    for (int x = from; x < std::min(pen, width - 1); ++x) (*out)[static_cast<size_t>(line) * width + x] = 0;
  }
  slot.last_width = keep_w;
  slot.last_height = keep_h;
}
