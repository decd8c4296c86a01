// The engine's own modal menus and boxes, drawn over a window's last picture
// (window 0's, or that of the window whose bar opened the menu) with the text
// rasteriser and driven by that window's input messages. Every other message
// goes on to the window procedure, so the windows keep painting, moving and
// closing while a menu is open.
#include "window/menu_popup.h"

#include <algorithm>
#include <climits>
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
#include "window/drawn_canvas.h"
#include "window/edit_field.h"
#include "window/input.h"
#include "window/menu.h"
#include "window/screen_mode.h"

namespace {
constexpr int kFont = 14;  // glyph box of menu text
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kPad = 22;          // room for the check mark and the submenu arrow
constexpr int kEdge = 2;          // the frame and the gap inside it, above the first item and below the last
constexpr int kArrowHeight = 12;  // the rows of the scroll arrows of a panel taller than its window
constexpr int kRightGap = 16;     // between an item's text and its right-hand text (after a tab)
constexpr uint32_t kPanel = 0xFFF0F0F0u, kBorder = 0xFF808080u, kInk = 0xFF000000u, kGrey = 0xFFA0A0A0u;
constexpr uint32_t kHot = 0xFF3070C0u, kHotInk = 0xFFFFFFFFu, kShade = 0xFF606060u;
constexpr std::string_view kEllipsis = "...";

// A text's width, or draws it; "&x" underlines x and "&&" is one '&' when
// mnemonics is set. *mnemonic receives the marked character (upper case).
// The text ends before the first character that would reach more than limit
// pixels right of x.
int Text(WinCanvas* canvas, std::string_view text, int x, int y, uint32_t colour, bool mnemonics = false,
         char* mnemonic = nullptr, int limit = INT_MAX) {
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
    const GlyphRaster* g = TextRenderRun(code, kFont, kFont, 0, 0);
    const int advance = g && g->width > 0 ? g->width : kFont / 2;
    if (cx - x > limit - advance) break;
    if (canvas && g) canvas->Blit(*g, cx, y, colour, kFont);
    if (underline && canvas) canvas->Fill(cx, y + kFont, advance, 1, colour);
    cx += advance;
    i += static_cast<size_t>(length);
  }
  return cx - x;
}

// Draws a text in at most room pixels: a longer one is cut after a whole
// character and ends in "..." (and shows nothing when not even that fits).
void TextIn(WinCanvas* canvas, std::string_view text, int x, int y, uint32_t colour, int room, bool mnemonics = false) {
  if (Text(nullptr, text, 0, 0, 0, mnemonics) <= room) {
    Text(canvas, text, x, y, colour, mnemonics);
    return;
  }
  const int dots = Text(nullptr, kEllipsis, 0, 0, 0);
  if (room < dots) return;
  const int shown = Text(canvas, text, x, y, colour, mnemonics, nullptr, room - dots);
  Text(canvas, kEllipsis, x + shown, y, colour);
}

// ---- Shared modal loop -----------------------------------------------------------------------
// What a modal loop drew over the bands beside a full-screen picture goes
// with the next paint (the menu bar's state, below).
void MarkBandsDirty();

struct Modal {
  int window = 0;  // the engine window it is drawn over and takes input from
  int handle = -1;
  WinCanvas background;
  bool ok = false;
  std::vector<PlatMessage> held;
  const WinCanvas* shown = nullptr;  // the picture last shown, alive while the loop waits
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
  void Show(const WinCanvas& canvas) {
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
        case kWmMouseWheel:
          if (m->window != window) continue;
          // A press the menu takes is the menu's until it is released, also
          // when it closes the menu.
          if (m->message == kWmLButtonDown) InputPressTakenByMenu(1, true);
          if (m->message == kWmRButtonDown) InputPressTakenByMenu(2, true);
          return true;
        case kWmKeyUp:
        case kWmSysKeyUp: continue;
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
// A popup lives inside the picture of the window it opens over, as every
// menu the engine draws does: that picture is its screen. A panel wider than
// the window is as wide as the window and cuts its texts; one taller than the
// window is as tall as the window, with arrows above and below its items,
// which scroll (keys, wheel, a press on an arrow).
struct Panel {
  int slot = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int hot = -1;
  std::vector<int> tops;  // each item's top in the list of items (the first at 0)
  int list_height = 0;    // all items
  int text_width = 0;     // the widest item text (before a tab)
  int right_width = 0;    // the right-hand texts' column with its gap (0: no item has one)
  bool scrolls = false;   // taller than its window
  int scroll = 0;         // the list's rows above the view: 0 or an item's top
};

const std::vector<BuiltMenuItem>& Items(int set, int slot) {
  return gMenu.sets[set].menus[static_cast<size_t>(slot)].items;
}

int ItemHeight(const BuiltMenuItem& item) { return item.separator ? kSeparatorHeight : kItemHeight; }

// The panel's items and size: as wide as its texts and as high as its items,
// at most the window's width and height (cw x ch).
void Measure(int set, Panel* p, int cw, int ch) {
  int text_w = 60, h = 0;
  p->tops.clear();
  p->right_width = 0;
  for (const BuiltMenuItem& item : Items(set, p->slot)) {
    p->tops.push_back(h);
    h += ItemHeight(item);
    if (item.separator) continue;
    const size_t tab = item.text.find('\t');
    text_w = std::max(text_w, Text(nullptr, item.text.substr(0, tab), 0, 0, 0, true));
    if (tab != std::string::npos)
      p->right_width = std::max(p->right_width, Text(nullptr, item.text.substr(tab + 1), 0, 0, 0) + kRightGap);
  }
  p->list_height = h;
  p->text_width = text_w;
  p->width = std::min(kPad + text_w + p->right_width + kPad, cw);
  p->scrolls = h + 2 * kEdge > ch;
  p->height = std::min(h + 2 * kEdge, ch);
  p->scroll = 0;
}

// Where a panel of size starts along one side of a window of room pixels:
// at want, moved back inside where it would cross the far edge, at the
// window's start when it is no smaller than the window.
int Inside(int want, int size, int room) { return std::max(0, std::min(want, room - size)); }

int ViewTop(const Panel& p) { return p.y + kEdge + (p.scrolls ? kArrowHeight : 0); }
int ViewHeight(const Panel& p) { return std::max(0, p.height - 2 * kEdge - (p.scrolls ? 2 * kArrowHeight : 0)); }
int ItemTop(const Panel& p, size_t i) { return ViewTop(p) + p.tops[i] - p.scroll; }
bool ItemShown(const Panel& p, size_t i, int h) {
  const int top = p.tops[i] - p.scroll;
  return top >= 0 && top + h <= ViewHeight(p);
}

// The furthest the list scrolls: the first item from which the rest fits the
// view (the last item when none does).
int MaxScroll(const Panel& p) {
  if (!p.scrolls || p.tops.empty()) return 0;
  for (int top : p.tops)
    if (p.list_height - top <= ViewHeight(p)) return top;
  return p.tops.back();
}

// Scrolls the list so that item i shows whole (its top, when the view is
// lower than the item).
void KeepShown(int set, Panel* p, int i) {
  if (!p->scrolls || i < 0) return;
  const int top = p->tops[static_cast<size_t>(i)];
  const int bottom = top + ItemHeight(Items(set, p->slot)[static_cast<size_t>(i)]);
  if (top < p->scroll) {
    p->scroll = top;
  } else if (bottom - p->scroll > ViewHeight(*p)) {
    p->scroll = top;
    for (int t : p->tops)
      if (t <= top && bottom - t <= ViewHeight(*p)) {
        p->scroll = t;
        break;
      }
  }
  p->scroll = std::min(p->scroll, MaxScroll(*p));
}

// Scrolls the list by n items (up when negative).
void ScrollBy(Panel* p, int n) {
  if (!p->scrolls || p->tops.empty()) return;
  const auto first = std::lower_bound(p->tops.begin(), p->tops.end(), p->scroll) - p->tops.begin();
  const int last = static_cast<int>(p->tops.size()) - 1;
  const int k = std::clamp(static_cast<int>(first) + n, 0, last);
  p->scroll = std::min(p->tops[static_cast<size_t>(k)], MaxScroll(*p));
}

void DrawItem(WinCanvas* c, const Panel& p, const BuiltMenuItem& item, int top, bool hot) {
  if (item.separator) {
    c->Fill(p.x + 4, top + kSeparatorHeight / 2, p.width - 8, 1, kBorder);
    return;
  }
  if (hot) c->Fill(p.x + 2, top, p.width - 4, kItemHeight, kHot);
  const uint32_t ink = !item.enabled ? kGrey : hot ? kHotInk : kInk;
  const int ty = top + (kItemHeight - kFont) / 2;
  if (item.checked) {
    for (int k = 0; k < 4; ++k) c->Fill(p.x + 6 + k, ty + 6 + k, 1, 2, ink);
    for (int k = 0; k < 7; ++k) c->Fill(p.x + 10 + k, ty + 9 - k, 1, 2, ink);
  }
  // A panel narrower than its texts cuts them; the right-hand texts (key
  // names) give way first, so that the texts keep what room there is.
  const int room = p.width - 2 * kPad;
  const bool right_shown = p.right_width > 0 && p.text_width + p.right_width <= room;
  const size_t tab = item.text.find('\t');
  TextIn(c, item.text.substr(0, tab), p.x + kPad, ty, ink, right_shown ? room - p.right_width : room, true);
  if (tab != std::string::npos && right_shown) {
    const std::string_view right = item.text.substr(tab + 1);
    Text(c, right, p.x + p.width - kPad - Text(nullptr, right, 0, 0, 0), ty, ink);
  }
  if (item.submenu >= 0)
    for (int k = 0; k < 4; ++k) c->Fill(p.x + p.width - 12 + k, ty + 3 + k, 1, 9 - 2 * k, ink);
}

// The arrows above and below a scrolling list: dark where more items lie
// that way, grey where the list ends.
void DrawArrows(WinCanvas* c, const Panel& p) {
  const int mid = p.x + p.width / 2;
  const int up = p.y + kEdge + (kArrowHeight - 4) / 2, down = ViewTop(p) + ViewHeight(p) + (kArrowHeight - 4) / 2 + 3;
  const uint32_t up_ink = p.scroll > 0 ? kInk : kGrey, down_ink = p.scroll < MaxScroll(p) ? kInk : kGrey;
  for (int k = 0; k < 4; ++k) {
    c->Fill(mid - k, up + k, 2 * k + 1, 1, up_ink);
    c->Fill(mid - k, down - k, 2 * k + 1, 1, down_ink);
  }
}

void DrawPanel(WinCanvas* c, int set, const Panel& p) {
  c->Fill(p.x + 3, p.y + 3, p.width, p.height, kShade);
  c->Fill(p.x, p.y, p.width, p.height, kPanel);
  c->Frame(p.x, p.y, p.width, p.height, kBorder);
  const auto& items = Items(set, p.slot);
  for (size_t i = 0; i < items.size(); ++i)
    if (ItemShown(p, i, ItemHeight(items[i]))) DrawItem(c, p, items[i], ItemTop(p, i), static_cast<int>(i) == p.hot);
  if (p.scrolls) DrawArrows(c, p);
}

int ItemAt(int set, const Panel& p, int x, int y) {
  if (x < p.x || x >= p.x + p.width) return -1;
  const auto& items = Items(set, p.slot);
  for (size_t i = 0; i < items.size(); ++i) {
    const int top = ItemTop(p, i), h = ItemHeight(items[i]);
    if (ItemShown(p, i, h) && y >= top && y < top + h) return items[i].separator ? -1 : static_cast<int>(i);
  }
  return -1;
}

// The scroll arrow at (x, y) of a panel: -1 the upper, 1 the lower, 0 none.
int ArrowAt(const Panel& p, int x, int y) {
  if (!p.scrolls || x < p.x || x >= p.x + p.width) return 0;
  if (y >= p.y && y < ViewTop(p)) return -1;
  if (y >= ViewTop(p) + ViewHeight(p) && y < p.y + p.height) return 1;
  return 0;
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

// Opens the hot item's submenu beside its panel: right of it, or left of it
// where the right side has no room, else as far right as the window allows.
void OpenSubmenu(PopupTrack* t, bool select_first) {
  Panel& p = t->open.back();
  if (p.hot < 0) return;
  const BuiltMenuItem& item = Items(t->set, p.slot)[static_cast<size_t>(p.hot)];
  if (item.submenu < 0 || !item.enabled || Items(t->set, item.submenu).empty()) return;
  KeepShown(t->set, &p, p.hot);
  Panel sub;
  sub.slot = item.submenu;
  Measure(t->set, &sub, t->canvas_width, t->canvas_height);
  const int right = p.x + p.width - 2, left = p.x - sub.width + 2;
  sub.x = right + sub.width <= t->canvas_width || left < 0 ? Inside(right, sub.width, t->canvas_width) : left;
  sub.y = Inside(ItemTop(p, static_cast<size_t>(p.hot)) - kEdge, sub.height, t->canvas_height);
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
         message == kWmRButtonDown || message == kWmMouseWheel;
}

// The innermost panel at (x, y), or -1.
int PanelAt(const PopupTrack& t, int x, int y) {
  for (int d = static_cast<int>(t.open.size()) - 1; d >= 0; --d) {
    const Panel& p = t.open[static_cast<size_t>(d)];
    if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) return d;
  }
  return -1;
}

// Scrolls the list of the panel at depth by n items; the submenus opened
// from it close, as they no longer sit beside their items.
void ScrollPanel(PopupTrack* t, int depth, int n) {
  t->open.resize(static_cast<size_t>(depth) + 1);
  ScrollBy(&t->open.back(), n);
}

// The mouse: the item under it becomes hot (its submenu opens), a release
// chooses it, a press outside every panel closes the menu; a press on a
// scroll arrow, or the wheel, scrolls a list taller than the window.
PopupStep OnPopupMouse(PopupTrack* t, const PlatMessage& m) {
  const int mx = MouseX(m), my = MouseY(m);
  const int depth = PanelAt(*t, mx, my);
  const bool press = m.message == kWmLButtonDown || m.message == kWmRButtonDown;
  if (m.message == kWmMouseWheel) {
    const int d = depth >= 0 ? depth : static_cast<int>(t->open.size()) - 1;
    const auto delta = static_cast<int16_t>(static_cast<uint16_t>(m.wparam >> 16));
    if (delta != 0 && t->open[static_cast<size_t>(d)].scrolls) ScrollPanel(t, d, delta > 0 ? -1 : 1);
    return PopupStep::kGoOn;
  }
  if (depth < 0) return press ? PopupStep::kClose : PopupStep::kGoOn;
  const Panel& p = t->open[static_cast<size_t>(depth)];
  if (const int arrow = ArrowAt(p, mx, my); arrow != 0 && press) {
    ScrollPanel(t, depth, arrow);
    return PopupStep::kGoOn;
  }
  const int hit = ItemAt(t->set, p, mx, my);
  if (p.hot != hit) {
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
// innermost panel (the menu with the first), Enter chooses. The item moved
// to scrolls into view.
PopupStep OnPopupKey(PopupTrack* t, const PlatMessage& m) {
  Panel& p = t->open.back();
  switch (m.wparam) {
    case kVkUp:
      p.hot = Step(t->set, p.slot, p.hot < 0 ? 0 : p.hot, -1);
      KeepShown(t->set, &p, p.hot);
      break;
    case kVkDown:
      p.hot = Step(t->set, p.slot, p.hot, 1);
      KeepShown(t->set, &p, p.hot);
      break;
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
  Measure(set, &first, t.canvas_width, t.canvas_height);
  // At the point, moved inside the window where it would cross an edge (the
  // point may lie anywhere on the desktop).
  first.x = Inside(x - ox, first.width, t.canvas_width);
  first.y = Inside(y - oy, first.height, t.canvas_height);
  t.open.push_back(first);
  for (;;) {
    WinCanvas c = modal.background;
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
  WinCanvas strip;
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
  WinCanvas& strip = bar.strip;
  strip.Reset(bar.key.width, bar.key.height, kPanel);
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
  const WinCanvas& strip = gBar.strips[window].strip;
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

void DrawButton(WinCanvas* c, const Box& b, const std::string& label, bool focus) {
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
  void Draw(WinCanvas* c, const Box& box, bool caret) const {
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
    WinCanvas c = modal.background;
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
