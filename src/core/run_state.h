// The run state every layer reads: the process's paths, the appended package,
// the command words, the quit and thread-state flags, the game configuration
// values that start-up and the frame consult, and the drawing flags.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/atomic_byte.h"
#include "platform/platform.h"

// ---- Paths (engine form: Shift-JIS, "\" separators) ------------------------------
struct ProcessPaths {
  std::string exe_path;              // the running executable, lower-cased
  std::string exe_dir;               // the game folder, ending in "\" (scripts read it lower-cased)
  std::string exe_dir_host;          // the game folder as the host names it (for opening)
  std::string exe_path_host;         // the executable as the host names it
  std::string instance_name;         // folder_instance_name + the executable's file name (host form)
  std::string folder_instance_name;  // exe_dir_host ending in "/", "/" -> ":" (host form, case kept)
  std::string project_dir;           // the project folder
  std::string app_data_dir;          // special folders, for the save folder ("" = none)
  std::string documents_dir;
  std::string app_data_dir_host;  // the same as the host names them ("" = no home folder)
  std::string documents_dir_host;
};
extern ProcessPaths gPaths;

// ---- The package appended to the executable ------------------------------------------
struct AppendedPackage {
  uint32_t offset = 0;  // TV_RES value; 4 = nothing appended, 0 = broken
  uint32_t exe_file_size = 0;
  uint32_t base = 0;
  uint8_t packaged_mode = 0;
  uint8_t appended_archive = 0;
  uint8_t screen_saver_mode = 0;
};
extern AppendedPackage gPackage;

// What main() hands over: the game folder (host form, may be empty for the
// default) and the argument vector to copy the command words from.
struct AppLaunch {
  std::string game_dir_host;
  std::vector<std::string> words;         // word 0 = the program, then the WORDs
  std::vector<std::string> restart_argv;  // the exact argument vector for a restart
};

// ---- Start-up locks --------------------------------------------------------------
enum { kMutexGuard = 0, kMutexInstance = 1, kMutexFolder = 2 };
inline constexpr char kGuardMutexName[] = "vkoyir0";

// ---- The run itself ------------------------------------------------------------------
struct RunState {
  AppLaunch launch;
  int startup_mutexes[3] = {-1, -1, -1};  // lock handles, -1 when not held
  int command_word_count = 0;             // 0..8
  std::string command_words[9];           // word 0 = the program; the rest "" when absent
  std::atomic<uint8_t> run_flag{1};
  std::atomic<uint8_t> quit_flag{0};  // the engine stop flag every loop tests
  // Set once the frames run (the main loop, or tvrun's): from then on a quit
  // signal sets the quit flag at once (AppQuitOnSignal), so that a script that
  // never waits still sees it; before, the loop takes the signal as it starts.
  std::atomic<uint8_t> frames_begun{0};
  uint8_t restart_request = 0;
  std::atomic<uint8_t> sound_thread_state{255};  // 255 never started, 0 running, else ended
  std::atomic<uint8_t> frame_thread_state{255};  // 255 never started, 0 running, 9 ended
  std::thread::id frame_thread_id;               // main thread only: the frame thread, once started
  // Non-zero while every render worker waits for work (the frame thread and the
  // message pump read it).
  std::atomic<uint32_t> worker_waiting{1};
  int exit_code = 0;
  PlatLocalTime start_time{};     // the local time at start-up (the system variables read it)
  char save_value_name[16] = "";  // the value name the save-data code reads
  int direct_x_version = 0;       // the drawing-interface version the environment reports
  // One line (UTF-8) saying why start-up failed, when a step knows more than its
  // message box says; empty otherwise.
  std::string startup_error;
};
extern RunState gRun;

// ---- Game configuration values (set by the configuration loader) ------------------
struct GameConfig {
  uint8_t sound_on = 0;       // sound mode: 0 silent, 1 sound, 2 sound required
  uint8_t script_thread = 0;  // 1 = frames run on the frame thread
  uint8_t debug = 0;          // the game's debug flag
  char caption[129] = "";     // the window caption
};
extern GameConfig gGameConfig;

// ---- Drawing flags: the drawing path the renderer takes, which the frame, the
// windows and the system variables consult ------------------------------------------
struct DrawingFlags {
  uint8_t gpu_drawing = 0;  // the layer tree is drawn with the GPU path
  uint8_t present_with_gpu = 0;
  uint8_t gpu_only = 0;
  uint8_t draw_mode = 0;
  uint8_t cpu_scale_filter = 0;
  AtomicByteFlag gpu_reset_pending;  // set by the window code, taken by the GPU frame
  uint8_t redraw_pending = 0;
};
extern DrawingFlags gDrawing;

// Returns the paths, the package, the run state, the game configuration values
// and the drawing flags to their start values (start-up and tests).
void RunStateReset();

// Sets the quit flag, marks window 0 to close at once and posts its close message.
void AppRequestQuit();
// The quit watch's first signal (on its own thread): the quit flag, once the
// frames run. The rest of the request (the close message) is made where the
// signal is taken.
void AppQuitOnSignal();
