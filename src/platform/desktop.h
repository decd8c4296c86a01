// Desktop services of the platform layer: the clipboard's text and the shape of
// the cursor. Headless, each call is kept in a record that tests read.
#pragma once
#include <cstdint>
#include <string>

// Puts Shift-JIS text on the clipboard (as UTF-8); false when it cannot.
bool PlatClipboardSetText(const std::string& sjis);
// The clipboard's text in Shift-JIS (characters without a Shift-JIS form become
// '?'); false when it holds no text.
bool PlatClipboardGetText(std::string* sjis);

// The engine's system cursor shapes.
enum PlatCursorShape : int {
  kPlatCursorArrow = 0,
  kPlatCursorIBeam,
  kPlatCursorWait,
  kPlatCursorCross,
  kPlatCursorUpArrow,
  kPlatCursorSizeNwse,
  kPlatCursorSizeNesw,
  kPlatCursorSizeWe,
  kPlatCursorSizeNs,
  kPlatCursorSizeAll,
  kPlatCursorNo,
  kPlatCursorHand,
  kPlatCursorWaitArrow,
  kPlatCursorHelp,
};
void PlatSetSystemCursor(PlatCursorShape shape);
// A cursor from width x height pixels (blue, green, red, alpha; rows top-down)
// with its hot spot inside the picture; false when none could be made (the old
// cursor stays).
bool PlatSetCursorImage(const uint8_t* pixels, int width, int height, int hot_x, int hot_y);

// Text typed while text input is on arrives as one kWmChar message a character
// (Shift-JIS: a double-byte character as lead << 8 | trail; Backspace, Enter and
// Escape as 8, 13 and 27); the input method's window sits near rect.
void PlatStartTextInput(int x, int y, int width, int height);
void PlatStopTextInput();

// What the desktop was last asked for (headless and tests).
struct PlatDesktopState {
  std::string clipboard;  // Shift-JIS
  bool clipboard_has_text = false;
  int system_cursor = kPlatCursorArrow;
  bool custom_cursor = false;  // the last shape was made from pixels
  int cursor_width = 0, cursor_height = 0, hot_x = 0, hot_y = 0;
  int cursor_changes = 0;
};
PlatDesktopState PlatDesktopGetState();
// Headless clipboard contents as another program would leave them (tests).
void PlatDesktopSetClipboard(const std::string& sjis, bool has_text);
void PlatDesktopReset();
