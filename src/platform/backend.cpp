#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "platform/platform_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define TV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_LEAK_CHECKED 1
#endif
#endif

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

namespace {
// Whether a Wayland compositor could be reached at all: the client library
// needs a socket handed over, a socket path, or the runtime folder that holds
// the socket (without it the library only complains on standard error).
bool WaylandReachable() {
  const char* socket = std::getenv("WAYLAND_SOCKET");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (socket && *socket) || (display && display[0] == '/') || (runtime && runtime[0] == '/');
}
}  // namespace

bool PlatVideoAvailable() {
  if (PlatIsHeadless()) return false;
  std::call_once(gSdlOnce, [] {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, WaylandReachable() ? "wayland,x11" : "x11");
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

namespace {
#if defined(TV_LEAK_CHECKED)
// The window system's libraries SDL loads at run time (X, xcb, Wayland, GL and
// its drivers).
bool DesktopLibrary(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  for (std::string_view prefix : {"libX", "libxcb", "libGL", "libEGL", "libgbm", "libwayland-", "libdecor", "libxkbcommon"})
    if (name.substr(0, prefix.size()) == prefix) return true;
  return name.find("_dri.so") != std::string_view::npos;
}

int KeepDesktopLibrary(dl_phdr_info* info, size_t, void*) {
  if (info->dlpi_name && *info->dlpi_name && DesktopLibrary(info->dlpi_name))
    dlopen(info->dlpi_name, RTLD_NOLOAD | RTLD_NODELETE | RTLD_LAZY);
  return 0;
}
#endif
}  // namespace

void PlatShutdown() {
  PlatInstanceStopListening();
#if defined(TV_LEAK_CHECKED)
  // Leak-checked builds: SDL unloads the window system's libraries as it
  // quits, and the blocks they keep for the life of the process (X's locale
  // data, the GL driver's state) would then read as leaks that the checker
  // cannot even name. Kept loaded, those blocks stay reachable, and the check
  // goes on for everything else.
  if (gVideoUp.load()) dl_iterate_phdr(&KeepDesktopLibrary, nullptr);
#endif
  if (gVideoUp.exchange(false)) SDL_Quit();
}

int PlatDisableComposition() {
  // X11 compositors leave windows that ask for it alone.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
  return 0;
}
