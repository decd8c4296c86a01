// The path by which window surfaces reach an X server (skipped without one):
// where OpenGL would be drawn on the processor, as on the Xvfb of ./test.sh,
// the shared-memory image is chosen instead of SDL's OpenGL renderer, and the
// painted picture arrives whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_window.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define TV_PATH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_PATH_ASAN 1
#endif
#endif
#if defined(TV_PATH_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
SDL_Window* WindowTitled(const char* title) {
  for (uint32_t id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::strcmp(SDL_GetWindowTitle(w), title) == 0) return w;
  return nullptr;
}

TEST(PresentationPath, SoftwareOpenGlGivesTheSharedMemorySurface) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X server";
  if (std::getenv("SDL_FRAMEBUFFER_ACCELERATION")) GTEST_SKIP() << "the path is chosen by the environment";
  PlatSetBackend(PlatBackend::kSdl);
  if (!PlatVideoAvailable()) GTEST_SKIP() << "the X server cannot be reached";
  if (std::string(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "not an X11 desktop";
#if defined(TV_PATH_ASAN)
  // The X libraries that SDL loads keep blocks of their own that the leak check
  // cannot name once they are unloaded, as in the other tests on the X server.
  __lsan::ScopedDisabler no_leak_check;
#endif

  PlatWindowParams params;
  params.caption = "surface-path-test";
  params.width = 64;
  params.height = 48;
  params.shown = true;
  const int handle = PlatWindowCreate(params);
  ASSERT_GE(handle, 0);
  SDL_Window* sdl = WindowTitled("surface-path-test");
  ASSERT_NE(sdl, nullptr);
  // The server of the tests has no direct rendering: OpenGL would be llvmpipe.
  ASSERT_TRUE(PlatX11SoftwareOpenGl(sdl));

  std::vector<uint32_t> picture(64 * 48);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  PlatWindowPaint(handle, 0, 0, 64, 48, reinterpret_cast<const uint8_t*>(picture.data()), 64 * 4);
  // No renderer stands behind the surface: SDL put it up as an X image.
  EXPECT_EQ(SDL_GetRenderer(sdl), nullptr);
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatWindowReadPixels(handle, &back, &w, &h));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  for (size_t i = 0; i < picture.size(); ++i) ASSERT_EQ(back[i] & 0xFFFFFFu, picture[i] & 0xFFFFFFu) << i;

  PlatWindowDestroy(handle);
  PlatShutdown();
  PlatSetBackend(PlatBackend::kHeadless);
}
}  // namespace
