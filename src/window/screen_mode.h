// Screen modes and the fit of the picture: how window 0's logical picture is
// shown in its client area (the display size and offset), full screen and back
// with every size it replaced, and the mapping between logical and window
// coordinates.
#pragma once
#include <cstdint>
#include <vector>

#include "core/window_context.h"

struct PlatDisplayMode;

struct ScreenState {
  uint8_t full_screen = 0;         // set before switching to full screen, cleared before switching back
  uint8_t full_screen_search = 1;  // settings value 6: look for a full-screen mode
  // Full screen may change the display's mode (off: the monitor keeps its
  // mode and the picture is fitted into it). TALVEN_FULLSCREEN_MODE_CHANGE=1.
  uint8_t mode_change = 0;
  uint8_t fit_mode = 1;                 // settings value 7
  uint8_t fit_kind = 0;                 // 0 unscaled, 1 full width, 2 full height, 3 stretched (the last fit)
  uint8_t caption_dblclick_switch = 0;  // settings value 9
  int full_screen_depth = 32;
  uint8_t maximised = 0;
  // Where window 0's picture starts inside its client area.
  int32_t picture_offset_x = 0, picture_offset_y = 0;
  // Kept while in full screen: window 0's client and display sizes, and the
  // place of every engine window that was open (its frame's corner, client
  // width and height; PlatWindowGetPlace).
  int32_t saved_client_width = 0, saved_client_height = 0;
  int32_t saved_display_width = 0, saved_display_height = 0;
  int32_t saved_rects[kWindowCount][4] = {};
  uint8_t saved_rect_valid[kWindowCount] = {};
};
extern ScreenState gScreen;

// The pure fit arithmetic, in 64 bits: the display size of a w x h picture in a
// W x H area under a fit mode (0 unscaled, 1 inside, 2 covering, 3 stretched);
// a maximised window fits as mode 1; outside mode 2 a display larger than the
// desktop becomes half the desktop.
struct ScreenFit {
  int64_t width = 0, height = 0;
  uint8_t kind = 0;
};
ScreenFit ScreenFitArithmetic(int mode, bool maximised_window, int64_t w, int64_t h, int64_t area_w, int64_t area_h,
                              int64_t desktop_w, int64_t desktop_h);

// Computes window 0's display size for its logical picture in an area and
// reallocates the screen image for it; the display size changes only after the
// image has. An area or picture of 0 or less keeps the previous display. 0, or
// -1 after a report (a size above 8192: the size box and 100010; no memory:
// 104030), the previous image and display size staying.
int ScreenComputeFitSize(int logical_width, int logical_height, int area_width, int area_height);
// The same for window 0's own logical size.
int ScreenComputeFitSize(int area_width, int area_height);

// The smallest mode at the desktop's aspect (1000 x width / height, integer)
// that holds the logical picture at the depth. False when none does.
bool ScreenSearchMode(const std::vector<PlatDisplayMode>& modes, int desktop_w, int desktop_h, int logical_w,
                      int logical_h, int depth, int* width, int* height);

// 1 = full screen, other = windowed; 0 when the mode is already in force, else 1.
int ScreenSetMode(int mode);
// Window 0 to full screen; always 0 (a failed switch leaves it windowed with its sizes).
int ScreenToFullscreen(int window);
// Window 0 back to its window with every size saved when full screen began; 0.
int ScreenToWindowed(int window);

// The one mapping between window 0's logical picture and its client area:
// logical = (window - offset) x logical size / display size, and back.
void ScreenLogicalToWindow(int64_t lx, int64_t ly, int64_t* wx, int64_t* wy);
void ScreenWindowToLogical(int64_t wx, int64_t wy, int64_t* lx, int64_t* ly);

// Clears what a window shows until its next frame.
void ScreenBlitToWindow(WindowContext* c);
