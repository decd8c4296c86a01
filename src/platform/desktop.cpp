/*
 * Carries clipboard text, cursor shape and text input to SDL when video is available, and
 * otherwise into a mutex-guarded record that tests read and seed. Each call holds a
 * PlatDisplayCalls while it works, and a PlatDisplayGone thrown meanwhile ends it with false or
 * nothing. Cursor calls update the record on the desktop too, so cursor_changes counts each change
 * made; clipboard calls touch the record only when headless.
 */
#include "platform/desktop.h"

#include <SDL.h>

#include <memory>
#include <mutex>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
// Guards gDesktop for every reader and writer below.
std::mutex gDesktopLock;
PlatDesktopState gDesktop;
// The SDL cursor last handed to UseSdlCursor; null until the first one.
SDL_Cursor* gSdlCursor = nullptr;

bool RealDesktop() { return PlatVideoAvailable(); }

// Shapes SDL lacks and unknown values fall back to the plain arrow.
SDL_SystemCursor SdlShape(PlatCursorShape shape) {
  switch (shape) {
    case kPlatCursorIBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case kPlatCursorWait: return SDL_SYSTEM_CURSOR_WAIT;
    case kPlatCursorCross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case kPlatCursorUpArrow: return SDL_SYSTEM_CURSOR_ARROW;  // SDL has no up arrow
    case kPlatCursorSizeNwse: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case kPlatCursorSizeNesw: return SDL_SYSTEM_CURSOR_SIZENESW;
    case kPlatCursorSizeWe: return SDL_SYSTEM_CURSOR_SIZEWE;
    case kPlatCursorSizeNs: return SDL_SYSTEM_CURSOR_SIZENS;
    case kPlatCursorSizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case kPlatCursorNo: return SDL_SYSTEM_CURSOR_NO;
    case kPlatCursorHand: return SDL_SYSTEM_CURSOR_HAND;
    case kPlatCursorWaitArrow: return SDL_SYSTEM_CURSOR_WAITARROW;
    case kPlatCursorHelp: return SDL_SYSTEM_CURSOR_ARROW;  // nor a help arrow
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// Replaces the SDL cursor; the one shown before is freed only after the switch.
void UseSdlCursor(SDL_Cursor* cursor) {
  SDL_SetCursor(cursor);
  if (gSdlCursor) SDL_FreeCursor(gSdlCursor);
  // Kept so that the next change frees it.
  gSdlCursor = cursor;
}
}  // namespace

bool PlatClipboardSetText(const std::string& sjis) try {
  PLAT_ON_MAIN_RESULT(bool, PlatClipboardSetText(sjis))
  const PlatDisplayCalls display_calls;
  // On the desktop the text goes to SDL as UTF-8, success when SDL returns 0, and the record is
  // left as it is.
  if (RealDesktop()) return SDL_SetClipboardText(PlatSjisToUtf8(sjis).c_str()) == 0;
  std::lock_guard<std::mutex> lock(gDesktopLock);
  gDesktop.clipboard = sjis;
  gDesktop.clipboard_has_text = true;
  return true;
} catch (const PlatDisplayGone&) {
  return false;
}

bool PlatClipboardGetText(std::string* sjis) try {
  PLAT_ON_MAIN_RESULT(bool, PlatClipboardGetText(sjis))
  const PlatDisplayCalls display_calls;
  if (RealDesktop()) {
    // No text on the desktop's clipboard gives false with *sjis untouched.
    if (!SDL_HasClipboardText()) return false;
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    // A character without a Shift-JIS form comes back as '?'.
    *sjis = PlatUtf8ToSjisLossy(text);
    SDL_free(text);
    return true;
  }
  std::lock_guard<std::mutex> lock(gDesktopLock);
  // A headless clipboard without text, after a reset or PlatDesktopSetClipboard with has_text
  // false, answers false.
  if (!gDesktop.clipboard_has_text) return false;
  *sjis = gDesktop.clipboard;
  return true;
} catch (const PlatDisplayGone&) {
  return false;
}

void PlatSetSystemCursor(PlatCursorShape shape) try {
  PLAT_ON_MAIN(PlatSetSystemCursor(shape))
  const PlatDisplayCalls display_calls;
  if (RealDesktop()) {
    // A shape SDL cannot create keeps the old cursor, yet the record below still takes the new
    // shape.
    if (SDL_Cursor* c = SDL_CreateSystemCursor(SdlShape(shape))) UseSdlCursor(c);
  }
  std::lock_guard<std::mutex> lock(gDesktopLock);
  gDesktop.system_cursor = shape;
  gDesktop.custom_cursor = false;
  ++gDesktop.cursor_changes;
} catch (const PlatDisplayGone&) {
}

bool PlatSetCursorImage(const uint8_t* pixels, int width, int height, int hot_x, int hot_y) try {
  PLAT_ON_MAIN_RESULT(bool, PlatSetCursorImage(pixels, width, height, hot_x, hot_y))
  const PlatDisplayCalls display_calls;
  // Null pixels or an empty size are refused before anything changes.
  if (!pixels || width <= 0 || height <= 0) return false;
  // The hot spot is clamped into the picture: with width 32, hot_x 40 gives 31 and hot_x -3 gives
  // 0.
  hot_x = hot_x < 0 ? 0 : hot_x >= width ? width - 1 : hot_x;
  hot_y = hot_y < 0 ? 0 : hot_y >= height ? height - 1 : hot_y;
  if (RealDesktop()) {
    // Freed however the cursor's making ends (a lost display leaves it by an exception).
    const std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), width, height, 32, width * 4,
                                           SDL_PIXELFORMAT_BGRA32),
        SDL_FreeSurface);
    // The surface reads the caller's rows of width * 4 bytes in place; a failure here or in the
    // cursor's making returns false before the record changes.
    if (!surface) return false;
    SDL_Cursor* c = SDL_CreateColorCursor(surface.get(), hot_x, hot_y);
    if (!c) return false;
    UseSdlCursor(c);
  }
  std::lock_guard<std::mutex> lock(gDesktopLock);
  gDesktop.custom_cursor = true;
  gDesktop.cursor_width = width;
  gDesktop.cursor_height = height;
  gDesktop.hot_x = hot_x;
  gDesktop.hot_y = hot_y;
  ++gDesktop.cursor_changes;
  return true;
} catch (const PlatDisplayGone&) {
  return false;
}

void PlatStartTextInput(int x, int y, int width, int height) try {
  PLAT_ON_MAIN(PlatStartTextInput(x, y, width, height))
  const PlatDisplayCalls display_calls;
  // Headless, text input does nothing and records nothing.
  if (!RealDesktop()) return;
  SDL_Rect r{x, y, width, height};
  SDL_SetTextInputRect(&r);
  SDL_StartTextInput();
} catch (const PlatDisplayGone&) {
}

void PlatStopTextInput() try {
  PLAT_ON_MAIN(PlatStopTextInput())
  const PlatDisplayCalls display_calls;
  if (RealDesktop()) SDL_StopTextInput();
} catch (const PlatDisplayGone&) {
}

// A copy taken under the lock, so the caller sees one consistent state.
PlatDesktopState PlatDesktopGetState() {
  std::lock_guard<std::mutex> lock(gDesktopLock);
  return gDesktop;
}

// With has_text false, PlatClipboardGetText answers false even when sjis holds bytes.
void PlatDesktopSetClipboard(const std::string& sjis, bool has_text) {
  std::lock_guard<std::mutex> lock(gDesktopLock);
  gDesktop.clipboard = sjis;
  gDesktop.clipboard_has_text = has_text;
}

// Also zeroes cursor_changes and leaves the clipboard without text.
void PlatDesktopReset() {
  std::lock_guard<std::mutex> lock(gDesktopLock);
  gDesktop = PlatDesktopState{};
}
