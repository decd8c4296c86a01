#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
std::atomic<int> gBackend{-1};  // -1 not chosen, else PlatBackend
std::atomic<bool> gVideoUp{false};
std::once_flag gSdlOnce;
}  // namespace

PlatBackend PlatGetBackend() {
  if (gBackend.load() < 0) PlatInit();
  return static_cast<PlatBackend>(gBackend.load());
}

void PlatSetBackend(PlatBackend backend) { gBackend = static_cast<int>(backend); }

void PlatInit() {
  if (gBackend.load() >= 0) return;
  PlatMarkMainThread();
  const char* choice = std::getenv("TALVEN_PLATFORM");
  bool headless = choice && std::strcmp(choice, "headless") == 0;
  gBackend = static_cast<int>(headless ? PlatBackend::kHeadless : PlatBackend::kSdl);
  const char* clock = std::getenv("TALVEN_CLOCK");
  if (clock && std::strcmp(clock, "virtual") == 0) PlatClockUseVirtual(true);
}

bool PlatVideoAvailable() {
  if (PlatIsHeadless()) return false;
  std::call_once(gSdlOnce, [] {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    // A composition longer than SDL's fixed event field comes whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
      gVideoUp = true;
    } else {
      // Without a display the engine still starts; window creation reports it.
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
    }
  });
  return gVideoUp.load();
}

void PlatShutdown() {
  PlatInstanceStopListening();
  if (gVideoUp.exchange(false)) SDL_Quit();
}

int PlatDisableComposition() {
  // X11 compositors leave windows that ask for it alone.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
  return 0;
}
