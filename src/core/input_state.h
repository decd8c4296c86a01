// The input state scripts read and write: the key-state table, the input
// switches, the mouse feed of the window procedure and the cursor. The window
// subsystem samples and polls the input into it.
#pragma once
#include <cstdint>

// ---- KeyStateTable (by key number 0..1023) --------------------------------------
// Key numbers: virtual-key numbers for the keyboard; 0 any keyboard key; 1 left,
// 2 right, 4 middle button; 5 wheel up, 6 wheel down, 7 mouse moved;
// 384 + 36 j + n for joystick j: n = 0 up, 1 down, 2 left, 3 right, 4.. buttons.
inline constexpr int kKeyCount = 1024;

inline constexpr int kJoystickKeyBase = 384;
inline constexpr int kJoystickKeys = 36;

// ---- InputSwitches -------------------------------------------------------------------
struct InputSwitches {
  uint8_t mouse;
  uint8_t keyboard;
  uint8_t joysticks;
  uint8_t joystick_present;
};

// ---- Cursor ----------------------------------------------------------------------------------
struct CursorState {
  uint8_t shown;      // 1 at start
  uint8_t request;    // 0 none, 1 show, 2 hide
  uint8_t auto_hide;  // 1 at start
  uint32_t delay;     // ms, 2,500 at start
};

struct InputState {
  uint8_t key_down[kKeyCount] = {};    // 128 = down this frame
  uint8_t key_state[kKeyCount] = {};   // 0 up, 2 down
  int64_t key_frames[kKeyCount] = {};  // frames held (>0) or since release (<0)
  int64_t key_presses[kKeyCount] = {};
  // Keys and buttons the window procedure saw go down since the last sample
  // (128 each): the sample reads them down even when they came up again
  // before it, so a tap between two frames is a press of one frame.
  uint8_t pressed_since_sample[256] = {};
  InputSwitches switches{1, 1, 0, 0};
  // The mouse feed from the window procedure.
  uint8_t mouse_moved = 0;  // 128 after a mouse move
  int16_t wheel_delta = 0;
  int active_window = -1;  // -1 when no engine window is active
  // Window 0's cursor y in the window's own pixels (its logical y is in its
  // context): the menu strip of full screen is measured in them.
  int32_t main_window_cursor_y = 0;
  CursorState cursor{1, 0, 1, 2500};
};
extern InputState gInput;

// Back to the start values (start-up and tests).
void InputStateReset();

// Shows the cursor again (the error dialog and input over a hidden cursor ask for it).
void InputRequestCursorShow();
