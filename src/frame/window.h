// The four window contexts and window creation.
#pragma once
#include <cstdint>

#include "platform/messages.h"

struct ObjectNode;
struct LayerRecord;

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
  uint8_t active;
  int32_t cursor_x, cursor_y;
  uint8_t outside_client;
  uint8_t outside_margin;
  uint8_t options[3];
  int32_t handle;  // platform window handle, -1 when not created
};

inline constexpr int kWindowCount = 4;
extern WindowContext* gWindows[kWindowCount];
extern uint32_t gWindowObjectIds[kWindowCount];

// 0, or -1 after a report.
int WinAllocContexts();
void WinInitContext(int window, const char* caption);
// 0 when the window exists.
int WinCreate(int window, const char* class_name, const char* caption);
void WinCreateMenuStrip();
void WinShow(int window, bool show);
// The engine's window procedure.
int64_t WinProc(const PlatMessage& msg);
