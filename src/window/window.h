// The four window contexts, window creation, the window procedure and the
// window messages.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/window_context.h"
#include "platform/messages.h"
#include "platform/plat_window.h"

struct ObjectNode;
struct LayerRecord;

// ---- Window-size state of window 0 ----------------------------------------------------
struct WindowSizeState {
  int32_t client_width = 0, client_height = 0;  // current client size of window 0
  uint8_t restore_pending = 0;
  int32_t saved_client_width = 0, saved_client_height = 0;
  int32_t saved_display_width = 0, saved_display_height = 0;
  // A sizing frame was just added or removed: the size message that follows
  // keeps the client's size instead of fitting it.
  uint8_t frame_added = 0;
  int32_t monitor_left = 0, monitor_top = 0, monitor_width = 0, monitor_height = 0;
  int32_t display_device = 0;
  uint8_t screensaver_block = 1;  // 1: the system screen saver is refused
};

inline constexpr int8_t kZOrderNotTopmost = -1;

// The window subsystem's own state.
struct WindowState {
  WindowSizeState size;
  // The modal-box byte (a box owned by a window is open) and the pause switch of
  // the system command: a caption drag pauses the scripts.
  uint8_t modal_box_open = 0;
  uint8_t pause_while_dragging = 0;
  // Window-shape buffer: the last shape picture (opaque copy of the layer).
  std::vector<uint32_t> shape_pixels;
  int menu_strip_handle = -1;
  // Tests: this many of the next screen-image reallocations fail as out of memory.
  int screen_alloc_failures = 0;
  // What the window events last told of each window (main thread): outer
  // rectangle, real client size, minimised. Queries read these without a
  // round trip to the main thread.
  WinRect outer[kWindowCount] = {};
  int32_t real_client_width[kWindowCount] = {}, real_client_height[kWindowCount] = {};
  uint8_t minimised[kWindowCount] = {};
  // The menu path each window shows in its bar (empty: none).
  std::string menu_path[kWindowCount];
  // The stacking each window last asked for (0 top, 1 topmost, 2 bottom, 3
  // behind window 0, kZOrderNotTopmost for any other value: no longer topmost,
  // left where it stands); the desktop honours 0 and 1.
  int8_t z_order[kWindowCount] = {};
  // The position each window was last given by the layout command.
  int32_t layout_x[kWindowCount] = {}, layout_y[kWindowCount] = {};
};
extern WindowState gWinState;

// ---- Contexts and creation ------------------------------------------------------------
// 0, or -1 after a report.
int WinAllocContexts();
void WinResetContext(WindowContext* c, int index);
void WinInitContext(int window, const char* caption);
void WinInitDibHeader(WindowContext* c);
// 1 when the window exists, 0 on failure. at: where the window's outer
// top-left corner stands from the start (else the usual place): a desktop
// may drop a move made straight after the window appears.
int WinCreate(int window, int show_command, const char* class_name, const char* caption, const WinPoint* at = nullptr);
void WinCreateMenuStrip();
void WinShow(int window, bool show);
// Closes the window: the platform window goes, WM_DESTROY follows.
void WinDestroy(int window);

// The frame a window's style adds to a client area: left, top, right, bottom.
WinRect WinAdjustRect(WinRect client, uint32_t style, uint32_t ex_style);
// The extra width and height of the window's frame.
void WinRectFromClient(int window, int* frame_width, int* frame_height);
void WinClientFromRect(uint32_t style, uint32_t ex_style, int* frame_width, int* frame_height);
// Outer rectangle of an engine window (client rectangle grown by its frame).
bool WinGetWindowRect(int window, WinRect* out);
// Moves and sizes by outer rectangle.
void WinSetWindowRect(int window, int left, int top, int width, int height);

// Puts the window's frame's top-left corner at (x, y): the frame a window
// manager draws, else the one the engine reckons with.
void WinSetPos(int window, int x, int y);
// Where that corner stands now; false when the window is not open.
bool WinFrameCorner(int window, int* x, int* y);
uint32_t WinGetLong(int window);
void WinSetStyle(int window, uint32_t style);
// Where WinSetZOrder puts a window.
enum : int {
  kWinZTopmost = -1,
  kWinZNotTopmost = -2,
  kWinZTop = 0,
  kWinZBottom = 1,
  kWinZBehindMain = 2,  // directly behind window 0
};
void WinSetZOrder(int window, int after);
int WinFlash(int window, int count, int timeout);
// The runs of pixels other than opaque black, one rectangle per run and row;
// none when the shape needs 2,000 rectangles or more.
std::optional<std::vector<PlatRect>> WinRegionFromPixels(const uint32_t* pixels, int width, int height);
int WinSetShapeFromPixels(int window, const uint8_t* bgra, int width, int height, int stride);
int WinSetShapeFromImage(int window, const LayerRecord* record);
void WinDeleteGdiObject();

// The screen image for a display size, with the limits of the renderer: 0, or -1
// after a report (the previous image stays).
int WinReallocScreenImage(int width, int height);
// Window 0's display size, set only after the screen image was reallocated for
// it: 0, or -1 after a report with display size and image unchanged.
int WinSetDisplaySize(int width, int height);
// A client size window 0 has taken on becomes its client size and the size
// its picture is shown at.
void WinTakeClientSize(int width, int height);
// The client at the logical picture's proportions that a cw x ch client
// becomes within bound_w x bound_h: the side too long for the proportions
// follows the other (rounded), and neither passes its bound.
void WinFitToRatio(int cw, int ch, int bound_w, int bound_h, int* width, int* height);
// The room a client has in the desktop's work area beside a frame of the
// given style; false when the area leaves none (or is not known).
bool WinWorkAreaRoom(uint32_t style, uint32_t ex_style, int* width, int* height);
// The one fit of window 0's client, windowed and not maximised: cw x ch at
// the logical picture's proportions, within what the work area leaves beside
// the window's frame (the desktop when that is not known) and, with a sizing
// frame, within the player's largest size. A client at the proportions that
// fits is kept exactly.
void WinFitClient(int cw, int ch, int* width, int* height);
// Window 0, windowed and not maximised, takes a client of cw x ch (asked for
// by the game, or given by the desktop): the fit above becomes its client
// size and the size its picture is shown at (the screen image first: -1
// after its report, nothing changed); where that changes the window's size,
// the window is resized where it stands and its frame moved into the work
// area. The player's size limits follow the picture's proportions.
int WinSizeWindowed(int cw, int ch);
// Moves the window's frame into the work area as far as the area allows
// (to its top-left corner when the frame is larger); nothing when inside.
void WinKeepInWorkArea(int window);
// Where a client of width x height stands centred in the work area with the
// window's frame inside it as far as the area allows.
WinPoint WinCentredClient(int window, int width, int height);
// Reads a window's rectangle, client size and minimised state from the desktop
// into gWinState (main thread, on the window events that change them).
void WinTrackGeometry(int window);

// ---- The window procedure --------------------------------------------------------------
// Shows the window's picture with the engine's own controls over it (window
// 0's menu bar, the edit box), in one update of the screen.
void WinPresent(WindowContext* c);
int64_t WinProc(const PlatMessage& msg);
int64_t WinDispatch(WindowContext* c, const PlatMessage& msg);
int64_t WinAuxProc(const PlatMessage& msg);
// What the system does with a message the engine passes on.
int64_t WinDefaultProc(WindowContext* c, const PlatMessage& msg);

int WinOnSysCommand(WindowContext* c, uint64_t command, int64_t lparam);
void WinOnSizing(WindowContext* c, int edge, WinRect* rect);
void WinOnGetMinMaxInfo(WindowContext* c, WinMinMaxInfo* info);
void WinOnSize(WindowContext* c);
void WinOnWindowPosChanged(WindowContext* c);
void WinOnMove(WindowContext* c);
void WinOnClose(WindowContext* c);
void WinOnDestroy(WindowContext* c);
void WinOnDropFiles(const std::vector<std::string>& paths);
int WinOnTrayNotify(WindowContext* c, uint64_t icon_id, int64_t event);
int WinOnCaptionDoubleClick(WindowContext* c);
void WinOnLButtonDown(WindowContext* c, int64_t position);
// Gives the desktop window 0's track sizes as its size limits while they
// apply (windowed, not maximised, with a sizing frame); otherwise the window
// has no limits of the engine's, so that maximised it fills the work area.
void WinApplyTrackLimits(WindowContext* c);

// Destroys any window that exists and returns the window records and the window
// state to their start values (start-up and tests).
void WinResetState();
