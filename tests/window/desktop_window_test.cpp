// Window 0 on a real X server (skipped without one): it opens at its client size
// and caption, and closing it ends the main loop with shutdown in order.
#include <SDL.h>

#include <cstdlib>

#include "platform/message_box.h"
#include "common/sjis_text.h"
#include "window_fixture.h"

// The desktop's message bus library keeps a block for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

SDL_Window* FindWindowByTitle(const char* title) {
  for (uint32_t id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w && std::string(SDL_GetWindowTitle(w)) == title) return w;
  }
  return nullptr;
}

TEST(DesktopWindow, OpensAtItsSizeAndClosesTheEngine) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X server";
  PlatSetBackend(PlatBackend::kSdl);
  if (!PlatVideoAvailable()) GTEST_SKIP() << "the X server cannot be reached";

  AppResetState();
  PlatSetWindowProc(&WinProc);
  PlatDisplayInfo d = PlatGetDisplayInfo();
  gCaps.desktop_width = d.width;
  gCaps.desktop_height = d.height;
  ASSERT_EQ(WinAllocContexts(), 0);
  WindowContext* w0 = gWinRecords.windows[0];
  w0->client_width = 640;
  w0->client_height = 480;
  w0->shown = 1;
  gRender.display_width = 640;
  gRender.display_height = 480;
  WinInitContext(0, "タルベン試験"_sj);
  gWinRecords.object_ids[0] = 1;
  ASSERT_EQ(WinCreate(0, 1, "talven-test", w0->caption), 1);
  WinCreateMenuStrip();

  // The first frame shows window 0; let the desktop map it.
  AppFrameStep();
  const char* title = reinterpret_cast<const char*>(u8"タルベン試験");
  SDL_Window* sdl = FindWindowByTitle(title);
  ASSERT_NE(sdl, nullptr);
  for (int i = 0; i < 200 && !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN); ++i) {
    AppDrainMessages();
    SDL_Delay(10);
  }
  for (int i = 0; i < 50; ++i) {
    AppDrainMessages();
    SDL_Delay(10);
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);

  // The desktop's close button: the question (answered yes), then the loop ends.
  const uint32_t id = SDL_GetWindowID(sdl);
  PlatMessageBoxTakeLog();
  PlatMessageBoxQueueAnswer(kIdYes);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = id;
  SDL_PushEvent(&close);
  gRun.run_flag = 1;
  AppMainLoop();
  EXPECT_EQ(gRun.run_flag, 0);
  EXPECT_EQ(gRun.quit_flag, 1);
  EXPECT_LT(w0->handle, 0);
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
  auto boxes = PlatMessageBoxTakeLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "終了します。よろしいですか？"_sj);
  AppShutdown();
  WinResetState();
  PlatShutdown();
}

}  // namespace
