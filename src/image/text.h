// Text drawing: the font catalogue (faces found through fontconfig, Japanese
// faces flagged, the usual Japanese face names as aliases of installed faces),
// eight text slots holding a drawing style each, the glyph rasteriser on
// FreeType and the blits that copy a glyph into a layer's pixels with a
// gradient, in one of four orientations, sharp or smooth.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CmdArgs;

struct ObjectNode;

inline constexpr int kTextSlotCount = 8;
inline constexpr int kTextSizeLimit = 256;  // font size and drawn height

// One face of the catalogue.
struct FontFace {
  std::string name;  // Shift-JIS, as scripts name it
  std::string file;  // the font file, its face index
  int index = 0;
  uint8_t script_flag = 1;  // 0 for a Japanese face
  uint8_t pitch_flag = 1;   // 1 variable, 0 fixed, 255 unknown
};

// A rendered character: the square 1-bit raster (ink = 0 bits, rows of side / 8
// bytes) and its measured extent. Kept in the glyph cache.
struct GlyphRaster {
  int side = 0;
  std::vector<uint8_t> bits;
  int width = 0, height = 0;
};

// The key of a rendered character: everything the raster depends on.
struct GlyphKey {
  int face;
  int font_size;
  int drawn_height;
  uint8_t bold;
  uint8_t smooth;
  uint16_t code;  // one byte, or lead byte << 8 | trail byte
  auto operator<=>(const GlyphKey&) const = default;
};

struct TextSlot {
  int face = 0;
  int32_t font_size = 20;
  int32_t drawn_height = 20;
  uint8_t bold = 0;
  uint32_t color1 = 0xFFFFFF;
  uint32_t color2 = 0xFFFFFF;
  uint8_t direction = 1;
  uint8_t orientation = 0;
  uint8_t smooth = 1;
  uint8_t ink_only = 0;
  int last_width = 0, last_height = 0;
};

// Where a text routine has a faster form than its plain one; both give the same
// bytes (the tests compare them).
enum class TextForm : uint8_t { kPlain, kBytes };

// Opened FreeType faces, by catalogue index; owned by the text state.
struct FontLibrary;

inline constexpr size_t kGlyphCacheBudget = size_t{32} << 20;  // raster bytes kept

struct TextState {
  // The catalogue: read only through FontCatalog(), which builds it first.
  std::vector<FontFace> catalog_faces;
  bool catalog_built = false;
  TextSlot slots[kTextSlotCount];
  int current = 0;
  FontLibrary* library = nullptr;  // made on the first rendering
  std::map<GlyphKey, GlyphRaster> glyphs;
  size_t glyph_bytes = 0;
  GlyphRaster scratch;  // the last rendering when the cache is bypassed
  bool cache_enabled = true;
  TextForm blit_form = TextForm::kBytes;  // the plain form for the tests' comparison
};
extern TextState gText;
// Closes the faces and returns the text state to its start values.
void TextResetState();

// ---- Catalogue -----------------------------------------------------------------------------
// The catalogue, built from the installed faces on its first use, when every
// slot is given its default face: listing the faces reads all of fontconfig's
// configuration, most of an empty game's start-up, so a game that draws no
// text never pays for it. Every reader of the catalogue, or of a slot's face
// (which means nothing without it), goes through this or FontSlotFace.
const std::vector<FontFace>& FontCatalog();
// The face of text slot slot (held to 0..7), the catalogue built first.
int FontSlotFace(int slot);
// Builds the catalogue now and gives every slot its default face; the slots
// take their start values.
void FontInitCatalog();
// The same over a given face list (the aliases are added from it).
void FontBuildCatalog(std::vector<FontFace> faces);
// The faces fontconfig knows, in its order, one per family name.
std::vector<FontFace> FontListInstalled();
// The names scripts use for the usual Japanese faces, each resolved to an
// installed Japanese face when there is one.
void FontAddAliases(std::vector<FontFace>* faces);
// The face the desktop gives Japanese interface text (fontconfig's best
// sans-serif for Japanese that also writes Latin letters): the message boxes
// draw with it. False when no installed face writes both.
bool FontFindInterfaceFace(FontFace* face);
int FontSelectSlot(int n);
int FontSetSlotByIndex(int n);
int FontSelectByName(const char* name);
int FontCount();
const char* FontNameAt(int i);
int FontScriptFlagAt(int i);

// ---- Shift-JIS -------------------------------------------------------------------------------
// The Unicode code point of one or two Shift-JIS bytes (lead << 8 | trail); 0
// when code page 932 has no such character.
char32_t SjisCodePoint(uint16_t code);
// The character code at text (one byte, or two after a lead byte) and its length.
uint16_t SjisCharAt(const char* text, int* length);

// ---- Rendering and drawing ---------------------------------------------------------------------
// The square raster's side for font size n.
int TextRasterSide(int n);
// Clears the raster's bits under a 1-bit glyph bitmap (rows of pitch bytes,
// most significant bit first, set bits are ink) placed at (left, top).
void TextStampGlyph(const uint8_t* buffer, int pitch, int rows, int width, int left, int top, GlyphRaster* g,
                    TextForm form);
// The rightmost ink column and topmost ink row of a raster, -1 each without ink.
void TextInkExtent(const GlyphRaster& g, int* right, int* top, TextForm form);
// A FreeType library with faces of its own, apart from the text slots': text
// drawn on another thread than the frames' (the message boxes) keeps one. One
// thread at a time.
FontLibrary* FontLibraryNew();
void FontLibraryFree(FontLibrary* library);
// Renders one character with face at font size n, sharp, into out, measured
// as the text slots' drawing measures it: the same raster TextRenderRun gives
// for that face. False when the face cannot be opened.
bool TextRasterise(FontLibrary* library, const FontFace& face, uint16_t code, int n, GlyphRaster* out);
// Renders one character with the current slot's face at font size n (four
// times that when smooth), measured against drawn height h. Null when the face
// cannot be opened (after error 102040); the raster stays valid until the next
// rendering.
const GlyphRaster* TextRenderRun(uint16_t code, int n, int h, int bold, int smooth);
// The four corner colours (TL, TR, BL, BR) of a character box.
void TextGradientEnds(uint32_t c1, uint32_t c2, int direction, int orientation, uint32_t corners[4]);
struct TextDrawStyle {
  uint32_t color1, color2;
  int direction, orientation, font_size, drawn_height, bold, smooth, ink_only;
};
// Draws one character (and its outline or shadow copies for edge 1 .. 10 or
// 11 and above) into the layer; the result is its advance width.
int TextDrawToLayer(uint16_t code, const TextDrawStyle& style, int edge, int64_t x, int64_t y, ObjectNode* node);
// The current slot's style as drawn by TextDrawToLayer.
TextDrawStyle TextSlotStyle(const TextSlot& slot);

// The blue behind selected text (0x00RRGGBB), in the engine's controls and its
// drawn dialogs alike.
inline constexpr uint32_t kTextSelectionColour = 0x0078D7u;

// Draws one line of Shift-JIS text, black on white with a grey frame, into a box
// of width x height pixels (0x00RRGGBB, rows top-down), from the left, with the
// current slot's face at pixel size n; the slots' measurements stay as they were.
// The engine's own controls (the edit box) are drawn with it. Text an input
// method is still composing follows the text (at the caret), underlined. A
// selected text is drawn white on the selection's blue.
void TextDrawControlBox(const std::string& text, int n, int width, int height, std::vector<uint32_t>* out,
                        const std::string& composing = {}, bool selected = false);

// ---- Commands ------------------------------------------------------------------------------------
int CmdTextStyle(const CmdArgs& args);
int CmdTextQuery(const CmdArgs& args);
int CmdTextAppend(const CmdArgs& args);
// Appends length bytes to the script text buffer with their character kinds: 0,
// or -1 after 102000 when the buffer would pass 8190 bytes.
int TextAppendBytes(const char* text, size_t length);
int CmdLoadFileToObject(const CmdArgs& args);
int CmdObjectOp(const CmdArgs& args);
int CmdObjectGetProps(const CmdArgs& args);
void TextRegisterCommands();

// ---- Picture banks -------------------------------------------------------------------------------
inline constexpr size_t kBankHeaderSize = 32;
// Attaches a bank file image (bytes, size; taken over on success) to the layer:
// 0, or -1 after 901040 when its tables do not fit it (the layer keeps its bank).
int BankAttach(ObjectNode* node, uint8_t* bytes, size_t size, const char* name);
// Shows entry index of the layer's bank (clamped to the entries).
void BankShowEntry(ObjectNode* node, int64_t index);
void BankRegisterCommands();
