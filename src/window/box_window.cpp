// The engine's message box in a window of its own. Its text is rasterised by
// the engine's glyph rasteriser with a FreeType library of the box's own (the
// frames may draw text on their own thread meanwhile), in the face the
// desktop gives Japanese interface text, so the box shows exactly what the
// engine draws for the same string in that face. The box runs a modal loop on the
// main thread: its own window's messages drive it; input to the engine's
// windows is dropped while it is up (they are disabled, as behind any modal
// box); other messages go to the window procedure while no frame runs
// elsewhere, else wait and are posted again after the box.
#include "window/box_window.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "common/sjis_text.h"
#include "core/frame_clock.h"
#include "core/window_context.h"
#include "image/text.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "window/drawn_canvas.h"

namespace {
constexpr int kFont = 16;      // text size in pixels
constexpr int kLine = 22;      // line step
constexpr int kIconFont = 22;  // the sign inside the icon
constexpr int kMargin = 18;    // around the text
constexpr int kIcon = 32;
constexpr int kIconGap = 14;
constexpr int kButtonHeight = 26;
constexpr int kButtonMinWidth = 88;
constexpr int kButtonGap = 10;
constexpr int kBarPad = 12;
constexpr int kBarHeight = kButtonHeight + 2 * kBarPad;
constexpr int kScrollWidth = 14;
constexpr int kScrollGap = 8;
constexpr int kMinWidth = 260;
constexpr size_t kGlyphCacheLimit = 4096;

constexpr uint32_t kPaper = 0xFFFFFFFFu, kBar = 0xFFF0F0F0u, kBarLine = 0xFFDFDFDFu, kInk = 0xFF000000u;
constexpr uint32_t kButtonFace = 0xFFE1E1E1u, kButtonEdge = 0xFFADADADu, kFocusEdge = 0xFF0078D7u;
constexpr uint32_t kPressedFace = 0xFFCCE4F7u, kTrack = 0xFFF0F0F0u, kThumb = 0xFFA6A6A6u;

// ---- The face ---------------------------------------------------------------------------------
struct BoxState {
  bool searched = false;  // the face was looked for (once a run)
  bool have_face = false;
  FontFace face;
  FontLibrary* library = nullptr;
  std::map<std::pair<int, uint16_t>, GlyphRaster> glyphs;  // by size and character
  int depth = 0;                                           // boxes open (a box may open over another)
};
BoxState gBox;

bool EnsureFace() {
  if (gBox.searched) return gBox.have_face;
  gBox.searched = true;
  if (!FontFindInterfaceFace(&gBox.face)) return false;
  gBox.library = FontLibraryNew();
  GlyphRaster probe;
  gBox.have_face = TextRasterise(gBox.library, gBox.face, 'A', kFont, &probe);
  return gBox.have_face;
}

const GlyphRaster* Glyph(uint16_t code, int size) {
  const std::pair<int, uint16_t> key{size, code};
  auto it = gBox.glyphs.find(key);
  if (it != gBox.glyphs.end()) return &it->second;
  GlyphRaster g;
  if (!gBox.library || !TextRasterise(gBox.library, gBox.face, code, size, &g)) return nullptr;
  if (gBox.glyphs.size() >= kGlyphCacheLimit) gBox.glyphs.clear();
  return &gBox.glyphs.emplace(key, std::move(g)).first->second;
}

// A character's advance, as the engine's controls step their pen.
int Advance(const GlyphRaster* g, int size) { return g && g->width > 0 ? g->width : size / 2; }

uint16_t CharAt(std::string_view text, size_t i, int* length) {
  // A lead byte at the very end stands alone.
  const char pair[3] = {text[i], i + 1 < text.size() ? text[i + 1] : '\0', '\0'};
  const uint16_t code = SjisCharAt(pair, length);
  if (*length <= 0) *length = 1;
  return code;
}

// ---- Drawing ------------------------------------------------------------------------------------
// Draws (canvas given) or measures a text; "&x" underlines x and "&&" is one
// '&' when mnemonics is set, and *mark receives the marked key (upper case).
int Text(WinCanvas* c, std::string_view text, int x, int y, uint32_t colour, int size = kFont, bool mnemonics = false,
         char* mark = nullptr) {
  int pen = x;
  for (size_t i = 0; i < text.size();) {
    bool underline = false;
    if (mnemonics && text[i] == '&' && i + 1 < text.size()) {
      ++i;
      underline = text[i] != '&';
      if (underline && mark && static_cast<uint8_t>(text[i]) < 0x80)
        *mark = static_cast<char>(text[i] >= 'a' && text[i] <= 'z' ? text[i] - 32 : text[i]);
    }
    int length = 1;
    uint16_t code = CharAt(text, i, &length);
    if (code == '\t') code = ' ';
    const GlyphRaster* g = Glyph(code, size);
    const int advance = Advance(g, size);
    if (c && g) c->Blit(*g, pen, y, colour);
    if (c && underline) c->Fill(pen, y + size, advance, 1, colour);
    pen += advance;
    i += static_cast<size_t>(length);
  }
  return pen - x;
}

bool DoubleByte(uint16_t code) { return code > 0xFF; }

// Characters a line does not start with, and ones it does not end with.
bool NoLineStart(uint16_t code) {
  static const std::string_view kNoStart =
      "、。，．・：；？！）」』】〕｝〉》ー々ゝゞぁぃぅぇぉっゃゅょァィゥェォッャュョ"_sj;
  for (size_t i = 0; i + 1 < kNoStart.size(); i += 2)
    if (code == (static_cast<uint8_t>(kNoStart[i]) << 8 | static_cast<uint8_t>(kNoStart[i + 1]))) return true;
  return false;
}
bool NoLineEnd(uint16_t code) {
  static const std::string_view kNoEnd = "（「『【〔｛〈《"_sj;
  for (size_t i = 0; i + 1 < kNoEnd.size(); i += 2)
    if (code == (static_cast<uint8_t>(kNoEnd[i]) << 8 | static_cast<uint8_t>(kNoEnd[i + 1]))) return true;
  return false;
}

// A line may break between prev and code: after a blank, and beside a
// double-byte character unless the pair must stay together.
bool BreakBetween(uint16_t prev, uint16_t code) {
  if (prev == ' ' || prev == '\t') return code != ' ' && code != '\t';
  if (code == ' ' || code == '\t') return false;
  if (!DoubleByte(prev) && !DoubleByte(code)) return false;
  return !NoLineStart(code) && !NoLineEnd(prev);
}

std::string TrimEnd(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  return std::string(s.substr(0, n));
}

// One paragraph's lines no wider than width (a single character wider than
// the width takes a line of its own).
void WrapParagraph(std::string_view p, int width, std::vector<std::string>* out) {
  if (p.empty()) {
    out->emplace_back();
    return;
  }
  size_t start = 0;
  while (start < p.size()) {
    int pen = 0;
    size_t i = start, brk = std::string_view::npos;
    uint16_t prev = 0;
    bool broke = false;
    while (i < p.size()) {
      int length = 1;
      uint16_t code = CharAt(p, i, &length);
      if (code == '\t') code = ' ';
      if (i > start && BreakBetween(prev, code)) brk = i;
      const int advance = Advance(Glyph(code, kFont), kFont);
      if (i > start && pen + advance > width && code != ' ') {
        const size_t end = brk != std::string_view::npos && brk > start ? brk : i;
        out->push_back(TrimEnd(p.substr(start, end - start)));
        start = end;
        while (start < p.size() && (p[start] == ' ' || p[start] == '\t')) ++start;
        broke = true;
        break;
      }
      pen += advance;
      prev = code;
      i += static_cast<size_t>(length);
    }
    if (!broke) {
      out->push_back(TrimEnd(p.substr(start)));
      return;
    }
  }
}

std::vector<std::string> Wrap(std::string_view text, int width) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') {
      // Whole characters: a double-byte one is stepped over as one.
      int length = 1;
      CharAt(text, i, &length);
      i += static_cast<size_t>(length) - 1;
      continue;
    }
    WrapParagraph(text.substr(from, i - from), width, &lines);
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    from = i + 1;
  }
  return lines;
}

// ---- Layout -----------------------------------------------------------------------------------------
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Has(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct Layout {
  int width = 0, height = 0;
  std::vector<std::string> lines;
  int text_x = 0, text_y = 0, text_w = 0;
  int visible = 0;  // lines shown at once
  bool scrolls = false;
  Rect track;  // the scroll bar's track
  Rect icon;
  std::vector<Rect> buttons;
};

void WorkArea(int* x, int* y, int* w, int* h) {
  const PlatDisplayInfo d = PlatGetDisplayInfo();
  *x = d.usable_width > 0 ? d.usable_x : 0;
  *y = d.usable_height > 0 ? d.usable_y : 0;
  *w = d.usable_width > 0 ? d.usable_width : d.width;
  *h = d.usable_height > 0 ? d.usable_height : d.height;
  // Over the game's window, on the display it stands on.
  const WindowContext* c = gWinRecords.windows[0];
  int wx = 0, wy = 0, ww = 0, wh = 0;
  if (c && c->handle >= 0 && PlatWindowIsVisible(c->handle) && PlatWindowGetClientRect(c->handle, &wx, &wy, &ww, &wh)) {
    PlatRect b{};
    PlatDisplayAt(wx + ww / 2, wy + wh / 2, &b);
    // Another display than the one whose free area is known: all of it.
    const bool known = *x >= b.left && *y >= b.top && *x + *w <= b.right && *y + *h <= b.bottom;
    if (!known && b.right > b.left && b.bottom > b.top) {
      *x = b.left;
      *y = b.top;
      *w = b.right - b.left;
      *h = b.bottom - b.top;
    }
  }
  if (*w <= 0 || *h <= 0) {
    *w = 1024;
    *h = 768;
  }
}

Layout MakeLayout(const PlatBoxRequest& r, int area_w, int area_h) {
  Layout l;
  const int icon_w = r.icon ? kIcon + kIconGap : 0;
  int buttons_w = 0;
  std::vector<int> widths;
  for (const PlatBoxButtonSpec& b : r.buttons) {
    widths.push_back(std::max(kButtonMinWidth, Text(nullptr, b.text, 0, 0, 0, kFont, true) + 24));
    buttons_w += widths.back();
  }
  buttons_w += kButtonGap * static_cast<int>(widths.size() > 0 ? widths.size() - 1 : 0);
  // As wide as the text needs, up to five eighths of the screen (at least 400
  // pixels, never past it); as high as the screen allows, then the text scrolls.
  const int max_w = std::max(std::min(area_w - 16, std::max(400, area_w * 5 / 8)), kMinWidth);
  const int max_h = std::max(area_h - 64, kBarHeight + 2 * kMargin + 3 * kLine);
  const int min_w = std::max(kMinWidth, buttons_w + 2 * kBarPad);
  const int room_h = max_h - kBarHeight - 2 * kMargin;
  int text_room = std::max(kFont, max_w - 2 * kMargin - icon_w);
  l.lines = Wrap(r.text, text_room);
  if (static_cast<int>(l.lines.size()) * kLine > room_h) {
    l.scrolls = true;
    text_room = std::max(kFont, text_room - kScrollWidth - kScrollGap);
    l.lines = Wrap(r.text, text_room);
  }
  for (const std::string& line : l.lines) l.text_w = std::max(l.text_w, Text(nullptr, line, 0, 0, 0));
  l.visible = l.scrolls ? std::max(1, room_h / kLine) : static_cast<int>(l.lines.size());
  const int content_h = std::max(l.visible * kLine, r.icon ? kIcon : 0);
  l.width = 2 * kMargin + icon_w + l.text_w + (l.scrolls ? kScrollWidth + kScrollGap : 0);
  l.width = std::clamp(l.width, min_w, std::max(min_w, max_w));
  l.height = 2 * kMargin + content_h + kBarHeight;
  l.icon = Rect{kMargin, kMargin, kIcon, kIcon};
  l.text_x = kMargin + icon_w;
  l.text_y = kMargin + (r.icon && l.visible * kLine < kIcon ? (kIcon - l.visible * kLine) / 2 : 0);
  l.track = Rect{l.width - kMargin / 2 - kScrollWidth, kMargin, kScrollWidth, l.visible * kLine};
  int x = l.width - kBarPad - buttons_w;
  for (int w : widths) {
    l.buttons.push_back(Rect{x, l.height - kBarPad - kButtonHeight, w, kButtonHeight});
    x += w + kButtonGap;
  }
  return l;
}

// ---- The box ------------------------------------------------------------------------------------------
struct Box {
  const PlatBoxRequest& request;
  Layout layout;
  size_t focus = 0;
  int pressed = -1;  // the button the left button went down on
  int scroll = 0;    // the first line shown
  bool dragging = false;
  int drag_y = 0, drag_scroll = 0;
  bool shift = false;

  int MaxScroll() const { return std::max(0, static_cast<int>(layout.lines.size()) - layout.visible); }
  void ScrollTo(int line) { scroll = std::clamp(line, 0, MaxScroll()); }
  Rect Thumb() const {
    const Rect& t = layout.track;
    const int total = std::max(1, static_cast<int>(layout.lines.size()));
    const int h = std::clamp(t.h * layout.visible / total, std::min(20, t.h), t.h);
    const int y = MaxScroll() > 0 ? t.y + (t.h - h) * scroll / MaxScroll() : t.y;
    return Rect{t.x, y, t.w, h};
  }

  void DrawIcon(WinCanvas* c) const {
    const unsigned icon = request.icon;
    if (!icon) return;
    const Rect& r = layout.icon;
    const bool warning = icon == kMbIconWarning;
    const uint32_t fill = icon == kMbIconError ? 0xFFC42B1Cu : warning ? 0xFFF2C200u : 0xFF1E64C8u;
    const uint32_t sign_colour = warning ? kInk : kPaper;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        bool in;
        if (warning) {
          // A triangle standing on its base.
          const int half = (y + 1) / 2 + 1;
          in = y >= 2 && std::abs(2 * x + 1 - r.w) <= 2 * half;
        } else {
          const int dx = 2 * x + 1 - r.w, dy = 2 * y + 1 - r.h;
          in = dx * dx + dy * dy <= r.w * r.w;
        }
        if (in) c->Put(r.x + x, r.y + y, fill);
      }
    const char* sign = icon == kMbIconError ? "×"_sj : icon == kMbIconQuestion ? "?" : warning ? "!" : "i";
    const int sw = Text(nullptr, sign, 0, 0, 0, kIconFont);
    Text(c, sign, r.x + (r.w - sw) / 2, r.y + (r.h - kIconFont) / 2 + (warning ? 3 : 0), sign_colour, kIconFont);
  }

  void Draw(WinCanvas* c) const {
    const Layout& l = layout;
    c->Fill(0, 0, l.width, l.height - kBarHeight, kPaper);
    c->Fill(0, l.height - kBarHeight, l.width, kBarHeight, kBar);
    c->Fill(0, l.height - kBarHeight, l.width, 1, kBarLine);
    DrawIcon(c);
    for (int i = 0; i < l.visible && scroll + i < static_cast<int>(l.lines.size()); ++i)
      Text(c, l.lines[static_cast<size_t>(scroll + i)], l.text_x, l.text_y + i * kLine + (kLine - kFont) / 2, kInk);
    if (l.scrolls) {
      c->Fill(l.track.x, l.track.y, l.track.w, l.track.h, kTrack);
      const Rect t = Thumb();
      c->Fill(t.x + 2, t.y, t.w - 4, t.h, kThumb);
    }
    for (size_t i = 0; i < l.buttons.size(); ++i) {
      const Rect& b = l.buttons[i];
      const bool focused = i == focus;
      c->Fill(b.x, b.y, b.w, b.h, static_cast<int>(i) == pressed ? kPressedFace : kButtonFace);
      c->Frame(b.x, b.y, b.w, b.h, focused ? kFocusEdge : kButtonEdge, focused ? 2 : 1);
      const std::string& label = request.buttons[i].text;
      const int tw = Text(nullptr, label, 0, 0, 0, kFont, true);
      Text(c, label, b.x + (b.w - tw) / 2, b.y + (b.h - kFont) / 2, kInk, kFont, true);
    }
  }

  // The answer of a key, or 0.
  int Key(uint64_t vk) {
    const size_t n = request.buttons.size();
    switch (vk) {
      case kVkReturn:
      case kVkSpace: return request.buttons[focus].id;
      case kVkEscape: return request.escape_id;
      case kVkShift: shift = true; return 0;
      case kVkLeft: focus = (focus + n - 1) % n; return 0;
      case kVkRight: focus = (focus + 1) % n; return 0;
      case kVkTab: focus = shift ? (focus + n - 1) % n : (focus + 1) % n; return 0;
      case kVkUp: ScrollTo(scroll - 1); return 0;
      case kVkDown: ScrollTo(scroll + 1); return 0;
      case kVkPageUp: ScrollTo(scroll - std::max(1, layout.visible - 1)); return 0;
      case kVkPageDown: ScrollTo(scroll + std::max(1, layout.visible - 1)); return 0;
      case kVkHome: ScrollTo(0); return 0;
      case kVkEnd: ScrollTo(MaxScroll()); return 0;
      default: break;
    }
    // A button's marked key presses it.
    if (!((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) return 0;
    for (const PlatBoxButtonSpec& b : request.buttons) {
      char mark = 0;
      Text(nullptr, b.text, 0, 0, 0, kFont, true, &mark);
      if (mark == static_cast<char>(vk)) return b.id;
    }
    return 0;
  }

  // The answer of a mouse message, or 0.
  int Mouse(const PlatMessage& m) {
    const int x = static_cast<int16_t>(m.lparam & 0xFFFF), y = static_cast<int16_t>((m.lparam >> 16) & 0xFFFF);
    auto button_at = [&]() -> int {
      for (size_t i = 0; i < layout.buttons.size(); ++i)
        if (layout.buttons[i].Has(x, y)) return static_cast<int>(i);
      return -1;
    };
    switch (m.message) {
      case kWmMouseWheel: {
        const auto delta = static_cast<int16_t>((m.wparam >> 16) & 0xFFFF);
        ScrollTo(scroll - delta / 120 * 3);
        return 0;
      }
      case kWmLButtonDown: {
        pressed = button_at();
        if (pressed >= 0) {
          focus = static_cast<size_t>(pressed);
          return 0;
        }
        if (layout.scrolls && layout.track.Has(x, y)) {
          const Rect t = Thumb();
          if (t.Has(x, y)) {
            dragging = true;
            drag_y = y;
            drag_scroll = scroll;
          } else {
            Key(y < t.y ? kVkPageUp : kVkPageDown);
          }
        }
        return 0;
      }
      case kWmMouseMove:
        if (dragging) {
          const int room = layout.track.h - Thumb().h;
          if (room > 0) ScrollTo(drag_scroll + (y - drag_y) * MaxScroll() / room);
        }
        return 0;
      case kWmLButtonUp: {
        dragging = false;
        const int was = pressed;
        pressed = -1;
        if (was >= 0 && button_at() == was) return request.buttons[static_cast<size_t>(was)].id;
        return 0;
      }
      default: return 0;
    }
  }
};

bool InputMessage(uint32_t message) {
  switch (message) {
    case kWmMouseMove:
    case kWmLButtonDown:
    case kWmLButtonUp:
    case kWmLButtonDblClk:
    case kWmRButtonDown:
    case kWmRButtonUp:
    case kWmMButtonDown:
    case kWmMButtonUp:
    case kWmXButtonDown:
    case kWmXButtonUp:
    case kWmMouseWheel:
    case kWmKeyDown:
    case kWmKeyUp:
    case kWmSysKeyDown:
    case kWmSysKeyUp:
    case kWmChar:
    case kWmImeComposition:
    case kWmNcLButtonDown:
    case kWmNcLButtonUp:
    case kWmNcLButtonDblClk:
    case kWmDropFiles:
    case kWmTrayIcon:
    case kWmGesture: return true;
    default: return false;
  }
}
}  // namespace

bool WinBoxFace(FontFace* face, int* font_size) {
  if (!EnsureFace()) return false;
  *face = gBox.face;
  *font_size = kFont;
  return true;
}

std::vector<std::string> WinBoxWrap(const std::string& text, int width) {
  if (!EnsureFace()) return {};
  return Wrap(text, width);
}

int WinBoxTextWidth(const std::string& text) { return EnsureFace() ? Text(nullptr, text, 0, 0, 0) : 0; }

void WinBoxResetState() {
  FontLibraryFree(gBox.library);
  gBox = BoxState{};
}

namespace {
// A box on the screen: its window, its picture, the messages kept for after
// it, and the answer once one is given (0 until then).
struct ShownBox {
  explicit ShownBox(Box& shown) : box(shown) {}
  Box& box;
  int number = 0;  // its window number
  int handle = -1;
  WinCanvas canvas;
  std::vector<PlatMessage> held;
  bool active = false;
  bool dirty = true;
  int answer = 0;
};

// The game's window a box belongs to while it is up (a handle, or -1).
int GameWindow() {
  const WindowContext* c = gWinRecords.windows[0];
  return c && c->handle >= 0 && PlatWindowIsVisible(c->handle) ? c->handle : -1;
}

// The box's window, centred in the work area and over every other window:
// its handle, or -1. A dialog with a close button only, belonging to the
// game's window: kept above it, full screen or not, and given the keyboard
// when the game's window is clicked.
int OpenBoxWindow(const Box& box, int number, const Rect& area) {
  PlatWindowParams p;
  p.window = number;
  p.caption = box.request.caption;
  p.x = area.x + (area.w - box.layout.width) / 2;
  p.y = area.y + (area.h - box.layout.height) / 2;
  p.width = box.layout.width;
  p.height = box.layout.height;
  p.flags = kPlatWinTopmost | kPlatWinDialog;  // a system-modal box stays over every window
  p.owner = GameWindow();
  p.shown = true;
  return PlatWindowCreate(p);
}

// A message to the box's own window.
void OnBoxMessage(ShownBox* s, const PlatMessage& m) {
  const PlatBoxRequest& request = s->box.request;
  switch (m.message) {
    case kWmPaint: s->dirty = true; break;
    case kWmActivate: s->active = (m.wparam & 0xFFFF) != 0; break;
    case kWmSysCommand:
      if ((m.wparam & 0xFFF0) == kScClose) s->answer = request.escape_id;
      break;
    case kWmKeyDown:
    case kWmSysKeyDown:
      // Alt+F4 is the window's close, as on the engine's windows.
      s->answer = m.message == kWmSysKeyDown && m.wparam == kVkF4 ? request.escape_id : s->box.Key(m.wparam);
      s->dirty = true;
      break;
    case kWmKeyUp:
    case kWmSysKeyUp:
      if (m.wparam == kVkShift) s->box.shift = false;
      break;
    default:
      if (InputMessage(m.message)) {
        s->answer = s->box.Mouse(m);
        s->dirty = true;
      }
  }
}

// A message to another window while the box is up.
void OnOtherMessage(ShownBox* s, const PlatMessage& m) {
  // An engine window that took the keyboard (the player clicked it) gives it
  // back: the box comes to the front again, over it.
  if (m.message == kWmActivate && (m.wparam & 0xFFFF) != 0 && m.window >= 0 && m.window < kPlatBoxWindow)
    PlatWindowRaise(s->handle);
  // The engine's windows (and a box under this one) take no input meanwhile,
  // nor a close from their window manager.
  if (InputMessage(m.message) || (m.message == kWmSysCommand && (m.wparam & 0xFFF0) == kScClose)) return;
  // Everything else goes to the window procedure while no frame runs
  // elsewhere (a box asked for by the sound thread while the frames go on
  // keeps the messages, once each, for after the box).
  if (m.window >= 0 && m.window < kPlatBoxWindow && AppFrameWorkWaits()) {
    PlatDispatchMessage(m);
    return;
  }
  const bool repeated = std::any_of(s->held.begin(), s->held.end(), [&](const PlatMessage& h) {
    return h.message == kWmPaint && m.message == kWmPaint && h.window == m.window;
  });
  if (!repeated) s->held.push_back(m);
}

// Paints and takes messages until the box has its answer.
void RunBox(ShownBox* s) {
  while (s->answer == 0) {
    if (s->dirty) {
      s->box.Draw(&s->canvas);
      PlatWindowPaint(s->handle, 0, 0, s->canvas.width, s->canvas.height,
                      reinterpret_cast<const uint8_t*>(s->canvas.px.data()), static_cast<size_t>(s->canvas.width) * 4);
      s->dirty = false;
    }
    // A quit signal ends the box as closed; the loop that waits for the
    // engine's end takes the signal itself.
    if (PlatQuitSignalPending()) {
      s->answer = s->box.request.escape_id;
      break;
    }
    if (!PlatPeekMessage()) {
      PlatWaitForMainWork(5);
      continue;
    }
    PlatMessage m;
    if (!PlatGetMessage(&m)) {
      s->held.push_back(m);  // the quit message waits for the answer
      continue;
    }
    if (m.window == s->number) OnBoxMessage(s, m);
    else OnOtherMessage(s, m);
  }
}
}  // namespace

int WinBoxShow(const PlatBoxRequest& request) {
  PLAT_ON_MAIN_RESULT(int, WinBoxShow(request))
  if (request.buttons.empty() || !EnsureFace()) return -1;
  Rect area;
  WorkArea(&area.x, &area.y, &area.w, &area.h);
  Box box{request, MakeLayout(request, area.w, area.h)};
  for (size_t i = 0; i < request.buttons.size(); ++i)
    if (request.buttons[i].id == request.default_id) box.focus = i;

  ShownBox s(box);
  s.number = kPlatBoxWindow + gBox.depth;
  s.handle = OpenBoxWindow(box, s.number, area);
  if (s.handle < 0) return -1;
  ++gBox.depth;
  PlatWindowRaise(s.handle);

  s.canvas.Reset(box.layout.width, box.layout.height, kPaper);
  RunBox(&s);
  PlatWindowDestroy(s.handle);
  --gBox.depth;
  for (const PlatMessage& m : s.held) PlatPostMessage(m);
  // Without a window manager nothing gives the keyboard back to the game.
  const int game = GameWindow();
  if (s.active && gBox.depth == 0 && game >= 0) PlatWindowRaise(game);
  return s.answer;
}
