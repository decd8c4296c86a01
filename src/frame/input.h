// Input sampling and key states.
#pragma once

// Main thread: keyboard state and the cursor of each window.
void InputSample();
// In the frame: key states, mouse, wheel, joysticks.
void InputPoll();
void InputInitKeyHandlers();
// The joystick table: non-zero when a joystick is present.
int JoystickTable();
// Before a modal box: a cursor the engine hid is asked to show again.
void InputRequestCursorShow();
