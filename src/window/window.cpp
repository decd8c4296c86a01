// The four window contexts, window creation and the small window operations.
// The window procedure is in window_proc.cpp.
#include "window/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "common/error_codes.h"
#include "platform/message_box.h"
#include "common/sjis_text.h"
#include "core/run_state.h"
#include "core/error_report.h"
#include "window/input.h"
#include "window/menu.h"
#include "core/settings.h"
#include "image/image.h"
#include "platform/platform.h"
#include "render/render.h"

WindowState gWinState;

namespace {
// The frame the desktop draws around a client area, in the sizes the engine
// reckons with: a sizing frame is 8 pixels on each side, a fixed frame 3, a thin
// border 1, a caption 23 (17 for a tool window). Only these numbers enter the
// engine's arithmetic, so sizes stay exact whatever the window manager draws.
constexpr int kSizingFrame = 8;
constexpr int kFixedFrame = 3;
constexpr int kThinBorder = 1;
constexpr int kCaption = 23;
constexpr int kToolCaption = 17;

uint32_t PlatFlagsFromStyle(uint32_t style, uint32_t ex_style) {
  uint32_t f = 0;
  if ((style & kWsCaption) == 0 && (style & kWsThickFrame) == 0) f |= kPlatWinBorderless;
  if (style & kWsThickFrame) f |= kPlatWinResizable;
  if (ex_style & kWsExTopmost) f |= kPlatWinTopmost;
  if (ex_style & kWsExToolWindow) f |= kPlatWinUtility;
  return f;
}

WindowContext* Ctx(int window) { return window >= 0 && window < kWindowCount ? gWinRecords.windows[window] : nullptr; }

// Where a span of the given length starts when it is to start at want and
// lie within the area [start, start + length): as near want as the area allows
// (at its start when the span is longer than the area).
int Inside(int want, int start, int length, int span) { return std::max(start, std::min(want, start + length - span)); }

// Where the frame's top-left corner goes to centre a client of w x h in the
// work area, the frame (of the given outer rectangle about a client at 0, 0)
// kept inside it as far as the area allows.
WinPoint CentredFrame(const PlatDisplayInfo& d, int w, int h, const WinRect& outer) {
  return WinPoint{
      Inside(d.usable_x + d.usable_width / 2 - w / 2, d.usable_x, d.usable_width, outer.right - outer.left),
      Inside(d.usable_y + d.usable_height / 2 - h / 2, d.usable_y, d.usable_height, outer.bottom - outer.top)};
}
}  // namespace

bool WinWorkAreaRoom(uint32_t style, uint32_t ex_style, int* width, int* height) {
  const PlatDisplayInfo d = PlatGetDisplayInfo();
  const WinRect frame = WinAdjustRect(WinRect{0, 0, 0, 0}, style, ex_style);
  *width = d.usable_width - (frame.right - frame.left);
  *height = d.usable_height - (frame.bottom - frame.top);
  return *width > 0 && *height > 0;
}

void WinKeepInWorkArea(int window) {
  WinRect outer{};
  int x = 0, y = 0;
  if (!WinGetWindowRect(window, &outer) || !WinFrameCorner(window, &x, &y)) return;
  const PlatDisplayInfo d = PlatGetDisplayInfo();
  if (d.usable_width <= 0 || d.usable_height <= 0) return;
  const int to_x = Inside(x, d.usable_x, d.usable_width, outer.right - outer.left);
  const int to_y = Inside(y, d.usable_y, d.usable_height, outer.bottom - outer.top);
  if (to_x != x || to_y != y) WinSetPos(window, to_x, to_y);
}

WinPoint WinCentredClient(int window, int width, int height) {
  const WindowContext* c = Ctx(window);
  if (!c) return WinPoint{0, 0};
  const WinRect outer = WinAdjustRect(WinRect{0, 0, width, height}, c->style, c->ex_style);
  const WinPoint corner = CentredFrame(PlatGetDisplayInfo(), width, height, outer);
  return WinPoint{corner.x - outer.left, corner.y - outer.top};
}

// ---- Contexts ---------------------------------------------------------------------------
void WinResetContext(WindowContext* c, int index) {
  c->index = index;
  c->opacity = 0;
  c->shown = 0;
  c->class_registered = 0;
  c->active = 0;
  c->root = nullptr;
  LayerRecordRelease(c->window_layer);  // the context owns its window layer
  c->window_layer = nullptr;
  c->paint_pending = 0;
  c->handle = -1;
  gInput.mouse_moved = 0;
  gInput.wheel_delta = 0;
}

int WinAllocContexts() {
  for (int i = 0; i < kWindowCount; ++i) {
    if (!gWinRecords.windows[i]) gWinRecords.windows[i] = new (std::nothrow) WindowContext{};
    if (!gWinRecords.windows[i]) return -1;
    WinResetContext(gWinRecords.windows[i], i);
    gWinRecords.object_ids[i] = 0xFFFFFFFFu;
  }
  return 0;
}

void WinInitDibHeader(WindowContext* c) {
  c->dib = WinDibHeader{};
  c->dib.size = 40;
  c->dib.width = c->client_width;
  c->dib.height = c->client_height;
  c->dib.planes = 1;
  c->dib.bit_count = 32;
}

void WinInitContext(int window, const char* caption) {
  WindowContext* c = Ctx(window);
  if (!c) return;
  std::memset(c->monitor_record, 0, sizeof c->monitor_record);
  c->monitor_record[0] = 100;
  c->client_rect = WinRect{0, 0, c->client_width, c->client_height};
  WinInitDibHeader(c);
  if (caption && caption != c->caption) {
    std::strncpy(c->caption, caption, sizeof c->caption - 1);
    c->caption[sizeof c->caption - 1] = '\0';
  }
  if (window >= 1) c->shown = 1;
  c->opacity = 256;
  c->close_mode = 1;
  c->movable = 1;
  c->maximise_to_full_screen = window == 0 ? 1 : 0;
  c->options[0] = c->options[1] = c->options[2] = 1;
}

// ---- Frames --------------------------------------------------------------------------------
WinRect WinAdjustRect(WinRect r, uint32_t style, uint32_t ex_style) {
  int border = 0;
  if (style & kWsThickFrame) {
    border = kSizingFrame;
  } else if (style & kWsDlgFrame) {
    border = kFixedFrame;
  } else if (style & kWsBorder) {
    border = kThinBorder;
  }
  int caption = (style & kWsCaption) == kWsCaption ? ((ex_style & kWsExToolWindow) ? kToolCaption : kCaption) : 0;
  return WinRect{r.left - border, r.top - border - caption, r.right + border, r.bottom + border};
}

void WinClientFromRect(uint32_t style, uint32_t ex_style, int* frame_width, int* frame_height) {
  WinRect r = WinAdjustRect(WinRect{0, 0, 320, 240}, style, ex_style);
  *frame_width = r.right - r.left - 320;
  *frame_height = r.bottom - r.top - 240;
}

void WinRectFromClient(int window, int* frame_width, int* frame_height) {
  WindowContext* c = Ctx(window);
  if (!c) {
    *frame_width = *frame_height = 0;
    return;
  }
  WinClientFromRect(c->style, c->ex_style, frame_width, frame_height);
}

bool WinGetWindowRect(int window, WinRect* out) {
  WindowContext* c = Ctx(window);
  int x, y, w, h;
  if (!c || !PlatWindowGetClientRect(c->handle, &x, &y, &w, &h)) return false;
  *out = WinAdjustRect(WinRect{x, y, x + w, y + h}, c->style, c->ex_style);
  return true;
}

void WinSetWindowRect(int window, int left, int top, int width, int height) {
  WindowContext* c = Ctx(window);
  if (!c || c->handle < 0) return;
  WinRect f = WinAdjustRect(WinRect{0, 0, 0, 0}, c->style, c->ex_style);
  PlatWindowSetClientRect(c->handle, left - f.left, top - f.top, width - (f.right - f.left),
                          height - (f.bottom - f.top));
}

// ---- Creation -------------------------------------------------------------------------------
int WinCreate(int window, int /*show_command*/, const char* /*class_name*/, const char* caption, const WinPoint* at) {
  WindowContext* c = Ctx(window);
  if (!c) return 0;
  c->class_registered = 1;  // the desktop needs no class; the byte says this context has one

  uint32_t style = kWinDefaultStyle;
  if (window == 0) {
    if (gWinRecords.resizable) style |= kWsThickFrame;
    if (gWinRecords.frame_kind == 0) style = kWinPopupStyle;
  }
  uint32_t ex_style = 0;
  if (gWinRecords.frame_kind == 1) {
    ex_style = gPackage.screen_saver_mode ? uint32_t{kWsExTopmost} : 0u;
  } else {
    ex_style = window == 0 ? uint32_t{kWsExToolWindow} : 0u;
  }
  c->style = style;
  c->ex_style = ex_style;

  // Window 0 opens with its logical size as its client, or where that and
  // its frame do not fit the work area, the largest client at the picture's
  // proportions that does: a picture larger than the screen is shown whole,
  // scaled, in a window the player can reach.
  int client_w = c->client_width, client_h = c->client_height;
  if (window == 0) WinFitClient(c->client_width, c->client_height, &client_w, &client_h);
  WinRect outer = WinAdjustRect(WinRect{0, 0, client_w, client_h}, style, ex_style);

  // The frame's corner: where asked, else centred by the client size with
  // the frame kept inside the work area; the client lies inside the frame.
  int x = 0, y = 0;
  const PlatDisplayInfo d = PlatGetDisplayInfo();
  if (at) {
    x = at->x;
    y = at->y;
  } else if (!(window >= 1 && gWinRecords.frame_kind != 0) && d.usable_width > 0 && d.usable_height > 0) {
    const WinPoint corner = CentredFrame(d, client_w, client_h, outer);
    x = corner.x;
    y = corner.y;
  }

  PlatWindowParams p;
  p.window = window;
  p.caption = caption ? caption : "";
  p.x = x - outer.left;
  p.y = y - outer.top;
  p.width = client_w;
  p.height = client_h;
  p.flags = PlatFlagsFromStyle(style, ex_style);
  p.shown = false;
  // A window manager's own frame takes the engine's frame's corner.
  p.frame_left = -outer.left;
  p.frame_top = -outer.top;
  int handle = PlatWindowCreate(p);
  if (handle < 0) return 0;
  c->handle = handle;
  // The client it opened with is window 0's client size, and the picture is
  // shown at that size (the start-up display size, half the desktop for a
  // picture larger than the desktop, is only a stand-in until then).
  if (window == 0) WinTakeClientSize(client_w, client_h);
  // The system menu's "ウィンドウサイズ初期化" has no desktop menu to live in here;
  // its command (kWinMenuResetItem) is handled all the same when it arrives.
  if (WinCreateLayer(window, c->client_width, c->client_height) != 0) return 0;
  if (window == 0) WinApplyTrackLimits(c);
  WinTrackGeometry(window);
  return 1;
}

void WinCreateMenuStrip() {
  WindowContext* w0 = gWinRecords.windows[0];
  if (!w0 || gWinState.menu_strip_handle >= 0) return;
  PlatWindowParams p;
  p.window = kPlatMenuStripWindow;
  p.caption = "tvMncl";
  p.width = w0->client_width;
  p.height = gMenu.menu_height;
  p.flags = kPlatWinBorderless | kPlatWinUtility;
  p.shown = false;
  gWinState.menu_strip_handle = PlatWindowCreate(p);
}

void WinShow(int window, bool show) {
  WindowContext* c = Ctx(window);
  if (!c || c->handle < 0) return;
  // The desktop shows the window when it gets to it; the window procedure
  // hears of it (kWmShowWindow). Nothing here waits for it.
  PlatWindowShow(c->handle, show ? kPlatShow : kPlatHide);
  // The first show of the main window brings it forward with the keyboard
  // (once it is on the screen), as a program's new window is; without a
  // window manager nothing else would.
  if (show && !c->show_asked && window == 0) PlatWindowRaise(c->handle);
  if (show) c->show_asked = 1;
}

void WinDestroy(int window) {
  WindowContext* c = Ctx(window);
  if (!c || c->handle < 0) return;
  PlatMessage m;
  m.window = window;
  m.message = kWmDestroy;
  WinDispatch(c, m);
  PlatWindowDestroy(c->handle);
  c->handle = -1;
  c->active = 0;
  // The strip is owned by window 0 and goes with it.
  if (window == 0 && gWinState.menu_strip_handle >= 0) {
    PlatWindowDestroy(gWinState.menu_strip_handle);
    gWinState.menu_strip_handle = -1;
  }
}

// ---- Small window operations --------------------------------------------------------------
void WinSetPos(int window, int x, int y) {
  WindowContext* c = Ctx(window);
  if (!c || c->handle < 0) return;
  // The frame's corner goes to (x, y): the window manager's frame where one
  // is drawn, else the frame the engine reckons with.
  WinRect f = WinAdjustRect(WinRect{0, 0, 0, 0}, c->style, c->ex_style);
  PlatWindowMoveFrame(c->handle, x, y, -f.left, -f.top);
}

bool WinFrameCorner(int window, int* x, int* y) {
  WindowContext* c = Ctx(window);
  if (!c || c->handle < 0) return false;
  if (PlatWindowFrameCorner(c->handle, x, y)) return true;
  WinRect outer{};
  if (!WinGetWindowRect(window, &outer)) return false;
  *x = outer.left;
  *y = outer.top;
  return true;
}

uint32_t WinGetLong(int window) {
  WindowContext* c = Ctx(window);
  return c ? c->style : 0;
}

void WinSetStyle(int window, uint32_t style) {
  WindowContext* c = Ctx(window);
  if (!c) return;
  c->style = style;
  if (c->handle < 0) return;
  // The client keeps its place and size: the desktop draws the new frame
  // around it. (Keeping the outer rectangle instead would hand the desktop
  // a smaller client for a moment, which a window manager keeps as the size
  // to restore a maximised window to.)
  PlatWindowSetFlags(c->handle, PlatFlagsFromStyle(style, c->ex_style));
  // A sizing frame that came or went changes what the player may size.
  if (window == 0) WinApplyTrackLimits(c);
}

void WinSetZOrder(int window, int after) {
  WindowContext* c = Ctx(window);
  if (!c || c->handle < 0) return;
  switch (after) {
    case -1:
      c->ex_style |= kWsExTopmost;
      PlatWindowSetFlags(c->handle, PlatFlagsFromStyle(c->style, c->ex_style));
      break;
    case -2:
      c->ex_style &= ~kWsExTopmost;
      PlatWindowSetFlags(c->handle, PlatFlagsFromStyle(c->style, c->ex_style));
      break;
    case kWinZTop: PlatWindowPlaceOnTop(c->handle); break;  // the keyboard stays where it is
    case kWinZBottom: PlatWindowLower(c->handle); break;
    case kWinZBehindMain: {
      const WindowContext* main = Ctx(0);
      if (window != 0 && main && main->handle >= 0) PlatWindowPlaceBehind(c->handle, main->handle);
      break;
    }
    default: break;
  }
}

int WinFlash(int window, int count, int /*timeout*/) {
  WindowContext* c = Ctx(window);
  if (!c || c->handle < 0) return -1;
  PlatWindowFlash(c->handle, count);
  return 0;
}

std::optional<std::vector<PlatRect>> WinRegionFromPixels(const uint32_t* pixels, int width, int height) {
  std::vector<PlatRect> rects;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    int x = 0;
    while (x < width) {
      if (row[x] == 0xFF000000u) {
        ++x;
        continue;
      }
      int start = x;
      while (x < width && row[x] != 0xFF000000u) ++x;
      if (rects.size() + 1 >= 2000) return std::nullopt;
      rects.push_back(PlatRect{start, y, x, y + 1});
    }
  }
  return rects;
}

int WinSetShapeFromPixels(int window, const uint8_t* bgra, int width, int height, int stride) {
  WindowContext* c = Ctx(window);
  if (!c || c->handle < 0 || !bgra || width <= 0 || height <= 0 || stride < width * 4) return -1;
  std::vector<uint32_t> copy(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bgra + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < width; ++x)
      copy[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          0xFF000000u | static_cast<uint32_t>(src[4 * x]) | static_cast<uint32_t>(src[4 * x + 1]) << 8 |
          static_cast<uint32_t>(src[4 * x + 2]) << 16;
  }
  gWinState.shape_pixels.swap(copy);
  auto region = WinRegionFromPixels(gWinState.shape_pixels.data(), width, height);
  if (!region) return -1;
  PlatWindowSetShape(c->handle, *region);
  return 0;
}

int WinSetShapeFromImage(int window, const LayerRecord* record) {
  const uint8_t* pixels = nullptr;
  int w = 0, h = 0, stride = 0;
  if (!record || !LayerRecordPixels(record, &pixels, &w, &h, &stride)) return -1;
  return WinSetShapeFromPixels(window, pixels, w, h, stride);
}

void WinDeleteGdiObject() {
  gWinState.shape_pixels.clear();
  gWinState.shape_pixels.shrink_to_fit();
}

int WinReallocScreenImage(int width, int height) {
  if (width > 8192 || height > 8192) {
    ShowMessageBox("", "ＣＧサイズが大きすぎます。X=%d, Y=%d"_sj, width, height);
    ErrReport(kErrOutOfMemory, 1);
    return -1;
  }
  const size_t w = static_cast<size_t>(width < 0 ? 0 : width);
  const size_t h = static_cast<size_t>(height < 0 ? 0 : height);
  void* p = nullptr;
  if (gWinState.screen_alloc_failures > 0) {
    --gWinState.screen_alloc_failures;
  } else {
    p = std::realloc(gRender.screen_buffer, 4 * w + 4 * w * h + 4);
  }
  if (!p) {
    ErrReportF(kErrLoadNoMemory, 1, {"screen"});
    return -1;
  }
  gRender.screen_buffer = static_cast<uint8_t*>(p);
  gRender.screen_width = static_cast<int>(w);
  gRender.screen_height = static_cast<int>(h);
  return 0;
}

int WinSetDisplaySize(int width, int height) {
  if (width <= 0 || height <= 0) return -1;
  if (WinReallocScreenImage(width, height) != 0) return -1;
  gRender.display_width = width;
  gRender.display_height = height;
  return 0;
}

void WinTrackGeometry(int window) {
  // The records are written on the main thread only; the frame thread's
  // queries read them under the global lock.
  if (!PlatOnMainThread()) {
    PlatRunOnMain([window] { WinTrackGeometry(window); });
    return;
  }
  WindowContext* c = Ctx(window);
  if (!c || c->handle < 0) return;
  int x, y, w, h;
  if (!PlatWindowGetClientRect(c->handle, &x, &y, &w, &h)) return;
  const bool minimised = PlatWindowIsMinimized(c->handle);
  // Its left and top edges are where its frame stands on the screen: the
  // window manager's frame, where one is drawn.
  WinRect outer = WinAdjustRect(WinRect{x, y, x + w, y + h}, c->style, c->ex_style);
  int fx = 0, fy = 0;
  if (PlatWindowFrameCorner(c->handle, &fx, &fy))
    outer = WinRect{fx, fy, fx + outer.right - outer.left, fy + outer.bottom - outer.top};
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  gWinState.outer[window] = outer;
  gWinState.real_client_width[window] = w;
  gWinState.real_client_height[window] = h;
  gWinState.minimised[window] = minimised ? 1 : 0;
}

void WinResetState() {
  for (int i = 0; i < kWindowCount; ++i) {
    if (gWinRecords.windows[i] && gWinRecords.windows[i]->handle >= 0)
      PlatWindowDestroy(gWinRecords.windows[i]->handle);
    if (gWinRecords.windows[i]) LayerRecordRelease(gWinRecords.windows[i]->window_layer);
    delete gWinRecords.windows[i];
  }
  if (gWinState.menu_strip_handle >= 0) PlatWindowDestroy(gWinState.menu_strip_handle);
  gWinRecords = WindowRecords{};
  gWinState = WindowState{};
}
