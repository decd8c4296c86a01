// The SDL back-end: windows, input, boxes and sound on the desktop through
// SDL2, the notification icon on the session bus, and the desktop's own
// programs for choosing files and opening documents.
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/backend.h"
#include "platform/plat_window.h"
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
std::atomic<bool> gVideoUp{false};
std::once_flag gSdlOnce;
bool gJoysticksUp = false;
SDL_Joystick* gJoysticks[16] = {};
int gJoystickCount = 0;

// Whether a Wayland compositor could be reached at all: the client library
// needs a socket handed over, a socket path, or the runtime folder that holds
// the socket (without it the library only complains on standard error).
bool WaylandReachable() {
  const char* socket = std::getenv("WAYLAND_SOCKET");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (socket && *socket) || (display && display[0] == '/') || (runtime && runtime[0] == '/');
}

bool DesktopUp() {
  std::call_once(gSdlOnce, [] {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, WaylandReachable() ? "wayland,x11" : "x11");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    // A composition longer than SDL's fixed event field comes whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // A click that gives a window the keyboard is a click too, as on the
    // desktops players know: otherwise the first click on a box's button
    // after a click elsewhere only brought the box forward.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The X server may go away from the first request on.
    PlatX11CatchLostConnections();
    bool started = false;
    PlatOnDisplay([&] { started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; });
    if (started) {
      gVideoUp = true;
      PlatX11NoteErrors();
      // The desktop's own events, for a window destroyed from outside.
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    } else {
      // Without a display the engine still starts; window creation reports it.
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
    }
  });
  return gVideoUp.load() && !PlatDisplayLost();
}

uint32_t SdlFlags(uint32_t flags) {
  uint32_t f = SDL_WINDOW_ALLOW_HIGHDPI;
  if (flags & kPlatWinBorderless) f |= SDL_WINDOW_BORDERLESS;
  if (flags & kPlatWinResizable) f |= SDL_WINDOW_RESIZABLE;
  if (flags & kPlatWinTopmost) f |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (flags & kPlatWinUtility) f |= SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR;
  return f;
}

bool MakeWindow(const PlatWindowParams& p, SDL_Window** made) {
  if (!DesktopUp()) return false;
  std::string title = PlatSjisToUtf8(p.caption);
  uint32_t f = SdlFlags(p.flags) | (p.shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  *made = SDL_CreateWindow(title.c_str(), p.x, p.y, p.width > 0 ? p.width : 1, p.height > 0 ? p.height : 1, f);
  return *made != nullptr;
}

int JoystickCount() {
  if (!gJoysticksUp) {
    gJoysticksUp = true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
    int n = std::min(SDL_NumJoysticks(), 16);
    for (int i = 0; i < n; ++i) gJoysticks[i] = SDL_JoystickOpen(i);
    gJoystickCount = n < 0 ? 0 : n;
  }
  return gJoystickCount;
}

bool JoystickRead(int index, uint32_t* x, uint32_t* y, uint32_t* buttons) {
  SDL_Joystick* js = index < gJoystickCount ? gJoysticks[index] : nullptr;
  if (!js || !SDL_JoystickGetAttached(js)) return false;
  SDL_JoystickUpdate();
  *x = SDL_JoystickNumAxes(js) > 0 ? PlatJoystickAxis(SDL_JoystickGetAxis(js, 0)) : 32767;
  *y = SDL_JoystickNumAxes(js) > 1 ? PlatJoystickAxis(SDL_JoystickGetAxis(js, 1)) : 32767;
  uint32_t mask = 0;
  int n = std::min(SDL_JoystickNumButtons(js), 32);
  for (int b = 0; b < n; ++b)
    if (SDL_JoystickGetButton(js, b)) mask |= 1u << b;
  *buttons = mask;
  return true;
}

int OpenWithDesktop(const std::string& target) {
  const std::string opener = PlatFindProgram("xdg-open");
  if (opener.empty()) return -1;
  return PlatSpawn({opener, target});
}

#if defined(TV_LEAK_CHECKED)
// The window system's libraries SDL loads at run time (X, xcb, Wayland, GL and
// its drivers).
bool DesktopLibrary(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  for (std::string_view prefix :
       {"libX", "libxcb", "libGL", "libEGL", "libgbm", "libwayland-", "libdecor", "libxkbcommon"})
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

const PlatBackendTable kPlatSdlBackend = {
    .kind = PlatBackend::kSdl,
    .desktop_up = DesktopUp,
    .make_window = MakeWindow,
    .joystick_count = JoystickCount,
    .joystick_read = JoystickRead,
    .show_tray_icon = PlatTrayShowOnBus,
    .show_preview = PlatX11ShowPreview,
    .pick_path = PlatChooserPick,
    .open_document = OpenWithDesktop,
    .sound_output = PlatSoundOutput::kSdl,
    .scripted_player = false,
};

void PlatSdlQuit() {
#if defined(TV_LEAK_CHECKED)
  // Leak-checked builds: SDL unloads the window system's libraries as it
  // quits, and the blocks they keep for the life of the process (X's locale
  // data, the GL driver's state) would then read as leaks that the checker
  // cannot even name. Kept loaded, those blocks stay reachable, and the check
  // goes on for everything else.
  if (gVideoUp.load()) dl_iterate_phdr(&KeepDesktopLibrary, nullptr);
#endif
  // A display that went away is not asked to close anything: SDL's quit
  // would wait on it for windows it no longer has.
  if (gVideoUp.exchange(false) && !PlatDisplayLost()) PlatOnDisplay([] { SDL_Quit(); });
}

int PlatDisableComposition() {
  // X11 compositors leave windows that ask for it alone.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
  return 0;
}
