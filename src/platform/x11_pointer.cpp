// The pointer as the X server has it. SDL answers SDL_GetGlobalMouseState on
// X11 from a copy that it refreshes only when the X input extension reports a
// raw event to it, and a pointer moved through the XTEST extension (a remote
// desktop's viewer, an input tool) brings it none: the copy stays where the
// pointer was at the last button press, and every reading made from it (the
// cursor the scripts see, the menu strip of full screen, a window dragged by
// its picture) stays there too. The server itself is asked instead.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/platform_internal.h"

bool PlatX11Pointer(SDL_Window* window, int* x, int* y, uint32_t* buttons) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return false;
  Display* display = info.info.x11.display;
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
  unsigned int mask = 0;
  // False only when the pointer is on another screen of the display; the root
  // position is still the one on that screen.
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &window_x, &window_y, &mask);
  if (root == 0) return false;
  *x = root_x;
  *y = root_y;
  if (buttons) {
    *buttons = 0;
    if (mask & Button1Mask) *buttons |= SDL_BUTTON_LMASK;
    if (mask & Button2Mask) *buttons |= SDL_BUTTON_MMASK;
    if (mask & Button3Mask) *buttons |= SDL_BUTTON_RMASK;
  }
  return true;
}
