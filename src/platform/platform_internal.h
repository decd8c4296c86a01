// Shared between the files of the platform layer only.
#pragma once
#include <spawn.h>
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
// Asks the engine to end as a quit signal does (process.cpp).
void PlatRaiseQuitSignal();
// The attributes every program is started with (posix_spawn): the signal mask
// and handlers a program starts with.
const posix_spawnattr_t* PlatSpawnAttributes();
// Tells the quit watch of a signal (from the signal handler: async-signal-safe).
void PlatQuitWatchNoteSignal();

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
// the X server has it now, and whether that is a frame (framed, when given).
// False on other desktops.
bool PlatX11FrameCorner(SDL_Window* window, int* x, int* y, bool* framed = nullptr);
// Asks the window manager that framed the window to put the frame's top-left
// corner at (x, y); a window not on the screen that a window manager will
// frame when it takes it on is put there itself. False when nothing frames
// it (or on other desktops).
bool PlatX11MoveFrame(SDL_Window* window, int x, int y);

// ---- Before a window is first shown (x11_window.cpp) ------------------------------
struct PlatX11Prepare {
  bool place_frame = false;  // a window manager's frame goes to (frame_x, frame_y)
  int frame_x = 0, frame_y = 0;
  bool dialog = false;          // a dialog: moved and closed only
  SDL_Window* owner = nullptr;  // kept above this window, and given the keyboard in its place
};
// Sets what a window manager reads when it takes the window on. False on
// other desktops.
bool PlatX11PrepareWindow(SDL_Window* window, const PlatX11Prepare& prepare);

// ---- Showing a window (x11_window.cpp) --------------------------------------------
// The corner a window manager's frame goes to when it takes a new window on.
struct PlatX11Corner {
  int x = 0, y = 0;
};
// Asks the X server to show (map and raise) the window and returns at once:
// no wait for the desktop's answer, which a window manager may give late or
// never. A window not shown before is first put where its frame's corner is to
// go (corner; null: where it stands) when a window manager runs; without one
// the window also takes the keyboard. *mapped: the server mapped it at once.
// False on other desktops.
bool PlatX11Map(SDL_Window* window, const PlatX11Corner* corner, bool* mapped);
// What became of a map asked for: the window is on the screen; a window
// manager took it on (it shows it when it will: reparented, or marked with
// its state, as a window it keeps iconic is); or nobody answered yet.
enum class PlatX11MapState { kMapped, kTaken, kUnanswered };
PlatX11MapState PlatX11MapAnswer(SDL_Window* window);
// Takes a window off the screen (and from its window manager) without
// waiting, whatever SDL believes of it. False on other desktops.
bool PlatX11Withdraw(SDL_Window* window);

// ---- X errors and a lost display (x11_window.cpp) --------------------------------
struct SDL_SysWMmsg;
// The X window of an SDL window (0 on other desktops).
uint64_t PlatX11WindowId(SDL_Window* window);
// False once the X server no longer has the window (true on other desktops).
bool PlatX11WindowExists(SDL_Window* window);
// Lets SDL destroy its record of a window the X server no longer has (it
// would wait for the window's unmapping, which never comes).
void PlatX11BeforeDestroyingGone(SDL_Window* window);
// The window a desktop event says was destroyed, or 0.
uint64_t PlatX11DestroyedWindow(const SDL_SysWMmsg* message);
// The platform's handlers in place of Xlib's, which end the process at the
// first error. Before SDL starts: a broken connection to the X server marks
// the display lost and leaves the call that met it (PlatDisplayCalls).
void PlatX11CatchLostConnections();
// Once SDL has started (in place of SDL's own handler, which ends in Xlib's):
// X errors are noted, never the end of the process.
void PlatX11NoteErrors();
// With the first window, for its display: a broken connection met outside any
// PlatDisplayCalls does not end the process either (Xlib's calls return).
void PlatX11WatchErrors(SDL_Window* window);
// The resources (windows among them) that X errors named since the last call.
std::vector<uint64_t> PlatX11TakeErrorResources();
// True once the connection to the X server is lost.
bool PlatX11DisplayLost();

// ---- A display that goes away in the middle of a call (x11_window.cpp) ------------
// Once the connection to the X server breaks, the X library's call that met it
// cannot go on as if it had its answer: a wait for an event would wait for
// ever, a call that does not look whether its reply came reads one that is not
// there, and SDL goes on with what it read. So the handler of the broken
// connection leaves that call by throwing PlatDisplayGone, out of the X library
// and SDL, to the platform function that made the call. It throws only while a
// PlatDisplayCalls lives on the thread: every function that reaches the
// display (SDL's video calls, Xlib's) has one and catches PlatDisplayGone
// (`try` around its body), then ends as it does without a display. Once the
// display is lost, the scope's end forgets it (PlatForgetDisplay): nothing is
// asked of it again. All of it happens on the main thread, the only one that
// talks to the display.
struct PlatDisplayGone {};
class PlatDisplayCalls {
 public:
  PlatDisplayCalls();
  ~PlatDisplayCalls();
  PlatDisplayCalls(const PlatDisplayCalls&) = delete;
  PlatDisplayCalls& operator=(const PlatDisplayCalls&) = delete;

 private:
  const PlatDisplayCalls* outer_;  // the one this one is inside of, on the thread
};
// Runs calls that reach the display; false when it was lost before or in them.
template <typename Calls>
bool PlatOnDisplay(Calls&& calls) {
  try {
    const PlatDisplayCalls scope;
    if (PlatX11DisplayLost()) return false;
    calls();
  } catch (const PlatDisplayGone&) {
    return false;
  }
  return !PlatX11DisplayLost();
}

// ---- Windows that are gone (window_sdl.cpp) ---------------------------------------
// The X window was destroyed from outside: its use ends.
void PlatWindowGone(uint64_t xid);
// After the desktop's events: windows that errors named and no longer exist
// end their use; a lost display is forgotten (below).
void PlatCheckLostWindows();
// After the desktop's events: windows whose show the desktop has carried out
// meanwhile are marked shown (and come forward when that was asked); one that
// nobody took on is asked for again every kPlatShowAskAgainMs. Never waits.
inline constexpr int kPlatShowAskAgainMs = 500;
void PlatCheckPendingShows();
// The display is lost: every window's use ends without another request to it,
// PlatDisplayLost turns true (so no call goes to the desktop again), and the
// engine is asked to end as on a quit signal. Once; main thread.
void PlatForgetDisplay();
