// Input sampling and key states.
#pragma once
#include <cstdint>

struct ObjectNode;
struct LayerRecord;

// ---- KeyStateTable (by key number 0..1023) --------------------------------------
// Key numbers: virtual-key numbers for the keyboard; 0 any keyboard key; 1 left,
// 2 right, 4 middle button; 5 wheel up, 6 wheel down, 7 mouse moved;
// 384 + 36 j + n for joystick j: n = 0 up, 1 down, 2 left, 3 right, 4.. buttons.
inline constexpr int kKeyCount = 1024;
extern uint8_t gKeyDown[kKeyCount];     // 128 = down this frame
extern uint8_t gKeyState[kKeyCount];    // 0 up, 2 down
extern int64_t gKeyFrames[kKeyCount];   // frames held (>0) or since release (<0)
extern int64_t gKeyPresses[kKeyCount];

inline constexpr int kPolledKeyCount = 117;
extern const uint8_t kPolledKeys[kPolledKeyCount];
inline constexpr int kJoystickKeyBase = 384;
inline constexpr int kJoystickKeys = 36;

using KeyStateHandler = void (*)(int key);
extern KeyStateHandler gKeyHandlers[4];
void InputKeyUpTick(int key);
void InputKeyPress(int key);
void InputKeyRelease(int key);
void InputKeyHoldTick(int key);
// Runs the handler the key's state and down byte select.
void InputRunKey(int key);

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

// ---- JoystickTable ----------------------------------------------------------------------
struct JoystickRecord {
  uint32_t x, y, buttons;
};
struct JoystickState {
  int count;
  JoystickRecord records[16];
  uint8_t read[16];
};
extern JoystickState gJoysticks;

// ---- Cursor ----------------------------------------------------------------------------------
struct CursorState {
  uint8_t shown;      // 1 at start
  uint8_t request;    // 0 none, 1 show, 2 hide
  uint8_t auto_hide;  // 1 at start
  uint32_t delay;     // ms, 2,500 at start
};
extern CursorState gCursor;

// ---- Window drag ----------------------------------------------------------------------------
struct WindowDrag {
  uint8_t enabled;
  ObjectNode* hit_node;
  LayerRecord* hit_layer;
  uint8_t request;  // window index + 1
  int64_t position; // the mouse position word
};
extern WindowDrag gWindowDrag;

// Main thread: keyboard state and the cursor of each window.
void InputSample();
// In the frame: key states, mouse, wheel, joysticks.
void InputPoll();
void InputPollJoysticks();
void InputInitKeyHandlers();
// The joystick table: 1 when a joystick is present.
int JoystickTable();
void InputRequestCursorShow();
void InputApplyCursorRequest();

// Returns every piece of input state to its initial value (tests only).
void InputResetStateForTests();
