// Window contexts. Creation of real windows, the window procedure's handling of
// each message and the menu strip are present but minimal until the window Part
// lands: closing window 0 ends the engine, nothing else is handled.
#include "frame/window.h"

#include <cstring>
#include <new>

#include "frame/app.h"
#include "platform/platform.h"

WindowContext* gWindows[kWindowCount] = {};
uint32_t gWindowObjectIds[kWindowCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

int WinAllocContexts() {
  for (int i = 0; i < kWindowCount; ++i) {
    if (!gWindows[i]) gWindows[i] = new (std::nothrow) WindowContext{};
    if (!gWindows[i]) return -1;
    gWindows[i]->index = i;
    gWindows[i]->handle = -1;
  }
  return 0;
}

void WinInitContext(int window, const char* caption) {
  WindowContext* w = gWindows[window];
  if (!w) return;
  w->opacity = 256;
  w->close_mode = 1;
  std::strncpy(w->caption, caption ? caption : "", sizeof w->caption - 1);
}

int WinCreate(int, const char*, const char*) { return 0; }
void WinCreateMenuStrip() {}
void WinShow(int, bool) {}

int64_t WinProc(const PlatMessage& msg) {
  switch (msg.message) {
    case kWmClose:
      if (msg.window == 0) PlatPostQuitMessage(0);
      return 0;
    default:
      return 0;
  }
}
