// A headless window 0 (800 x 600 on a 1920 x 1080 desktop) and the message pump.
#pragma once
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame_loop.h"
#include "window/input.h"
#include "window/screen_mode.h"
#include "core/settings.h"
#include "window/window.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "render/render.h"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatSetBackend(PlatBackend::kHeadless);
    PlatClockUseVirtual(true);
    PlatClockSet(1000);
    AppResetState();
    PlatClearMessages();
    PlatMessageBoxTakeLog();
    PlatSetHeadlessDisplay({1920, 1080, 32, 60, 0, 0, 1920, 1040});
    PlatSetWindowProc(&WinProc);
    gCaps.desktop_width = 1920;
    gCaps.desktop_height = 1080;
    InputInitKeyHandlers();
    ASSERT_EQ(WinAllocContexts(), 0);
  }

  void TearDown() override {
    PlatClearMessages();
    AppResetState();
  }

  // Opens an engine window of the given logical size; window 0 sets the display size.
  void Open(int window, int width, int height, const char* caption = "caption") {
    WindowContext* c = gWinRecords.windows[window];
    c->client_width = width;
    c->client_height = height;
    WinInitContext(window, caption);
    if (window == 0) {
      gRender.display_width = width;
      gRender.display_height = height;
    }
    ASSERT_EQ(WinCreate(window, 1, "class", caption), 1);
    // The messages of creation (a headless window gets the focus) come first.
    Drain();
  }

  // Dispatches every queued message; true when the quit message came.
  bool Drain() {
    bool quit = false;
    while (PlatPeekMessage()) {
      PlatMessage m;
      if (!PlatGetMessage(&m)) {
        quit = true;
        continue;
      }
      PlatDispatchMessage(m);
    }
    return quit;
  }

  static int64_t Send(int window, uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
    return WinProc(PlatMakeMessage(window, message, wparam, lparam));
  }

  static PlatWindowState State(int window) { return PlatWindowGetState(gWinRecords.windows[window]->handle); }
};
