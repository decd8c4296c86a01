#include "platform/screensaver_preview.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
// Errors of the preview's own requests are counted, never fatal: a parent id
// from the command line may name nothing.
int gXErrors = 0;
int CountXError(Display*, XErrorEvent*) {
  ++gXErrors;
  return 0;
}

// The picture in the visual's pixel layout (TrueColor, 24 or 32 bits).
XImage* MakeImage(Display* d, Visual* v, int depth, const PreviewPicture& p) {
  if (p.width <= 0 || p.height <= 0 || v->c_class != TrueColor || (depth != 24 && depth != 32)) return nullptr;
  const size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
  auto* bits = static_cast<uint32_t*>(std::malloc(count * 4));
  if (!bits) return nullptr;
  auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shift(v->red_mask), gs = shift(v->green_mask), bs = shift(v->blue_mask);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = p.pixels[i];
    bits[i] = ((c >> 16) & 0xFF) << rs | ((c >> 8) & 0xFF) << gs | (c & 0xFF) << bs;
  }
  XImage* img = XCreateImage(d, v, static_cast<unsigned>(depth), ZPixmap, 0, reinterpret_cast<char*>(bits),
                             static_cast<unsigned>(p.width), static_cast<unsigned>(p.height), 32, p.width * 4);
  if (!img) std::free(bits);
  return img;
}
}  // namespace

int PlatScreenSaverPreview(uint64_t parent, const PreviewPicture& picture) {
  return PlatBackendNow().show_preview(parent, picture);
}

namespace {
// The preview's connection and drawing context while they are in use. A
// connection that breaks under the preview is never closed (closing talks to
// the server): both stay here for the rest of the run.
Display* gDisplay = nullptr;
GC gGc = nullptr;

// The picture in a window of its own inside parent until that goes away or a
// quit signal comes: 0, or -1 when parent cannot take it.
int ShowIn(uint64_t parent, const PreviewPicture& picture) {
  Display* d = gDisplay;
  XWindowAttributes pa{};
  const Window parent_window = static_cast<Window>(parent);
  if (parent == 0 || !XGetWindowAttributes(d, parent_window, &pa) || gXErrors != 0) return -1;
  const int screen = DefaultScreen(d);
  const Window w = XCreateSimpleWindow(d, parent_window, 0, 0, static_cast<unsigned>(pa.width > 0 ? pa.width : 1),
                                       static_cast<unsigned>(pa.height > 0 ? pa.height : 1), 0, BlackPixel(d, screen),
                                       BlackPixel(d, screen));
  XSelectInput(d, w, ExposureMask | StructureNotifyMask);
  XMapWindow(d, w);
  XSync(d, False);
  if (gXErrors != 0) return -1;
  // The image is the process's own (no request frees it), freed however the preview ends.
  const auto destroy = [](XImage* image) { XDestroyImage(image); };
  const std::unique_ptr<XImage, decltype(destroy)> img(
      MakeImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), picture), destroy);
  gGc = XCreateGC(d, w, 0, nullptr);
  bool alive = true;
  while (alive) {
    while (alive && XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == Expose && e.xexpose.count == 0 && img)
        XPutImage(d, w, gGc, img.get(), 0, 0, 0, 0, static_cast<unsigned>(picture.width),
                  static_cast<unsigned>(picture.height));
      if (e.type == DestroyNotify && e.xdestroywindow.window == w) alive = false;
    }
    if (!alive || PlatTakeQuitSignal() || gXErrors != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XFreeGC(d, gGc);
  gGc = nullptr;
  if (alive) XDestroyWindow(d, w);
  XSync(d, False);
  return 0;
}
}  // namespace

int PlatX11ShowPreview(uint64_t parent, const PreviewPicture& picture) {
  // The server may go away under the preview as under the engine's windows.
  PlatX11CatchLostConnections();
  gDisplay = XOpenDisplay(nullptr);
  if (!gDisplay) return -1;
  XErrorHandler previous = XSetErrorHandler(CountXError);
  gXErrors = 0;
  int result = -1;
  try {
    const PlatDisplayCalls display_calls;
    result = ShowIn(parent, picture);
    XCloseDisplay(gDisplay);
    gDisplay = nullptr;
  } catch (const PlatDisplayGone&) {
    result = -1;
  }
  XSetErrorHandler(previous);
  return result;
}
