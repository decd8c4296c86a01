// The back-end: what differs between running on a desktop (SDL2) and running
// headless, as one table of functions. Each back-end fills its table once in
// its own file (backend_sdl.cpp, backend_headless.cpp); the choice (PlatInit
// from TALVEN_PLATFORM, or PlatSetBackend) installs one, and the platform's
// functions call through it. What the two share stays with those functions:
// the window records, the message queue, the boxes printed on standard error
// when none can be shown. Shared between the files of the platform layer only.
#pragma once
#include <cstdint>
#include <string>

#include "common/preview_picture.h"
#include "platform/platform.h"
#include "platform/sound_out.h"

struct PlatWindowParams;
struct SDL_Window;

// A path the player picks: a file to save to, or a folder (texts in engine form).
struct PlatPickRequest {
  bool folder = false;
  std::string title, initial;
  std::string filter_name, pattern;  // the files offered (save file only)
};

struct PlatBackendTable {
  PlatBackend kind;
  // Brings the desktop up at the first ask: true while windows, boxes, menus,
  // cursors and the clipboard can be shown on one (never headless).
  bool (*desktop_up)();
  // The desktop's window for a new window record (*made), made shown or
  // hidden as asked; false when none can be made. Headless the record is the
  // whole window (*made stays null).
  bool (*make_window)(const PlatWindowParams& params, SDL_Window** made);
  int (*joystick_count)();  // at most 16
  // Joystick index (0..15) now: false when it cannot be read.
  bool (*joystick_read)(int index, uint32_t* x, uint32_t* y, uint32_t* buttons);
  // Shows or updates the notification icon, called under the tray's lock:
  // false when no host takes it.
  bool (*show_tray_icon)(const std::string& tip, const uint8_t* pixels, int width, int height);
  // The screen saver's preview inside the desktop's window parent, until it
  // goes: 0, or -1 when it cannot be shown.
  int (*show_preview)(uint64_t parent, const PreviewPicture& picture);
  // 1 with the path picked in *chosen, 0 when cancelled or nothing can ask.
  int (*pick_path)(const PlatPickRequest& request, std::string* chosen);
  // Opens a document (host path) or URL: the opener's process id, or -1.
  int (*open_document)(const std::string& target);
  // Where the sound goes unless TALVEN_SOUND says otherwise.
  PlatSoundOutput sound_output;
  // A test's script stands for the player (PlatPlayerScripted).
  bool scripted_player;
};

extern const PlatBackendTable kPlatSdlBackend;
extern const PlatBackendTable kPlatHeadlessBackend;

// The installed table (chosen from the environment at the first ask).
const PlatBackendTable& PlatBackendNow();

// ---- Parts of the SDL back-end that live beside what they serve -------------
// Registers the icon with the desktop's StatusNotifierWatcher (tray.cpp).
bool PlatTrayShowOnBus(const std::string& tip, const uint8_t* pixels, int width, int height);
// The preview as a child window of an X11 window (screensaver_preview.cpp).
int PlatX11ShowPreview(uint64_t parent, const PreviewPicture& picture);
// Asks through the desktop's file chooser, zenity or kdialog (desktop_dialogs.cpp).
int PlatChooserPick(const PlatPickRequest& request, std::string* chosen);
// Quits SDL when it was brought up, whichever table is installed now.
void PlatSdlQuit();

// ---- Parts of the headless back-end -------------------------------------------
// Back to no joysticks (PlatResetWindows).
void PlatResetHeadlessJoysticks();
