// Screen modes and the fit of the picture.
#pragma once
#include <cstdint>

struct ScreenState {
  uint8_t full_screen = 0;
  uint8_t full_screen_search = 1;  // settings value 6: look for a full-screen mode
  uint8_t fit_mode = 1;            // settings value 7
  uint8_t caption_dblclick_switch = 0;  // settings value 9
  int full_screen_depth = 32;
  uint8_t maximised = 0;
  // Where window 0's picture starts inside its client area.
  int32_t picture_offset_x = 0, picture_offset_y = 0;
};
extern ScreenState gScreen;

// The display size that fits the picture into a client size.
void ScreenComputeFitSize(int client_width, int client_height);

// 0 windowed, 1 full screen.
int ScreenSetMode(int mode);
// 0 on success.
int ScreenToWindowed(int window);
