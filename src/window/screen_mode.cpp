// Present but empty until screen modes land; the engine starts windowed.
#include "window/screen_mode.h"

uint8_t gFullScreen = 0;
uint8_t gFullScreenSearch = 1;
uint8_t gFitMode = 1;
uint8_t gCaptionDblClickSwitch = 0;
int gFullScreenDepth = 32;
uint8_t gMaximised = 0;
int32_t gPictureOffsetX = 0, gPictureOffsetY = 0;

int ScreenSetMode(int) { return 0; }
int ScreenToWindowed(int) { return 0; }
void ScreenComputeFitSize(int, int) {}
