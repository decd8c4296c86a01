#include <SDL.h>

#include <string>
#include <vector>

#include "common/sjis.h"

#include "platform/file_io.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
// Files dropped between a drop's begin and its end become one message.
std::vector<std::string> gDropPaths;
int gDropWindow = -1;

void Post(int window, uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
  PlatPost(window, message, wparam, lparam);
}

int64_t SizeWord(int w, int h) {
  return static_cast<int64_t>((static_cast<uint32_t>(h & 0xFFFF) << 16) | static_cast<uint32_t>(w & 0xFFFF));
}

void FlushDrop() {
  if (gDropWindow < 0 || gDropPaths.empty()) {
    gDropPaths.clear();
    return;
  }
  PlatMessage m;
  m.window = gDropWindow;
  m.message = kWmDropFiles;
  m.paths.swap(gDropPaths);
  PlatPostMessage(m);
  gDropPaths.clear();
}

void WindowEvent(const SDL_WindowEvent& e, int window) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      // The close button and the desktop's close keys are the system menu's close.
      Post(window, kWmSysCommand, kScClose);
      break;
    case SDL_WINDOWEVENT_MOVED: Post(window, kWmMove, 0, SizeWord(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Post(window, kWmWindowPosChanged);
      Post(window, kWmSize, 0, SizeWord(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      // The new size may have been reported before the state: it is reported again.
      Post(window, kWmSysCommand, kScMaximize, kScAlreadyDone);
      Post(window, kWmWindowPosChanged);
      Post(window, kWmSize);
      break;
    case SDL_WINDOWEVENT_MINIMIZED: Post(window, kWmSysCommand, kScMinimize, kScAlreadyDone); break;
    case SDL_WINDOWEVENT_RESTORED:
      Post(window, kWmSysCommand, kScRestore, kScAlreadyDone);
      Post(window, kWmWindowPosChanged);
      Post(window, kWmSize);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Post(window, kWmActivate, 1);
      Post(window, kWmActivateApp, 1);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Post(window, kWmActivate, 0);
      Post(window, kWmActivateApp, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      Post(window, kWmEraseBkgnd);
      Post(window, kWmPaint);
      break;
    default: break;
  }
}

int ButtonKey(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    case SDL_BUTTON_X1: return 5;
    case SDL_BUTTON_X2: return 6;
    default: return 0;
  }
}
// Typed text reaches the engine's own controls as one character message each,
// Shift-JIS code in wparam (lead byte << 8 | trail byte).
void TypedText(const SDL_TextInputEvent& text) {
  const int w = PlatWindowFromSdlId(text.windowID);
  std::string sjis;
  if (w < 0 || !PlatUtf8ToSjis(text.text, &sjis)) return;
  for (size_t i = 0; i < sjis.size();) {
    const auto c = static_cast<uint8_t>(sjis[i]);
    if (SjisIsLead(c) && i + 1 < sjis.size()) {
      Post(w, kWmChar, static_cast<uint64_t>(c) << 8 | static_cast<uint8_t>(sjis[i + 1]));
      i += 2;
    } else {
      Post(w, kWmChar, c);
      ++i;
    }
  }
}

// What the input method is still composing: shown by the control that takes
// the typing, replaced by each edit and dropped once committed.
void Composition(uint32_t sdl_window, const char* text) {
  const int w = PlatWindowFromSdlId(sdl_window);
  if (w < 0 || !text) return;
  PlatMessage m = PlatMakeMessage(w, kWmImeComposition);
  m.text = PlatUtf8ToSjisLossy(text);
  PlatPostMessage(m);
}

void KeyEvent(const SDL_KeyboardEvent& key) {
  const int w = PlatWindowFromSdlId(key.windowID);
  // While text is typed, Backspace, Enter and Escape also come as characters.
  if (key.type == SDL_KEYDOWN && w >= 0 && SDL_IsTextInputActive()) {
    switch (key.keysym.scancode) {
      case SDL_SCANCODE_BACKSPACE: Post(w, kWmChar, 8); break;
      case SDL_SCANCODE_RETURN:
      case SDL_SCANCODE_KP_ENTER: Post(w, kWmChar, 13); break;
      case SDL_SCANCODE_ESCAPE: Post(w, kWmChar, 27); break;
      default: break;
    }
  }
  const int vk = PlatVkFromScancode(key.keysym.scancode);
  if (w < 0 || vk == 0) return;
  PlatInputEvent e;
  e.kind = PlatInputEvent::kKey;
  e.window = w;
  e.key = vk;
  e.down = key.type == SDL_KEYDOWN;
  e.alt = (key.keysym.mod & KMOD_ALT) != 0;
  PlatInjectInput(e);
}

void ButtonEvent(const SDL_MouseButtonEvent& button) {
  const int w = PlatWindowFromSdlId(button.windowID);
  const int key = ButtonKey(button.button);
  if (w < 0 || key == 0 || button.which == SDL_TOUCH_MOUSEID) return;
  PlatInputEvent e;
  e.kind = PlatInputEvent::kButton;
  e.window = w;
  e.key = key;
  e.down = button.type == SDL_MOUSEBUTTONDOWN;
  e.x = button.x;
  e.y = button.y;
  PlatInjectInput(e);
}

void MotionEvent(const SDL_MouseMotionEvent& motion) {
  const int w = PlatWindowFromSdlId(motion.windowID);
  if (w < 0) return;
  PlatInputEvent e;
  e.kind = PlatInputEvent::kMotion;
  e.window = w;
  e.x = motion.x;
  e.y = motion.y;
  PlatInjectInput(e);
}

void WheelEvent(const SDL_MouseWheelEvent& wheel) {
  const int w = PlatWindowFromSdlId(wheel.windowID);
  if (w < 0 || wheel.y == 0) return;
  const int dir = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
  PlatInputEvent e;
  e.kind = PlatInputEvent::kWheel;
  e.window = w;
  e.wheel = dir > 0 ? 1 : -1;
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  e.x = x;
  e.y = y;
  PlatInjectInput(e);
}

// A drop: its begin, each of its files, and its end, which posts them together.
void DropEvent(const SDL_DropEvent& drop) {
  switch (drop.type) {
    case SDL_DROPBEGIN:
      gDropPaths.clear();
      gDropWindow = PlatWindowFromSdlId(drop.windowID);
      break;
    case SDL_DROPFILE:
      if (drop.file) {
        if (gDropWindow < 0) gDropWindow = PlatWindowFromSdlId(drop.windowID);
        gDropPaths.push_back(PlatEnginePath(drop.file));
        SDL_free(drop.file);
      }
      break;
    case SDL_DROPCOMPLETE:
      if (gDropWindow < 0) gDropWindow = PlatWindowFromSdlId(drop.windowID);
      FlushDrop();
      gDropWindow = -1;
      break;
    default: break;
  }
}
}  // namespace

// SDL events to window messages, with the key state and cursor kept on the way.
// SDL's own quit event follows the close of the last window, which already
// reached the engine as that window's close.
void PlatTranslateSdlEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT: {
      int w = PlatWindowFromSdlId(event.window.windowID);
      if (w >= 0) WindowEvent(event.window, w);
      break;
    }
    case SDL_TEXTINPUT: TypedText(event.text); break;
    case SDL_TEXTEDITING: Composition(event.edit.windowID, event.edit.text); break;
    case SDL_TEXTEDITING_EXT:
      // The same for a composition too long for the event's own field; the
      // text is ours to free.
      Composition(event.editExt.windowID, event.editExt.text);
      SDL_free(event.editExt.text);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: KeyEvent(event.key); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: ButtonEvent(event.button); break;
    case SDL_MOUSEMOTION: MotionEvent(event.motion); break;
    case SDL_MOUSEWHEEL: WheelEvent(event.wheel); break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: DropEvent(event.drop); break;
    case SDL_SYSWMEVENT: PlatWindowGone(PlatX11DestroyedWindow(event.syswm.msg)); break;
    default: break;
  }
}
