// Window stacking and window shapes on an X11 desktop, where SDL offers no
// call: Xlib for the stacking order, the shape extension for shapes; and
// whether the display renders OpenGL in software.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/plat_window.h"
#include "platform/platform_internal.h"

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
  XErrorHandler previous = XSetErrorHandler(&RecordX11Error);
  calls();
  XSync(display, False);
  XSetErrorHandler(previous);
  return gX11Error == 0;
}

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

bool PlatX11FrameCorner(SDL_Window* window, int* x, int* y) {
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
    if (parent == 0 || parent == root) return;  // no frame: the client's own move does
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
