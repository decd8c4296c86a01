// Windows, keyboard, mouse and joysticks of the platform layer. With SDL2 the
// windows are real; headless they are records that keep every change made to
// them, so tests can read what the engine asked for. Geometry is always the
// client area in desktop coordinates: the engine computes its frames itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Window flags.
enum : uint32_t {
  kPlatWinBorderless = 1u << 0,
  kPlatWinResizable = 1u << 1,
  kPlatWinTopmost = 1u << 2,
  kPlatWinUtility = 1u << 3,  // a tool window: no taskbar entry
  kPlatWinDialog = 1u << 4,   // a dialog: its frame has a close button only
};

// Show commands.
enum PlatShowCommand { kPlatHide, kPlatShow, kPlatRestore, kPlatMinimize, kPlatMaximize };

// Messages of a window carry this engine window number; the menu strip has its own.
inline constexpr int kPlatMenuStripWindow = 4;
// A message box's own window (a box opened over another takes the next number).
// Its keys and buttons leave the engine's key state alone: the game never sees
// them pressed (a release still counts, for a key pressed before the box).
inline constexpr int kPlatBoxWindow = 5;

struct PlatRect {
  int32_t left, top, right, bottom;
  bool operator==(const PlatRect&) const = default;
};

struct PlatWindowParams {
  int window = 0;             // engine window number its messages carry
  std::string caption;        // Shift-JIS
  int x = 0, y = 0;           // client area's top-left on the desktop
  int width = 0, height = 0;  // client size
  uint32_t flags = 0;
  bool shown = false;
  // The frame the engine reckons with around the client area: a window
  // manager that draws a frame of its own puts that frame's top-left corner
  // where the engine's would be, (x - frame_left, y - frame_top).
  int frame_left = 0, frame_top = 0;
  // The window it belongs to (a handle, or -1): it stays above that window,
  // raised with it, and keeps the keyboard while it is up (a box over its game).
  int owner = -1;
};

// A handle >= 0, or -1 when the window cannot be made.
int PlatWindowCreate(const PlatWindowParams& params);
void PlatWindowDestroy(int handle);
void PlatWindowShow(int handle, PlatShowCommand command);
// Brings the window to the front and gives it the keyboard.
void PlatWindowRaise(int handle);
// Puts the window above the others without giving it the keyboard. Only X11
// desktops have a call for it; elsewhere it is recorded only.
void PlatWindowPlaceOnTop(int handle);
// Puts the window below every other window, or directly below the window of
// sibling. Only X11 desktops have a call for it; elsewhere it is recorded only.
void PlatWindowLower(int handle);
void PlatWindowPlaceBehind(int handle, int sibling);
void PlatWindowSetTitle(int handle, const char* caption_sjis);
void PlatWindowSetClientRect(int handle, int x, int y, int width, int height);
void PlatWindowSetFlags(int handle, uint32_t flags);
// The smallest and largest client sizes the desktop lets the player give the
// window; 0 for no bound on that side (a bound set before goes).
void PlatWindowSetSizeLimits(int handle, int min_width, int min_height, int max_width, int max_height);
bool PlatWindowGetClientRect(int handle, int* x, int* y, int* width, int* height);
// Where the window stands as the desktop keeps it: the top-left corner of the
// frame a window manager draws around it (of the client area when there is
// none) and the client size. Put back with PlatWindowSetPlace, the frame
// returns to that corner even while the desktop's measure of the frame is off
// (a window coming back from full screen has no frame for a moment), so a
// window saved and restored does not creep by its frame's size.
struct PlatWindowPlace {
  int frame_x = 0, frame_y = 0, width = 0, height = 0;
};
bool PlatWindowGetPlace(int handle, PlatWindowPlace* place);
void PlatWindowSetPlace(int handle, const PlatWindowPlace& place);
// Puts the top-left corner of the window's frame at (x, y), its size kept:
// the frame a window manager draws around it, or where nothing frames it the
// frame the engine reckons with, frame_left and frame_top pixels wide at the
// left and the top (the client area lies that far inside).
void PlatWindowMoveFrame(int handle, int x, int y, int frame_left, int frame_top);
// The top-left corner of the frame a window manager drew around the window,
// as the desktop has it now; false when nothing frames it.
bool PlatWindowFrameCorner(int handle, int* x, int* y);
bool PlatWindowIsMinimized(int handle);
bool PlatWindowIsVisible(int handle);
// The window's shape as rectangles in client coordinates (empty: nothing
// shows). X11 desktops cut the window to it; others (Wayland) keep the
// rectangle, and the shape is recorded either way.
void PlatWindowSetShape(int handle, const std::vector<PlatRect>& rects);
// Gives the window back its full rectangle.
void PlatWindowClearShape(int handle);
// Asks the desktop to draw attention to the window.
void PlatWindowFlash(int handle, int count);
// Moves the window with the mouse while the left button stays down.
void PlatWindowBeginDrag(int handle);
// Clears the client area to black.
void PlatWindowErase(int handle);

// ---- Pictures ------------------------------------------------------------------
// Puts width x height pixels (32-bit blue, green, red, alpha; rows top-down,
// stride bytes apart) into the client area at (x, y), clipped to it, and shows
// them. One copy: into the window surface, or headless into the window's kept
// picture (allocated only when the client size changes).
void PlatWindowPaint(int handle, int x, int y, int width, int height, const uint8_t* pixels, size_t stride);
// Paints between these two reach the screen together, at the end: a picture
// and what lies over it (the engine's menu bar, its edit box) show at once,
// never the picture alone. They nest; the outermost end shows the paints.
void PlatWindowBeginPaint(int handle);
void PlatWindowEndPaint(int handle);
// The client area as last painted (pixels as PlatWindowPaint takes them, alpha
// as painted headless, 255 from a window surface); false without a picture.
bool PlatWindowReadPixels(int handle, std::vector<uint32_t>* out, int* width, int* height);

// What a headless window holds (tests); exists is false for a closed handle.
struct PlatWindowState {
  bool exists = false;
  int window = -1;
  std::string caption;
  int x = 0, y = 0, width = 0, height = 0;
  uint32_t flags = 0;
  bool visible = false, minimized = false, maximized = false;
  int raise_count = 0, flash_count = 0, drag_count = 0, erase_count = 0;
  int focus_count = 0;  // raises that also gave it the keyboard
  int lower_count = 0;
  int placed_behind = -1;  // the handle it was last placed behind (-1: none)
  bool has_shape = false;
  std::vector<PlatRect> shape;
  int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
  int fullscreen = 0;  // 0 windowed, 1 over the desktop's mode, 2 in a mode of its own
};
PlatWindowState PlatWindowGetState(int handle);
// Handles of every open window, oldest first (tests).
std::vector<int> PlatWindowList();

// ---- Keyboard and mouse -------------------------------------------------------
// The state by virtual-key number (128 = down), as of the events taken so far;
// the mouse buttons are keys 1, 2 and 4 (and 5, 6 for the side buttons).
void PlatGetKeyboardState(uint8_t out[256]);
void PlatClearKeyboardState();
// The cursor on the desktop.
void PlatGetCursorPos(int* x, int* y);
void PlatShowCursor(bool show);
// Moves the cursor to a desktop point (headless: the point read back).
void PlatSetCursorPos(int x, int y);
bool PlatCursorShown();

// One input event, from SDL or from a test's script of events: it updates the
// key state and the cursor and posts the window message that means it.
struct PlatInputEvent {
  enum Kind { kKey, kButton, kMotion, kWheel } kind = kKey;
  int window = 0;  // engine window
  int key = 0;     // kKey: virtual-key number; kButton: 1 left, 2 right, 4 middle, 5, 6 side
  bool down = false;
  bool alt = false;  // kKey: Alt held
  int x = 0, y = 0;  // client coordinates (kButton, kMotion, kWheel)
  int wheel = 0;     // kWheel: +1 away from the user, -1 towards
};
void PlatInjectInput(const PlatInputEvent& event);

// The engine's key number for an SDL scancode; 0 when the key has none.
int PlatVkFromScancode(int scancode);

// ---- Joysticks --------------------------------------------------------------------
// Axes read 0..65535 with 32767 at rest; buttons as a bit mask.
int PlatJoystickCount();  // at most 16
bool PlatJoystickRead(int index, uint32_t* x, uint32_t* y, uint32_t* buttons);
// An SDL axis value (-32768..32767) on the engine's scale.
uint32_t PlatJoystickAxis(int16_t value);
// Headless joysticks for tests: count, then each one's state.
void PlatSetHeadlessJoysticks(int count);
void PlatSetHeadlessJoystick(int index, bool readable, uint32_t x, uint32_t y, uint32_t buttons);

// ---- Displays -----------------------------------------------------------------------
// The display holding a desktop point (the nearest one when none does), its
// bounds and its number.
int PlatDisplayAt(int x, int y, PlatRect* bounds);

// The modes a display offers (largest first, as the desktop lists them).
// A display mode: its size, bits per pixel (24-bit modes count as 32, the size
// of the desktop's pixels) and refresh rate (0 when the system does not say).
struct PlatDisplayMode {
  int width = 0, height = 0, depth = 0;
  int refresh = 0;
  bool operator==(const PlatDisplayMode&) const = default;
};
// Every mode of a display as the system lists them, one per refresh rate
// (headless: the modes a test set).
std::vector<PlatDisplayMode> PlatDisplayModes(int display);
// Full screen on the display under the window. kind 0: back to the window it
// was (the desktop restores its rectangle); 1: borderless over the display at
// the desktop's own mode; 2: the display switches to width x height for it.
// False when the desktop refuses; the window is then windowed.
bool PlatWindowSetFullscreen(int handle, int kind, int width, int height);
// Whether the system's screen saver may start.
void PlatAllowScreenSaver(bool allow);
bool PlatScreenSaverAllowed();
// Tests: the modes a headless display offers, and a desktop that refuses full screen.
void PlatSetHeadlessDisplayModes(const std::vector<PlatDisplayMode>& modes);
void PlatSetHeadlessFullscreenFails(bool fails);

// Forgets every headless window, the key state and the cursor (tests).
void PlatResetWindows();
