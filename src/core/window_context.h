// The records of the four windows and the window events that scripts read and
// write. The window subsystem creates and drives the windows; these records sit
// low so that every layer can read a window's size, cursor and root layer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/atomic_byte.h"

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
  int32_t client_width;  // logical size of the window's picture
  int32_t client_height;
  uint32_t opacity;
  uint8_t shown;  // 1 = show the window (window 0: at the first frame)
  uint8_t class_registered;
  // 0 script, 1 ask, 2 quit at once, 3 close this window only; a quit request
  // sets it from whichever thread makes it.
  AtomicByteFlag close_mode;
  uint8_t maximise_to_full_screen;
  uint8_t movable;
  char caption[263];
  ObjectNode* root;
  LayerRecord* window_layer;
  uint8_t paint_pending;
  uint8_t monitor_record[100];
  WinRect client_rect;
  int32_t handle;  // platform window handle, -1 when not created
  // Set by the window procedure and the frame, read by the sound thread's pause rule.
  AtomicByteFlag active;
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
  // Set when the engine first asked the desktop to show the window.
  uint8_t show_asked;
  // Set when the desktop has shown the window (which may come late, or after
  // the request was made again): a window never shown has never been
  // activated, and its inactivity must not pause the scripts.
  uint8_t ever_shown;
};

inline constexpr int kWindowCount = 4;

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

inline constexpr size_t kDropPathBuffer = 521;
inline constexpr size_t kDropMaxFiles = 65536;

// The four window records and what the windows share with the scripts.
struct WindowRecords {
  WindowContext* windows[kWindowCount] = {};
  uint32_t object_ids[kWindowCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // Game configuration values the windows use (set by the configuration loader).
  uint8_t resizable = 0;   // window 0 gets a sizing frame
  uint8_t frame_kind = 1;  // 0: window 0 is a popup without caption
  WindowEvents events{};
  std::vector<std::string> dropped_files;  // replaced under gGlobalLock
};
extern WindowRecords gWinRecords;
