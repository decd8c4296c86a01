// The window procedure: one table of messages, each to a small handler.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/message_box.h"
#include "common/sjis_text.h"
#include "core/run_state.h"
#include "core/frame_clock.h"
#include "window/system_command.h"
#include "window/input.h"
#include "window/menu.h"
#include "window/menu_popup.h"
#include "window/screen_mode.h"
#include "core/settings.h"
#include "core/siblings.h"
#include "window/tray_icon.h"
#include "window/window.h"
#include "image/image.h"
#include "media/media.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"

namespace {
constexpr int kTrayIconId = 123;
constexpr int64_t kTrayLButtonDown = 513;
constexpr int64_t kTrayLButtonDblClk = 515;
constexpr int64_t kTrayRButtonUp = 517;

using TouchDecodeGestureFn = int (*)(uint64_t, int64_t);

// The logical picture's aspect ratio, as a real number.
double Aspect() {
  const WindowContext* w0 = gWinRecords.windows[0];
  if (!w0 || w0->client_height == 0) return 1.0;
  return static_cast<double>(w0->client_width) / static_cast<double>(w0->client_height);
}

int Trunc(double v) { return static_cast<int>(v); }

// The largest client at the aspect ratio that the desktop holds.
void LargestFit(double a, int* w, int* h) {
  if (static_cast<double>(gCaps.desktop_width) / a > static_cast<double>(gCaps.desktop_height)) {
    *w = Trunc(gCaps.desktop_height * a);
    *h = gCaps.desktop_height;
  } else {
    *w = gCaps.desktop_width;
    *h = Trunc(gCaps.desktop_width / a);
  }
}

// The largest client the player may give the window: the smaller side of the
// largest fit bounds the height (a picture taller than wide so gets less than
// the desktop holds) and the width follows it.
void LargestTrack(double a, int* w, int* h) {
  int bw, bh;
  LargestFit(a, &bw, &bh);
  *h = std::min(bw, bh);
  *w = Trunc(*h * a);
}

// With a sizing frame the desktop holds window 0 to the player's largest
// size, whoever sizes it: a fit within w x h goes no further.
void WithinTrack(int* w, int* h) {
  const WindowContext* c = gWinRecords.windows[0];
  if (!c || !(c->style & kWsThickFrame)) return;
  int track_w, track_h;
  LargestTrack(Aspect(), &track_w, &track_h);
  *w = std::min(*w, track_w);
  *h = std::min(*h, track_h);
}

// What window 0's client may take when the engine sizes the window (opening,
// the game's commands, coming back from full screen or a maximise): what the
// work area leaves beside the window's frame, so that the frame stays on the
// screen (the desktop when that is not known).
void ClientBound(int* w, int* h) {
  const WindowContext* c = gWinRecords.windows[0];
  if (!c || !WinWorkAreaRoom(c->style, c->ex_style, w, h)) {
    *w = gCaps.desktop_width;
    *h = gCaps.desktop_height;
  }
  WithinTrack(w, h);
}

void SetDeviceResetWhenGpu() {
  if (gDrawing.present_with_gpu || gDrawing.gpu_drawing) gDrawing.gpu_reset_pending = 1;
}

void ChildWindowsFollow() {
  MovieFlashPlace();
  if (gMovie.playing) {
    if (gMovie.use_direct_show) {
      MovieDShowPlaceJump();
    } else {
      MovieMciPlace();
    }
  }
}

int64_t Dispatch(int window, uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
  return WinProc(PlatMakeMessage(window, message, wparam, lparam));
}
}  // namespace

void WinPresent(WindowContext* c) {
  if (c->handle >= 0) PlatWindowBeginPaint(c->handle);
  PresentFrame(c->index);
  SysEditBoxPaint(c);  // the engine's own controls lie over the picture
  MenuBarPaint(c->index);
  if (c->handle >= 0) PlatWindowEndPaint(c->handle);
}

// ---- The procedure -------------------------------------------------------------------------
int64_t WinProc(const PlatMessage& msg) {
  if (msg.window == kPlatMenuStripWindow) return WinAuxProc(msg);
  WindowContext* c = msg.window >= 0 && msg.window < kWindowCount ? gWinRecords.windows[msg.window] : nullptr;
  // A message for a window that is not open (or no longer) has no context.
  if (!c || c->handle < 0) return 0;
  uint32_t busy = gFrameState.wndproc_busy.exchange(1);
  int64_t r = WinDispatch(c, msg);
  gFrameState.wndproc_busy = busy;
  switch (msg.message) {
    case kWmMove:
    case kWmSize:
    case kWmShowWindow:
    case kWmWindowPosChanged:
    case kWmSysCommand:
    case kWmActivate: WinTrackGeometry(msg.window); break;
    default: break;
  }
  return r;
}

namespace {
// The messages are handled in groups: each group answers the messages it
// knows and leaves the rest (no answer) to the next; what no group knows goes
// to the default procedure.
using Answer = std::optional<int64_t>;

Answer PaintAndText(WindowContext* c, const PlatMessage& msg) {
  switch (msg.message) {
    case kWmEraseBkgnd:
      if (!gScreen.full_screen && !gScreen.maximised) return 0;
      return WinDefaultProc(c, msg);
    case kWmPaint: WinPresent(c); return WinDefaultProc(c, msg);
    case kWmChar:
      if (SysEditBoxChar(msg.wparam)) return 0;
      return WinDefaultProc(c, msg);
    case kWmImeComposition:
      if (SysEditBoxCompose(msg.text)) return 0;
      return WinDefaultProc(c, msg);
    default: return std::nullopt;
  }
}

Answer Geometry(WindowContext* c, const PlatMessage& msg) {
  switch (msg.message) {
    case kWmMove: WinOnMove(c); return WinDefaultProc(c, msg);
    case kWmSizing:
      if (msg.lparam) WinOnSizing(c, static_cast<int>(msg.wparam), reinterpret_cast<WinRect*>(msg.lparam));
      return WinDefaultProc(c, msg);
    case kWmGetMinMaxInfo:
      if (msg.lparam) WinOnGetMinMaxInfo(c, reinterpret_cast<WinMinMaxInfo*>(msg.lparam));
      return WinDefaultProc(c, msg);
    case kWmSize: WinOnSize(c); return WinDefaultProc(c, msg);
    case kWmWindowPosChanged: WinOnWindowPosChanged(c); return WinDefaultProc(c, msg);
    case kWmDisplayChange: return WinDefaultProc(c, msg);
    case kWmShowWindow:
      if (msg.wparam) c->ever_shown = 1;
      return WinDefaultProc(c, msg);
    default: return std::nullopt;
  }
}

Answer Commands(WindowContext* c, const PlatMessage& msg) {
  switch (msg.message) {
    case kWmCommand:
      gWinRecords.events.last_menu_command = static_cast<int64_t>(msg.wparam & 0xFFFF);
      return WinDefaultProc(c, msg);
    case kWmSysCommand: {
      int r = WinOnSysCommand(c, msg.wparam, msg.lparam);
      if (r == 0) {
        // The desktop did it before asking: a refused maximise is undone.
        if (msg.lparam == kScAlreadyDone && (msg.wparam & 0xFFF0) == kScMaximize && c->handle >= 0)
          PlatWindowShow(c->handle, kPlatRestore);
        return 0;
      }
      return WinDefaultProc(c, msg);
    }
    case kWmActivate:
      c->active = (msg.wparam & 0xFFFF) != 0 ? 1 : 0;
      WinPresent(c);
      return WinDefaultProc(c, msg);
    case kWmActivateApp: WinPresent(c); return 0;
    case kWmDropFiles: WinOnDropFiles(msg.paths); return WinDefaultProc(c, msg);
    case kWmTrayIcon:
      if (WinOnTrayNotify(c, msg.wparam, msg.lparam) == 1) return 0;
      return WinDefaultProc(c, msg);
    default: return std::nullopt;
  }
}

// A key that went down (a repeat did not) reaches the next sample as pressed,
// as the key the message names and as the key itself (a left or right one).
void NoteKeyDown(const PlatMessage& msg) {
  if (msg.lparam & kKeyWasDown) return;
  InputNotePress(static_cast<int>(msg.wparam & 0xFF));
  InputNotePress(static_cast<int>(msg.lparam & 0xFF));
}

// Alt and the letter a title of the window's menu bar marks open that title's
// menu; the key is the menu's then, not the scripts'. The choice is a menu
// command of window 0, whichever window's bar it came from.
bool MenuBarKey(WindowContext* c, const PlatMessage& msg) {
  uint32_t id = 0;
  if ((msg.lparam & kKeyWasDown) || !MenuBarMnemonic(c->index, msg.wparam, &id)) return false;
  if (id) PlatPost(0, kWmCommand, id);
  return true;
}

Answer Keyboard(WindowContext* c, const PlatMessage& msg) {
  switch (msg.message) {
    case kWmKeyDown:
      SysTextDialogKey(msg.wparam);
      gWinRecords.events.last_key = static_cast<uint32_t>(msg.wparam);
      NoteKeyDown(msg);
      return WinDefaultProc(c, msg);
    case kWmSysKeyDown:
      if (MenuBarKey(c, msg)) return 0;
      NoteKeyDown(msg);
      // F10 and Alt never open the system menu from the keyboard.
      if (msg.wparam == kVkF10 || msg.wparam == kVkAlt) return 0;
      return WinDefaultProc(c, msg);
    default: return std::nullopt;
  }
}

// A press on the window's menu bar is the bar's for as long as it is held:
// the scripts see neither the click nor the button held. A left one on a
// title takes the title (a chosen item is a menu command of window 0).
bool BarPress(WindowContext* c, const PlatMessage& msg, int key) {
  const int x = static_cast<int16_t>(msg.lparam & 0xFFFF), y = static_cast<int16_t>((msg.lparam >> 16) & 0xFFFF);
  const bool on_bar = MenuBarHit(c->index, x, y);
  InputPressTakenByMenu(key, on_bar);
  if (on_bar && key == 1)
    if (uint32_t id = MenuBarClick(c->index, x, y)) PlatPost(0, kWmCommand, id);
  return on_bar;
}

Answer Mouse(WindowContext* c, const PlatMessage& msg) {
  switch (msg.message) {
    case kWmMouseMove: gInput.mouse_moved = 128; return 0;
    case kWmLButtonDown:
      if (!BarPress(c, msg, 1)) WinOnLButtonDown(c, msg.lparam);
      return 0;
    case kWmRButtonDown:
      if (BarPress(c, msg, 2)) return 0;
      gWinRecords.events.mouse_button = 2;
      gInput.key_down[2] = 128;
      InputNotePress(2);
      return 0;
    case kWmMButtonDown:
      if (BarPress(c, msg, 4)) return 0;
      gWinRecords.events.mouse_button = 4;
      gInput.key_down[4] = 128;
      InputNotePress(4);
      return 0;
    case kWmXButtonDown: {
      // A side button is read from the key state alone; its press is noted so
      // that a click between two frames still counts.
      const uint64_t side = (msg.wparam >> 16) & 0xFFFF;
      if (side == 1 || side == 2) InputNotePress(static_cast<int>(4 + side));
      return 0;
    }
    case kWmMouseWheel: gInput.wheel_delta = static_cast<int16_t>(static_cast<uint16_t>(msg.wparam >> 16)); return 0;
    case kWmNcLButtonDown:
      if (gWinState.pause_while_dragging && msg.wparam == kHtCaption) VmPauseBegin();
      return WinDefaultProc(c, msg);
    case kWmNcLButtonUp:
    case kWmLButtonUp:
    case kWmExitSizeMove:
      if (gWinState.pause_while_dragging && gPause.flag) VmPauseEnd();
      return WinDefaultProc(c, msg);
    case kWmNcLButtonDblClk:
      if (WinOnCaptionDoubleClick(c) == 1) return 0;
      return WinDefaultProc(c, msg);
    case kWmGesture: {
      auto decode = reinterpret_cast<TouchDecodeGestureFn>(gTouchEntries[1]);
      // A decoded gesture is a click; no box interrupts the player.
      if (gCaps.os_version >= 80 && decode && decode(msg.wparam, msg.lparam) != 0) WinOnLButtonDown(c, msg.lparam);
      return WinDefaultProc(c, msg);
    }
    default: return std::nullopt;
  }
}

Answer MoviesAndLifetime(WindowContext* c, const PlatMessage& msg) {
  switch (msg.message) {
    case kWmMciNotify:
    case kWmMovieNotify:
      if (MovieMciDeviceOpen() && msg.wparam == 1 && MovieMciNotifyIsCurrent(msg.lparam)) gMovie.playing = 0;
      return 0;
    case kWmMovieEvent:
      if (MovieDShowPollEnd()) gMovie.playing = 0;
      return WinDefaultProc(c, msg);
    case kWmClose: WinOnClose(c); return 0;
    case kWmDestroy: WinOnDestroy(c); return WinDefaultProc(c, msg);
    case kWmTvActivateInstance:
      // A second start asks us to come to the front.
      if (PlatWindowIsMinimized(c->handle)) PlatWindowShow(c->handle, kPlatRestore);
      PlatWindowRaise(c->handle);
      return 0;
    default: return std::nullopt;
  }
}
}  // namespace

int64_t WinDispatch(WindowContext* c, const PlatMessage& msg) {
  for (Answer (*group)(WindowContext*, const PlatMessage&) :
       {PaintAndText, Geometry, Commands, Keyboard, Mouse, MoviesAndLifetime})
    if (Answer r = group(c, msg)) return *r;
  return WinDefaultProc(c, msg);
}

int64_t WinDefaultProc(WindowContext* c, const PlatMessage& msg) {
  switch (msg.message) {
    case kWmSysCommand: {
      bool done = msg.lparam == kScAlreadyDone;
      switch (msg.wparam & 0xFFF0) {
        case kScClose: Dispatch(c->index, kWmClose); break;
        case kScMaximize:
          if (!done && c->handle >= 0) PlatWindowShow(c->handle, kPlatMaximize);
          break;
        case kScMinimize:
          if (!done && c->handle >= 0) PlatWindowShow(c->handle, kPlatMinimize);
          break;
        case kScRestore:
          if (!done && c->handle >= 0) PlatWindowShow(c->handle, kPlatRestore);
          break;
        default: break;
      }
      return 0;
    }
    case kWmSysKeyDown:
      // Alt+F4 is the system menu's close.
      if (msg.wparam == kVkF4) Dispatch(c->index, kWmSysCommand, kScClose);
      return 0;
    case kWmClose: WinDestroy(c->index); return 0;
    case kWmEraseBkgnd:
      if (c->handle >= 0) PlatWindowErase(c->handle);
      return 1;
    case kWmNcLButtonDown:
      if (msg.wparam == kHtCaption && c->handle >= 0) PlatWindowBeginDrag(c->handle);
      return 0;
    default: return 0;
  }
}

int64_t WinAuxProc(const PlatMessage& msg) {
  switch (msg.message) {
    case kWmCommand: gWinRecords.events.last_menu_command = static_cast<int64_t>(msg.wparam & 0xFFFF); return 0;
    case kWmSysCommand:
      if ((msg.wparam & 0xFFF0) == kScClose) return 0;
      return 0;
    default: return 0;
  }
}

// ---- Close and system commands -------------------------------------------------------------
int WinOnSysCommand(WindowContext* c, uint64_t command, int64_t lparam) {
  if ((command & 0xFFFF) == kWinMenuResetItem) {
    gWinRecords.events.last_menu_command = kWinMenuResetItem;
    SetDeviceResetWhenGpu();
    return 0;
  }
  const uint8_t index1 = static_cast<uint8_t>(c->index + 1);
  switch (command & 0xFFF0) {
    case kScMove: gWinRecords.events.move_request = index1; return c->movable ? 1 : 0;
    case kScScreenSave: return (!gPackage.screen_saver_mode && gWinState.size.screensaver_block == 1) ? 0 : 1;
    case kScClose:
      switch (c->close_mode) {
        case 0: gWinRecords.events.close_request = 1; return 0;
        case 1: {
          gFrameState.quit_box_open = 1;
          InputRequestCursorShow();
          gWinState.modal_box_open = 1;
          const char* caption = gWinRecords.windows[0] ? gWinRecords.windows[0]->caption : "";
          int answer = PlatMessageBox(caption, "終了します。よろしいですか？"_sj, kMbYesNo | kMbIconInfo);
          gFrameState.quit_box_open = 0;
          gWinState.modal_box_open = 0;
          if (answer == kIdNo) return 0;
          gRun.quit_flag = 1;
          return 1;
        }
        case 3: return 1;  // this window only
        default:
          // Mode 2, and any mode outside 0..3: the window closes, and its
          // destruction ends the game, so the quit flag comes first.
          gRun.quit_flag = 1;
          return 1;
      }
    case kScMaximize:
      gWinRecords.events.maximise_request = index1;
      if (!c->maximise_to_full_screen) return 0;
      if (c->index != 0 || gScreen.full_screen) return 1;
      // Maximised first, so that the window has no size limits of ours when
      // the desktop maximises it (nor, maximised by the desktop, after).
      gScreen.maximised = 1;
      if (!gWinRecords.resizable) {
        gWinState.size.frame_added = 1;
        WinSetStyle(0, c->style | kWsThickFrame);
      }
      WinApplyTrackLimits(c);
      gWinState.size.saved_client_width = gWinState.size.client_width;
      gWinState.size.saved_client_height = gWinState.size.client_height;
      gWinState.size.saved_display_width = gRender.display_width;
      gWinState.size.saved_display_height = gRender.display_height;
      SetDeviceResetWhenGpu();
      return 1;
    case kScRestore: {
      if (c->index != 0 || gScreen.full_screen) return 1;
      // The desktop's restore of a minimised window is no restore from maximised.
      bool iconic = lparam == kScAlreadyDone ? !gScreen.maximised : PlatWindowIsMinimized(c->handle);
      if (iconic) return 1;
      // The sizing frame a maximise lent goes once the window is restored
      // (WinOnWindowPosChanged): a window that loses it while still
      // maximised is held by the desktop at the maximised size.
      gWinState.size.restore_pending = 1;
      return 1;
    }
    default: return 1;
  }
}

void WinOnClose(WindowContext* c) {
  gWinRecords.object_ids[c->index] = 0xFFFFFFFFu;
  WinDestroy(c->index);
}

void WinOnDestroy(WindowContext* c) {
  if (c->index == 0) {
    WinTrayRemoveIcon();
    WinDeleteGdiObject();
  }
  // A window's bar goes with it: the window opened again has none.
  MenuDestroySet(MenuBarSet(c->index));
  if (c->close_mode == 3) return;
  PlatPostQuitMessage(0);
}

int WinOnCaptionDoubleClick(WindowContext* c) {
  if (gScreen.caption_dblclick_switch != 1) return 0;
  if (gScreen.maximised) return 1;
  gWinRecords.events.caption_dblclick_request = static_cast<uint8_t>(c->index + 1);
  return 1;
}

// ---- Sizing ------------------------------------------------------------------------------------
void WinOnSizing(WindowContext* c, int edge, WinRect* r) {
  if (c->index != 0) return;
  int fw, fh;
  WinRectFromClient(0, &fw, &fh);
  const double a = Aspect();
  const int cw = r->right - r->left - fw;
  const int ch = r->bottom - r->top - fh;
  const int dw = Trunc(ch * a + 0.5) - cw;
  const int dh = Trunc(cw / a + 0.5) - ch;
  switch (edge) {
    case 1:
    case 2: r->bottom += dh; break;
    case 3:
    case 6: r->right += dw; break;
    case 4:
      if (dw > 0) r->left -= dw;
      else r->top -= dh;
      break;
    case 5:
      if (dw > 0) r->right += dw;
      else r->top -= dh;
      break;
    case 7:
      if (dw > 0) r->left -= dw;
      else r->bottom += dh;
      break;
    case 8:
      if (dw > 0) r->right += dw;
      else r->bottom += dh;
      break;
    default: break;
  }
  // Never past the desktop: the largest fitting client, anchored at the sides
  // that are not dragged.
  const int nw = r->right - r->left - fw, nh = r->bottom - r->top - fh;
  if (gCaps.desktop_width > 0 && gCaps.desktop_height > 0 && (nw > gCaps.desktop_width || nh > gCaps.desktop_height)) {
    int w, h;
    LargestFit(a, &w, &h);
    if (edge == 1 || edge == 4 || edge == 7) {
      r->left = r->right - (w + fw);
    } else {
      r->right = r->left + (w + fw);
    }
    if (edge == 3 || edge == 4 || edge == 5) {
      r->top = r->bottom - (h + fh);
    } else {
      r->bottom = r->top + (h + fh);
    }
  }
}

void WinOnGetMinMaxInfo(WindowContext* c, WinMinMaxInfo* info) {
  if (c->index != 0 || gScreen.full_screen || gScreen.maximised || gRender.display_width == 0 ||
      gRender.display_height == 0)
    return;
  const double a = Aspect();
  int max_w, max_h;
  LargestTrack(a, &max_w, &max_h);
  int fw, fh;
  WinRectFromClient(0, &fw, &fh);
  if (fw < 0 || fh < 0) return;
  const int q = std::min(c->client_width, c->client_height) / 4;
  info->min_track = WinPoint{Trunc(q * a + fw), q + fh};
  info->max_track = WinPoint{max_w + fw, max_h + fh};
  // The image holds any size the player can give the window, and never less
  // than the picture shown now (a tall picture's largest track can be
  // smaller than the window it opened in): a smaller one would not be shown.
  WinReallocScreenImage(std::max(info->max_track.x, gRender.display_width),
                        std::max(info->max_track.y, gRender.display_height));
}

void WinApplyTrackLimits(WindowContext* c) {
  if (c->index != 0 || c->handle < 0) return;
  // Only a sizing frame lets the player size the window; maximised or in
  // full screen the window takes what the desktop gives it and the picture
  // is fitted inside (the track sizes are then none).
  WinMinMaxInfo info{};
  if (c->style & kWsThickFrame) WinOnGetMinMaxInfo(c, &info);
  if (info.max_track.x == 0) {
    PlatWindowSetSizeLimits(c->handle, 0, 0, 0, 0);
    return;
  }
  int fw, fh;
  WinRectFromClient(0, &fw, &fh);
  PlatWindowSetSizeLimits(c->handle, info.min_track.x - fw, info.min_track.y - fh, info.max_track.x - fw,
                          info.max_track.y - fh);
}

void WinFitToRatio(int cw, int ch, int bound_w, int bound_h, int* width, int* height) {
  const double a = Aspect();
  int w = std::min(bound_w, cw);
  int h = std::min(bound_h, ch);
  if (w <= 0 || h <= 0) {
    *width = w;
    *height = h;
    return;
  }
  if (a > static_cast<double>(w) / static_cast<double>(h)) {
    w = Trunc(a * h + 0.5);
    if (w > bound_w) {  // never wider than the bound
      w = bound_w;
      h = Trunc(w / a + 0.5);
    }
  } else {
    h = Trunc(w / a + 0.5);
    if (h > bound_h) {  // never taller than the bound
      h = bound_h;
      w = Trunc(h * a + 0.5);
    }
  }
  *width = w;
  *height = h;
}

void WinTakeClientSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  gWinState.size.client_width = width;
  gWinState.size.client_height = height;
  WinSetDisplaySize(width, height);
}

void WinFitClient(int cw, int ch, int* width, int* height) {
  int bw, bh;
  ClientBound(&bw, &bh);
  WinFitToRatio(cw, ch, bw, bh, width, height);
}

namespace {
// Window 0 takes the client w x h, already fitted: the screen image first (-1
// after its report, nothing changed), then the client and display sizes, the
// player's limits for the proportions, the window's own size where it differs
// (its frame moved into the work area when the engine asked for the size),
// and the child windows.
int TakeWindowedSize(WindowContext* c, int w, int h, bool keep_in_work_area) {
  if (w <= 0 || h <= 0) return 0;
  if (WinSetDisplaySize(w, h) != 0) return -1;
  gWinState.size.client_width = w;
  gWinState.size.client_height = h;
  if (c->handle < 0) return 0;
  // The limits first: the desktop holds the window to those it has.
  WinApplyTrackLimits(c);
  int x, y, now_w, now_h;
  if (PlatWindowGetClientRect(c->handle, &x, &y, &now_w, &now_h) && (now_w != w || now_h != h)) {
    PlatWindowSetClientRect(c->handle, x, y, w, h);
    if (keep_in_work_area) WinKeepInWorkArea(0);
  }
  ChildWindowsFollow();
  return 0;
}
}  // namespace

int WinSizeWindowed(int cw, int ch) {
  WindowContext* c = gWinRecords.windows[0];
  if (!c) return 0;
  int w = cw, h = ch;
  if (c->handle >= 0) WinFitClient(cw, ch, &w, &h);  // unopened, it is fitted when it opens
  return TakeWindowedSize(c, w, h, true);
}

void WinOnSize(WindowContext* c) {
  WinRect outer;
  if (!WinGetWindowRect(c->index, &outer)) return;
  int fw, fh;
  WinRectFromClient(c->index, &fw, &fh);
  const int cw = outer.right - outer.left - fw;
  const int ch = outer.bottom - outer.top - fh;
  if (c->index == 0 && !gScreen.full_screen && !gScreen.maximised && !gWinState.size.frame_added) {
    // The size the player (or the desktop) gave: fitted to the proportions
    // within the desktop, and left where the player put it. The client the
    // engine holds already is kept as it is: the size message that follows
    // the engine's own fit (within the work area) reports that fit, which
    // this fit, reckoning the other side from the one it keeps, can put a
    // pixel off (1018 x 573 for 16:9 became 1019 x 573).
    int w = cw, h = ch;
    if (cw != gWinState.size.client_width || ch != gWinState.size.client_height) {
      int bw = gCaps.desktop_width, bh = gCaps.desktop_height;
      WithinTrack(&bw, &bh);
      WinFitToRatio(cw, ch, bw, bh, &w, &h);
    }
    TakeWindowedSize(c, w, h, false);
  } else {
    // The fixed size comes back where the client stands: a frame that came
    // or went is drawn by the desktop around the client, which stays put.
    const int w = c->index == 0 ? gWinState.size.client_width : c->client_width;
    const int h = c->index == 0 ? gWinState.size.client_height : c->client_height;
    if (c->index == 0) gWinState.size.frame_added = 0;
    if (w > 0 && h > 0 && (w != cw || h != ch)) WinSetWindowRect(c->index, outer.left, outer.top, w + fw, h + fh);
    if (c->index == 0) ChildWindowsFollow();
  }
  if (gEmote.loaded) EmoteResetView();
}

void WinOnWindowPosChanged(WindowContext* c) {
  if (c->index != 0 || gScreen.full_screen) return;
  if (gWinState.size.restore_pending) {
    gWinState.size.restore_pending = 0;
    gScreen.maximised = 0;
    // The sizing frame follows the resizable byte again (a maximise lent
    // one to a window without it; the byte may have changed meanwhile).
    if (((c->style & kWsThickFrame) != 0) != (gWinRecords.resizable != 0)) {
      gWinState.size.frame_added = 1;
      WinSetStyle(0, gWinRecords.resizable ? (c->style | kWsThickFrame) : (c->style & ~kWsThickFrame));
    }
    WinApplyTrackLimits(c);  // the limits of a window the player sizes come back
    // The client kept at the maximise comes back, fitted (the game may have
    // taken a new size meanwhile); a restore without a saved pair (none was
    // made) keeps the sizes in force.
    if (gWinState.size.saved_client_width > 0 && gWinState.size.saved_client_height > 0)
      WinSizeWindowed(gWinState.size.saved_client_width, gWinState.size.saved_client_height);
    gWinState.size.saved_display_width = gWinState.size.saved_display_height = 0;
    gWinState.size.saved_client_width = gWinState.size.saved_client_height = 0;
    gScreen.picture_offset_x = gScreen.picture_offset_y = 0;
    gRender.screen_area_width = gRender.screen_area_height = 0;
    if (gDrawing.present_with_gpu) gDrawing.gpu_reset_pending = 1;
  } else if (gScreen.maximised) {
    int x, y, w, h;
    if (!PlatWindowGetClientRect(c->handle, &x, &y, &w, &h)) return;
    if (w != gWinState.size.client_width || h != gWinState.size.client_height) {
      gWinState.size.client_width = w;
      gWinState.size.client_height = h;
      ScreenComputeFitSize(w, h);
    }
  }
}

void WinOnMove(WindowContext* c) {
  WinRect r;
  if (c->index != 0 || !WinGetWindowRect(0, &r)) return;
  PlatRect bounds{};
  int device = PlatDisplayAt(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2, &bounds);
  gWinState.size.monitor_left = bounds.left;
  gWinState.size.monitor_top = bounds.top;
  gWinState.size.monitor_width = bounds.right - bounds.left;
  gWinState.size.monitor_height = bounds.bottom - bounds.top;
  gCaps.desktop_width = gWinState.size.monitor_width;
  gCaps.desktop_height = gWinState.size.monitor_height;
  if (device != gWinState.size.display_device) {
    gWinState.size.display_device = device;
    if ((gDrawing.gpu_drawing || gDrawing.present_with_gpu) && !gScreen.full_screen && !gScreen.maximised)
      gDrawing.gpu_reset_pending = 1;
  }
}

// ---- Dropped files, tray, mouse --------------------------------------------------------------
void WinOnDropFiles(const std::vector<std::string>& paths) {
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  gWinRecords.dropped_files.clear();
  const size_t count = std::min(paths.size(), kDropMaxFiles);
  for (size_t i = 0; i < count; ++i) {
    std::string p = paths[i];
    if (PlatIsDirectory(p)) p += '\\';
    // A path that does not fit the buffer with its NUL is skipped, not cut.
    if (p.size() + 1 > kDropPathBuffer) continue;
    gWinRecords.dropped_files.push_back(std::move(p));
  }
}

int WinOnTrayNotify(WindowContext* c, uint64_t icon_id, int64_t event) {
  if (c->index != 0 || icon_id != kTrayIconId) return 0;
  switch (event) {
    case kTrayLButtonDown:
      PlatWindowRaise(c->handle);
      WinPresent(c);
      return 1;
    case kTrayLButtonDblClk:
    case kTrayRButtonUp: {
      PlatWindowRaise(c->handle);
      LayerMarkWholeDirty(c->root);
      gMenu.popup_request = 2;
      MenuPopupAnchor(&gMenu.popup_x, &gMenu.popup_y);
      return 1;
    }
    default: return 1;
  }
}

void WinOnLButtonDown(WindowContext* c, int64_t position) {
  gWinRecords.events.mouse_button = 1;
  gInput.key_down[1] = 128;
  InputNotePress(1);
  if (!gInputDevices.drag.enabled || !gInputDevices.drag.hit_node) return;
  // The picture is looked at where the press is: the cursor sampled before it
  // is where the pointer was then, and a press often comes with the move.
  int64_t x = static_cast<int16_t>(position & 0xFFFF), y = static_cast<int16_t>((position >> 16) & 0xFFFF);
  if (c->index == 0) ScreenWindowToLogical(x, y, &x, &y);
  uint32_t bgr = 0;
  if (!LayerPixelAt(gInputDevices.drag.hit_node, gInputDevices.drag.hit_layer, x, y, &bgr)) return;
  const uint32_t colour = (bgr & 0xFF) + ((bgr >> 8) & 0xFF) * 256 + ((bgr >> 16) & 0xFF) * 65536;
  if (colour > 0) {
    gInputDevices.drag.request = static_cast<uint8_t>(c->index + 1);
    gInputDevices.drag.position = position;
  }
}
