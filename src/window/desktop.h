// The script commands that reach the desktop: clipboard, message boxes and the
// one-line input dialog, the option table, the cursor, the registry and the
// notification icon.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CmdArgs;

inline constexpr size_t kClipboardReadLimit = 1024;  // bytes of clipboard text a script gets
inline constexpr size_t kInputResultSize = 4096;     // the input dialog's answer, NUL included
inline constexpr size_t kRegistryValueSize = 1024;
inline constexpr size_t kTrayTipSize = 64;  // tip bytes with the NUL
inline constexpr int kTrayIconSide = 16;

// What an input dialog showed (headless and tests).
struct InputDialogShown {
  std::string title, label, initial;
  int64_t max_length = 0;
};

struct DesktopState {
  // Cursor: the second mode byte beside the auto-hide switch, the logical
  // position last set by script, the custom cursor's pixel buffer.
  uint8_t cursor_mode2 = 0;
  int32_t logical_x = 0, logical_y = 0;
  std::vector<uint8_t> cursor_pixels;
  bool custom_cursor = false;
  // Input dialog: headless answers in turn (an empty queue gives the initial text).
  std::deque<std::string> queued_inputs;
  std::vector<InputDialogShown> dialogs;
  // Notification icon.
  bool tray_shown = false;
  char tray_tip[kTrayTipSize] = {};
  std::vector<uint8_t> tray_pixels;  // a layer's 16 x 16 picture, or empty for the engine's icon
};
extern DesktopState gDesktop;
void DesktopResetState();

// The clipboard filter: at most 1,024 bytes of text up to its terminator; bytes
// below 32 dropped except the trail byte of a double-byte character; a lead byte
// whose trail lies outside the 1,024 bytes is dropped.
std::string ClipboardFilter(const std::string& text);

// Logical window-0 point to the desktop: the inverse of the cursor read-back of
// the input sampling (display offset, display size against the client size).
void CursorLogicalToDesktop(int64_t x, int64_t y, int* desktop_x, int* desktop_y);

// Shows the input dialog and returns 1 with the answer in *result (cut on a
// character boundary to max_length bytes when that is above 0 and to 4,095
// bytes), or -1 when it could not be shown.
int WinInputDialog(const std::string& title, const std::string& label, const std::string& initial, int64_t max_length,
                   std::string* result);

void WinTrayRemoveIcon();

int CmdClipboardSet(const CmdArgs& args);
int CmdClipboardGet(const CmdArgs& args);
int CmdInputDialog(const CmdArgs& args);
int CmdSetOptionBytes(const CmdArgs& args);
int CmdCursor(const CmdArgs& args);
int CmdRegistryRead(const CmdArgs& args);
int CmdTrayIcon(const CmdArgs& args);
void DesktopRegisterCommands();
