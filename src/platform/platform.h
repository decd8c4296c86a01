// Our stand-in for the operating system services the engine uses. Every OS call
// of the engine lives under src/platform; the engine sees only these functions.
// Texts crossing this edge are the engine's own: Shift-JIS with "\" separators.
#pragma once
#include <cstdint>
#include <functional>
#include <thread>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/message_box.h"

// ---- Back-end ----------------------------------------------------------------
// SDL2 by default; TALVEN_PLATFORM=headless gives no window and no sound device,
// message boxes on standard error and a clock a test can drive. The choice is
// made once (a test may make it again); the platform's functions then answer
// for the back-end chosen, and the engine asks them, never which one it is.
enum class PlatBackend { kSdl, kHeadless };
void PlatInit();  // chooses the back-end from the environment; safe to call twice
void PlatShutdown();
PlatBackend PlatGetBackend();
inline bool PlatIsHeadless() { return PlatGetBackend() == PlatBackend::kHeadless; }
void PlatSetBackend(PlatBackend backend);  // for tests
// True once SDL video is up (a display exists); false when headless or without a display.
bool PlatVideoAvailable();
// True when a test's script stands for the player (headless): the engine's
// own dialogs take their answers from the queues the tests fill and print
// what they ask on standard error.
bool PlatPlayerScripted();

// ---- The main thread ----------------------------------------------------------
// Desktop calls (windows, cursor, message boxes) belong to the main thread. A
// call from another thread is handed over and waits until the main loop, which
// serves requests at every turn, has run it.
void PlatMarkMainThread();  // the calling thread is the main thread
bool PlatOnMainThread();    // true on it (and before it is known)
void PlatRunOnMain(const std::function<void()>& fn);
void PlatServeMainRequests();  // main thread only; runs every waiting request
// On the main thread: it runs a request of that thread now (which waits for it).
bool PlatServingRequestOf(std::thread::id thread);
// The main loop's pause between turns: up to ms milliseconds, ended at once by
// a desktop call from another thread or a posted message (PlatWakeMain). On
// the virtual clock it is a sleep of ms.
void PlatWaitForMainWork(uint32_t ms);
void PlatWakeMain();

// Runs the rest of a platform function on the main thread when called elsewhere.
#define PLAT_ON_MAIN(...)                \
  if (!PlatOnMainThread()) {             \
    PlatRunOnMain([&] { __VA_ARGS__; }); \
    return;                              \
  }
#define PLAT_ON_MAIN_RESULT(type, ...)                  \
  if (!PlatOnMainThread()) {                            \
    type main_result_{};                                \
    PlatRunOnMain([&] { main_result_ = __VA_ARGS__; }); \
    return main_result_;                                \
  }

// ---- Time --------------------------------------------------------------------
// Milliseconds in 32 bits, wrapping after 49.7 days. Timers and the frame limiter
// work with unsigned differences of these values, which stay right across the wrap.
uint32_t PlatTimeMs();
void PlatSleepMs(uint32_t ms);
// Gives up the processor for a moment without moving even a virtual clock.
void PlatYieldThread();
// A virtual clock (tests, the test runner, TALVEN_CLOCK=virtual): time moves only
// when set or advanced, and a sleep advances it by its length instead of waiting.
void PlatClockUseVirtual(bool on);
void PlatClockSet(uint32_t ms);
void PlatClockAdvance(uint32_t ms);
bool PlatClockIsVirtual();

struct PlatLocalTime {
  int year, month, day_of_week, day, hour, minute, second, milliseconds;
};
PlatLocalTime PlatGetLocalTime();

// ---- Memory ------------------------------------------------------------------
// Physical memory in bytes and the share in use in percent (0..100).
struct PlatMemoryStatus {
  uint64_t total;
  uint64_t available;
  uint32_t load;
};
PlatMemoryStatus PlatGetMemoryStatus();

// ---- The process-wide lock ---------------------------------------------------
extern std::recursive_mutex gGlobalLock;

// ---- Named locks (single instance) -------------------------------------------
// flock on a lock file named after a hash of `name`; the kernel drops it when the
// process dies. Result: a handle >= 0 when taken, kLockHeld when another holder
// has it (also in this process), kLockFailed when the lock cannot be made at all
// (its folder or file cannot be created, or flock itself fails). The two ask for
// different answers: a held lock means another engine runs; a failed one is an
// error the user must see.
inline constexpr int kLockHeld = -1;
inline constexpr int kLockFailed = -2;
int PlatNamedLockAcquire(std::string_view name);
void PlatNamedLockRelease(int handle);
// Why the last kLockFailed happened: one line naming the path and the system's
// reason (UTF-8).
std::string PlatNamedLockError();
// The lock files live in $XDG_RUNTIME_DIR/talven, else in /tmp/talven-UID, used
// only when it is this user's own folder (not a link) with mode 0700 (else
// kLockFailed, with the folder's owner and mode in the reason). Tests put the
// fallback below another folder than /tmp ("" puts it back).
void PlatNamedLockSetTempBase(const std::string& base);

// The running instance listens on a local socket named after its instance name,
// a file in the lock folder, so that no other account can reach it or take its
// name first; a peer of another user is dropped all the same. Listen only while
// holding the lock that guards the instance for the run: a socket file of that
// name found then is a leftover and is replaced. A second start asks it to
// restore and raise its main window; its connection gives up after a second
// when the instance takes none.
void PlatInstanceListen(std::string_view instance_name);
void PlatInstanceStopListening();
bool PlatActivateInstance(std::string_view instance_name);  // true when one answered

// ---- Process -----------------------------------------------------------------
// Path of the running executable in host form (UTF-8, "/").
std::string PlatExecutablePathHost();
// Shared objects loaded when first needed (the movie libraries): looked for
// beside the executable, then in the folder the build wrote them to. Null, with
// the loader's reason, when the file is missing or does not load. An object
// stays loaded for the rest of the run; loading it again gives the same handle.
void* PlatModuleLoad(const char* file, std::string* why);
// An exported entry of a loaded object; null when it has none of that name.
void* PlatModuleSymbol(void* module, const char* name);
// Starts a program with an argument vector (host form); never through a shell.
// Returns the process id, or -1.
int PlatSpawn(const std::vector<std::string>& argv);
// The same, handing the program the descriptors `fds` as its descriptors 3, 4 ...
// and adding environment entries ("NAME=value", each replacing an inherited one
// of that name).
int PlatSpawnHanded(const std::vector<std::string>& argv, const std::vector<int>& fds,
                    const std::vector<std::string>& env);
// 1 when a started program has ended (it is then reaped), 0 while it runs.
int PlatChildEnded(int pid);
// Host path of a program found on PATH (a name holding "/" is taken as it
// stands when executable); "" when none.
std::string PlatFindProgram(const std::string& name);
// 1 when a started program has ended (reaped; *exit_code = its exit status, or
// -1 when a signal ended it), 0 while it runs.
int PlatChildExit(int pid, int* exit_code);
// Asks a started program to end, ends it hard when it does not, and reaps it.
void PlatEndChild(int pid);
// Shared memory handed to a program the engine starts: an unnamed block, so no
// other account can make it first, guess it, open it or block it, and nothing
// is left when the engine ends. Create: a block of `size` bytes, mapped; or,
// with size 0, a block without size yet, to hand over first and size later with
// PlatSharedSetSize. A size once set is sealed: the other side can neither
// shrink nor grow it. The label is seen only in the process's own listings.
struct PlatSharedBlock {
  uint8_t* data = nullptr;
  size_t size = 0;
  int fd = -1;  // what a started program is handed
};
bool PlatSharedCreate(PlatSharedBlock* block, const char* label, size_t size);
bool PlatSharedSetSize(PlatSharedBlock* block, size_t size);
void PlatSharedClose(PlatSharedBlock* block);
// SIGTERM and SIGINT request a quit; the main loop (and every loop that waits
// on the main thread) polls for it. A desktop message box that is up when the
// signal comes is ended, and answered as closed.
void PlatInstallQuitSignals();
bool PlatTakeQuitSignal();
// A quit signal has come and not been taken yet.
bool PlatQuitSignalPending();
// A quit signal has come in this process, taken or not.
bool PlatQuitSignalSeen();
// How many quit requests of this kind (signals, a display that went) there
// have been: a wait that records it at its start sees a signal come, even one
// that the main loop took at once on another thread.
unsigned PlatQuitSignalCount();
// A run that does not end after a quit signal is ended at once. Called on the
// main thread before any other thread of the engine starts: SIGTERM and SIGINT
// are then taken by a watch thread of their own (this thread and those it
// starts keep them blocked; programs started get them back). The first signal
// is the quit request (on_quit runs on the watch thread, so that work that
// never comes back to take the signal still sees the request; it must not
// wait); when the process has not ended grace_ms after it, or at a second
// signal, what standard output buffers is written, ended_text goes to
// standard error and the process ends with status 1. Neither write waits: on
// a pipe that nobody reads (a paused terminal) what does not fit is dropped.
struct PlatQuitWatch {
  void (*on_quit)() = nullptr;
  const char* ended_text = nullptr;
  uint32_t grace_ms = 5000;
};
void PlatStartQuitWatch(const PlatQuitWatch& watch);
// The run ends normally from here on: the watch no longer ends it.
void PlatStopQuitWatch();
// True once the desktop's display went away (its server ended, its connection
// broke): every window is gone with it, and a quit signal was raised, so the
// engine ends as on SIGTERM; the run then fails.
bool PlatDisplayLost();
unsigned PlatProcessorCount();
// Lowers the calling thread's scheduling priority a little (a background thread
// that must not take time from the frame).
void PlatLowerThreadPriority();
bool PlatSetCurrentDirHost(const std::string& host_dir);
std::string PlatCurrentDirHost();

// The account's home folder in host form: $HOME, else (unset, empty or not an
// absolute path) the home of the account's password entry; "" when it has none.
// Never a folder shared with other accounts.
std::string PlatHomeDir();
// Tests stand in for the password entry: the home it names ("" = no entry or no
// home); nullopt asks the real entry again.
void PlatSetPasswordHomeForTest(std::optional<std::string> home);
// A special folder: its host path ("" when neither its variable nor a home
// folder gives one) and its engine form (Shift-JIS, "\" separators, no trailing
// "\"), "" when there is no folder or when no engine path names it exactly
// (PlatEngineNamesHost): the engine then has no such folder rather than one
// that would lead its writes elsewhere.
struct PlatSpecialFolder {
  std::string host;
  std::string engine;
};
PlatSpecialFolder PlatAppDataFolder();    // $XDG_DATA_HOME, else ~/.local/share
PlatSpecialFolder PlatDocumentsFolder();  // the XDG documents folder, else ~/Documents
// Their engine forms.
std::string PlatAppDataDir();
std::string PlatDocumentsDir();

// Stand-ins for executable resources: an optional 16-byte record at the very end
// of the executable ("TVRS", TV_RES value, TV_BIN size, 4 spare bytes).
struct PlatExeResources {
  bool tv_res_present;
  uint32_t tv_res;  // 4 when nothing is appended
  bool tv_bin_present;
  uint32_t tv_bin_size;
};
PlatExeResources PlatReadExeResources(const std::string& exe_host_path);
inline constexpr char kExeResourceMagic[4] = {'T', 'V', 'R', 'S'};
inline constexpr uint32_t kExeResourceRecordSize = 16;

// ---- Text and paths ----------------------------------------------------------
std::string PlatSjisToUtf8(std::string_view sjis);
// Returns false when a character has no Shift-JIS form.
bool PlatUtf8ToSjis(std::string_view utf8, std::string* out);
// UTF-8 to Shift-JIS with '?' for every character that has no Shift-JIS form.
std::string PlatUtf8ToSjisLossy(std::string_view utf8);
// Engine path (Shift-JIS, "\" or "/") to host path ("/"): relative paths stay
// relative to the current directory. Each component is looked for in the
// directory it is in (listings are cached) as its UTF-8 form, else as its own
// Shift-JIS bytes (a host name that is not UTF-8); an exact name before one
// that differs only in letter case. A component the directory holds in neither
// form keeps its UTF-8 form, so whatever is created gets a UTF-8 name.
std::string PlatHostPath(std::string_view engine_path);
// Engine form of one name a host folder lists: the Shift-JIS form of a UTF-8
// name, or the name's own bytes when it is not UTF-8 but is Shift-JIS already.
// False when it is neither (a UTF-8 name without a Shift-JIS form, or bytes
// that are no text of either kind).
bool PlatHostNameToEngine(std::string_view host_name, std::string* engine);
// Host path to engine form (Shift-JIS, "\"), name by name as
// PlatHostNameToEngine; a name that is not UTF-8 keeps its own bytes, and in a
// UTF-8 name a character without a Shift-JIS form becomes "?".
std::string PlatEnginePath(std::string_view host_path);
// Whether an engine path names exactly the host path (repeated and trailing
// "/" aside): PlatHostPath of it gives that path back. Not so for a host name
// whose engine form had a "?" put in, or whose bytes the engine reads another
// way (a lone Shift-JIS lead byte at its end takes the "\" after it, a "\" in
// a name divides it), or for one that does not exist yet and is not UTF-8, or
// when the folder holds another name the lookup takes first.
bool PlatEngineNamesHost(std::string_view engine_path, std::string_view host_path);
// A host path as Shift-JIS text for a message: each character with a
// Shift-JIS form as it is, every other byte written "\xHH".
std::string PlatHostTextForMessage(std::string_view host_path);
// Forget cached listings (after files were created, renamed or deleted).
void PlatHostPathForget();

// ---- Message boxes -----------------------------------------------------------
// Shows a modal box and returns the answer (kIdOk, kIdYes, kIdNo ...). Headless:
// caption and text go to standard error and the answer is the default button,
// unless a test queued answers.
int PlatMessageBox(const char* caption, const char* text, unsigned flags);
struct PlatShownBox {
  std::string caption, text;
  unsigned flags;
};
void PlatMessageBoxQueueAnswer(int answer);  // for tests
// A box as the engine draws it (every text Shift-JIS): its buttons in order
// ("&" before a character makes its key press the button, "&&" is one "&"),
// the button Enter presses at first, the answer of Escape and of the window's
// close, and the icon (kMbIconError ... of message_box.h, 0 for none).
struct PlatBoxButtonSpec {
  int id;
  std::string text;
};
struct PlatBoxRequest {
  std::string caption, text;
  std::vector<PlatBoxButtonSpec> buttons;
  int default_id = 0, escape_id = 0;
  unsigned icon = 0;
};
// The engine's own box, drawn by a higher layer in a window of its own with
// the engine's text drawing: the answer, or -1 when it cannot be shown (then
// the desktop's box is used, else standard error). Main thread.
using PlatBoxDrawer = int (*)(const PlatBoxRequest& request);
void PlatSetMessageBoxDrawer(PlatBoxDrawer drawer);
std::vector<PlatShownBox> PlatMessageBoxTakeLog();  // every box shown so far
// The latest message the engine gave (Shift-JIS): the text of the latest box,
// or of a later error report that showed none (a run shows one error dialog).
// A failed start-up prints it as its reason; empty when none was given.
void PlatNoteMessage(std::string_view text);
std::string PlatLastMessage();
void PlatForgetLastMessage();
// A box with buttons of its own (texts in engine form). Returns the id of the
// button chosen; closing the box gives escape_id. Headless: caption and text go
// to standard error and the answer is a queued one, else escape_id, so that no
// button that starts something is pressed without a person.
struct PlatBoxButton {
  int id;
  const char* text;
};
int PlatMessageBoxButtons(const char* caption, const char* text, const PlatBoxButton* buttons, int count,
                          int default_id, int escape_id, unsigned icon = kMbIconError);

// ---- Display -----------------------------------------------------------------
struct PlatDisplayInfo {
  int width, height, depth, refresh;
  int usable_x, usable_y, usable_width, usable_height;
};
PlatDisplayInfo PlatGetDisplayInfo();
void PlatSetHeadlessDisplay(const PlatDisplayInfo& info);  // for tests
// Asks the desktop not to composite our windows.
int PlatDisableComposition();
