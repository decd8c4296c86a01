#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
struct WindowSlot {
  SDL_Window* sdl = nullptr;
  uint32_t sdl_id = 0;
  uint64_t xid = 0;  // its X window, on an X11 desktop
  int owner = -1;    // the window it belongs to (a box's game window)
  PlatWindowState st;
  bool dragging = false;
  int drag_mouse_x = 0, drag_mouse_y = 0, drag_win_x = 0, drag_win_y = 0;
  // Headless: the client area as painted.
  std::vector<uint32_t> picture;
  int picture_width = 0, picture_height = 0;
  // Between a begin and an end of painting: the rectangles painted, shown at the end.
  int paint_depth = 0;
  std::vector<SDL_Rect> painted;
  // Until it is first on the screen: where a window manager's frame goes (the
  // corner of the engine's frame), and how far inside it the client lies.
  bool place_frame = false;
  PlatX11Corner corner;
  int frame_left = 0, frame_top = 0;
  bool on_screen_once = false;
  // A show the desktop has not carried out yet (ShowOnDesktop), when it was
  // last asked for, and whether the window is to come forward with the
  // keyboard once it is shown.
  bool show_pending = false;
  std::chrono::steady_clock::time_point show_asked{}, show_looked{};
  bool raise_when_shown = false;
};

std::mutex gInputLock;
std::vector<WindowSlot> gSlots;
uint8_t gKeyState[256] = {};
int gCursorX = 0, gCursorY = 0;
bool gCursorShown = true;

WindowSlot* Slot(int handle) {
  if (handle < 0 || handle >= static_cast<int>(gSlots.size()) || !gSlots[handle].st.exists) return nullptr;
  return &gSlots[static_cast<size_t>(handle)];
}

bool Real(const WindowSlot* s) { return s && s->sdl; }

// The engine hears that a window closed without its asking: a box takes its
// escape answer, an engine window closes.
void Closed(const WindowSlot& s) {
  if (s.st.window >= kPlatBoxWindow) PlatPost(s.st.window, kWmSysCommand, kScClose);
  else if (s.st.window != kPlatMenuStripWindow) PlatPost(s.st.window, kWmClose);
}

// Refreshes the record of a real window from the desktop.
void ReadBack(WindowSlot* s) {
  if (!Real(s)) return;
  SDL_GetWindowPosition(s->sdl, &s->st.x, &s->st.y);
  SDL_GetWindowSize(s->sdl, &s->st.width, &s->st.height);
  uint32_t f = SDL_GetWindowFlags(s->sdl);
  s->st.maximized = (f & SDL_WINDOW_MAXIMIZED) != 0;
  // A show asked for and not yet carried out counts: the desktop shows the
  // window when it gets to it.
  s->st.visible = ((f & SDL_WINDOW_SHOWN) != 0 && (f & SDL_WINDOW_HIDDEN) == 0) || s->show_pending;
  // SDL forgets that a window it hides was minimised; it stays minimised
  // (as the record says) until it is shown again.
  if (s->st.visible || (f & SDL_WINDOW_MINIMIZED)) s->st.minimized = (f & SDL_WINDOW_MINIMIZED) != 0;
}

// The pointer on the desktop and the buttons held: the X server is asked where
// there is one (SDL's own answer lags behind a pointer moved through XTEST),
// else SDL.
uint32_t GlobalMouse(int* x, int* y) {
  for (const WindowSlot& s : gSlots) {
    uint32_t buttons = 0;
    if (s.sdl && PlatX11Pointer(s.sdl, x, y, &buttons)) return buttons;
  }
  return SDL_GetGlobalMouseState(x, y);
}

void PostMouse(uint32_t message, int window, uint64_t wparam, int x, int y) {
  PlatPost(window, message, wparam,
           static_cast<int64_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF)));
}

// Left/right variants also set the generic key, as the system's key state does.
void SetKey(int vk, bool down) {
  if (vk <= 0 || vk > 255) return;
  gKeyState[vk] = down ? 0x80 : 0;
  auto both = [](int generic, int l, int r) { gKeyState[generic] = (gKeyState[l] | gKeyState[r]) & 0x80; };
  if (vk >= 0xA0 && vk <= 0xA5) {
    both(0x10, 0xA0, 0xA1);
    both(0x11, 0xA2, 0xA3);
    both(0x12, 0xA4, 0xA5);
  }
}

// Headless displays: their modes, a switch that makes full screen fail, and
// the screen-saver permission.
const std::vector<PlatDisplayMode> kDefaultHeadlessModes = {{1920, 1080, 32}, {1600, 900, 32}, {1366, 768, 32},
                                                            {1280, 1024, 32}, {1024, 768, 32}, {800, 600, 32}};
std::vector<PlatDisplayMode> gHeadlessModes = kDefaultHeadlessModes;
bool gHeadlessFullscreenFails = false;
bool gScreenSaverAllowed = true;
// Headless: the rectangle a window had before full screen, restored after it.
struct SavedRect {
  int x = 0, y = 0, width = 0, height = 0;
};
std::vector<SavedRect> gBeforeFullscreen;

// How window surfaces reach the screen, chosen with the first window of a video
// session (SDL decides once, at the first surface). By default SDL draws them
// through a renderer, OpenGL on X11; where OpenGL is drawn on the processor
// (Xvfb, a remote display, no GPU) that costs several times what X11's
// shared-memory image does, for the same pictures. A choice the player made
// (SDL_FRAMEBUFFER_ACCELERATION) stands.
void ChooseSurfacePath(SDL_Window* first) {
  if (SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION)) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  if (PlatX11SoftwareOpenGl(first)) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// What a window manager reads when it takes the window on, set before the
// window is first shown: where its frame goes, a dialog's buttons, the window
// it belongs to.
bool NeedsPreparing(const PlatWindowParams& p) {
  return p.frame_left != 0 || p.frame_top != 0 || (p.flags & kPlatWinDialog) || p.owner >= 0;
}

// The engine hears that the desktop has shown one of its windows.
void TellShown(const WindowSlot& s) {
  if (s.st.window >= 0 && s.st.window != kPlatMenuStripWindow) PlatPost(s.st.window, kWmShowWindow, 1);
}

// The desktop's show has come: SDL's record follows (its show neither maps
// nor waits for a window the server has mapped), and the window comes
// forward with the keyboard when that was asked meanwhile.
void Shown(WindowSlot* s) {
  s->show_pending = false;
  s->on_screen_once = true;
  if (!(SDL_GetWindowFlags(s->sdl) & SDL_WINDOW_SHOWN)) SDL_ShowWindow(s->sdl);
  if (s->raise_when_shown) {
    s->raise_when_shown = false;
    SDL_RaiseWindow(s->sdl);
    SDL_SetWindowInputFocus(s->sdl);
  }
  TellShown(*s);
}

// Where a window not yet on the screen is put before its map is asked for: a
// window manager frames a new window where the window stands.
const PlatX11Corner* CornerToTake(const WindowSlot& s) {
  return s.place_frame && !s.on_screen_once ? &s.corner : nullptr;
}

// Shows a window of the desktop without waiting for the desktop's answer
// (SDL's show on X11 waits for it without end). On X11 the map is asked of
// the server and, where a window manager holds it back, carried out when the
// manager gets to it (PlatCheckPendingShows); SDL's show elsewhere.
void ShowOnDesktop(WindowSlot* s) {
  if (s->show_pending || (SDL_GetWindowFlags(s->sdl) & SDL_WINDOW_SHOWN)) return;
  bool mapped = false;
  if (!PlatX11Map(s->sdl, CornerToTake(*s), &mapped)) {
    SDL_ShowWindow(s->sdl);
    TellShown(*s);
    return;
  }
  s->show_pending = true;
  s->show_asked = s->show_looked = std::chrono::steady_clock::now();
  if (mapped) Shown(s);
}

// Until the window is first on the screen, a move is where a window
// manager's frame will go.
void NoteCorner(WindowSlot* s, int x, int y) {
  if (s->on_screen_once) return;
  s->corner = PlatX11Corner{x, y};
}

void Prepare(SDL_Window* made, const PlatWindowParams& p) {
  PlatX11Prepare prepare;
  prepare.place_frame = p.frame_left != 0 || p.frame_top != 0;
  prepare.frame_x = p.x - p.frame_left;
  prepare.frame_y = p.y - p.frame_top;
  prepare.dialog = (p.flags & kPlatWinDialog) != 0;
  const WindowSlot* owner = Slot(p.owner);
  prepare.owner = owner ? owner->sdl : nullptr;
  // Where a desktop has no other way, SDL's own mark of the window's owner.
  if (prepare.owner) SDL_SetWindowModalFor(made, prepare.owner);
  PlatX11PrepareWindow(made, prepare);
}
}  // namespace

int PlatWindowCreate(const PlatWindowParams& p) try {
  PLAT_ON_MAIN_RESULT(int, PlatWindowCreate(p))

  const PlatDisplayCalls display_calls;
  WindowSlot slot;
  slot.st.exists = true;
  slot.st.window = p.window;
  slot.st.caption = p.caption;
  slot.st.x = p.x;
  slot.st.y = p.y;
  slot.st.width = p.width;
  slot.st.height = p.height;
  slot.st.flags = p.flags;
  slot.st.visible = p.shown;
  slot.owner = p.owner;
  slot.place_frame = p.frame_left != 0 || p.frame_top != 0;
  slot.frame_left = p.frame_left;
  slot.frame_top = p.frame_top;
  slot.corner = PlatX11Corner{p.x - p.frame_left, p.y - p.frame_top};
  // Made hidden, and shown once ready: the window manager reads some things
  // first, and the show does not wait for the desktop.
  PlatWindowParams hidden = p;
  hidden.shown = false;
  if (!PlatBackendNow().make_window(hidden, &slot.sdl)) return -1;
  if (slot.sdl) {
    PlatX11WatchErrors(slot.sdl);
    slot.sdl_id = SDL_GetWindowID(slot.sdl);
    slot.xid = PlatX11WindowId(slot.sdl);
    if (NeedsPreparing(p)) Prepare(slot.sdl, p);
    if (p.shown) ShowOnDesktop(&slot);
    if (std::none_of(gSlots.begin(), gSlots.end(), [](const WindowSlot& w) { return w.sdl != nullptr; }))
      ChooseSurfacePath(slot.sdl);
  }
  // Without a desktop a new window has the focus, as the only window there is;
  // a real one hears of the focus from the window system.
  if (!slot.sdl) {
    if (p.shown) TellShown(slot);
    PlatPost(p.window, kWmActivate, 1, 0);
    PlatPost(p.window, kWmActivateApp, 1, 0);
  }
  gSlots.push_back(std::move(slot));
  return static_cast<int>(gSlots.size()) - 1;
} catch (const PlatDisplayGone&) {
  return -1;
}

void PlatWindowDestroy(int handle) try {
  PLAT_ON_MAIN(PlatWindowDestroy(handle))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  SDL_Window* sdl = s->sdl;
  *s = WindowSlot{};
  // What belonged to it goes with it: a box over a game window that closed
  // hears of it as its own close.
  for (WindowSlot& owned : gSlots)
    if (owned.st.exists && owned.owner == handle) {
      owned.owner = -1;
      Closed(owned);
    }
  // The desktop's window last: the record is gone even when the display goes
  // away meanwhile.
  if (sdl) SDL_DestroyWindow(sdl);
} catch (const PlatDisplayGone&) {
}

namespace {
// A hide: one asked of the desktop and not yet carried out is taken back
// (SDL, which has not heard of the show, would do nothing).
void HideOnDesktop(WindowSlot* s) {
  s->raise_when_shown = false;
  if (s->show_pending) {
    s->show_pending = false;
    PlatX11Withdraw(s->sdl);
  }
  SDL_HideWindow(s->sdl);
}

// A restore: a window off the screen is shown without waiting (SDL's restore
// of a minimised window maps it and waits for the answer); SDL hears of the
// map, and of the restore with it, from the desktop. A window on the screen
// (maximised) is SDL's to restore.
void RestoreOnDesktop(WindowSlot* s) {
  if (!(SDL_GetWindowFlags(s->sdl) & SDL_WINDOW_SHOWN)) ShowOnDesktop(s);
  if (s->show_pending) return;  // the desktop shows it when it gets to it
  bool mapped = false;
  if ((SDL_GetWindowFlags(s->sdl) & SDL_WINDOW_MINIMIZED) && PlatX11MapAnswer(s->sdl) != PlatX11MapState::kMapped &&
      PlatX11Map(s->sdl, nullptr, &mapped))
    return;
  SDL_RestoreWindow(s->sdl);
}
}  // namespace

void PlatWindowShow(int handle, PlatShowCommand command) try {
  PLAT_ON_MAIN(PlatWindowShow(handle, command))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  switch (command) {
    case kPlatHide:
      s->st.visible = false;
      if (s->sdl) HideOnDesktop(s);
      break;
    case kPlatShow:
      s->st.visible = true;
      if (s->sdl) ShowOnDesktop(s);
      else TellShown(*s);
      break;
    case kPlatRestore:
      s->st.visible = true;
      s->st.minimized = s->st.maximized = false;
      if (s->sdl) RestoreOnDesktop(s);
      else TellShown(*s);
      break;
    case kPlatMinimize:
      s->st.minimized = true;
      if (s->sdl) SDL_MinimizeWindow(s->sdl);
      break;
    case kPlatMaximize:
      s->st.visible = true;
      s->st.maximized = true;
      s->st.minimized = false;
      if (s->sdl) SDL_MaximizeWindow(s->sdl);
      break;
  }
} catch (const PlatDisplayGone&) {
}

void PlatWindowRaise(int handle) try {
  PLAT_ON_MAIN(PlatWindowRaise(handle))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  ++s->st.raise_count;
  ++s->st.focus_count;
  if (!s->sdl) return;
  // Not on the screen yet: it comes forward with the keyboard once it is.
  if (s->show_pending) {
    s->raise_when_shown = true;
    return;
  }
  SDL_RaiseWindow(s->sdl);
  // The keyboard only goes to a mapped window (a hidden one would be an error).
  if (SDL_GetWindowFlags(s->sdl) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(s->sdl);
} catch (const PlatDisplayGone&) {
}

void PlatWindowPlaceOnTop(int handle) try {
  PLAT_ON_MAIN(PlatWindowPlaceOnTop(handle))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  ++s->st.raise_count;
  s->st.placed_behind = -1;
  // Stacking only: SDL's raise would also ask for the keyboard (a window
  // manager activates the window).
  if (s->sdl) PlatX11Raise(s->sdl);
} catch (const PlatDisplayGone&) {
}

void PlatWindowLower(int handle) try {
  PLAT_ON_MAIN(PlatWindowLower(handle))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  ++s->st.lower_count;
  s->st.placed_behind = -1;
  if (s->sdl) PlatX11Lower(s->sdl);
} catch (const PlatDisplayGone&) {
}

void PlatWindowPlaceBehind(int handle, int sibling) try {
  PLAT_ON_MAIN(PlatWindowPlaceBehind(handle, sibling))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  WindowSlot* other = Slot(sibling);
  if (!s || !other || s == other) return;
  s->st.placed_behind = sibling;
  if (s->sdl && other->sdl) PlatX11PlaceBelow(s->sdl, other->sdl);
} catch (const PlatDisplayGone&) {
}

void PlatWindowSetTitle(int handle, const char* caption_sjis) try {
  PLAT_ON_MAIN(PlatWindowSetTitle(handle, caption_sjis))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  s->st.caption = caption_sjis ? caption_sjis : "";
  if (s->sdl) SDL_SetWindowTitle(s->sdl, PlatSjisToUtf8(s->st.caption).c_str());
} catch (const PlatDisplayGone&) {
}

void PlatWindowSetClientRect(int handle, int x, int y, int width, int height) try {
  PLAT_ON_MAIN(PlatWindowSetClientRect(handle, x, y, width, height))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  s->st.x = x;
  s->st.y = y;
  if (width > 0) s->st.width = width;
  if (height > 0) s->st.height = height;
  NoteCorner(s, x - s->frame_left, y - s->frame_top);
  if (s->sdl) {
    SDL_SetWindowPosition(s->sdl, x, y);
    if (width > 0 && height > 0) SDL_SetWindowSize(s->sdl, width, height);
    // Not on the screen yet, its show waiting for a window manager: the
    // manager frames it where it stands, so it stands at its frame's corner.
    if (s->show_pending && s->place_frame) PlatX11MoveFrame(s->sdl, s->corner.x, s->corner.y);
  }
} catch (const PlatDisplayGone&) {
}

void PlatWindowSetFlags(int handle, uint32_t flags) try {
  PLAT_ON_MAIN(PlatWindowSetFlags(handle, flags))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  s->st.flags = flags;
  if (s->sdl) {
    SDL_SetWindowBordered(s->sdl, (flags & kPlatWinBorderless) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(s->sdl, (flags & kPlatWinResizable) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(s->sdl, (flags & kPlatWinTopmost) ? SDL_TRUE : SDL_FALSE);
  }
} catch (const PlatDisplayGone&) {
}

void PlatWindowSetSizeLimits(int handle, int min_width, int min_height, int max_width, int max_height) try {
  PLAT_ON_MAIN(PlatWindowSetSizeLimits(handle, min_width, min_height, max_width, max_height))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  const bool same = s->st.min_width == min_width && s->st.min_height == min_height && s->st.max_width == max_width &&
                    s->st.max_height == max_height;
  s->st.min_width = min_width;
  s->st.min_height = min_height;
  s->st.max_width = max_width;
  s->st.max_height = max_height;
  // Each change is a round of hints, a move and a raise on X11: only when
  // something changed.
  if (!s->sdl || same) return;
  // SDL has no way back to "no maximum": a bound no window reaches (X11's
  // largest window side) stands for none.
  constexpr int kNoBound = 32767;
  const int max_w = max_width > 0 ? max_width : kNoBound, max_h = max_height > 0 ? max_height : kNoBound;
  const int min_w = std::max(1, min_width), min_h = std::max(1, min_height);
  // SDL refuses a minimum above the maximum it has, and a maximum below the
  // minimum: the bound that makes room goes first.
  int old_max_w = 0, old_max_h = 0;
  SDL_GetWindowMaximumSize(s->sdl, &old_max_w, &old_max_h);
  if ((old_max_w > 0 && min_w > old_max_w) || (old_max_h > 0 && min_h > old_max_h)) {
    SDL_SetWindowMaximumSize(s->sdl, max_w, max_h);
    SDL_SetWindowMinimumSize(s->sdl, min_w, min_h);
  } else {
    SDL_SetWindowMinimumSize(s->sdl, min_w, min_h);
    SDL_SetWindowMaximumSize(s->sdl, max_w, max_h);
  }
} catch (const PlatDisplayGone&) {
}

bool PlatWindowGetClientRect(int handle, int* x, int* y, int* width, int* height) {
  PLAT_ON_MAIN_RESULT(bool, PlatWindowGetClientRect(handle, x, y, width, height))

  WindowSlot* s = Slot(handle);
  if (!s) return false;
  ReadBack(s);
  if (x) *x = s->st.x;
  if (y) *y = s->st.y;
  if (width) *width = s->st.width;
  if (height) *height = s->st.height;
  return true;
}

// The frame the desktop's window manager draws around the window, as SDL
// knows it now (0 without a window manager, or while it has not told).
void FrameExtents(SDL_Window* sdl, int* left, int* top) {
  int t = 0, l = 0, b = 0, r = 0;
  if (SDL_GetWindowBordersSize(sdl, &t, &l, &b, &r) != 0) t = l = 0;
  *left = l;
  *top = t;
}

bool PlatWindowGetPlace(int handle, PlatWindowPlace* place) try {
  PLAT_ON_MAIN_RESULT(bool, PlatWindowGetPlace(handle, place))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return false;
  ReadBack(s);
  *place = PlatWindowPlace{s->st.x, s->st.y, s->st.width, s->st.height};
  if (!s->sdl) return true;
  // SDL's own idea of the position can lag behind the desktop's; an X server
  // is asked where the frame stands.
  if (!PlatX11FrameCorner(s->sdl, &place->frame_x, &place->frame_y)) {
    int left = 0, top = 0;
    FrameExtents(s->sdl, &left, &top);
    place->frame_x -= left;
    place->frame_y -= top;
  }
  return true;
} catch (const PlatDisplayGone&) {
  return false;
}

void PlatWindowSetPlace(int handle, const PlatWindowPlace& place) try {
  PLAT_ON_MAIN(PlatWindowSetPlace(handle, place))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  if (!s->sdl) {
    PlatWindowSetClientRect(handle, place.frame_x, place.frame_y, place.width, place.height);
    return;
  }
  NoteCorner(s, place.frame_x, place.frame_y);
  // The size first: SDL moves a window of fixed size along with a new size,
  // to where it believes the window stands.
  int w = 0, h = 0;
  SDL_GetWindowSize(s->sdl, &w, &h);
  if (place.width > 0 && place.height > 0 && (w != place.width || h != place.height))
    SDL_SetWindowSize(s->sdl, place.width, place.height);
  // A framed window: its window manager is asked for the corner itself. A
  // plain move of the client could be read by where the client stands while
  // the frame comes back from full screen.
  if (PlatX11MoveFrame(s->sdl, place.frame_x, place.frame_y)) return;
  // Otherwise SDL moves the frame to the client position given less the frame
  // it knows of: given the corner plus that same frame, the request names the
  // corner.
  int left = 0, top = 0;
  FrameExtents(s->sdl, &left, &top);
  SDL_SetWindowPosition(s->sdl, place.frame_x + left, place.frame_y + top);
  ReadBack(s);
} catch (const PlatDisplayGone&) {
}

void PlatWindowMoveFrame(int handle, int x, int y, int frame_left, int frame_top) try {
  PLAT_ON_MAIN(PlatWindowMoveFrame(handle, x, y, frame_left, frame_top))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  s->frame_left = frame_left;
  s->frame_top = frame_top;
  NoteCorner(s, x, y);
  // A framed window: its window manager is asked for the frame's corner (and
  // says where it put it); otherwise the client goes inside the engine's frame.
  if (s->sdl && PlatX11MoveFrame(s->sdl, x, y)) return;
  s->st.x = x + frame_left;
  s->st.y = y + frame_top;
  if (!s->sdl) return;
  SDL_SetWindowPosition(s->sdl, s->st.x, s->st.y);
  ReadBack(s);
} catch (const PlatDisplayGone&) {
}

bool PlatWindowFrameCorner(int handle, int* x, int* y) try {
  PLAT_ON_MAIN_RESULT(bool, PlatWindowFrameCorner(handle, x, y))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s || !s->sdl) return false;
  bool framed = false;
  if (PlatX11FrameCorner(s->sdl, x, y, &framed)) return framed;
  // Other desktops: the frame as SDL knows it.
  int left = 0, top = 0;
  FrameExtents(s->sdl, &left, &top);
  if (left == 0 && top == 0) return false;
  ReadBack(s);
  *x = s->st.x - left;
  *y = s->st.y - top;
  return true;
} catch (const PlatDisplayGone&) {
  return false;
}

bool PlatWindowIsMinimized(int handle) {
  PLAT_ON_MAIN_RESULT(bool, PlatWindowIsMinimized(handle))

  WindowSlot* s = Slot(handle);
  if (!s) return false;
  ReadBack(s);
  return s->st.minimized;
}

bool PlatWindowIsVisible(int handle) {
  PLAT_ON_MAIN_RESULT(bool, PlatWindowIsVisible(handle))

  WindowSlot* s = Slot(handle);
  if (!s) return false;
  ReadBack(s);
  return s->st.visible;
}

void PlatWindowSetShape(int handle, const std::vector<PlatRect>& rects) try {
  PLAT_ON_MAIN(PlatWindowSetShape(handle, rects))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  // SDL shapes only windows made shaped from the start; on X11 the shape
  // extension cuts any window. The shape is kept for what reads it either way.
  s->st.has_shape = true;
  s->st.shape = rects;
  if (s->sdl) PlatX11SetShape(s->sdl, rects.data(), rects.size(), false);
} catch (const PlatDisplayGone&) {
}

void PlatWindowClearShape(int handle) try {
  PLAT_ON_MAIN(PlatWindowClearShape(handle))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  const bool had = s->st.has_shape;
  s->st.has_shape = false;
  s->st.shape.clear();
  if (s->sdl && had) PlatX11SetShape(s->sdl, nullptr, 0, true);
} catch (const PlatDisplayGone&) {
}

void PlatWindowFlash(int handle, int count) try {
  PLAT_ON_MAIN(PlatWindowFlash(handle, count))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  s->st.flash_count += count > 0 ? count : 1;
  if (s->sdl) SDL_FlashWindow(s->sdl, SDL_FLASH_BRIEFLY);
} catch (const PlatDisplayGone&) {
}

void PlatWindowBeginDrag(int handle) try {
  PLAT_ON_MAIN(PlatWindowBeginDrag(handle))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  ++s->st.drag_count;
  if (!s->sdl) return;
  uint32_t buttons = GlobalMouse(&s->drag_mouse_x, &s->drag_mouse_y);
  if (!(buttons & SDL_BUTTON_LMASK)) return;
  SDL_GetWindowPosition(s->sdl, &s->drag_win_x, &s->drag_win_y);
  s->dragging = true;
} catch (const PlatDisplayGone&) {
}

void PlatWindowErase(int handle) try {
  PLAT_ON_MAIN(PlatWindowErase(handle))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return;
  ++s->st.erase_count;
  if (!s->sdl) {
    std::fill(s->picture.begin(), s->picture.end(), 0u);
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(s->sdl);
  if (!surface) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(s->sdl);
} catch (const PlatDisplayGone&) {
}

void PlatWindowPaint(int handle, int x, int y, int width, int height, const uint8_t* pixels, size_t stride) try {
  PLAT_ON_MAIN(PlatWindowPaint(handle, x, y, width, height, pixels, stride))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s || !pixels || width <= 0 || height <= 0) return;
  // The part of the picture that lies inside the client area.
  int cw = s->st.width, ch = s->st.height;
  SDL_Surface* surface = nullptr;
  if (s->sdl) {
    surface = SDL_GetWindowSurface(s->sdl);
    if (!surface) return;
    cw = surface->w;
    ch = surface->h;
  }
  const int64_t x1 = std::max<int64_t>(x, 0), y1 = std::max<int64_t>(y, 0);
  const int64_t x2 = std::min<int64_t>(static_cast<int64_t>(x) + width, cw);
  const int64_t y2 = std::min<int64_t>(static_cast<int64_t>(y) + height, ch);
  if (x1 >= x2 || y1 >= y2) return;
  const int w = static_cast<int>(x2 - x1), h = static_cast<int>(y2 - y1);
  const uint8_t* src = pixels + static_cast<size_t>(y1 - y) * stride + static_cast<size_t>(x1 - x) * 4;
  if (!surface) {
    if (s->picture_width != cw || s->picture_height != ch) {
      s->picture_width = cw;
      s->picture_height = ch;
      s->picture.clear();
      if (x1 == 0 && y1 == 0 && w == cw && h == ch) {
        // The first paint of a whole client area (the first frame): the
        // picture is made from its rows, without clearing it first.
        s->picture.reserve(static_cast<size_t>(cw) * static_cast<size_t>(ch));
        for (int r = 0; r < h; ++r) {
          const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(r) * stride);
          s->picture.insert(s->picture.end(), row, row + w);
        }
        return;
      }
      s->picture.assign(static_cast<size_t>(std::max(cw, 0)) * static_cast<size_t>(std::max(ch, 0)), 0);
    }
    for (int r = 0; r < h; ++r)
      std::memcpy(&s->picture[static_cast<size_t>(y1 + r) * static_cast<size_t>(cw) + static_cast<size_t>(x1)],
                  src + static_cast<size_t>(r) * stride, static_cast<size_t>(w) * 4);
    return;
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  auto* dst = static_cast<uint8_t*>(surface->pixels) + y1 * surface->pitch + x1 * surface->format->BytesPerPixel;
  const uint32_t f = surface->format->format;
  if (f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888) {
    for (int r = 0; r < h; ++r)
      std::memcpy(dst + static_cast<size_t>(r) * static_cast<size_t>(surface->pitch),
                  src + static_cast<size_t>(r) * stride, static_cast<size_t>(w) * 4);
  } else {
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, src, static_cast<int>(stride), f, dst, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_Rect rect{static_cast<int>(x1), static_cast<int>(y1), w, h};
  if (s->paint_depth > 0) s->painted.push_back(rect);
  else SDL_UpdateWindowSurfaceRects(s->sdl, &rect, 1);
} catch (const PlatDisplayGone&) {
}

void PlatWindowBeginPaint(int handle) {
  PLAT_ON_MAIN(PlatWindowBeginPaint(handle))

  if (WindowSlot* s = Slot(handle)) ++s->paint_depth;
}

void PlatWindowEndPaint(int handle) try {
  PLAT_ON_MAIN(PlatWindowEndPaint(handle))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s || s->paint_depth <= 0 || --s->paint_depth > 0) return;
  if (s->sdl && !s->painted.empty())
    SDL_UpdateWindowSurfaceRects(s->sdl, s->painted.data(), static_cast<int>(s->painted.size()));
  s->painted.clear();
} catch (const PlatDisplayGone&) {
}

bool PlatWindowReadPixels(int handle, std::vector<uint32_t>* out, int* width, int* height) try {
  PLAT_ON_MAIN_RESULT(bool, PlatWindowReadPixels(handle, out, width, height))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return false;
  if (!s->sdl) {
    if (s->picture.empty()) return false;
    *out = s->picture;
    *width = s->picture_width;
    *height = s->picture_height;
    return true;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(s->sdl);
  if (!surface || surface->w <= 0 || surface->h <= 0) return false;
  out->assign(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h), 0);
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                    SDL_PIXELFORMAT_ARGB8888, out->data(), surface->w * 4);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  *width = surface->w;
  *height = surface->h;
  return true;
} catch (const PlatDisplayGone&) {
  return false;
}

PlatWindowState PlatWindowGetState(int handle) {
  PLAT_ON_MAIN_RESULT(PlatWindowState, PlatWindowGetState(handle))

  WindowSlot* s = Slot(handle);
  if (!s) return PlatWindowState{};
  ReadBack(s);
  return s->st;
}

std::vector<int> PlatWindowList() {
  PLAT_ON_MAIN_RESULT(std::vector<int>, PlatWindowList())

  std::vector<int> out;
  for (size_t i = 0; i < gSlots.size(); ++i)
    if (gSlots[i].st.exists) out.push_back(static_cast<int>(i));
  return out;
}

// ---- Shared with the event translation ---------------------------------------------
int PlatWindowFromSdlId(uint32_t sdl_id) {
  for (const WindowSlot& s : gSlots)
    if (s.st.exists && s.sdl && s.sdl_id == sdl_id) return s.st.window;
  return -1;
}

namespace {
// The window's use ends: the desktop's window is gone (destroyed from
// outside, or with the display). The record stays for the engine, which hears
// of it as a close: a box takes its escape answer, an engine window closes.
void EndUse(WindowSlot* s, bool destroy) {
  if (destroy && s->sdl) {
    PlatX11BeforeDestroyingGone(s->sdl);
    SDL_DestroyWindow(s->sdl);
  }
  s->sdl = nullptr;
  s->sdl_id = 0;
  s->xid = 0;
  s->dragging = false;
  s->painted.clear();
  s->st.visible = false;
}

std::atomic<bool> gDisplayGone{false};
}  // namespace

void PlatWindowGone(uint64_t xid) {
  if (xid == 0) return;
  for (WindowSlot& s : gSlots) {
    if (!s.st.exists || s.xid != xid) continue;
    // SDL makes a window anew where it draws with OpenGL (the first picture
    // of the accelerated surface path does so): the X window that went was
    // the one it replaced, and the engine's window goes on.
    if (const uint64_t now = PlatX11WindowId(s.sdl); now != 0 && now != xid) {
      s.xid = now;
      continue;
    }
    EndUse(&s, true);
    Closed(s);
  }
}

void PlatForgetDisplay() {
  if (gDisplayGone.exchange(true)) return;
  // Nothing more is asked of the display: the records stay, and the engine ends.
  for (WindowSlot& s : gSlots) EndUse(&s, false);
  PlatRaiseQuitSignal();
}

void PlatCheckLostWindows() {
  if (PlatX11DisplayLost()) {
    PlatForgetDisplay();
    return;
  }
  // An error that named a window of ours: its use ends when the X server no
  // longer has it (other errors leave a window that still exists alone).
  for (uint64_t xid : PlatX11TakeErrorResources())
    for (WindowSlot& s : gSlots)
      if (s.st.exists && s.xid == xid && !PlatX11WindowExists(s.sdl)) PlatWindowGone(xid);
}

bool PlatDisplayLost() { return gDisplayGone.load(); }

void PlatCheckPendingShows() {
  using std::chrono::milliseconds;
  const auto now = std::chrono::steady_clock::now();
  for (WindowSlot& s : gSlots) {
    // The server is asked a few times a second, not at every turn of the loop
    // (SDL's own record, which its events set, says mapped before the window
    // manager's frame around it is on the screen too).
    if (!s.show_pending || !s.sdl || now - s.show_looked < milliseconds(50)) continue;
    s.show_looked = now;
    switch (PlatX11MapAnswer(s.sdl)) {
      case PlatX11MapState::kMapped: Shown(&s); break;
      case PlatX11MapState::kTaken: break;  // its window manager shows it when it will
      case PlatX11MapState::kUnanswered:
        // Nobody took the window on: the request is made again (a window
        // manager that was starting may have left it unread; one that did
        // take it ignores a request for a window it has), with the window at
        // its frame's corner once more: SDL may have made it anew meanwhile
        // where it believes the client stands (it does so at the first
        // picture of its OpenGL surface path).
        if (now - s.show_asked >= milliseconds(kPlatShowAskAgainMs)) {
          bool mapped = false;
          PlatX11Map(s.sdl, CornerToTake(s), &mapped);
          s.show_asked = now;
          if (mapped) Shown(&s);
        }
        break;
    }
  }
}

void PlatPumpWindowDrags() {
  for (WindowSlot& s : gSlots) {
    if (!s.dragging || !s.sdl) continue;
    int mx, my;
    uint32_t buttons = GlobalMouse(&mx, &my);
    if (!(buttons & SDL_BUTTON_LMASK)) {
      s.dragging = false;
      continue;
    }
    SDL_SetWindowPosition(s.sdl, s.drag_win_x + mx - s.drag_mouse_x, s.drag_win_y + my - s.drag_mouse_y);
  }
}

void PlatSetCursorFromWindow(int window, int x, int y) {
  PLAT_ON_MAIN(PlatSetCursorFromWindow(window, x, y))

  for (WindowSlot& s : gSlots) {
    if (!s.st.exists || s.st.window != window) continue;
    ReadBack(&s);
    std::lock_guard<std::mutex> lock(gInputLock);
    gCursorX = s.st.x + x;
    gCursorY = s.st.y + y;
    return;
  }
}

// ---- Keyboard and mouse ------------------------------------------------------------
void PlatGetKeyboardState(uint8_t out[256]) {
  std::lock_guard<std::mutex> lock(gInputLock);
  std::copy(gKeyState, gKeyState + 256, out);
}

void PlatClearKeyboardState() {
  std::lock_guard<std::mutex> lock(gInputLock);
  std::fill(gKeyState, gKeyState + 256, 0);
}

void PlatGetCursorPos(int* x, int* y) try {
  PLAT_ON_MAIN(PlatGetCursorPos(x, y))

  const PlatDisplayCalls display_calls;
  if (PlatVideoAvailable()) {
    int gx, gy;
    GlobalMouse(&gx, &gy);
    std::lock_guard<std::mutex> lock(gInputLock);
    gCursorX = gx;
    gCursorY = gy;
  }
  std::lock_guard<std::mutex> lock(gInputLock);
  *x = gCursorX;
  *y = gCursorY;
} catch (const PlatDisplayGone&) {
}

void PlatShowCursor(bool show) try {
  PLAT_ON_MAIN(PlatShowCursor(show))

  const PlatDisplayCalls display_calls;
  gCursorShown = show;
  if (PlatVideoAvailable()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
} catch (const PlatDisplayGone&) {
}

bool PlatCursorShown() { return gCursorShown; }

void PlatSetCursorPos(int x, int y) try {
  PLAT_ON_MAIN(PlatSetCursorPos(x, y))

  const PlatDisplayCalls display_calls;
  if (PlatVideoAvailable()) SDL_WarpMouseGlobal(x, y);
  std::lock_guard<std::mutex> lock(gInputLock);
  gCursorX = x;
  gCursorY = y;
} catch (const PlatDisplayGone&) {
}

void PlatInjectInput(const PlatInputEvent& e) {
  switch (e.kind) {
    case PlatInputEvent::kKey: {
      bool was_down = false;
      {
        std::lock_guard<std::mutex> lock(gInputLock);
        was_down = e.key > 0 && e.key < 256 && (gKeyState[e.key] & 0x80) != 0;
        if (e.window < kPlatBoxWindow || !e.down) SetKey(e.key, e.down);
      }
      PlatMessage m;
      m.window = e.window;
      // Messages name the generic key of a left or right one.
      int vk = e.key >= 0xA0 && e.key <= 0xA5 ? 0x10 + (e.key - 0xA0) / 2 : e.key;
      // F10, Alt and keys pressed with Alt are system keys.
      bool sys = e.alt || vk == 0x79 || vk == 0x12;
      m.message = e.down ? (sys ? kWmSysKeyDown : kWmKeyDown) : (sys ? kWmSysKeyUp : kWmKeyUp);
      m.wparam = static_cast<uint64_t>(vk);
      m.lparam = (e.key & 0xFF) | (was_down ? kKeyWasDown : 0);
      PlatPostMessage(m);
      break;
    }
    case PlatInputEvent::kButton: {
      if (e.window < kPlatBoxWindow || !e.down) {
        std::lock_guard<std::mutex> lock(gInputLock);
        SetKey(e.key, e.down);
      }
      PlatSetCursorFromWindow(e.window, e.x, e.y);
      uint32_t message = 0;
      uint64_t wparam = 0;
      switch (e.key) {
        case 1: message = e.down ? kWmLButtonDown : kWmLButtonUp; break;
        case 2: message = e.down ? kWmRButtonDown : kWmRButtonUp; break;
        case 4: message = e.down ? kWmMButtonDown : kWmMButtonUp; break;
        case 5:
        case 6:
          message = e.down ? kWmXButtonDown : kWmXButtonUp;
          wparam = static_cast<uint64_t>(e.key - 4) << 16;
          break;
        default: break;
      }
      if (message) PostMouse(message, e.window, wparam, e.x, e.y);
      break;
    }
    case PlatInputEvent::kMotion:
      PlatSetCursorFromWindow(e.window, e.x, e.y);
      PostMouse(kWmMouseMove, e.window, 0, e.x, e.y);
      break;
    case PlatInputEvent::kWheel: {
      int16_t delta = static_cast<int16_t>(e.wheel * 120);
      PostMouse(kWmMouseWheel, e.window, static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16, e.x, e.y);
      break;
    }
  }
}

// ---- Joysticks ----------------------------------------------------------------------
uint32_t PlatJoystickAxis(int16_t value) {
  int v = static_cast<int>(value) + 32767;
  return static_cast<uint32_t>(v < 0 ? 0 : v);
}

int PlatJoystickCount() {
  PLAT_ON_MAIN_RESULT(int, PlatJoystickCount())

  return PlatBackendNow().joystick_count();
}

bool PlatJoystickRead(int index, uint32_t* x, uint32_t* y, uint32_t* buttons) {
  PLAT_ON_MAIN_RESULT(bool, PlatJoystickRead(index, x, y, buttons))

  if (index < 0 || index >= 16) return false;
  return PlatBackendNow().joystick_read(index, x, y, buttons);
}

// ---- Displays ---------------------------------------------------------------------------
int PlatDisplayAt(int x, int y, PlatRect* bounds) {
  PLAT_ON_MAIN_RESULT(int, PlatDisplayAt(x, y, bounds))

  if (PlatVideoAvailable()) {
    int n = SDL_GetNumVideoDisplays();
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < n; ++i) {
      SDL_Rect r;
      if (SDL_GetDisplayBounds(i, &r) != 0) continue;
      long dx = x < r.x ? r.x - x : (x >= r.x + r.w ? x - (r.x + r.w - 1) : 0);
      long dy = y < r.y ? r.y - y : (y >= r.y + r.h ? y - (r.y + r.h - 1) : 0);
      long d = dx * dx + dy * dy;
      if (best_distance < 0 || d < best_distance) {
        best_distance = d;
        best = i;
        if (bounds) *bounds = PlatRect{r.x, r.y, r.x + r.w, r.y + r.h};
      }
    }
    if (best_distance >= 0) return best;
  }
  PlatDisplayInfo d = PlatGetDisplayInfo();
  if (bounds) *bounds = PlatRect{0, 0, d.width, d.height};
  return 0;
}

std::vector<PlatDisplayMode> PlatDisplayModes(int display) try {
  PLAT_ON_MAIN_RESULT(std::vector<PlatDisplayMode>, PlatDisplayModes(display))

  const PlatDisplayCalls display_calls;
  if (!PlatVideoAvailable()) return gHeadlessModes;
  std::vector<PlatDisplayMode> out;
  const int n = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < n && i < 10000; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) != 0) break;
    int depth = static_cast<int>(SDL_BITSPERPIXEL(m.format));
    if (depth == 24) depth = 32;  // the desktop's pixels are 32-bit words
    out.push_back(PlatDisplayMode{m.w, m.h, depth, m.refresh_rate});
  }
  return out;
} catch (const PlatDisplayGone&) {
  return gHeadlessModes;
}

bool PlatWindowSetFullscreen(int handle, int kind, int width, int height) try {
  PLAT_ON_MAIN_RESULT(bool, PlatWindowSetFullscreen(handle, kind, width, height))

  const PlatDisplayCalls display_calls;
  WindowSlot* s = Slot(handle);
  if (!s) return false;
  if (s->sdl) {
    int rc;
    if (kind == 2) {
      SDL_DisplayMode want{SDL_PIXELFORMAT_UNKNOWN, width, height, 0, nullptr}, got;
      const int display = SDL_GetWindowDisplayIndex(s->sdl);
      if (!SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &got) || got.w != width || got.h != height)
        return false;
      rc = SDL_SetWindowDisplayMode(s->sdl, &got);
      if (rc == 0) rc = SDL_SetWindowFullscreen(s->sdl, SDL_WINDOW_FULLSCREEN);
    } else {
      rc = SDL_SetWindowFullscreen(s->sdl, kind == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    if (rc != 0) {
      if (kind != 0) SDL_SetWindowFullscreen(s->sdl, 0);
      s->st.fullscreen = 0;
      ReadBack(s);
      return false;
    }
    // Without a window manager nobody places a desktop full-screen window:
    // it is put over its display here.
    if (kind != 0) {
      SDL_Rect bounds;
      const int display = SDL_GetWindowDisplayIndex(s->sdl);
      if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0)
        PlatX11CoverArea(s->sdl, bounds.x, bounds.y, bounds.w, bounds.h);
    }
    s->st.fullscreen = kind;
    ReadBack(s);
    return true;
  }
  if (gBeforeFullscreen.size() < gSlots.size()) gBeforeFullscreen.resize(gSlots.size());
  SavedRect& saved = gBeforeFullscreen[static_cast<size_t>(handle)];
  if (kind == 0) {
    if (s->st.fullscreen) {
      s->st.x = saved.x;
      s->st.y = saved.y;
      s->st.width = saved.width;
      s->st.height = saved.height;
    }
    s->st.fullscreen = 0;
    return true;
  }
  if (gHeadlessFullscreenFails) return false;
  if (!s->st.fullscreen) saved = SavedRect{s->st.x, s->st.y, s->st.width, s->st.height};
  PlatRect bounds{};
  PlatDisplayAt(s->st.x + s->st.width / 2, s->st.y + s->st.height / 2, &bounds);
  s->st.x = bounds.left;
  s->st.y = bounds.top;
  s->st.width = kind == 2 ? width : bounds.right - bounds.left;
  s->st.height = kind == 2 ? height : bounds.bottom - bounds.top;
  s->st.fullscreen = kind;
  return true;
} catch (const PlatDisplayGone&) {
  return false;
}

void PlatAllowScreenSaver(bool allow) try {
  PLAT_ON_MAIN(PlatAllowScreenSaver(allow))

  const PlatDisplayCalls display_calls;
  gScreenSaverAllowed = allow;
  if (!PlatVideoAvailable()) return;
  if (allow) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
} catch (const PlatDisplayGone&) {
}

bool PlatScreenSaverAllowed() { return gScreenSaverAllowed; }

void PlatSetHeadlessDisplayModes(const std::vector<PlatDisplayMode>& modes) { gHeadlessModes = modes; }
void PlatSetHeadlessFullscreenFails(bool fails) { gHeadlessFullscreenFails = fails; }

void PlatResetWindows() {
  gHeadlessModes = kDefaultHeadlessModes;
  gHeadlessFullscreenFails = false;
  gScreenSaverAllowed = true;
  gBeforeFullscreen.clear();
  for (size_t i = 0; i < gSlots.size(); ++i) PlatWindowDestroy(static_cast<int>(i));
  gSlots.clear();
  std::lock_guard<std::mutex> lock(gInputLock);
  std::fill(gKeyState, gKeyState + 256, 0);
  gCursorX = gCursorY = 0;
  gCursorShown = true;
  PlatResetHeadlessJoysticks();
}
