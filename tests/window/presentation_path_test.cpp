// The path by which window surfaces reach an X server (skipped without one):
// where OpenGL would be drawn on the processor, as on the Xvfb of ./test.sh,
// the shared-memory image is chosen instead of SDL's OpenGL renderer, and the
// painted picture arrives whole. Headless, the client area keeps what was
// painted, whatever the first paint covered.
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

// Headless paints held against a plain model of the client area: first paints
// that cover it whole (rows packed or padded, taken from a larger picture) and
// first paints that cover part of it (the rest black), each followed by a paint
// of a part.
TEST(PresentationPath, HeadlessClientAreaKeepsWhatWasPainted) {
  PlatSetBackend(PlatBackend::kHeadless);
  constexpr int kW = 24, kH = 10;
  struct Paint {
    int x, y, w, h, stride_px;
  };
  struct Case {
    const char* name;
    Paint first, second;
  };
  const Case cases[] = {
      {"whole, packed rows", {0, 0, kW, kH, kW}, {3, 2, 5, 4, 5}},
      {"whole, padded rows", {0, 0, kW, kH, kW + 7}, {20, 8, 9, 9, 9}},
      {"larger than the area", {-2, -1, kW + 5, kH + 3, kW + 5}, {0, 0, 1, 1, 1}},
      {"part of the area", {4, 3, 6, 5, 6}, {0, 0, kW, 1, kW}},
      {"whole rows, not all", {0, 2, kW, kH - 2, kW}, {1, 0, 2, 2, 2}},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    PlatWindowParams params;
    params.caption = "headless-paint";
    params.width = kW;
    params.height = kH;
    const int handle = PlatWindowCreate(params);
    ASSERT_GE(handle, 0);
    std::vector<uint32_t> model(kW * kH, 0);
    for (const Paint& p : {c.first, c.second}) {
      std::vector<uint32_t> picture(static_cast<size_t>(p.stride_px) * p.h);
      for (uint32_t& px : picture) px = (seed = seed * 1103515245u + 12345u);
      PlatWindowPaint(handle, p.x, p.y, p.w, p.h, reinterpret_cast<const uint8_t*>(picture.data()),
                      static_cast<size_t>(p.stride_px) * 4);
      for (int r = 0; r < p.h; ++r)
        for (int col = 0; col < p.w; ++col)
          if (p.x + col >= 0 && p.x + col < kW && p.y + r >= 0 && p.y + r < kH)
            model[static_cast<size_t>(p.y + r) * kW + p.x + col] = picture[static_cast<size_t>(r) * p.stride_px + col];
      std::vector<uint32_t> back;
      int w = 0, h = 0;
      ASSERT_TRUE(PlatWindowReadPixels(handle, &back, &w, &h)) << c.name;
      ASSERT_EQ(w, kW);
      ASSERT_EQ(h, kH);
      EXPECT_EQ(back, model) << c.name;
    }
    PlatWindowDestroy(handle);
  }
}
}  // namespace
