#include <SDL.h>

#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

// SDL events to window messages. Closing the desktop's last window or the
// session asking us to end both reach the engine as a close of window 0.
void PlatTranslateSdlEvent(const SDL_Event& event) {
  PlatMessage m;
  switch (event.type) {
    case SDL_QUIT:
      m.window = 0;
      m.message = kWmClose;
      PlatPostMessage(m);
      break;
    default:
      break;
  }
}
