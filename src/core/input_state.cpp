#include "core/input_state.h"

#include "core/window_context.h"

uint8_t gKeyDown[kKeyCount] = {};
uint8_t gKeyState[kKeyCount] = {};
int64_t gKeyFrames[kKeyCount] = {};
int64_t gKeyPresses[kKeyCount] = {};
InputSwitches gInputSwitches{1, 1, 0, 0};
uint8_t gMouseMoved = 0;
int16_t gWheelDelta = 0;
int gActiveWindow = -1;
CursorState gCursor{1, 0, 1, 2500};

void InputRequestCursorShow() {
  if (gCursor.shown) return;
  if (gWindows[0]) gWindows[0]->hide_armed = 0;
  gCursor.request = 1;
  gCursor.shown = 1;
}
