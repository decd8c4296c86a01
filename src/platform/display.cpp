#include <SDL.h>

#include <mutex>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
std::mutex gDisplayLock;
PlatDisplayInfo gHeadlessDisplay{1920, 1080, 32, 60, 0, 0, 1920, 1040};
}  // namespace

void PlatSetHeadlessDisplay(const PlatDisplayInfo& info) {
  std::lock_guard<std::mutex> lock(gDisplayLock);
  gHeadlessDisplay = info;
}

PlatDisplayInfo PlatGetDisplayInfo() try {
  // SDL asks the X server for the usable area: on the main thread, the only
  // one that talks to the display.
  PLAT_ON_MAIN_RESULT(PlatDisplayInfo, PlatGetDisplayInfo())
  const PlatDisplayCalls display_calls;
  if (PlatVideoAvailable()) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      PlatDisplayInfo d{mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate, 0, 0,
                        mode.w, mode.h};
      if (d.depth == 24) d.depth = 32;  // the desktop's pixels are 32-bit words
      SDL_Rect usable;
      if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        d.usable_x = usable.x;
        d.usable_y = usable.y;
        d.usable_width = usable.w;
        d.usable_height = usable.h;
      }
      return d;
    }
  }
  std::lock_guard<std::mutex> lock(gDisplayLock);
  return gHeadlessDisplay;
} catch (const PlatDisplayGone&) {
  std::lock_guard<std::mutex> lock(gDisplayLock);
  return gHeadlessDisplay;
}
