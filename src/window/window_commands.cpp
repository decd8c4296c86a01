// The window commands of the scripts: the screen settings (logical size,
// keep-running, screen-saver block, the script timers), the window layout
// command for windows 0 to 3, hiding a window and the window queries.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "image/image.h"
#include "image/layer.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "script/var_store.h"
#include "script/vm.h"
#include "window/input.h"
#include "window/screen_mode.h"
#include "window/window.h"
#include "window/window_commands.h"

#include "window/menu.h"

namespace {
constexpr int kMaxLogicalSide = 8192;
constexpr int kDefaultSubWindowSide = 128;
constexpr size_t kMenuPathField = 261;

WindowContext* Ctx(int window) { return window >= 0 && window < kWindowCount ? gWinRecords.windows[window] : nullptr; }
bool IsOpen(int window) {
  return window >= 0 && window < kWindowCount && gWinRecords.object_ids[window] != 0xFFFFFFFFu;
}

// A logical size from a script: 1..8192; above, the size box and 100010.
bool LogicalSizeOk(int64_t w, int64_t h) {
  if (w <= kMaxLogicalSide && h <= kMaxLogicalSide) return true;
  ShowMessageBox("", "ＣＧサイズが大きすぎます。X=%lld, Y=%lld"_sj, static_cast<long long>(w),
                 static_cast<long long>(h));
  ErrReportScript(kErrOutOfMemory, 1);
  return false;
}

// A refused window number, z-order or close mode: the command's name and the value.
int ReportValue(int slot, int64_t value) {
  ErrReportScriptF(kErrWindowValue, 1, {CommandName(slot), static_cast<long long>(value)});
  return -1;
}

// The caption field holds 262 bytes and its NUL; a longer caption is cut on a
// character boundary.
void StoreCaption(WindowContext* c, const char* text) {
  const char* caption = *text ? text : " ";
  const size_t n = SjisClampLength(caption, sizeof c->caption - 1);
  std::memcpy(c->caption, caption, n);
  c->caption[n] = '\0';
}

ObjectNode* FindLayer(const char* text, uint8_t mode, std::string* path) {
  if (ObjNormalizePath(path, text, gObjTrees.layer_base_path, 0) < 0) return nullptr;
  return ObjFindByPath(gObjTrees.layer_root, path->c_str(), mode);
}

LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

bool RootSharedByAnother(const WindowContext* c, const ObjectNode* node) {
  for (const WindowContext* o : gWinRecords.windows)
    if (o && o != c && o->root == node) return true;
  return false;
}

// Resizes an open window's client area to width x height where it stands.
// Window 0 takes the client that its frame and the work area hold, which its
// picture is shown at. 0, or -1 after a report (nothing changed).
int ResizeClient(WindowContext* c, int width, int height) {
  if (c->index == 0) {
    if (WinSizeWindowed(width, height) != 0) return -1;
  } else {
    int x, y, w, h;
    if (c->handle >= 0 && PlatWindowGetClientRect(c->handle, &x, &y, &w, &h))
      PlatWindowSetClientRect(c->handle, x, y, width, height);
  }
  WinTrackGeometry(c->index);
  return 0;
}

// A new logical size of a window shown in a window (not maximised): its
// client follows (ResizeClient). The size stays as it was when the client
// cannot take it.
int TakeLogicalSize(WindowContext* c, int width, int height) {
  const int32_t old_w = c->client_width, old_h = c->client_height;
  c->client_width = width;
  c->client_height = height;
  if (ResizeClient(c, width, height) != 0) {
    c->client_width = old_w;
    c->client_height = old_h;
    return -1;
  }
  c->client_rect = WinRect{0, 0, width, height};
  return 0;
}

bool Windowed(const WindowContext* c) { return c->index != 0 || (!gScreen.full_screen && !gScreen.maximised); }

int OpenWindow(const CmdArgs& args, int window, WindowContext* c) {
  namespace a = arg::window_layout;
  int64_t w = kDefaultSubWindowSide, h = kDefaultSubWindowSide;
  if (int p = args.Pos(a::kWidth)) w = args.IntAt(p);
  if (int p = args.Pos(a::kHeight)) h = args.IntAt(p);
  if (w < 1 || h < 1) w = h = kDefaultSubWindowSide;
  if (!LogicalSizeOk(w, h)) return -1;
  const int cp = args.Pos(a::kCaption);
  if (!cp) {
    ErrReportScriptF(kErrWindowNoCaption, 1, {CommandName(kSlotWindowLayout)});
    return -1;
  }
  c->client_width = static_cast<int32_t>(w);
  c->client_height = static_cast<int32_t>(h);
  StoreCaption(c, args.TextAt(cp));
  char class_name[600];
  std::snprintf(class_name, sizeof class_name, "%s_sub_%d", gPaths.instance_name.c_str(), window);
  // A position given with the opening is where the window appears: a desktop
  // may drop a move made straight after the window is shown.
  WinPoint at{0, 0};
  if (int p = args.Pos(a::kX)) at.x = static_cast<int32_t>(args.IntAt(p));
  if (int p = args.Pos(a::kY)) at.y = static_cast<int32_t>(args.IntAt(p));
  const bool placed = args.Pos(a::kX) || args.Pos(a::kY);
  if (WinCreate(window, 1, class_name, c->caption, placed ? &at : nullptr) == 0) return -1;
  if (window > 0) WinShow(window, true);
  WinInitContext(window, c->caption);
  gWinRecords.object_ids[window] = 1;
  return 0;
}

// ---- The layout command's steps ---------------------------------------------------------------
namespace layout {
namespace a = arg::window_layout;

// The window the command lays out.
struct Target {
  int window;
  WindowContext* c;
};

// A window not yet open opens; an open one shown in a window takes the client
// size given (the other side stays).
int OpenOrResize(const CmdArgs& args, const Target& t) {
  WindowContext* c = t.c;
  if (!IsOpen(t.window)) return OpenWindow(args, t.window, c) != 0 ? -1 : 0;
  if (!Windowed(c) || (!args.Has(a::kWidth) && !args.Has(a::kHeight))) return 0;
  const int64_t w = args.Int(a::kWidth, c->client_width);
  const int64_t h = args.Int(a::kHeight, c->client_height);
  if (w < 1 || h < 1 || (w == c->client_width && h == c->client_height)) return 0;
  if (!LogicalSizeOk(w, h)) return -1;
  return TakeLogicalSize(c, static_cast<int>(w), static_cast<int>(h));
}

// The outer sizes scale the client area, keeping its proportions, within the
// desktop (window 0's within what the work area holds beside its frame).
int OuterWidth(const CmdArgs& args, const Target& t) {
  WindowContext* c = t.c;
  if (!Windowed(c) || c->client_width <= 0) return 0;
  const int64_t cw = std::min<int64_t>(gCaps.desktop_width, args.Int(a::kOuterwidth));
  const int64_t ch = int64_t{c->client_height} * cw / c->client_width;
  if (cw >= 1 && ch >= 1 && cw <= kMaxLogicalSide && ch <= kMaxLogicalSide)
    return ResizeClient(c, static_cast<int>(cw), static_cast<int>(ch));
  return 0;
}

int OuterHeight(const CmdArgs& args, const Target& t) {
  WindowContext* c = t.c;
  if (!Windowed(c) || c->client_height <= 0) return 0;
  const int64_t ch = std::min<int64_t>(gCaps.desktop_height, args.Int(a::kOuterheight));
  const int64_t cw = int64_t{c->client_width} * ch / c->client_height;
  if (cw >= 1 && ch >= 1 && cw <= kMaxLogicalSide && ch <= kMaxLogicalSide)
    return ResizeClient(c, static_cast<int>(cw), static_cast<int>(ch));
  return 0;
}

int Caption(const CmdArgs& args, const Target& t) {
  StoreCaption(t.c, args.Text(a::kCaption));
  if (t.c->handle >= 0) PlatWindowSetTitle(t.c->handle, t.c->caption);
  return 0;
}

int Opacity(const CmdArgs& args, const Target& t) {
  t.c->opacity = static_cast<uint32_t>(args.Int(a::kOpacity));
  return 0;
}

int Shown(const CmdArgs& args, const Target& t) {
  const uint8_t shown = args.Int(a::kShown) > 0 ? 1 : 0;
  if (shown != t.c->shown) {
    t.c->shown = shown;
    WinShow(t.window, shown != 0);
  }
  return 0;
}

// x and y, either or both: the other keeps the window's place.
int Position(const CmdArgs& args, const Target& t) {
  if (args.Has(a::kX)) gWinState.layout_x[t.window] = static_cast<int32_t>(args.Int(a::kX));
  if (args.Has(a::kY)) gWinState.layout_y[t.window] = static_cast<int32_t>(args.Int(a::kY));
  int left = 0, top = 0;
  if (!WinFrameCorner(t.window, &left, &top)) return 0;
  const int x = args.Has(a::kX) ? static_cast<int>(args.Int(a::kX)) : left;
  const int y = args.Has(a::kY) ? static_cast<int>(args.Int(a::kY)) : top;
  WinSetPos(t.window, x, y);
  WinTrackGeometry(t.window);
  return 0;
}

// Window 0 cannot stand behind itself; any other value outside 0..3 only
// ends "always on top" and leaves the window where it stands.
int ZOrder(const CmdArgs& args, const Target& t) {
  const int64_t z = args.Int(a::kZorder);
  if (t.window == 0 && z == 3) return ReportValue(kSlotWindowLayout, z);
  const bool places = z >= 0 && z <= 3;
  gWinState.z_order[t.window] = places ? static_cast<int8_t>(z) : kZOrderNotTopmost;
  if (t.c->handle < 0) return 0;
  if (z == 1) {
    WinSetZOrder(t.window, kWinZTopmost);
  } else {
    WinSetZOrder(t.window, kWinZNotTopmost);
    // To the bottom and behind window 0 only X11 desktops have a call; on
    // others the request is recorded only (see docs/platform.md).
    if (places) WinSetZOrder(t.window, z == 0 ? kWinZTop : z == 2 ? kWinZBottom : kWinZBehindMain);
  }
  return 0;
}

int FullMax(const CmdArgs& args, const Target& t) {
  t.c->maximise_to_full_screen = args.Int(a::kFullmax) != 0 ? 1 : 0;
  return 0;
}

int Movable(const CmdArgs& args, const Target& t) {
  t.c->movable = args.Int(a::kMovable) != 0 ? 1 : 0;
  return 0;
}

// Window 0 has no "close this window only" and takes 0..2. A sub-window takes
// any value: one outside 0..3 is kept as 2, which is what closing the window
// then does anyway (only mode 3 keeps the game running when a window goes).
int CloseMode(const CmdArgs& args, const Target& t) {
  const int64_t m = args.Int(a::kClosemode);
  if (t.window == 0 && (m < 0 || m > 2)) return ReportValue(kSlotWindowLayout, m);
  t.c->close_mode = static_cast<uint8_t>(m >= 0 && m <= 3 ? m : 2);
  return 0;
}

int Flash(const CmdArgs& args, const Target& t) {
  WinFlash(t.window, static_cast<int>(args.Int(a::kFlash)), static_cast<int>(args.Int(a::kFlashtime)));
  return 0;
}

// The layer a layer argument names (found by mode); null after the report
// when it is missing, or has no record where one is needed.
ObjectNode* NamedLayer(const char* text, uint8_t mode, bool need_record) {
  std::string path;
  ObjectNode* node = FindLayer(text, mode, &path);
  if (node && (!need_record || Rec(node))) return node;
  if (!path.empty()) ErrReportScriptF(kErrLayerNotFound, 1, {CommandName(kSlotWindowLayout), path});
  return nullptr;
}

// The window's root layer gives up its mark unless another window shows it too.
void UnmarkRoot(WindowContext* c) {
  if (c->root && Rec(c->root) && !RootSharedByAnother(c, c->root)) Rec(c->root)->window_root_mark = 0;
}

// The layer set the window shows. One of no size ends the run.
int Layers(const CmdArgs& args, const Target& t) {
  WindowContext* c = t.c;
  ObjectNode* node = NamedLayer(args.Text(a::kLayers), 1, false);
  if (!node) return -1;
  LayerRecord* r = Rec(node);
  if (!r || r->width == 0 || r->height == 0) {
    ShowMessageBox("", "%s", "サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。"_sj);
    UnmarkRoot(c);
    c->root = nullptr;
    gRun.quit_flag = 1;
    return -1;
  }
  if (c->root != node) UnmarkRoot(c);
  c->root = node;
  r->window_root_mark = 1;
  LayerMarkDirty(node);
  LayerMarkWholeDirty(node);
  return 0;
}

int Menu(const CmdArgs& args, const Target& t) {
  const char* text = args.Text(a::kMenu);
  std::string path;
  if (*text && ObjNormalizePath(&path, text, gObjTrees.menu_base_path, 0) < 0) return -1;
  // A path that does not fit its field would name another menu once cut: refused.
  if (path.size() + 1 > kMenuPathField) {
    ErrReportScriptF(kErrArgOutOfRange, 1,
                     {CommandName(kSlotWindowLayout), CommandArgName(kSlotWindowLayout, a::kMenu),
                      static_cast<long long>(path.size()), 0LL, static_cast<long long>(kMenuPathField - 1)});
    return -1;
  }
  gWinState.menu_path[t.window] = path;
  return MenuSetBarFromObject(path.c_str(), t.window) != 0 ? -1 : 0;
}

// A shape that cannot be set ends the command with 1.
int Shape(const CmdArgs& args, const Target& t) {
  ObjectNode* node = NamedLayer(args.Text(a::kShape), 2, true);
  if (!node) return -1;
  return WinSetShapeFromImage(t.window, Rec(node)) != 0 ? 1 : 0;
}

int Drag(const CmdArgs& args, const Target&) {
  ObjectNode* node = NamedLayer(args.Text(a::kDrag), 2, true);
  if (!node) return -1;
  gInputDevices.drag.hit_node = node;
  gInputDevices.drag.hit_layer = Rec(node);
  gInputDevices.drag.enabled = 1;
  return 0;
}

int MaxBox(const CmdArgs& args, const Target& t) {
  if (gScreen.full_screen) return 0;
  WinSetStyle(t.window, args.Int(a::kMaxbox) == 1 ? (t.c->style | kWsMaximizeBox) : (t.c->style & ~kWsMaximizeBox));
  return 0;
}

int Foreground(const CmdArgs& args, const Target& t) {
  if (args.Int(a::kForeground) == 1 && t.c->handle >= 0) PlatWindowRaise(t.c->handle);
  return 0;
}

int ScreenMode(const CmdArgs& args, const Target& t) {
  if (t.window != 0) return 0;
  if (ScreenSetMode(static_cast<int>(args.Int(a::kScreenmode))) == 1 && t.c->root) LayerMarkWholeDirty(t.c->root);
  return 0;
}

// 0 restores the window, 1 minimises it, 2 minimises and hides it.
int State(const CmdArgs& args, const Target& t) {
  WindowContext* c = t.c;
  if (c->handle < 0) return 0;
  switch (args.Int(a::kState)) {
    case 0:
      PlatWindowShow(c->handle, kPlatRestore);
      if (t.window == 0) {
        gWinState.size.restore_pending = 0;
        gScreen.maximised = 0;
        WinApplyTrackLimits(c);
      }
      if (gDrawing.gpu_drawing || gDrawing.present_with_gpu) gDrawing.gpu_reset_pending = 1;
      WinPresent(c);
      break;
    case 1: PlatWindowShow(c->handle, kPlatMinimize); break;
    case 2:
      PlatWindowShow(c->handle, kPlatMinimize);
      PlatWindowShow(c->handle, kPlatHide);
      break;
    default: break;
  }
  WinTrackGeometry(t.window);
  return 0;
}

int MaxToggle(const CmdArgs&, const Target& t) {
  if (t.c->handle < 0) return 0;
  const bool maximised = t.window == 0 ? gScreen.maximised != 0 : PlatWindowGetState(t.c->handle).maximized;
  PlatPost(t.window, kWmSysCommand, maximised ? kScRestore : kScMaximize, 0);
  return 0;
}

// The sizing frame is window 0's (the game configuration's byte).
int Resizable(const CmdArgs& args, const Target& t) {
  if (t.window != 0 || gScreen.full_screen) return 0;
  const uint8_t v = args.Int(a::kResizable) != 0 ? 1 : 0;
  if (v == gWinRecords.resizable) return 0;
  gWinRecords.resizable = v;
  if (gDrawing.present_with_gpu) gDrawing.gpu_reset_pending = 1;
  // A maximised window keeps its sizing frame (without it the desktop would
  // hold the window at the maximised size); the frame follows the byte once
  // the window is restored.
  if (gScreen.maximised) return 0;
  gWinState.size.frame_added = 1;
  WinSetStyle(0, v ? (t.c->style | kWsThickFrame) : (t.c->style & ~kWsThickFrame));
  // The size message a frame change brings (the desktop sends none when the
  // client keeps its size, as it does here) takes the frame-added mark, so
  // that the player's next sizing is fitted as usual.
  PlatPost(0, kWmSize);
  return 0;
}

// One step of the command: it runs when its argument (or the second one it
// names) is given; anything but 0 ends the command with that result.
struct Op {
  int id;
  int (*apply)(const CmdArgs&, const Target&);
  int also = -1;
};

// In the order the command applies its arguments.
const Op kOps[] = {
    {a::kOuterwidth, OuterWidth},
    {a::kOuterheight, OuterHeight},
    {a::kCaption, Caption},
    {a::kOpacity, Opacity},
    {a::kShown, Shown},
    {a::kX, Position, a::kY},
    {a::kZorder, ZOrder},
    {a::kFullmax, FullMax},
    {a::kMovable, Movable},
    {a::kClosemode, CloseMode},
    {a::kFlash, Flash},
    {a::kLayers, Layers},
    {a::kMenu, Menu},
    {a::kShape, Shape},
    {a::kDrag, Drag},
    {a::kMaxbox, MaxBox},
    {a::kForeground, Foreground},
    {a::kScreenmode, ScreenMode},
    {a::kState, State},
    {a::kMaxtoggle, MaxToggle},
    {a::kResizable, Resizable},
};
}  // namespace layout
}  // namespace

// ---- Slot 105 -----------------------------------------------------------------------------
int CmdWindowLayout(const CmdArgs& args) {
  if (args.Decode(kSlotWindowLayout)) return -1;
  const int window = static_cast<int>(args.Int(arg::window_layout::kWindow, -1));
  const layout::Target t{window, Ctx(window)};
  if (!t.c) return ReportValue(kSlotWindowLayout, window);
  if (layout::OpenOrResize(args, t) != 0) return -1;
  for (const layout::Op& op : layout::kOps) {
    if (!args.Has(op.id) && !args.Has(op.also)) continue;
    if (const int result = op.apply(args, t); result != 0) return result;
  }
  return 0;
}

// ---- Slot 93 ------------------------------------------------------------------------------------
int CmdScreen(const CmdArgs& args) {
  namespace a = arg::screen;
  if (args.Decode(kSlotScreen)) return -1;
  WindowContext* w0 = Ctx(0);
  if (int p = args.Pos(a::kSaverblock)) {
    gWinState.size.screensaver_block = static_cast<uint8_t>(args.IntAt(p));
    PlatAllowScreenSaver(gWinState.size.screensaver_block == 0);
  }
  if (int p = args.Pos(a::kKeeprunning); p && w0 && w0->active) {
    // The sound thread's pause rule reads it under the lock.
    std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
    gVm.keep_running = args.IntAt(p) != 0 ? 1 : 0;
  }
  const int wp = args.Pos(a::kWidth), hp = args.Pos(a::kHeight);
  if (wp && hp && args.IntAt(wp) >= 1 && args.IntAt(hp) >= 1 && w0) {
    const int64_t w = args.IntAt(wp), h = args.IntAt(hp);
    if (!LogicalSizeOk(w, h)) return -1;
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    if (!gScreen.full_screen && !gScreen.maximised) {
      // The window takes the new size as its client where it fits the work
      // area, else the largest client at the new proportions that does.
      if (TakeLogicalSize(w0, iw, ih) != 0) return -1;
    } else {
      if (ScreenComputeFitSize(iw, ih, gWinState.size.client_width, gWinState.size.client_height) != 0) return -1;
      w0->client_width = iw;
      w0->client_height = ih;
      w0->client_rect = WinRect{0, 0, iw, ih};
      ScreenBlitToWindow(w0);
    }
    if (gDrawing.gpu_drawing || gDrawing.present_with_gpu) gDrawing.gpu_reset_pending = 1;
  }
  // The main thread's pause end moves the timers too: both under the lock.
  const int timer_ids[4] = {a::kTimer0, a::kTimer1, a::kTimer2, a::kTimer3};
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  for (int k = 0; k < 4; ++k) {
    const int p = args.Pos(timer_ids[k]);
    if (!p) continue;
    const uint8_t v = static_cast<uint8_t>(args.IntAt(p) & 0xFF);
    ScriptTimer& t = gPause.timers[k];
    const uint32_t now = PlatTimeMs();
    if (t.running == 1 && v == 0) {
      t.running = 0;
      t.stop = now;
    } else if (t.running == 0 && v == 1) {
      t.running = 1;
      t.start += now - t.stop;
      t.stop = 0;
    }
  }
  return 0;
}

// ---- Slot 106 -----------------------------------------------------------------------------------
int CmdWindowHide(const CmdArgs& args) {
  namespace a = arg::window_hide;
  if (args.Decode(kSlotWindowHide)) return -1;
  const int p = args.Pos(a::kWindow);
  const int64_t window = p ? args.IntAt(p) : 0;
  if (window == 0) {
    ErrReportScriptF(
        kErrWindowZeroHide, 1,
        {CommandName(kSlotWindowHide), CommandArgName(kSlotWindowHide, a::kWindow), static_cast<long long>(window)});
    return -1;
  }
  WindowContext* c = Ctx(static_cast<int>(window));
  if (c && c->handle >= 0) {
    PlatWindowShow(c->handle, kPlatHide);  // the record's shown byte stays
    WinTrackGeometry(c->index);
  }
  return 0;
}

// ---- Slot 107 -----------------------------------------------------------------------------------
int CmdWindowGetRect(const CmdArgs& args) {
  namespace a = arg::window_get_rect;
  if (args.Decode(kSlotWindowGetRect)) return -1;
  uint32_t var = 0;
  int64_t element = 0;
  if (!args.Target(a::kResult, &var, &element)) return 0;  // no target: nothing to store
  const VariableRecord* rec = VarRecord(var);
  const bool text_target = rec && rec->type == 3;
  const int wp = args.Pos(a::kWindow);
  const int window = wp ? static_cast<int>(args.IntAt(wp)) : -1;
  WindowContext* c = Ctx(window);
  if (!c || !IsOpen(window) || c->handle < 0) {
    if (text_target) VarSetStringElement(var, element, "");
    else VarSetNumberElement(var, element, 0);
    return 0;
  }
  // On the main thread the desktop is asked now; the frame thread reads what
  // the window events last recorded.
  if (PlatOnMainThread()) WinTrackGeometry(window);
  WinRect outer;
  int64_t real_w, real_h, minimised;
  {
    std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
    outer = gWinState.outer[window];
    real_w = gWinState.real_client_width[window];
    real_h = gWinState.real_client_height[window];
    minimised = gWinState.minimised[window];
  }
  static const int kOrder[] = {a::kExists,    a::kOpacity,    a::kShown,    a::kActive,  a::kCaption,
                               a::kLeft,      a::kTop,        a::kWidth,    a::kHeight,  a::kRealheight,
                               a::kRealwidth, a::kFullscreen, a::kSizemode, a::kMonitor, a::kMinimised};
  for (int id : kOrder) {
    if (!args.Pos(id)) continue;
    int64_t v = 0;
    switch (id) {
      case a::kExists: v = 1; break;
      case a::kOpacity: v = c->opacity; break;
      case a::kShown: v = c->shown; break;
      case a::kActive: v = c->active; break;
      case a::kCaption:
        if (text_target) VarSetStringElement(var, element, c->caption);
        return 0;
      case a::kLeft: v = outer.left; break;
      case a::kTop: v = outer.top; break;
      case a::kWidth: v = c->client_width; break;
      case a::kHeight: v = c->client_height; break;
      case a::kRealheight: v = real_h; break;
      case a::kRealwidth: v = real_w; break;
      case a::kFullscreen: v = gScreen.full_screen; break;
      // The window-size mode: window 0's maximised state.
      case a::kSizemode: v = gScreen.maximised; break;
      case a::kMonitor: v = gWinState.size.display_device; break;
      case a::kMinimised: v = minimised; break;
      default: break;
    }
    VarSetNumberElement(var, element, v);
    return 0;
  }
  return 0;
}

void WinRegisterCommands() {
  static const SlotBinding kBindings[] = {
      {kSlotScreen, CmdScreen},
      {kSlotWindowLayout, CmdWindowLayout},
      {kSlotWindowHide, CmdWindowHide},
      {kSlotWindowGetRect, CmdWindowGetRect},
  };
  ScriptBindCommands(kBindings);
}
