// Window messages: our own records and codes, posted to a queue and handed to the
// engine's window procedure. The codes keep the numbers the engine and its games
// know (for example 0x8001 from the movie graph, 1034 from the tray icon).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
  kWmNull = 0x0000,
  kWmCreate = 0x0001,
  kWmDestroy = 0x0002,
  kWmMove = 0x0003,
  kWmSize = 0x0005,
  kWmActivate = 0x0006,
  kWmSetFocus = 0x0007,
  kWmKillFocus = 0x0008,
  kWmPaint = 0x000F,
  kWmSetText = 0x000C,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,
  kWmEraseBkgnd = 0x0014,
  kWmShowWindow = 0x0018,  // the desktop has shown the window (wparam 1)
  kWmActivateApp = 0x001C,
  kWmGetMinMaxInfo = 0x0024,
  kWmWindowPosChanged = 0x0047,
  kWmDisplayChange = 0x007E,
  kWmNcLButtonDown = 0x00A1,
  kWmNcLButtonUp = 0x00A2,
  kWmNcLButtonDblClk = 0x00A3,
  kWmKeyDown = 0x0100,
  kWmKeyUp = 0x0101,
  kWmChar = 0x0102,
  kWmImeComposition = 0x010F,  // the input method's text being composed, in PlatMessage::text
  kWmSysKeyDown = 0x0104,
  kWmSysKeyUp = 0x0105,
  kWmCommand = 0x0111,
  kWmSysCommand = 0x0112,
  kWmGesture = 0x0119,
  kWmMouseMove = 0x0200,
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
  kWmLButtonDblClk = 0x0203,
  kWmRButtonDown = 0x0204,
  kWmRButtonUp = 0x0205,
  kWmMButtonDown = 0x0207,
  kWmMButtonUp = 0x0208,
  kWmMouseWheel = 0x020A,
  kWmXButtonDown = 0x020B,  // a side button: 1 (back) or 2 (forward) in wparam's high word
  kWmXButtonUp = 0x020C,
  kWmSizing = 0x0214,
  kWmMoving = 0x0216,
  kWmEnterSizeMove = 0x0231,
  kWmExitSizeMove = 0x0232,
  kWmDropFiles = 0x0233,
  kWmMciNotify = 0x03B9,
  kWmUser = 0x0400,
  kWmTrayIcon = 1034,
  kWmMovieNotify = 0x04C8,
  kWmApp = 0x8000,
  kWmMovieEvent = 0x8001,
  // Our own: a second start asked the running instance to come to the front.
  kWmTvActivateInstance = 0xB001,
};

// System commands (wparam of kWmSysCommand, low four bits ignored).
enum : uint32_t {
  kScSize = 0xF000,
  kScMove = 0xF010,
  kScMinimize = 0xF020,
  kScMaximize = 0xF030,
  kScKeyMenu = 0xF100,
  kScClose = 0xF060,
  kScRestore = 0xF120,
  kScScreenSave = 0xF140,
};
// lparam of a system command the desktop has already carried out (the window
// was maximised, restored or minimised before we heard of it).
inline constexpr int64_t kScAlreadyDone = 1;
// Hit-test value of the caption (wparam of kWmNcLButtonDown).
inline constexpr uint64_t kHtCaption = 2;
// Virtual-key numbers (wparam of a key message) that the engine's own
// controls and the window procedure act on, in one place so that the dialogs
// and boxes agree on them.
inline constexpr uint64_t kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkShift = 16, kVkAlt = 18, kVkEscape = 27,
                          kVkSpace = 32, kVkPageUp = 33, kVkPageDown = 34, kVkEnd = 35, kVkHome = 36, kVkLeft = 37,
                          kVkUp = 38, kVkRight = 39, kVkDown = 40, kVkDelete = 46, kVkF4 = 0x73, kVkF10 = 121;
// lparam of a key message: the key's own number in the low byte (a left or
// right Shift, Ctrl or Alt, where wparam names the generic key), and this bit
// when the key was down already (a repeat).
inline constexpr int64_t kKeyWasDown = int64_t{1} << 30;

struct PlatMessage {
  int window = 0;  // engine window 0..3; -1 for a thread message
  uint32_t message = kWmNull;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  std::vector<std::string> paths;  // dropped files (engine form)
  // kWmImeComposition: the text the input method is composing (Shift-JIS),
  // shown after the caret until it is committed; empty when none is left.
  std::string text;
};

// The window procedure the engine installs; returns the message's result.
using PlatWindowProc = int64_t (*)(const PlatMessage&);
void PlatSetWindowProc(PlatWindowProc proc);

void PlatPostMessage(const PlatMessage& msg);
// Posts a message without dropped files.
void PlatPost(int window, uint32_t message, uint64_t wparam = 0, int64_t lparam = 0);
// A message record without dropped files (for sending straight to a procedure).
inline PlatMessage PlatMakeMessage(int window, uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
  PlatMessage m;
  m.window = window;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  return m;
}
void PlatPostQuitMessage(int exit_code);
// Asks for a paint message for the window unless one already waits (paint
// requests of many frames come to one paint).
void PlatInvalidateWindow(int window);
// True when a message waits (pumping the back-end's events first).
bool PlatPeekMessage();
// Takes the next message, waiting for one; returns false for the quit message.
bool PlatGetMessage(PlatMessage* out);
int64_t PlatDispatchMessage(const PlatMessage& msg);
// Discards every queued message (tests).
void PlatClearMessages();
