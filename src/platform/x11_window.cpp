// Window stacking and window shapes on an X11 desktop, where SDL offers no
// call: Xlib for the stacking order, the shape extension for shapes; whether
// the display renders OpenGL in software; the hints a window manager reads
// for a dialog and its owner; and X errors, which end the use of a window
// that is gone, and of the display when it goes, never the process.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "platform/plat_window.h"
#include "platform/platform_internal.h"

// Last: the display's own lock (LockDisplay), for the one place Xlib leaves it
// unbalanced; the header's min and max would clash with the standard library's.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// The last X error seen while one of our calls runs (0: none). Xlib reports
// errors through one process-wide handler; ours is set only around our own
// calls, on the main thread, and the previous one is put back after them.
int gX11Error = 0;

int RecordX11Error(Display*, XErrorEvent* event) {
  gX11Error = event ? event->error_code : 1;
  return 0;
}

// The X display and window of an SDL window; false on other desktops.
bool X11Handles(SDL_Window* window, Display** display, Window* xwindow) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return *display != nullptr && *xwindow != 0;
}

// Runs calls against the display with our error handler in place; true when
// the server reported no error for them.
template <typename Calls>
bool GuardedX11(Display* display, Calls calls) {
  XSync(display, False);  // earlier errors belong to whoever made them
  gX11Error = 0;
  // The previous handler comes back however the calls end (a lost display
  // leaves them by an exception).
  struct Restore {
    XErrorHandler previous;
    ~Restore() { XSetErrorHandler(previous); }
  } restore{XSetErrorHandler(&RecordX11Error)};
  calls();
  XSync(display, False);
  return gX11Error == 0;
}

// Whether a window manager runs on the display (below).
bool WindowManagerRuns(Display* display);

// The window's parent, or 0 when it cannot be read.
Window ParentOf(Display* display, Window window, Window* root) {
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

// Restacks window relative to sibling (0: the whole stack) in mode Above or
// Below. A window the window manager has put into a frame cannot be restacked
// among the other top-level windows by the client itself: then the request
// goes to the window manager as a standard restack message.
bool Restack(SDL_Window* window, SDL_Window* sibling, int mode) {
  Display* display = nullptr;
  Window xwindow = 0, xsibling = 0;
  if (!X11Handles(window, &display, &xwindow)) return false;
  if (sibling) {
    Display* sibling_display = nullptr;
    if (!X11Handles(sibling, &sibling_display, &xsibling) || sibling_display != display) return false;
  }
  bool sent = false;
  const bool ok = GuardedX11(display, [&] {
    Window root = 0;
    const Window parent = ParentOf(display, xwindow, &root);
    if (parent == 0) return;
    if (parent == root) {
      XWindowChanges changes{};
      changes.stack_mode = mode;
      unsigned int mask = CWStackMode;
      if (xsibling) {
        changes.sibling = xsibling;
        mask |= CWSibling;
      }
      XConfigureWindow(display, xwindow, mask, &changes);
      sent = true;
      return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwindow;
    event.xclient.message_type = XInternAtom(display, "_NET_RESTACK_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source: a direct request, honoured as such
    event.xclient.data.l[1] = static_cast<long>(xsibling);
    event.xclient.data.l[2] = mode;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    sent = true;
  });
  return ok && sent;
}

}  // namespace

bool PlatX11Lower(SDL_Window* window) { return Restack(window, nullptr, Below); }

bool PlatX11Raise(SDL_Window* window) { return Restack(window, nullptr, Above); }

bool PlatX11PlaceBelow(SDL_Window* window, SDL_Window* sibling) {
  if (!sibling) return false;
  return Restack(window, sibling, Below);
}

bool PlatX11SetShape(SDL_Window* window, const PlatRect* rects, size_t count, bool clear) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Handles(window, &display, &xwindow)) return false;
  int event_base = 0, error_base = 0;
  if (!XShapeQueryExtension(display, &event_base, &error_base)) return false;
  // Rectangles are 16-bit on the wire: a shape beyond that range is refused
  // rather than wrapped into another one.
  std::vector<XRectangle> xrects;
  if (!clear) {
    xrects.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const PlatRect& r = rects[i];
      if (r.right <= r.left || r.bottom <= r.top) continue;
      if (r.left < SHRT_MIN || r.top < SHRT_MIN || r.left > SHRT_MAX || r.top > SHRT_MAX ||
          r.right - r.left > USHRT_MAX || r.bottom - r.top > USHRT_MAX)
        return false;
      xrects.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                  static_cast<unsigned short>(r.right - r.left),
                                  static_cast<unsigned short>(r.bottom - r.top)});
    }
  }
  return GuardedX11(display, [&] {
    if (clear) {
      XShapeCombineMask(display, xwindow, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
      XShapeCombineRectangles(display, xwindow, ShapeBounding, 0, 0, xrects.data(), static_cast<int>(xrects.size()),
                              ShapeSet, Unsorted);
    }
  });
}

bool PlatX11CoverArea(SDL_Window* window, int x, int y, int width, int height) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Handles(window, &display, &xwindow) || width <= 0 || height <= 0) return false;
  Window root = 0;
  // Inside a window manager's frame the manager places a full-screen window.
  if (ParentOf(display, xwindow, &root) != root) return false;
  Window geometry_root = 0;
  int gx = 0, gy = 0;
  unsigned int gw = 0, gh = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, xwindow, &geometry_root, &gx, &gy, &gw, &gh, &border, &depth)) return false;
  if (gx == x && gy == y && static_cast<int>(gw) == width && static_cast<int>(gh) == height) return true;
  return GuardedX11(display, [&] {
    XMoveResizeWindow(display, xwindow, x, y, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    XRaiseWindow(display, xwindow);
  });
}

bool PlatX11SoftwareOpenGl(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Handles(window, &display, &xwindow)) return false;
  if (const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE");
      v && *v && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0)
    return true;
  // Without one of these the GL library can only draw on the processor (or
  // send every call to the server, which draws in software).
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, extension, &opcode, &event, &error)) return false;
  }
  return true;
}

bool PlatX11FrameCorner(SDL_Window* window, int* x, int* y, bool* framed) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Handles(window, &display, &xwindow)) return false;
  bool found = false;
  const bool ok = GuardedX11(display, [&] {
    // The top-level window holding ours: the window manager's frame, or ours
    // itself when nothing framed it.
    Window top = xwindow, root = 0;
    for (int depth = 0; depth < 16; ++depth) {
      const Window parent = ParentOf(display, top, &root);
      if (parent == 0) return;
      if (parent == root) break;
      top = parent;
    }
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, top, &a)) return;
    *x = a.x;
    *y = a.y;
    if (framed) *framed = top != xwindow;
    found = true;
  });
  return ok && found;
}

bool PlatX11MoveFrame(SDL_Window* window, int x, int y) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Handles(window, &display, &xwindow)) return false;
  bool sent = false;
  const bool ok = GuardedX11(display, [&] {
    Window root = 0;
    const Window parent = ParentOf(display, xwindow, &root);
    if (parent == 0) return;
    if (parent == root) {
      // No frame. A window manager that has not taken the window on yet (its
      // show not carried out, or the window not shown) puts its frame where
      // the window stands when it does: the window goes to the frame's
      // corner. Without one, the client's own move does.
      XWindowAttributes a{};
      if (!WindowManagerRuns(display) || !XGetWindowAttributes(display, xwindow, &a) || a.map_state == IsViewable)
        return;
      XMoveWindow(display, xwindow, x, y);
      sent = true;
      return;
    }
    // The standard request to the window manager: the frame's top-left corner
    // (north-west gravity) to (x, y). Unlike a plain move of the client it is
    // not read by where the client stands now.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwindow;
    event.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = NorthWestGravity | 1L << 8 | 1L << 9 | 2L << 12;  // x, y; a direct request
    event.xclient.data.l[1] = x;
    event.xclient.data.l[2] = y;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    sent = true;
  });
  return ok && sent;
}

// ---- What a window manager reads when it takes a window on ---------------------------------
namespace {
Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

// The window a window manager names as its own on this window (0: none).
Window SupportingWmCheck(Display* display, Window on) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, on, Intern(display, "_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data && type == XA_WINDOW && format == 32 && count == 1)
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return named;
}

// Whether a window manager runs on the display (one that says so, as the
// desktop's standard asks: its check window names itself).
bool WindowManagerRuns(Display* display) {
  const Window check = SupportingWmCheck(display, DefaultRootWindow(display));
  return check != 0 && SupportingWmCheck(display, check) == check;
}

// A dialog's functions and decorations in the Motif hints window managers
// read: moved and closed, never resized, minimised or maximised.
void MarkDialog(Display* display, Window window) {
  const Atom dialog = Intern(display, "_NET_WM_WINDOW_TYPE_DIALOG");
  XChangeProperty(display, window, Intern(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dialog), 1);
  enum : long { kFunctions = 1, kDecorations = 2, kFuncMove = 4, kFuncClose = 32 };
  enum : long { kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16 };
  const long hints[5] = {kFunctions | kDecorations, kFuncMove | kFuncClose, kDecorBorder | kDecorTitle | kDecorMenu, 0,
                         0};
  const Atom motif = Intern(display, "_MOTIF_WM_HINTS");
  XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
}

// Belongs to owner: kept above it (and raised with it) by the window
// manager, which gives it the keyboard when owner is clicked.
void MarkOwned(Display* display, Window window, Window owner) {
  XSetTransientForHint(display, window, owner);
  const Atom modal = Intern(display, "_NET_WM_STATE_MODAL");
  XChangeProperty(display, window, Intern(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(&modal), 1);
}
}  // namespace

bool PlatX11PrepareWindow(SDL_Window* window, const PlatX11Prepare& prepare) {
  Display* display = nullptr;
  Window xwindow = 0, xowner = 0;
  if (!X11Handles(window, &display, &xwindow)) return false;
  if (prepare.owner) {
    Display* owner_display = nullptr;
    if (!X11Handles(prepare.owner, &owner_display, &xowner) || owner_display != display) xowner = 0;
  }
  return GuardedX11(display, [&] {
    // Not yet shown: a window manager takes the place asked for as where its
    // frame's corner goes; without one the client stands there.
    if (prepare.place_frame && WindowManagerRuns(display))
      XMoveWindow(display, xwindow, prepare.frame_x, prepare.frame_y);
    if (prepare.dialog) MarkDialog(display, xwindow);
    if (xowner) MarkOwned(display, xwindow, xowner);
  });
}

// ---- Showing a window without waiting for the desktop's answer ---------------------------------
// SDL's show maps the window and then waits for the server's word that it is
// mapped, without end. Where a window manager takes the map request the window
// is mapped only when the manager gets to it, and a manager that is starting
// can leave a request unanswered: openbox reads the events that come during
// its start-up into a queue of its own and then waits for the next event from
// the server before it looks at that queue, so a request made then waits for
// whatever the server sends it next, and on a quiet desktop that never comes.
// The engine asks for the map here and goes on; the pump looks at what became
// of it (PlatX11MapAnswer) and asks again.
bool PlatX11Map(SDL_Window* window, const PlatX11Corner* corner, bool* mapped) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Handles(window, &display, &xwindow)) return false;
  *mapped = false;
  GuardedX11(display, [&] {
    const bool managed = WindowManagerRuns(display);
    // A window manager frames a new window where the window stands: its
    // frame's corner goes there. SDL's own moves since the window was made
    // (each size-limit or frame change moves it to where SDL puts the client)
    // are undone here.
    if (corner && managed) XMoveWindow(display, xwindow, corner->x, corner->y);
    XMapRaised(display, xwindow);
    XSync(display, False);
    XWindowAttributes a{};
    *mapped = XGetWindowAttributes(display, xwindow, &a) && a.map_state == IsViewable;
    // Without a window manager nobody gives a new window the keyboard: SDL's
    // show gives it, and so does this one.
    if (*mapped && !managed) XSetInputFocus(display, xwindow, RevertToNone, CurrentTime);
  });
  return true;
}

PlatX11MapState PlatX11MapAnswer(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Handles(window, &display, &xwindow)) return PlatX11MapState::kMapped;
  PlatX11MapState state = PlatX11MapState::kUnanswered;
  GuardedX11(display, [&] {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, xwindow, &a)) return;
    if (a.map_state == IsViewable) {
      state = PlatX11MapState::kMapped;
      return;
    }
    // A window manager that took the window on has put it into a frame of its
    // own, or marked it with its state (an iconic window stays unmapped): the
    // request reached it, and it shows the window when it will.
    Window root = 0;
    const Window parent = ParentOf(display, xwindow, &root);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has_state = XGetWindowProperty(display, xwindow, Intern(display, "WM_STATE"), 0, 2, False,
                                              AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                           type != None;
    if (data) XFree(data);
    if (a.map_state == IsUnviewable || (parent != 0 && parent != root) || has_state) state = PlatX11MapState::kTaken;
  });
  return state;
}

bool PlatX11Withdraw(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Handles(window, &display, &xwindow)) return false;
  return GuardedX11(display, [&] { XWithdrawWindow(display, xwindow, DefaultScreen(display)); });
}

uint64_t PlatX11WindowId(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  return X11Handles(window, &display, &xwindow) ? static_cast<uint64_t>(xwindow) : 0;
}

bool PlatX11WindowExists(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Handles(window, &display, &xwindow)) return true;  // not ours to tell
  XWindowAttributes a{};
  return GuardedX11(display, [&] { XGetWindowAttributes(display, xwindow, &a); });
}

void PlatX11BeforeDestroyingGone(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Handles(window, &display, &xwindow)) return;
  // SDL hides a window it believes shown before destroying it, and waits for
  // the server to say it was unmapped; a window destroyed from outside will
  // never say so again. The wait finds this one (or nobody reads it: SDL
  // passes over events of windows it no longer has).
  XEvent unmapped{};
  unmapped.xunmap.type = UnmapNotify;
  unmapped.xunmap.display = display;
  unmapped.xunmap.event = xwindow;
  unmapped.xunmap.window = xwindow;
  XPutBackEvent(display, &unmapped);
}

uint64_t PlatX11DestroyedWindow(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11 || message->msg.x11.event.type != DestroyNotify) return 0;
  return static_cast<uint64_t>(message->msg.x11.event.xdestroywindow.window);
}

// ---- Errors, and a display that goes away ------------------------------------------------------------
// Xlib's own handlers end the process at the first error (its default error
// handler, and after an I/O error its exit handler): with the engine's threads
// still running, that ended in std::terminate or hung in the exit handlers.
// Ours note an error and return: the platform ends the use of a window that is
// gone. A broken connection is not returned from where a platform function can
// take it (see PlatDisplayCalls): the call that met it is left by an exception,
// and the engine ends itself, its threads joined.
namespace {
std::mutex gErrorLock;
std::vector<uint64_t> gErrorResources;  // resources that errors named, not yet looked at
std::atomic<bool> gDisplayLost{false};
bool gExitHandlerSet = false;
pid_t gHandlersOwner = 0;  // the process that set the handlers
// The innermost PlatDisplayCalls alive on this thread (none: nothing catches).
thread_local const PlatDisplayCalls* tDisplayCalls = nullptr;

int NoteX11Error(Display*, XErrorEvent* event) {
  if (!event) return 0;
  std::lock_guard<std::mutex> lock(gErrorLock);
  if (gErrorResources.size() < 64) gErrorResources.push_back(static_cast<uint64_t>(event->resourceid));
  return 0;
}

int NoteDisplayLost(Display*) {
  // A copy of the engine made by fork (SDL shows its own boxes from one) ends
  // as Xlib would end it, but without running the engine's exit handlers,
  // which are the original process's.
  if (getpid() != gHandlersOwner) _exit(1);
  gDisplayLost = true;
  if (!tDisplayCalls) return 0;
  throw PlatDisplayGone{};
}

// Called after the handler above in place of exit(), for a broken connection
// met outside any PlatDisplayCalls: Xlib's calls on the display return from
// then on. Xlib lets go of the display's lock before it calls this (the exit
// it expects would not come back), and the call that met the error lets go of
// it again when it returns: the lock is taken back here so that the two match.
void KeepRunningAfterIoError(Display* display, void*) { LockDisplay(display); }
}  // namespace

namespace {
// Nothing: the write that raised the signal fails with EPIPE.
void OnBrokenPipe(int) {}
}  // namespace

void PlatX11CatchLostConnections() {
  gHandlersOwner = getpid();
  XSetIOErrorHandler(&NoteDisplayLost);
  // A write to a connection whose server went away raises SIGPIPE, whose
  // default ends the process: the engine then ended by the signal instead of
  // saying that the display was lost. Taken by a handler, the write fails and
  // the X library meets the broken connection as it does when it reads. A
  // handler rather than ignoring the signal: a program the engine starts
  // gets the default back.
  struct sigaction sa {};
  sa.sa_handler = OnBrokenPipe;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
}

void PlatX11NoteErrors() { XSetErrorHandler(&NoteX11Error); }

void PlatX11WatchErrors(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (gExitHandlerSet || !X11Handles(window, &display, &xwindow)) return;
  gExitHandlerSet = true;
  XSetIOErrorExitHandler(display, &KeepRunningAfterIoError, nullptr);
}

std::vector<uint64_t> PlatX11TakeErrorResources() {
  std::lock_guard<std::mutex> lock(gErrorLock);
  std::vector<uint64_t> taken;
  taken.swap(gErrorResources);
  return taken;
}

bool PlatX11DisplayLost() { return gDisplayLost.load(); }

PlatDisplayCalls::PlatDisplayCalls() : outer_(tDisplayCalls) {
  tDisplayCalls = this;
  if (gDisplayLost.load()) PlatForgetDisplay();
}

PlatDisplayCalls::~PlatDisplayCalls() {
  tDisplayCalls = outer_;
  if (gDisplayLost.load()) PlatForgetDisplay();
}
