// Input sampling and key states.
#pragma once
#include <cstdint>

#include "core/input_state.h"

struct ObjectNode;
struct LayerRecord;

inline constexpr int kPolledKeyCount = 117;
extern const uint8_t kPolledKeys[kPolledKeyCount];
using KeyStateHandler = void (*)(int key);
extern KeyStateHandler gKeyHandlers[4];
void InputKeyUpTick(int key);
void InputKeyPress(int key);
void InputKeyRelease(int key);
void InputKeyHoldTick(int key);
// Runs the handler the key's state and down byte select.
void InputRunKey(int key);

// ---- JoystickTable ----------------------------------------------------------------------
struct JoystickRecord {
  uint32_t x, y, buttons;
};
struct JoystickState {
  int count;
  JoystickRecord records[16];
  uint8_t read[16];
  // The devices are listed by the first poll with joysticks switched on (off
  // at start): opening the joystick subsystem costs a windowed start-up a
  // millisecond or more that most games never need.
  bool listed = false;
};

// ---- Window drag ----------------------------------------------------------------------------
struct WindowDrag {
  uint8_t enabled;
  ObjectNode* hit_node;
  LayerRecord* hit_layer;
  uint8_t request;   // window index + 1
  int64_t position;  // the mouse position word
};

// The window subsystem's input state beside the shared one.
struct InputDevices {
  JoystickState joysticks{};
  WindowDrag drag{};
  // Mouse buttons (bit k for entry k: 1 left, 2 right, 4 middle) whose press
  // a menu took (one on a menu bar, or in a menu the engine draws): the menu's
  // until they are up again. Main thread only (the window procedure, the
  // menus and the sample).
  uint8_t menu_buttons = 0;
};
extern InputDevices gInputDevices;

// Main thread: keyboard state and the cursor of each window.
void InputSample();
// Main thread, from the window procedure: the key or button went down. The
// next sample reads it down even when it is up again by then.
void InputNotePress(int key);
// Main thread: a press of mouse button key (1, 2 or 4) went down on a menu bar
// or in a drawn menu (taken: the scripts never see it down, however long it
// is held) or elsewhere (not taken: the scripts' again).
void InputPressTakenByMenu(int key, bool taken);
// In the frame: key states, mouse, wheel, joysticks.
void InputPoll();
void InputPollJoysticks();
void InputInitKeyHandlers();
// The joystick table: 1 when a joystick is present.
int JoystickTable();
void InputApplyCursorRequest();

// Forgets a released layer: the drag's hit node when it is node, its hit
// record when it is record (either may be null).
void InputForgetLayer(ObjectNode* node, LayerRecord* record);

// Returns the shared input state and the devices to their start values
// (start-up and tests).
void InputResetState();
