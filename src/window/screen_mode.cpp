// Screen modes: the fit of window 0's picture, full screen and back.
#include "window/screen_mode.h"

#include "window/menu.h"

#include <algorithm>

#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "media/media.h"
#include "platform/message_box.h"
#include "platform/plat_window.h"
#include "render/render.h"
#include "window/window.h"

// Shared by the fit, the mode switches and the coordinate mapping below; its saved sizes are
// filled by ScreenToFullscreen and emptied by RestoreWindowed.
ScreenState gScreen;

namespace {
// A fitted display wider or taller than this is refused with a report instead of being allocated.
constexpr int64_t kMaxDisplaySide = 8192;
// The frame parts a full-screen window loses: border, dialog frame, system
// menu, sizing frame and minimise box.
constexpr uint32_t kFullScreenStyleMask = 0xFF31FFFFu;

// Window 0's context; callers check it for null before use.
WindowContext* Main() { return gWinRecords.windows[0]; }

// Centres the picture in the area: a 1440 x 1080 display in a 1920 x 1080 area gives offsets 240
// and 0. A display larger than the area (the covering fit) gives negative offsets, cropping both
// sides equally.
void SetOffsets(int area_w, int area_h) {
  gScreen.picture_offset_x = (area_w - gRender.display_width) / 2;
  gScreen.picture_offset_y = (area_h - gRender.display_height) / 2;
  gRender.screen_area_width = area_w;
  gRender.screen_area_height = area_h;
}

// Either GPU path needs its device rebuilt after the display or window size changes.
void SetDeviceResetWhenGpu() {
  if (gDrawing.gpu_drawing || gDrawing.present_with_gpu) gDrawing.gpu_reset_pending = 1;
}

// Follows the monitor under window 0's centre: its rectangle and the desktop size.
int TrackMonitor() {
  WinRect r{};
  // When the window's rectangle cannot be read, the monitor fields keep their last values and 0 is
  // returned.
  if (!WinGetWindowRect(0, &r)) return 0;
  PlatRect b{};
  const int device = PlatDisplayAt(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2, &b);
  gWinState.size.monitor_left = b.left;
  gWinState.size.monitor_top = b.top;
  gWinState.size.monitor_width = b.right - b.left;
  gWinState.size.monitor_height = b.bottom - b.top;
  // The desktop size used by the fit's half-desktop rule is this monitor's size.
  gCaps.desktop_width = gWinState.size.monitor_width;
  gCaps.desktop_height = gWinState.size.monitor_height;
  gWinState.size.display_device = device;
  return device;
}

uint32_t WindowedStyle(uint32_t style) {
  // Puts back the frame parts that full screen removed and drops the popup style; the sizing frame
  // comes back only for a resizable window.
  style = (style | kWsBorder | kWsDlgFrame | kWsSysMenu | kWsThickFrame | kWsMinimizeBox) & ~kWsPopup;
  if (!gWinRecords.resizable) style &= ~kWsThickFrame;
  return style;
}

// Back to the window with the sizes saved at the switch (also after a failed
// switch); the full-screen flag is already clear.
void RestoreWindowed(WindowContext* c) {
  if (c->handle >= 0) PlatWindowSetFullscreen(c->handle, 0, 0, 0);
  gRender.full_screen = 0;
  gRender.full_screen_pending = 0;
  // While quitting, the style and the final windowed sizing are skipped.
  if (!gRun.quit_flag) WinSetStyle(0, WindowedStyle(c->style));

  // The sizes are copied to locals because the saved fields are cleared below, so a second restore
  // cannot apply them again.
  int client_w = gScreen.saved_client_width, client_h = gScreen.saved_client_height;
  int display_w = gScreen.saved_display_width, display_h = gScreen.saved_display_height;
  const bool from_maximised = gScreen.maximised != 0;
  // This branch needs the pre-maximise sizes to have been recorded (both above 0), and it consumes
  // them.
  if (from_maximised && gWinState.size.saved_client_width > 0 && gWinState.size.saved_client_height > 0) {
    // Full screen began in a maximised window: back to the sizes before maximising.
    client_w = gWinState.size.saved_client_width;
    client_h = gWinState.size.saved_client_height;
    display_w = gWinState.size.saved_display_width;
    display_h = gWinState.size.saved_display_height;
    gWinState.size.saved_client_width = gWinState.size.saved_client_height = 0;
    gWinState.size.saved_display_width = gWinState.size.saved_display_height = 0;
  }
  gScreen.saved_client_width = gScreen.saved_client_height = 0;
  gScreen.saved_display_width = gScreen.saved_display_height = 0;
  // A saved size of 0 keeps whatever client size the full-screen session left.
  if (client_w > 0 && client_h > 0) {
    gWinState.size.client_width = client_w;
    gWinState.size.client_height = client_h;
  }
  // The image first: the display size follows only a successful reallocation.
  if (display_w > 0 && display_h > 0) WinSetDisplaySize(display_w, display_h);
  SetDeviceResetWhenGpu();

  for (int i = 0; i < kWindowCount; ++i) {
    WindowContext* w = gWinRecords.windows[i];
    // Only windows whose place was saved and that still have a handle are moved back.
    if (!gScreen.saved_rect_valid[i] || !w || w->handle < 0) continue;
    const int32_t* r = gScreen.saved_rects[i];
    // A window that was maximised is un-maximised and centred at its pre-maximise client size, not
    // put at the place saved while it was maximised.
    if (i == 0 && from_maximised) {
      PlatWindowShow(w->handle, kPlatRestore);
      const WinPoint at = WinCentredClient(0, client_w, client_h);
      PlatWindowSetClientRect(w->handle, at.x, at.y, client_w, client_h);
    } else {
      PlatWindowSetPlace(w->handle, PlatWindowPlace{r[0], r[1], r[2], r[3]});
    }
    // Each saved place is used once.
    gScreen.saved_rect_valid[i] = 0;
  }
  gScreen.maximised = 0;
  gWinState.size.frame_added = 0;
  gWinState.size.restore_pending = 0;
  // Windowed, the picture starts at the client's corner and no screen area is recorded.
  gScreen.picture_offset_x = gScreen.picture_offset_y = 0;
  gRender.screen_area_width = gRender.screen_area_height = 0;
  // The window may now sit on another monitor, so the monitor's size and device are read again.
  TrackMonitor();
  // Windowed again: the client is fitted as every windowed size is (the game
  // may have taken a new size in full screen), and the player's size limits
  // are back.
  if (!gRun.quit_flag) WinSizeWindowed(gWinState.size.client_width, gWinState.size.client_height);
}
}  // namespace

ScreenFit ScreenFitArithmetic(int mode, bool maximised_window, int64_t w, int64_t h, int64_t W, int64_t H,
                              int64_t desktop_w, int64_t desktop_h) {
  // Zero-initialised: a non-positive picture size returns 0 x 0 with kind 0.
  ScreenFit f;
  if (w <= 0 || h <= 0) return f;
  // The desktop clamp below also uses this overridden mode, so a maximised window's fit can be
  // halved.
  if (maximised_window) mode = 1;
  switch (mode) {
    // Mode 1 keeps the smaller scale. For 640 x 480 in 1920 x 1080, 480*1920/640 = 1440 > 1080, so
    // the result is 640*1080/480 = 1440 wide by 1080 high, kind 2.
    case 1:
      if (H > h * W / w) f = {W, h * W / w, 1};
      else f = {w * H / h, H, 2};
      break;
    // Mode 2 keeps the larger scale: the same input gives 1920 x 1440, kind 1, which overflows the
    // area's height. Integer division truncates in both modes.
    case 2:
      if (H <= h * W / w) f = {W, h * W / w, 1};
      else f = {w * H / h, H, 2};
      break;
    case 3: f = {W, H, 3}; break;
    default: f = {w, h, 0}; break;
  }
  // The kind stays as chosen even when the size is replaced by half the desktop.
  if (mode != 2 && (f.width > desktop_w || f.height > desktop_h)) {
    f.width = desktop_w / 2;
    f.height = desktop_h / 2;
  }
  return f;
}

int ScreenComputeFitSize(int lw, int lh, int area_w, int area_h) {
  if (lw <= 0 || lh <= 0 || area_w <= 0 || area_h <= 0) return 0;
  // Only a maximised window that is not in full screen counts; in full screen the configured fit
  // mode applies.
  const bool maximised_window = !gScreen.full_screen && gScreen.maximised;
  const ScreenFit f = ScreenFitArithmetic(gScreen.fit_mode, maximised_window, lw, lh, area_w, area_h,
                                          gCaps.desktop_width, gCaps.desktop_height);
  // The kind is recorded even when the size is refused below.
  gScreen.fit_kind = f.kind;
  if (f.width <= 0 || f.height <= 0) return 0;
  if (f.width > kMaxDisplaySide || f.height > kMaxDisplaySide) {
    ShowMessageBox("", "ＣＧサイズが大きすぎます。X=%lld, Y=%lld"_sj, static_cast<long long>(f.width),
                   static_cast<long long>(f.height));
    ErrReport(kErrOutOfMemory, 1);
    return -1;
  }
  const int dw = static_cast<int>(f.width), dh = static_cast<int>(f.height);
  // The image is reallocated only when the size changes or no image exists yet; a failure returns
  // before the offsets are updated.
  if (dw != gRender.display_width || dh != gRender.display_height || !gRender.screen_buffer) {
    if (WinSetDisplaySize(dw, dh) != 0) return -1;
  }
  SetOffsets(area_w, area_h);
  return 0;
}

int ScreenComputeFitSize(int area_w, int area_h) {
  const WindowContext* c = Main();
  if (!c) return 0;
  // The context's client size serves as window 0's logical picture size.
  return ScreenComputeFitSize(c->client_width, c->client_height, area_w, area_h);
}

bool ScreenSearchMode(const std::vector<PlatDisplayMode>& modes, int desktop_w, int desktop_h, int logical_w,
                      int logical_h, int depth, int* width, int* height) {
  if (desktop_h <= 0) return false;
  // The aspect key is in thousandths: 1920 x 1080 and 1280 x 720 both give 1777, while 1366 x 768
  // gives 1778 and is skipped.
  const int64_t key = int64_t{1000} * desktop_w / desktop_h;
  int best_w = INT32_MAX, best_h = INT32_MAX;
  bool found = false;
  // At most the first 10000 modes are examined.
  for (size_t i = 0; i < modes.size() && i < 10000; ++i) {
    const PlatDisplayMode& m = modes[i];
    if (m.height <= 0) continue;
    if (int64_t{1000} * m.width / m.height != key || m.width < logical_w || m.height < logical_h || m.depth != depth)
      continue;
    // A mode replaces the best only when it is smaller in both sides; when nothing matches, the
    // outputs are left untouched.
    if (m.width < best_w && m.height < best_h) {
      best_w = m.width;
      best_h = m.height;
      found = true;
    }
  }
  if (found) {
    *width = best_w;
    *height = best_h;
  }
  return found;
}

int ScreenToFullscreen(int) {
  WindowContext* c = Main();
  if (!c || c->handle < 0) return 0;
  // By default, full screen uses the monitor's own size (kind 1, with the monitor's mode kept).
  const int device = TrackMonitor();
  const int desk_w = gWinState.size.monitor_width, desk_h = gWinState.size.monitor_height;

  // Every open engine window's place (its frame's corner and client size),
  // restored on the way back.
  for (int i = 0; i < kWindowCount; ++i) {
    WindowContext* w = gWinRecords.windows[i];
    int32_t* r = gScreen.saved_rects[i];
    PlatWindowPlace place;
    // A place is valid only for a window that exists, has a handle and whose place could be read.
    gScreen.saved_rect_valid[i] = w && w->handle >= 0 && PlatWindowGetPlace(w->handle, &place) ? 1 : 0;
    if (gScreen.saved_rect_valid[i]) {
      r[0] = place.frame_x;
      r[1] = place.frame_y;
      r[2] = place.width;
      r[3] = place.height;
    }
  }
  // These are saved before the client size is overwritten with the target below.
  gScreen.saved_client_width = gWinState.size.client_width;
  gScreen.saved_client_height = gWinState.size.client_height;
  gScreen.saved_display_width = gRender.display_width;
  gScreen.saved_display_height = gRender.display_height;

  int target_w = desk_w, target_h = desk_h, kind = 1;
  // Kind 2 asks the platform for a mode change. It is used only when mode change and search are
  // both on, gEmote is not loaded, and a mode holds the logical size.
  if (gScreen.mode_change && gScreen.full_screen_search && !gEmote.loaded &&
      ScreenSearchMode(PlatDisplayModes(device), desk_w, desk_h, c->client_width, c->client_height,
                       gScreen.full_screen_depth, &target_w, &target_h))
    kind = 2;

  // The flags are set before the fit, so the fit no longer treats window 0 as maximised.
  gScreen.full_screen = 1;
  gRender.full_screen = 1;
  gRender.full_screen_pending = 1;
  if (gDrawing.gpu_drawing || gDrawing.present_with_gpu) gDrawing.gpu_reset_pending = 1;
  gWinState.size.client_width = target_w;
  gWinState.size.client_height = target_h;
  // The fit's result is not checked; the switch continues either way.
  ScreenComputeFitSize(target_w, target_h);
  WinSetStyle(0, (c->style | kWsPopup) & kFullScreenStyleMask);

  if (!PlatWindowSetFullscreen(c->handle, kind, target_w, target_h)) {
    // On refusal, the pending reset is withdrawn and the full-screen flag is cleared first, as
    // RestoreWindowed expects.
    if (gDrawing.gpu_drawing || gDrawing.present_with_gpu) gDrawing.gpu_reset_pending = 0;
    gScreen.full_screen = 0;
    RestoreWindowed(c);
    if (kind == 2)
      ShowMessageBox("", "PC環境が %d x %d 解像度でのフルスクリーンに対応していません。"_sj, target_w, target_h);
    else ErrReport(kErrDisplayModeRefused, 0);
    return 0;
  }
  gRender.full_screen_pending = 0;
  // The bands beside the fitted picture start black; the next frame paints the picture.
  PlatWindowErase(c->handle);
  // The bar is rebuilt under the new style, from window 0's menu path.
  MenuSetBarFromObject(gWinState.menu_path[0].c_str(), 0);
  return 0;
}

int ScreenToWindowed(int) {
  WindowContext* c = Main();
  // The flag is cleared even when window 0 does not exist.
  gScreen.full_screen = 0;
  if (!c) return 0;
  RestoreWindowed(c);
  // The bar is not rebuilt while quitting.
  if (!gRun.quit_flag) MenuSetBarFromObject(gWinState.menu_path[0].c_str(), 0);
  return 0;
}

int ScreenSetMode(int mode) {
  // Any mode other than 1 means windowed; 1 is returned only when a switch was made.
  if (mode == 1) {
    if (gScreen.full_screen) return 0;
    ScreenToFullscreen(0);
    return 1;
  }
  if (!gScreen.full_screen) return 0;
  ScreenToWindowed(0);
  gScreen.maximised = 0;
  return 1;
}

namespace {
// Division rounding up (towards +infinity), for any signs.
int64_t CeilDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // Truncating division already rounds up when the signs differ, so only an inexact quotient with
  // like signs needs one more: 7/2 gives 4, -7/2 gives -3. b must be nonzero.
  if ((a % b != 0) && ((a < 0) == (b < 0))) ++q;
  return q;
}
}  // namespace

// Rounds up, where the way back rounds down: a point set is the point read back
// whenever the picture is shown at its size or larger.
void ScreenLogicalToWindow(int64_t lx, int64_t ly, int64_t* wx, int64_t* wy) {
  const WindowContext* c = Main();
  int64_t x = lx, y = ly;
  // Example: with a logical width of 640 shown at 960, lx 3 gives ceil(2880/640) = 5, and the way
  // back gives 5*640/960 = 3.
  if (c && c->client_width > 0 && gRender.display_width > 0) x = CeilDiv(x * gRender.display_width, c->client_width);
  if (c && c->client_height > 0 && gRender.display_height > 0)
    y = CeilDiv(y * gRender.display_height, c->client_height);
  *wx = x + gScreen.picture_offset_x;
  *wy = y + gScreen.picture_offset_y;
}

void ScreenWindowToLogical(int64_t wx, int64_t wy, int64_t* lx, int64_t* ly) {
  const WindowContext* c = Main();
  // The offset is removed first. The division truncates toward zero, so a point just left of or
  // above the picture reads back as 0.
  int64_t x = wx - gScreen.picture_offset_x, y = wy - gScreen.picture_offset_y;
  // Without a display size, only the offset is removed.
  if (c && gRender.display_width > 0 && gRender.display_height > 0) {
    x = x * c->client_width / gRender.display_width;
    y = y * c->client_height / gRender.display_height;
  }
  *lx = x;
  *ly = y;
}

void ScreenBlitToWindow(WindowContext* c) {
  if (!c) return;
  c->dib.width = 1;
  c->dib.height = -1;
  // The record's size is set either way; the window is erased only when it has a handle.
  if (c->handle >= 0) PlatWindowErase(c->handle);
}
