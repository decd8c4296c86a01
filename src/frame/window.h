// The four window contexts, window creation, the window procedure and the
// window messages.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/plat_window.h"

struct ObjectNode;
struct LayerRecord;

// The header a window's picture is painted with (the system's 40-byte layout).
struct WinDibHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression;
  uint32_t size_image;
  int32_t x_pels_per_meter;
  int32_t y_pels_per_meter;
  uint32_t colours_used;
  uint32_t colours_important;
};
static_assert(sizeof(WinDibHeader) == 40);

struct WinRect {
  int32_t left, top, right, bottom;
  bool operator==(const WinRect&) const = default;
};
struct WinPoint {
  int32_t x, y;
  bool operator==(const WinPoint&) const = default;
};
// What WM_GETMINMAXINFO fills (lparam points at it).
struct WinMinMaxInfo {
  WinPoint reserved, max_size, max_position, min_track, max_track;
};

struct WindowContext {
  int32_t index;
  int32_t client_width;   // logical size of the window's picture
  int32_t client_height;
  uint32_t opacity;
  uint8_t shown;          // 1 = show the window (window 0: at the first frame)
  uint8_t class_registered;
  uint8_t close_mode;     // 0 script, 1 ask, 2 quit at once, 3 close this window only
  uint8_t maximise_to_full_screen;
  uint8_t movable;
  char caption[263];
  ObjectNode* root;
  LayerRecord* window_layer;
  uint8_t paint_pending;
  uint8_t monitor_record[100];
  WinRect client_rect;
  int32_t handle;  // platform window handle, -1 when not created
  uint8_t active;
  int32_t cursor_x, cursor_y;
  uint8_t outside_client;
  uint8_t outside_margin;
  uint8_t options[3];  // movement, a button, the wheel show the hidden cursor again
  WinDibHeader dib;
  // Kept beside the record: the window's style words and the cursor's auto-hide.
  uint32_t style;
  uint32_t ex_style;
  uint8_t hide_armed;
  uint32_t hide_time;
};

inline constexpr int kWindowCount = 4;
extern WindowContext* gWindows[kWindowCount];
extern uint32_t gWindowObjectIds[kWindowCount];

// Window styles (the system's numbers, kept so that scripts and the sizing
// arithmetic see the same words).
enum : uint32_t {
  kWsPopup = 0x80000000u,
  kWsClipChildren = 0x02000000u,
  kWsCaption = 0x00C00000u,
  kWsBorder = 0x00800000u,
  kWsDlgFrame = 0x00400000u,
  kWsSysMenu = 0x00080000u,
  kWsThickFrame = 0x00040000u,
  kWsMinimizeBox = 0x00020000u,
  kWsMaximizeBox = 0x00010000u,
  kWsExTopmost = 0x8u,
  kWsExToolWindow = 0x80u,
};
inline constexpr uint32_t kWinDefaultStyle = 0x2CB0000u;
inline constexpr uint32_t kWinPopupStyle = 0x82000000u;
inline constexpr uint32_t kWinMenuResetItem = 30001;  // "ウィンドウサイズ初期化"

// Game configuration values the windows use (set by the configuration loader).
extern uint8_t gWinResizable;  // window 0 gets a sizing frame
extern uint8_t gWinFrameKind;  // 0: window 0 is a popup without caption

// ---- Window events scripts read --------------------------------------------------
struct WindowEvents {
  uint32_t last_key;
  uint32_t mouse_button;
  uint8_t maximise_request;
  uint8_t move_request;
  uint8_t close_request;
  uint8_t caption_dblclick_request;
  int64_t last_menu_command;
};
extern WindowEvents gWindowEvents;

// ---- Window-size state of window 0 ----------------------------------------------------
struct WindowSizeState {
  int32_t client_width, client_height;  // current client size of window 0
  uint8_t restore_pending;
  int32_t saved_client_width, saved_client_height;
  int32_t saved_display_width, saved_display_height;
  uint8_t frame_added;
  int32_t added_frame_width, added_frame_height;  // the frame size before it was added
  int32_t monitor_left, monitor_top, monitor_width, monitor_height;
  int32_t display_device;
  uint8_t screensaver_block;  // 1: the system screen saver is refused
};
extern WindowSizeState gWinSize;

// The modal-box byte (a box owned by a window is open) and the pause switch of
// the system command: a caption drag pauses the scripts.
extern uint8_t gModalBoxOpen;
extern uint8_t gPauseWhileDragging;

// Dropped files, replaced under gGlobalLock.
inline constexpr size_t kDropPathBuffer = 521;
inline constexpr size_t kDropMaxFiles = 65536;
extern std::vector<std::string> gDroppedFiles;

// Window-shape buffer: the last shape picture (opaque copy of the layer).
extern std::vector<uint32_t> gShapePixels;

// ---- Contexts and creation ------------------------------------------------------------
// 0, or -1 after a report.
int WinAllocContexts();
void WinResetContext(WindowContext* c, int index);
void WinInitContext(int window, const char* caption);
void WinInitDibHeader(WindowContext* c);
// 1 when the window exists, 0 on failure.
int WinCreate(int window, int show_command, const char* class_name, const char* caption);
void WinCreateMenuStrip();
extern int gMenuStripHandle;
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

void WinSetPos(int window, int x, int y);
uint32_t WinGetLong(int window);
void WinSetStyle(int window, uint32_t style);
// after: -1 topmost, -2 not topmost, 0 top, 1 bottom.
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

// ---- The window procedure --------------------------------------------------------------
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
// Pushes window 0's track sizes to the desktop as size limits.
void WinApplyTrackLimits(WindowContext* c);

// Returns every piece of window state to its initial value (tests only).
void WinResetStateForTests();
