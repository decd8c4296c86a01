#include "core/input_state.h"

#include "core/window_context.h"

InputState gInput;

void InputStateReset() { gInput = InputState{}; }

void InputRequestCursorShow() {
  if (gInput.cursor.shown) return;
  if (gWinRecords.windows[0]) gWinRecords.windows[0]->hide_armed = 0;
  gInput.cursor.request = 1;
  gInput.cursor.shown = 1;
}
