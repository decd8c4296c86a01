// The menus drawn by the engine: a popup as a modal tracking loop over a
// window's picture (window 0's, or the window whose bar opened it), and each
// window's menu bar as a strip along the top of its picture.
#pragma once
#include <cstdint>

// Runs a popup of the set's menu in slot at desktop point (x, y) until an item
// is chosen (its id) or the popup is closed (0).
uint32_t MenuPopupTrack(int set, int slot, int x, int y);
// Where a popup opens: at the cursor on the desktop (in full screen too, where
// the picture sits at an offset inside the window, the popup stays under the
// pointer).
void MenuPopupAnchor(int32_t* x, int32_t* y);
// The window's bar was built or removed: the window is drawn again.
void MenuPopupBarChanged(int window);
// Full screen: shows or hides the strip over the picture.
void MenuPopupStripShow(bool show);
// Draws the window's menu bar over the top of its picture when it has one
// (window 0 in full screen only while the strip is shown); the window's paint
// draws it with the picture (WinPresent).
void MenuBarPaint(int window);
// The window has a bar attached and client point (x, y) lies in the bar's rows
// (the bar spans the window's width, so only y decides), whether or not a
// full-screen strip shows it at the moment.
bool MenuBarHit(int window, int x, int y);
// A press at client point (x, y) of the window: on a bar title, its popup
// runs; the chosen id (a title without a submenu is itself chosen), or 0.
uint32_t MenuBarClick(int window, int x, int y);
// Alt and key (a virtual-key number) in the window: when a title of its bar
// marks that letter or digit ("&F"), its popup runs (over window 0's
// full-screen picture on the strip, shown for it) and true is returned with
// the chosen id (or 0) in *id; false when no title marks it.
bool MenuBarMnemonic(int window, uint64_t key, uint32_t* id);
// Closes whatever is drawn (shutdown and resets).
void MenuPopupClose();

// The engine-drawn one-line input dialog: 1 with the text when OK was pressed,
// -1 when it could not be shown.
#include <string>
int WinDrawnInputDialog(const std::string& title, const std::string& label, const std::string& initial,
                        int64_t max_length, std::string* result);
