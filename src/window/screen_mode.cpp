// Present but empty until screen modes land; the engine starts windowed.
#include "window/screen_mode.h"

ScreenState gScreen;

int ScreenSetMode(int) { return 0; }
int ScreenToWindowed(int) { return 0; }
void ScreenComputeFitSize(int, int) {}
