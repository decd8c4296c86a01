// The run state every layer reads: the process's paths, the single-instance lock
// handles, the appended package, the command words, the quit and thread-state
// flags and the game configuration values that start-up and the frame consult.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// ---- ProcessPaths (engine form: Shift-JIS, "\" separators) ---------------------
extern std::string gExePath;         // the running executable, lower-cased
extern std::string gExeDir;          // the game folder, lower-cased, ending in "\"
extern std::string gExeDirHost;      // the game folder as the host names it (for opening)
extern std::string gExePathHost;     // the executable as the host names it
extern std::string gInstanceName;    // game folder + executable name, "\" -> ":"
extern std::string gFolderInstanceName;  // gExeDir with "\" -> ":"
extern std::string gProjectDir;      // the project folder
extern std::string gAppDataDir;      // special folders, for the save folder
extern std::string gDocumentsDir;

// ---- Start-up locks --------------------------------------------------------------
enum { kMutexGuard = 0, kMutexInstance = 1, kMutexFolder = 2 };
extern int gStartupMutexes[3];  // lock handles, -1 when not held
inline constexpr char kGuardMutexName[] = "vkoyir0";

// ---- AppendedPackage ----------------------------------------------------------
extern uint32_t gPackageOffset;  // TV_RES value; 4 = nothing appended, 0 = broken
extern uint32_t gExeFileSize;
extern uint32_t gPackageBase;
extern uint8_t gPackagedMode;
extern uint8_t gAppendedArchive;
extern uint8_t gScreenSaverMode;

// ---- CommandWords ---------------------------------------------------------------
extern int gCommandWordCount;          // 0..8
extern std::string gCommandWords[9];   // word 0 = the program; the rest "" when absent

// ---- EngineRunState ---------------------------------------------------------------
extern std::atomic<uint8_t> gRunFlag;
extern std::atomic<uint8_t> gQuitFlag;  // the engine stop flag
extern uint8_t gRestartRequest;
extern std::atomic<uint8_t> gSoundThreadState;  // 255 never started, 0 running, else ended
extern std::atomic<uint8_t> gFrameThreadState;  // 255 never started, 0 running, 9 ended
extern int gExitCode;

// What main() hands over: the game folder (host form, may be empty for the
// default) and the argument vector to copy the command words from.
struct AppLaunch {
  std::string game_dir_host;
  std::vector<std::string> words;        // word 0 = the program, then the WORDs
  std::vector<std::string> restart_argv;  // the exact argument vector for a restart
};
extern AppLaunch gLaunch;

// ---- Game configuration values (set by the configuration loader) ------------------
extern uint8_t gSoundOn;           // sound mode: 0 silent, 1 sound, 2 sound required
extern uint8_t gScriptThreadFlag;  // 1 = frames run on the frame thread
extern uint8_t gDebugFlag;         // the game's debug flag
extern char gGameCaption[129];     // the window caption

// The local time at start-up (the system variables read it).
extern PlatLocalTime gStartTime;
// The value name the save-data code reads.
extern char gSaveValueName[16];
// The drawing-interface version the environment reports.
extern int gDirectXVersion;
// Non-zero while every render worker waits for work (the frame thread and the
// message pump read it).
extern std::atomic<uint32_t> gWorkerWaiting;

// ---- Drawing flags: the drawing path the renderer takes, which the frame, the
// windows and the system variables consult ------------------------------------------
extern uint8_t gGpuDrawing;       // the layer tree is drawn with the GPU path
extern uint8_t gPresentWithGpu;
extern uint8_t gGpuOnly;
extern uint8_t gDrawMode;
extern uint8_t gCpuScaleFilter;
extern uint8_t gGpuResetPending;
extern uint8_t gRedrawPending;

// Sets the quit flag, marks window 0 to close at once and posts its close message.
void AppRequestQuit();
