#include "window/menu_popup.h"

#include "core/window_context.h"
#include "platform/plat_window.h"
#include "window/menu.h"
#include "window/screen_mode.h"

uint32_t MenuPopupTrack(int, int, int, int) { return 0; }

void MenuPopupAnchor(int32_t* x, int32_t* y) {
  int gx = 0, gy = 0;
  PlatGetCursorPos(&gx, &gy);
  *x = gx;
  *y = gy;
}

void MenuPopupBarChanged() {}
void MenuPopupStripShow(bool) {}
void MenuPopupClose() {}

int WinDrawnInputDialog(const std::string&, const std::string&, const std::string&, int64_t, std::string*) {
  return -1;
}
