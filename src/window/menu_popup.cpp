// The engine's own modal menus and boxes, drawn over a window's last picture
// (window 0's, or that of the window whose bar opened the menu) with the text
// rasteriser and driven by that window's input messages. Every other message
// goes on to the window procedure, so the windows keep painting, moving and
// closing while a menu is open.
#include "window/menu_popup.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/frame_clock.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "image/text.h"
#include "platform/desktop.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "render/render.h"
#include "window/edit_field.h"
#include "window/input.h"
#include "window/menu.h"
#include "window/screen_mode.h"

namespace {
constexpr int kFont = 14;  // glyph box of menu text
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kPad = 22;  // room for the check mark and the submenu arrow
constexpr uint32_t kPanel = 0xFFF0F0F0u, kBorder = 0xFF808080u, kInk = 0xFF000000u, kGrey = 0xFFA0A0A0u;
constexpr uint32_t kHot = 0xFF3070C0u, kHotInk = 0xFFFFFFFFu, kShade = 0xFF606060u;

struct Canvas {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  void Fill(int x, int y, int w, int h, uint32_t c) {
    const int x0 = std::max(0, x), y0 = std::max(0, y), x1 = std::min(width, x + w), y1 = std::min(height, y + h);
    for (int r = y0; r < y1; ++r) std::fill(px.begin() + r * width + x0, px.begin() + r * width + x1, c);
  }
  void Frame(int x, int y, int w, int h, uint32_t c) {
    Fill(x, y, w, 1, c);
    Fill(x, y + h - 1, w, 1, c);
    Fill(x, y, 1, h, c);
    Fill(x + w - 1, y, 1, h, c);
  }
};

// One character's advance; draws it when canvas is given.
int Glyph(Canvas* canvas, uint16_t code, int x, int y, uint32_t colour) {
  const GlyphRaster* g = TextRenderRun(code, kFont, kFont, 0, 0);
  if (!g) return kFont / 2;
  if (canvas) {
    const int stride = g->side / 8;
    for (int r = 0; r < kFont && r < g->side; ++r) {
      const int py = y + r;
      if (py < 0 || py >= canvas->height) continue;
      for (int c = 0; c < kFont && c < g->side; ++c) {
        const int pxl = x + c;
        if (pxl < 0 || pxl >= canvas->width) continue;
        const uint8_t byte = g->bits[static_cast<size_t>(r * stride + c / 8)];
        if (!(byte & (0x80 >> (c % 8)))) canvas->px[static_cast<size_t>(py * canvas->width + pxl)] = colour;
      }
    }
  }
  return g->width > 0 ? g->width : kFont / 2;
}

// A text's width, or draws it; "&x" underlines x and "&&" is one '&' when
// mnemonics is set. *mnemonic receives the marked character (upper case).
int Text(Canvas* canvas, std::string_view text, int x, int y, uint32_t colour, bool mnemonics = false,
         char* mnemonic = nullptr) {
  int cx = x;
  for (size_t i = 0; i < text.size();) {
    bool underline = false;
    if (mnemonics && text[i] == '&' && i + 1 < text.size()) {
      ++i;
      underline = text[i] != '&';
      if (underline && mnemonic && static_cast<uint8_t>(text[i]) < 0x80)
        *mnemonic = static_cast<char>(text[i] >= 'a' && text[i] <= 'z' ? text[i] - 32 : text[i]);
    }
    int length = 1;
    // A lead byte at the end of the text (or of its part before a tab) stands alone.
    const auto byte = static_cast<uint8_t>(text[i]);
    const bool last = i + 1 == text.size();
    const char lone[2] = {text[i], 0};
    const uint16_t code = last && byte >= 0x80 ? SjisCharAt(lone, &length) : SjisCharAt(text.data() + i, &length);
    if (length <= 0) length = 1;
    const int advance = Glyph(canvas, code, cx, y, colour);
    if (underline && canvas) canvas->Fill(cx, y + kFont, advance, 1, colour);
    cx += advance;
    i += static_cast<size_t>(length);
  }
  return cx - x;
}

// ---- Shared modal loop -----------------------------------------------------------------------
// What a modal loop drew over the bands beside a full-screen picture goes
// with the next paint (the menu bar's state, below).
void MarkBandsDirty();

struct Modal {
  int window = 0;  // the engine window it is drawn over and takes input from
  int handle = -1;
  Canvas background;
  bool ok = false;
  std::vector<PlatMessage> held;
  const Canvas* shown = nullptr;  // the picture last shown, alive while the loop waits
  explicit Modal(int over = 0) : window(over) {
    const WindowContext* c = window >= 0 && window < kWindowCount ? gWinRecords.windows[window] : nullptr;
    if (!c || c->handle < 0) return;
    handle = c->handle;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!PlatWindowReadPixels(handle, &pixels, &w, &h) || w <= 0 || h <= 0) {
      int x = 0, y = 0;
      if (!PlatWindowGetClientRect(handle, &x, &y, &w, &h) || w <= 0 || h <= 0) return;
      pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    }
    background.width = w;
    background.height = h;
    background.px = std::move(pixels);
    ok = true;
  }
  ~Modal() {
    // Messages it could not hand on wait for the window procedure.
    for (const PlatMessage& m : held) PlatPostMessage(m);
    // The game's picture comes back, and the bands beside window 0's black.
    if (ok) {
      if (window == 0) MarkBandsDirty();
      PlatInvalidateWindow(window);
    }
  }
  void Show(const Canvas& canvas) {
    shown = &canvas;
    PlatWindowPaint(handle, 0, 0, canvas.width, canvas.height, reinterpret_cast<const uint8_t*>(canvas.px.data()),
                    static_cast<size_t>(canvas.width) * 4);
  }
  // Shown again at once where something else was drawn over it (the window
  // procedure's paint, the quit question's box that lay over it).
  void ShowAgain() {
    if (shown) Show(*shown);
  }
  // The next input message of its window; other messages are dispatched.
  // False when the loop must end (quit, or window 0 or its own window closing:
  // each is posted again).
  bool Next(PlatMessage* m) {
    for (;;) {
      // A quit signal closes window 0, which ends the loop below.
      if (PlatTakeQuitSignal()) AppRequestQuit();
      if (!PlatPeekMessage()) {
        PlatWaitForMainWork(5);
        continue;
      }
      if (!PlatGetMessage(m)) {
        PlatPostQuitMessage(0);
        return false;
      }
      if ((m->window == 0 || m->window == window) && m->message == kWmClose) {
        PlatPostMessage(*m);
        return false;
      }
      switch (m->message) {
        case kWmMouseMove:
        case kWmLButtonDown:
        case kWmLButtonUp:
        case kWmRButtonDown:
        case kWmRButtonUp:
        case kWmKeyDown:
        case kWmSysKeyDown:
        case kWmChar:
        case kWmImeComposition:
          if (m->window != window) continue;
          // A press the menu takes is the menu's until it is released, also
          // when it closes the menu.
          if (m->message == kWmLButtonDown) InputPressTakenByMenu(1, true);
          if (m->message == kWmRButtonDown) InputPressTakenByMenu(2, true);
          return true;
        case kWmKeyUp:
        case kWmSysKeyUp:
        case kWmMouseWheel: continue;
        case kWmPaint:
        case kWmEraseBkgnd:
          // The modal picture stays on top; the other windows paint as always.
          if (m->window == window) {
            ShowAgain();
            continue;
          }
          [[fallthrough]];
        default:
          // The window procedure runs only while no frame runs elsewhere (a
          // box asked for by another thread while frames go on keeps them).
          // What it drew, or a box it showed, is covered again.
          if (AppFrameWorkWaits()) {
            PlatDispatchMessage(*m);
            ShowAgain();
          } else {
            held.push_back(*m);
          }
      }
    }
  }
};

int MouseX(const PlatMessage& m) { return static_cast<int16_t>(m.lparam & 0xFFFF); }
int MouseY(const PlatMessage& m) { return static_cast<int16_t>((m.lparam >> 16) & 0xFFFF); }

// ---- Popup menus -------------------------------------------------------------------------------
struct Panel {
  int slot = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int hot = -1;
  std::vector<int> tops;  // each item's top inside the panel
};

const std::vector<BuiltMenuItem>& Items(int set, int slot) {
  return gMenu.sets[set].menus[static_cast<size_t>(slot)].items;
}

void Layout(int set, Panel* p, int canvas_w, int canvas_h) {
  int text_w = 60, right_w = 0, h = 2;
  p->tops.clear();
  for (const BuiltMenuItem& item : Items(set, p->slot)) {
    p->tops.push_back(h);
    if (item.separator) {
      h += kSeparatorHeight;
      continue;
    }
    const size_t tab = item.text.find('\t');
    text_w = std::max(text_w, Text(nullptr, item.text.substr(0, tab), 0, 0, 0, true));
    if (tab != std::string::npos) right_w = std::max(right_w, Text(nullptr, item.text.substr(tab + 1), 0, 0, 0) + 16);
    h += kItemHeight;
  }
  p->width = kPad + text_w + right_w + kPad;
  p->height = h + 2;
  // Kept inside the window where it fits.
  if (p->x + p->width > canvas_w) p->x = std::max(0, canvas_w - p->width);
  if (p->y + p->height > canvas_h) p->y = std::max(0, canvas_h - p->height);
}

void DrawPanel(Canvas* c, int set, const Panel& p) {
  c->Fill(p.x + 3, p.y + 3, p.width, p.height, kShade);
  c->Fill(p.x, p.y, p.width, p.height, kPanel);
  c->Frame(p.x, p.y, p.width, p.height, kBorder);
  const auto& items = Items(set, p.slot);
  for (size_t i = 0; i < items.size(); ++i) {
    const BuiltMenuItem& item = items[i];
    const int top = p.y + p.tops[i];
    if (item.separator) {
      c->Fill(p.x + 4, top + kSeparatorHeight / 2, p.width - 8, 1, kBorder);
      continue;
    }
    const bool hot = static_cast<int>(i) == p.hot;
    if (hot) c->Fill(p.x + 2, top, p.width - 4, kItemHeight, kHot);
    const uint32_t ink = !item.enabled ? kGrey : hot ? kHotInk : kInk;
    const int ty = top + (kItemHeight - kFont) / 2;
    if (item.checked) {
      for (int k = 0; k < 4; ++k) c->Fill(p.x + 6 + k, ty + 6 + k, 1, 2, ink);
      for (int k = 0; k < 7; ++k) c->Fill(p.x + 10 + k, ty + 9 - k, 1, 2, ink);
    }
    const size_t tab = item.text.find('\t');
    Text(c, item.text.substr(0, tab), p.x + kPad, ty, ink, true);
    if (tab != std::string::npos) {
      const std::string_view right = item.text.substr(tab + 1);
      Text(c, right, p.x + p.width - kPad - Text(nullptr, right, 0, 0, 0), ty, ink);
    }
    if (item.submenu >= 0)
      for (int k = 0; k < 4; ++k) c->Fill(p.x + p.width - 12 + k, ty + 3 + k, 1, 9 - 2 * k, ink);
  }
}

int ItemAt(int set, const Panel& p, int x, int y) {
  if (x < p.x || x >= p.x + p.width || y < p.y || y >= p.y + p.height) return -1;
  const auto& items = Items(set, p.slot);
  for (size_t i = 0; i < items.size(); ++i) {
    const int top = p.y + p.tops[i], h = items[i].separator ? kSeparatorHeight : kItemHeight;
    if (y >= top && y < top + h) return items[i].separator ? -1 : static_cast<int>(i);
  }
  return -1;
}

// Next selectable item from i in direction d (wrapping), or -1.
int Step(int set, int slot, int i, int d) {
  const auto& items = Items(set, slot);
  const int n = static_cast<int>(items.size());
  for (int k = 0; k < n; ++k) {
    i = ((i + d) % n + n) % n;
    if (!items[static_cast<size_t>(i)].separator) return i;
  }
  return -1;
}

// An open popup: its panels from the first to the innermost submenu, and
// the id chosen once an item is.
struct PopupTrack {
  int set = 0;
  int canvas_width = 0, canvas_height = 0;
  std::vector<Panel> open;
  uint32_t chosen = 0;
};

// What a message does to the popup: nothing more, or it ends it (closed, or
// an item chosen).
enum class PopupStep { kGoOn, kClose, kChosen };

// Opens the hot item's submenu beside its panel.
void OpenSubmenu(PopupTrack* t, bool select_first) {
  Panel& p = t->open.back();
  if (p.hot < 0) return;
  const BuiltMenuItem& item = Items(t->set, p.slot)[static_cast<size_t>(p.hot)];
  if (item.submenu < 0 || !item.enabled || Items(t->set, item.submenu).empty()) return;
  Panel sub;
  sub.slot = item.submenu;
  sub.x = p.x + p.width - 2;
  sub.y = p.y + p.tops[static_cast<size_t>(p.hot)] - 2;
  Layout(t->set, &sub, t->canvas_width, t->canvas_height);
  if (select_first) sub.hot = Step(t->set, sub.slot, -1, 1);
  t->open.push_back(sub);
}

// Chooses the hot item of the last panel: its id, or its submenu opens.
PopupStep ChooseHot(PopupTrack* t) {
  Panel& p = t->open.back();
  if (p.hot < 0) return PopupStep::kGoOn;
  const BuiltMenuItem& item = Items(t->set, p.slot)[static_cast<size_t>(p.hot)];
  if (!item.enabled) return PopupStep::kGoOn;
  if (item.submenu >= 0) {
    OpenSubmenu(t, true);
    return PopupStep::kGoOn;
  }
  t->chosen = item.id;
  return PopupStep::kChosen;
}

bool IsMouseMessage(uint32_t message) {
  return message == kWmMouseMove || message == kWmLButtonUp || message == kWmLButtonDown || message == kWmRButtonUp ||
         message == kWmRButtonDown;
}

// The mouse: the item under it becomes hot (its submenu opens), a release
// chooses it, and a press outside every panel closes the menu.
PopupStep OnPopupMouse(PopupTrack* t, const PlatMessage& m) {
  const int mx = MouseX(m), my = MouseY(m);
  int depth = -1, hit = -1;
  for (int d = static_cast<int>(t->open.size()) - 1; d >= 0 && depth < 0; --d) {
    const Panel& p = t->open[static_cast<size_t>(d)];
    if (mx >= p.x && mx < p.x + p.width && my >= p.y && my < p.y + p.height) {
      depth = d;
      hit = ItemAt(t->set, p, mx, my);
    }
  }
  if (depth < 0)
    return m.message == kWmLButtonDown || m.message == kWmRButtonDown ? PopupStep::kClose : PopupStep::kGoOn;
  if (t->open[static_cast<size_t>(depth)].hot != hit) {
    t->open.resize(static_cast<size_t>(depth) + 1);
    t->open.back().hot = hit;
    OpenSubmenu(t, false);
  }
  if (m.message == kWmLButtonUp || m.message == kWmRButtonUp) {
    t->open.resize(static_cast<size_t>(depth) + 1);
    return ChooseHot(t);
  }
  return PopupStep::kGoOn;
}

// A mnemonic letter or digit chooses its item.
PopupStep OnPopupMnemonic(PopupTrack* t, uint64_t wparam) {
  Panel& p = t->open.back();
  const auto key = static_cast<char>(wparam);
  if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) return PopupStep::kGoOn;
  const auto& items = Items(t->set, p.slot);
  for (size_t i = 0; i < items.size(); ++i) {
    char mark = 0;
    Text(nullptr, items[i].text.substr(0, items[i].text.find('\t')), 0, 0, 0, true, &mark);
    if (mark == key && !items[i].separator) {
      p.hot = static_cast<int>(i);
      return ChooseHot(t);
    }
  }
  return PopupStep::kGoOn;
}

// The keys: arrows move and open or close submenus, Escape closes the
// innermost panel (the menu with the first), Enter chooses.
PopupStep OnPopupKey(PopupTrack* t, const PlatMessage& m) {
  Panel& p = t->open.back();
  switch (m.wparam) {
    case kVkUp: p.hot = Step(t->set, p.slot, p.hot < 0 ? 0 : p.hot, -1); break;
    case kVkDown: p.hot = Step(t->set, p.slot, p.hot, 1); break;
    case kVkRight: OpenSubmenu(t, true); break;
    case kVkLeft:
      if (t->open.size() > 1) t->open.pop_back();
      break;
    case kVkEscape:
      if (t->open.size() == 1) return PopupStep::kClose;
      t->open.pop_back();
      break;
    case kVkReturn: return ChooseHot(t);
    default: return OnPopupMnemonic(t, m.wparam);
  }
  return PopupStep::kGoOn;
}
}  // namespace

uint32_t MenuPopupTrack(int set, int slot, int x, int y) {
  // The modal loop reads the desktop's events and paints, which only the main
  // thread may do: a popup asked for by the frame thread runs there while the
  // frame thread waits (and so leaves the menus and the window procedure to it).
  PLAT_ON_MAIN_RESULT(uint32_t, MenuPopupTrack(set, slot, x, y))
  Modal modal(MenuSetWindow(set));
  if (!modal.ok || Items(set, slot).empty()) return 0;
  int ox = 0, oy = 0;
  PlatWindowGetClientRect(modal.handle, &ox, &oy, nullptr, nullptr);
  PopupTrack t;
  t.set = set;
  t.canvas_width = modal.background.width;
  t.canvas_height = modal.background.height;
  Panel first;
  first.slot = slot;
  first.x = x - ox;
  first.y = y - oy;
  Layout(set, &first, t.canvas_width, t.canvas_height);
  t.open.push_back(first);
  for (;;) {
    Canvas c = modal.background;
    for (const Panel& p : t.open) DrawPanel(&c, set, p);
    modal.Show(c);
    PlatMessage m;
    if (!modal.Next(&m)) return 0;
    if (m.message == kWmChar || m.message == kWmImeComposition) continue;
    const PopupStep step = IsMouseMessage(m.message) ? OnPopupMouse(&t, m) : OnPopupKey(&t, m);
    if (step == PopupStep::kClose) return 0;
    if (step == PopupStep::kChosen) return t.chosen;
  }
}

void MenuPopupAnchor(int32_t* x, int32_t* y) {
  int gx = 0, gy = 0;
  PlatGetCursorPos(&gx, &gy);
  *x = gx;
  *y = gy;
}

// ---- Menu bar -------------------------------------------------------------------------------------
namespace {
// What a strip last drawn was drawn from, and the strip: it is painted with
// every picture of its window, and drawn again only when one of these changes.
struct BarStripKey {
  int width = 0, height = 0, hot = -1, face = -1;
  std::vector<std::pair<std::string, bool>> titles;  // text and enabled, separators left out
  bool operator==(const BarStripKey&) const = default;
};
struct BarStrip {
  bool drawn = false;
  BarStripKey key;
  Canvas strip;
};
struct BarState {
  bool strip_shown = false;  // full screen: the strip is over window 0's picture
  // Full screen: the bands the picture leaves at the screen's edges may hold
  // what lay over them (the hidden strip, a closed popup) until painted black
  // again; the paint of the picture covers only the picture.
  bool bands_dirty = false;
  BarStrip strips[kWindowCount];  // each window's bar as last drawn
};
BarState gBar;

struct BarTitle {
  int x = 0, width = 0;
  size_t index = 0;
};

bool BarWindow(int window) { return window >= 0 && window < kWindowCount; }

const std::vector<BuiltMenuItem>& BarItems(int window) { return Items(MenuBarSet(window), 0); }

std::vector<BarTitle> BarLayout(int window) {
  std::vector<BarTitle> titles;
  if (!BarWindow(window) || !gMenu.bar_attached[window]) return titles;
  int x = 4;
  const auto& items = BarItems(window);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].separator) continue;
    const int w = Text(nullptr, items[i].text, 0, 0, 0, true) + 16;
    titles.push_back({x, w, i});
    x += w;
  }
  return titles;
}

// The bar is shown: always in a window, on request over window 0's
// full-screen picture (only window 0 goes full screen).
bool BarVisible(int window) {
  if (!BarWindow(window) || !gMenu.bar_attached[window]) return false;
  return window != 0 || !gScreen.full_screen || gBar.strip_shown;
}

void PaintBlack(int handle, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  const std::vector<uint32_t> black(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
  PlatWindowPaint(handle, x, y, w, h, reinterpret_cast<const uint8_t*>(black.data()), static_cast<size_t>(w) * 4);
}

// The client area of w x h outside the picture, black: above, below, left and right of it.
void PaintBands(int handle, int w, int h) {
  const int ox = gScreen.picture_offset_x, oy = gScreen.picture_offset_y;
  const int right = ox + gRender.display_width, bottom = oy + gRender.display_height;
  PaintBlack(handle, 0, 0, w, std::min(oy, h));
  PaintBlack(handle, 0, std::max(bottom, 0), w, h - std::max(bottom, 0));
  const int top = std::max(oy, 0), rows = std::min(bottom, h) - top;
  PaintBlack(handle, 0, top, std::min(ox, w), rows);
  PaintBlack(handle, std::max(right, 0), top, w - std::max(right, 0), rows);
}

void MarkBandsDirty() { gBar.bands_dirty = true; }

// Draws the window's strip anew into its canvas when what it shows changed.
void DrawStrip(int window, BarStripKey key) {
  BarStrip& bar = gBar.strips[window];
  if (bar.drawn && key == bar.key) return;
  bar.key = std::move(key);
  bar.drawn = true;
  Canvas& strip = bar.strip;
  strip.width = bar.key.width;
  strip.height = bar.key.height;
  strip.px.assign(static_cast<size_t>(strip.width) * static_cast<size_t>(strip.height), kPanel);
  strip.Fill(0, strip.height - 1, strip.width, 1, kBorder);
  for (const BarTitle& t : BarLayout(window)) {
    const BuiltMenuItem& item = BarItems(window)[t.index];
    const bool is_hot = static_cast<int>(t.index) == bar.key.hot;
    if (is_hot) strip.Fill(t.x, 1, t.width, strip.height - 2, kHot);
    Text(&strip, item.text, t.x + 8, (strip.height - kFont) / 2, !item.enabled ? kGrey : is_hot ? kHotInk : kInk, true);
  }
}

void PaintBar(int window, int hot) {
  if (!BarWindow(window)) return;
  const WindowContext* c = gWinRecords.windows[window];
  if (!c || c->handle < 0) return;
  int x = 0, y = 0, w = 0, h = 0;
  if (window == 0 && gBar.bands_dirty) {
    gBar.bands_dirty = false;
    if (gScreen.full_screen && PlatWindowGetClientRect(c->handle, &x, &y, &w, &h)) PaintBands(c->handle, w, h);
  }
  if (!BarVisible(window)) return;
  if (!PlatWindowGetClientRect(c->handle, &x, &y, &w, &h) || w <= 0 || h <= 0) return;
  // The glyphs are the current text slot's face: a script that changes it
  // changes the strip.
  BarStripKey key;
  key.width = w;
  key.height = std::min(h, gMenu.menu_height);
  key.hot = hot;
  key.face = FontSlotFace(gText.current);
  for (const BuiltMenuItem& item : BarItems(window))
    if (!item.separator) key.titles.emplace_back(item.text, item.enabled);
  DrawStrip(window, std::move(key));
  const Canvas& strip = gBar.strips[window].strip;
  PlatWindowPaint(c->handle, 0, 0, strip.width, strip.height, reinterpret_cast<const uint8_t*>(strip.px.data()),
                  static_cast<size_t>(strip.width) * 4);
}
}  // namespace

void MenuPopupBarChanged(int window) { PlatInvalidateWindow(window); }

void MenuPopupStripShow(bool show) {
  if (gBar.strip_shown && !show) gBar.bands_dirty = true;
  gBar.strip_shown = show;
  PlatInvalidateWindow(0);  // the picture is shown again, with the strip or without
}

void MenuPopupClose() { gBar = BarState{}; }

void MenuBarPaint(int window) { PaintBar(window, -1); }

namespace {
// A title taken: its popup runs under it (the title lit meanwhile); the id
// chosen, or the title's own when it opens nothing.
uint32_t TakeTitle(int window, const BarTitle& t) {
  const BuiltMenuItem& item = BarItems(window)[t.index];
  if (!item.enabled) return 0;
  if (item.submenu < 0) return item.id;
  PaintBar(window, static_cast<int>(t.index));
  const WindowContext* c = gWinRecords.windows[window];
  int ox = 0, oy = 0;
  if (c) PlatWindowGetClientRect(c->handle, &ox, &oy, nullptr, nullptr);
  const uint32_t id = MenuTrackSubmenu(MenuBarSet(window), item.submenu, ox + t.x, oy + gMenu.menu_height);
  PaintBar(window, -1);
  return id;
}
}  // namespace

bool MenuBarHit(int window, int, int y) {
  return BarWindow(window) && gMenu.bar_attached[window] && y >= 0 && y < gMenu.menu_height;
}

uint32_t MenuBarClick(int window, int x, int y) {
  if (!BarVisible(window) || y < 0 || y >= gMenu.menu_height) return 0;
  for (const BarTitle& t : BarLayout(window))
    if (x >= t.x && x < t.x + t.width) return TakeTitle(window, t);
  return 0;
}

bool MenuBarMnemonic(int window, uint64_t key, uint32_t* id) {
  *id = 0;
  if (!BarWindow(window) || !gMenu.bar_attached[window] || !((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')))
    return false;
  for (const BarTitle& t : BarLayout(window)) {
    char mark = 0;
    Text(nullptr, BarItems(window)[t.index].text, 0, 0, 0, true, &mark);
    if (mark != static_cast<char>(key)) continue;
    // Over a full-screen picture the strip shows while its menu is open, and
    // afterwards only if the pointer keeps it.
    const bool lent = !BarVisible(window);
    if (lent) gBar.strip_shown = true;
    *id = TakeTitle(window, t);
    if (lent) MenuPopupStripShow(false);
    return true;
  }
  return false;
}

// ---- Input dialog -------------------------------------------------------------------------------
namespace {
struct Box {
  int x, y, w, h;
  bool Has(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

void DrawButton(Canvas* c, const Box& b, const std::string& label, bool focus) {
  c->Fill(b.x, b.y, b.w, b.h, 0xFFE0E0E0u);
  c->Frame(b.x, b.y, b.w, b.h, focus ? kHot : kBorder);
  Text(c, label, b.x + (b.w - Text(nullptr, label, 0, 0, 0, true)) / 2, b.y + (b.h - kFont) / 2, kInk, true);
}

constexpr uint32_t kSelection = 0xFF000000u | kTextSelectionColour;

// The dialog's edit field: its text, which starts selected as a dialog's
// field does (typing replaces it; a move of the caret keeps it), and what an
// input method is still composing.
struct DialogField {
  std::string text;
  bool selected = false;
  std::string composing;
  size_t max_bytes = 0;

  EditField Edit() { return EditField{text, selected, composing, max_bytes}; }
  void Draw(Canvas* c, const Box& box, bool caret) const {
    c->Fill(box.x, box.y, box.w, box.h, 0xFFFFFFFFu);
    c->Frame(box.x, box.y, box.w, box.h, kBorder);
    const int tw = Text(nullptr, text, 0, 0, 0);
    if (selected && tw > 0) c->Fill(box.x + 4, box.y + 3, tw, kFont + 4, kSelection);
    Text(c, text, box.x + 4, box.y + 5, selected ? kHotInk : kInk);
    if (!composing.empty()) {
      // Composed text sits after the caret, underlined, until it is committed.
      const int cw = Text(c, composing, box.x + 5 + tw, box.y + 5, kInk);
      c->Fill(box.x + 5 + tw, box.y + 5 + kFont + 1, cw, 1, kInk);
    }
    if (caret) c->Fill(box.x + 5 + tw, box.y + 4, 1, kFont + 2, kInk);
  }
};

}  // namespace

int WinDrawnInputDialog(const std::string& title, const std::string& label, const std::string& initial,
                        int64_t max_length, std::string* result) {
  PLAT_ON_MAIN_RESULT(int, WinDrawnInputDialog(title, label, initial, max_length, result))
  Modal modal;
  if (!modal.ok) return -1;
  const int cw = modal.background.width, ch = modal.background.height;
  const int w = std::min(cw, 420), h = std::min(ch, 150);
  const Box panel{(cw - w) / 2, (ch - h) / 2, w, h};
  const Box edit{panel.x + 12, panel.y + 62, w - 24, 24};
  const Box ok{panel.x + w - 92, panel.y + h - 36, 80, 26};
  // At most 4095 bytes, and no more than a positive maximum length.
  const size_t max_bytes = max_length > 0 ? std::min<size_t>(4095, static_cast<size_t>(max_length)) : 4095;
  DialogField field{initial, !initial.empty(), {}, max_bytes};
  int ox = 0, oy = 0;
  PlatWindowGetClientRect(modal.handle, &ox, &oy, nullptr, nullptr);
  PlatStartTextInput(ox + edit.x, oy + edit.y, edit.w, edit.h);
  int blink = 0;
  for (;;) {
    Canvas c = modal.background;
    c.Fill(panel.x + 4, panel.y + 4, panel.w, panel.h, kShade);
    c.Fill(panel.x, panel.y, panel.w, panel.h, kPanel);
    c.Fill(panel.x, panel.y, panel.w, 26, kHot);
    c.Frame(panel.x, panel.y, panel.w, panel.h, kBorder);
    Text(&c, title, panel.x + 8, panel.y + 6, kHotInk);
    Text(&c, label, panel.x + 12, panel.y + 38, kInk);
    field.Draw(&c, edit, (blink++ & 1) == 0);
    DrawButton(&c, ok, "OK", true);
    modal.Show(c);
    PlatMessage m;
    if (!modal.Next(&m)) {
      PlatStopTextInput();
      return -1;
    }
    // Typed characters come one a message (a double-byte one as lead << 8 |
    // trail); Backspace and Enter are taken from their key presses.
    bool done = false;
    if (m.message == kWmImeComposition) {
      field.Edit().Compose(m.text);
    } else if (m.message == kWmChar) {
      field.Edit().Type(m.wparam);
    } else if (m.message == kWmKeyDown && m.wparam == kVkReturn) {
      done = true;
    } else if (m.message == kWmKeyDown && m.wparam == kVkBack) {
      field.Edit().Backspace();
    } else if (m.message == kWmKeyDown) {
      field.Edit().Key(m.wparam);
    } else if (m.message == kWmLButtonDown && edit.Has(MouseX(m), MouseY(m))) {
      field.selected = false;  // a click in the field places the caret
    } else if (m.message == kWmLButtonUp && ok.Has(MouseX(m), MouseY(m))) {
      done = true;
    }
    if (done) {
      PlatStopTextInput();
      *result = field.text;
      return 1;
    }
  }
}
