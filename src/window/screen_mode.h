// Screen modes and the fit of the picture.
#pragma once
#include <cstdint>

extern uint8_t gFullScreen;
extern uint8_t gFullScreenSearch;      // settings value 6: look for a full-screen mode
extern uint8_t gFitMode;               // settings value 7
extern uint8_t gCaptionDblClickSwitch; // settings value 9
extern int gFullScreenDepth;
extern uint8_t gMaximised;
// Where window 0's picture starts inside its client area.
extern int32_t gPictureOffsetX, gPictureOffsetY;

// The display size that fits the picture into a client size.
void ScreenComputeFitSize(int client_width, int client_height);

// 0 windowed, 1 full screen.
int ScreenSetMode(int mode);
// 0 on success.
int ScreenToWindowed(int window);
