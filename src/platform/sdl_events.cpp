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
    case SDL_WINDOWEVENT_MOVED:
      Post(window, kWmMove, 0, SizeWord(e.data1, e.data2));
      break;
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
    case SDL_WINDOWEVENT_MINIMIZED:
      Post(window, kWmSysCommand, kScMinimize, kScAlreadyDone);
      break;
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
    default:
      break;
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
    case SDL_TEXTINPUT: {
      // Typed text reaches the engine's own controls as one character message
      // each, Shift-JIS code in wparam (lead byte << 8 | trail byte).
      const int w = PlatWindowFromSdlId(event.text.windowID);
      std::string sjis;
      if (w < 0 || !PlatUtf8ToSjis(event.text.text, &sjis)) break;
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
      break;
    }
    case SDL_TEXTEDITING: {
      // What the input method is still composing: shown by the control that
      // takes the typing, replaced by each edit and dropped once committed.
      const int w = PlatWindowFromSdlId(event.edit.windowID);
      if (w < 0) break;
      PlatMessage m = PlatMakeMessage(w, kWmImeComposition);
      m.text = PlatUtf8ToSjisLossy(event.edit.text);
      PlatPostMessage(m);
      break;
    }
    case SDL_TEXTEDITING_EXT: {
      // The same for a composition too long for the event's own field; the
      // text is ours to free.
      const int w = PlatWindowFromSdlId(event.editExt.windowID);
      if (w >= 0 && event.editExt.text) {
        PlatMessage m = PlatMakeMessage(w, kWmImeComposition);
        m.text = PlatUtf8ToSjisLossy(event.editExt.text);
        PlatPostMessage(m);
      }
      SDL_free(event.editExt.text);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int w = PlatWindowFromSdlId(event.key.windowID);
      // While text is typed, Backspace, Enter and Escape also come as characters.
      if (event.type == SDL_KEYDOWN && w >= 0 && SDL_IsTextInputActive()) {
        switch (event.key.keysym.scancode) {
          case SDL_SCANCODE_BACKSPACE: Post(w, kWmChar, 8); break;
          case SDL_SCANCODE_RETURN:
          case SDL_SCANCODE_KP_ENTER: Post(w, kWmChar, 13); break;
          case SDL_SCANCODE_ESCAPE: Post(w, kWmChar, 27); break;
          default: break;
        }
      }
      int vk = PlatVkFromScancode(event.key.keysym.scancode);
      if (w < 0 || vk == 0) break;
      PlatInputEvent e;
      e.kind = PlatInputEvent::kKey;
      e.window = w;
      e.key = vk;
      e.down = event.type == SDL_KEYDOWN;
      e.alt = (event.key.keysym.mod & KMOD_ALT) != 0;
      PlatInjectInput(e);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int w = PlatWindowFromSdlId(event.button.windowID);
      int key = ButtonKey(event.button.button);
      if (w < 0 || key == 0 || event.button.which == SDL_TOUCH_MOUSEID) break;
      PlatInputEvent e;
      e.kind = PlatInputEvent::kButton;
      e.window = w;
      e.key = key;
      e.down = event.type == SDL_MOUSEBUTTONDOWN;
      e.x = event.button.x;
      e.y = event.button.y;
      PlatInjectInput(e);
      break;
    }
    case SDL_MOUSEMOTION: {
      int w = PlatWindowFromSdlId(event.motion.windowID);
      if (w < 0) break;
      PlatInputEvent e;
      e.kind = PlatInputEvent::kMotion;
      e.window = w;
      e.x = event.motion.x;
      e.y = event.motion.y;
      PlatInjectInput(e);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int w = PlatWindowFromSdlId(event.wheel.windowID);
      if (w < 0 || event.wheel.y == 0) break;
      int dir = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      PlatInputEvent e;
      e.kind = PlatInputEvent::kWheel;
      e.window = w;
      e.wheel = dir > 0 ? 1 : -1;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      e.x = x;
      e.y = y;
      PlatInjectInput(e);
      break;
    }
    case SDL_DROPBEGIN:
      gDropPaths.clear();
      gDropWindow = PlatWindowFromSdlId(event.drop.windowID);
      break;
    case SDL_DROPFILE:
      if (event.drop.file) {
        if (gDropWindow < 0) gDropWindow = PlatWindowFromSdlId(event.drop.windowID);
        gDropPaths.push_back(PlatEnginePath(event.drop.file));
        SDL_free(event.drop.file);
      }
      break;
    case SDL_DROPCOMPLETE:
      if (gDropWindow < 0) gDropWindow = PlatWindowFromSdlId(event.drop.windowID);
      FlushDrop();
      gDropWindow = -1;
      break;
    default:
      break;
  }
}
