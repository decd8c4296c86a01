// The process itself: paths, the single-instance locks, the appended package, the
// command words, the run state, start-up (AppInitEngine) and shutdown.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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

// The entry point: single instance, folders, package, engine, loop, shutdown.
int AppMain(const AppLaunch& launch);

int AppInitEngine();
void AppShutdown();
void AppShutdownBody();
void AppSetupPaths();
int AppCheckAppendedPackage();
uint32_t AppFindPackageOffset();
uint32_t AppReadPackageTrailer();
int AppVerifyPackageTrailer();
int AppActivatePreviousInstance(const std::string& instance_name);
void AppReleaseMutex(int index);
void AppReleaseMutexes();
void AppCopyCommandWords();
void AppInitGlobalTables();
int AppProbeBinResource();
void SysInitTimerPeriod();
void AppEndTimerPeriod();
int SysLoadImageCodecDll();
int SysDisableComposition();
void SysFreeOptionalModule();
void AppClearTable();
int AppLaunchProcess(const std::vector<std::string>& argv);
void AppRequestQuit();
void AppStartHelperThread();

#include "platform/platform.h"
// The local time at start-up (the system variables read it).
extern PlatLocalTime gStartTime;

// The value name the save-data code reads.
extern char gSaveValueName[16];

// Returns every piece of start-up state to its initial value (tests only).
void AppResetStateForTests();
