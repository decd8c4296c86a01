// Shared between the files of the platform layer only.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

// Translates one SDL event into window messages (posted to the queue).
void PlatTranslateSdlEvent(const SDL_Event& event);
// Checks the instance socket for a second start asking us to come to the front.
void PlatPollInstanceSocket();
// Reaps programs we started that have ended.
void PlatReapChildren();
// The processes whose parent is this one (running or ended and not yet reaped).
std::vector<int> PlatChildProcesses();
// The engine window of an SDL window id; -1 when none.
int PlatWindowFromSdlId(uint32_t sdl_id);
// Moves windows being dragged by the mouse.
void PlatPumpWindowDrags();
// Sends the sound library's own messages (ALSA's, under SDL's output) to the
// trace instead of standard error; before SDL's audio starts. Once is enough.
void PlatSoundQuietLibrary();
// The pointer on the desktop (and the SDL mask of the buttons held) as the X
// server of the window's display has it now (x11_pointer.cpp); false on other
// desktops.
bool PlatX11Pointer(SDL_Window* window, int* x, int* y, uint32_t* buttons);

// ---- X11 window stacking and shapes (x11_window.cpp) ---------------------------
// SDL has no call for these; they act only on windows of an X11 desktop and
// return false elsewhere (Wayland, other drivers), leaving the desktop as it was.
// An X error (a window gone meanwhile) makes the call fail instead of ending the
// process.
struct PlatRect;
// Puts the window below every other top-level window.
bool PlatX11Lower(SDL_Window* window);
// Puts the window above every other top-level window (the keyboard stays where it is).
bool PlatX11Raise(SDL_Window* window);
// Puts the window directly below sibling.
bool PlatX11PlaceBelow(SDL_Window* window, SDL_Window* sibling);
// Cuts the window to the rectangles (client coordinates; none: nothing shows);
// rects null gives the window back its full rectangle.
bool PlatX11SetShape(SDL_Window* window, const PlatRect* rects, size_t count, bool clear);
// A full-screen window with no window manager to place it (it sits straight
// under the root): moved and sized over the area. True when it covers it.
bool PlatX11CoverArea(SDL_Window* window, int x, int y, int width, int height);
// True when OpenGL on the window's X display would be drawn in software: the
// server offers no direct rendering (no DRI3, DRI2 or NVIDIA GLX extension, as
// on Xvfb or a remote display), or LIBGL_ALWAYS_SOFTWARE asks for it. False on
// other desktops.
bool PlatX11SoftwareOpenGl(SDL_Window* window);
// The top-left corner of the top-level window that holds the window (the
// window manager's frame, or the window itself when nothing framed it), as
// the X server has it now. False on other desktops.
bool PlatX11FrameCorner(SDL_Window* window, int* x, int* y);
// Asks the window manager that framed the window to put the frame's top-left
// corner at (x, y). False when nothing framed it (or on other desktops).
bool PlatX11MoveFrame(SDL_Window* window, int x, int y);
