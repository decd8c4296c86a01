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
extern uint8_t gKeyDown[kKeyCount];     // 128 = down this frame
extern uint8_t gKeyState[kKeyCount];    // 0 up, 2 down
extern int64_t gKeyFrames[kKeyCount];   // frames held (>0) or since release (<0)
extern int64_t gKeyPresses[kKeyCount];

inline constexpr int kJoystickKeyBase = 384;
inline constexpr int kJoystickKeys = 36;

// ---- InputSwitches -------------------------------------------------------------------
struct InputSwitches {
  uint8_t mouse;
  uint8_t keyboard;
  uint8_t joysticks;
  uint8_t joystick_present;
};
extern InputSwitches gInputSwitches;

// ---- Mouse feed from the window procedure ----------------------------------------------
extern uint8_t gMouseMoved;  // 128 after a mouse move
extern int16_t gWheelDelta;
extern int gActiveWindow;    // -1 when no engine window is active

// ---- Cursor ----------------------------------------------------------------------------------
struct CursorState {
  uint8_t shown;      // 1 at start
  uint8_t request;    // 0 none, 1 show, 2 hide
  uint8_t auto_hide;  // 1 at start
  uint32_t delay;     // ms, 2,500 at start
};
extern CursorState gCursor;

// Shows the cursor again (the error dialog and input over a hidden cursor ask for it).
void InputRequestCursorShow();
