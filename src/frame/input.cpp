// Present but empty until input sampling lands.
#include "frame/input.h"

void InputSample() {}
void InputPoll() {}
void InputInitKeyHandlers() {}
int JoystickTable() { return 0; }
void InputRequestCursorShow() {}
