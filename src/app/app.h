// Start-up (AppInitEngine), shutdown and the steps between: the single-instance
// locks, the appended package, the command words and the one-time tables.
#pragma once
#include "core/run_state.h"
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The entry point: single instance, folders, package, engine, loop, shutdown.
// Returns the process's exit status.
int AppMain(const AppLaunch& launch);

// ---- Start-up in named steps ----------------------------------------------------
// AppMain runs these in order; tvrun runs the same ones around its own frames.
// Each step says what start-up does next.
enum StartResult : int {
  kStartGoOn = 0,       // the next step runs
  kStartStopped = -1,   // start-up failed (its message has been shown); shutdown runs
  kStartNoScripts = 1,  // the scripts cannot start: a quit request has been made
  kStartDone = 2,       // start-up ended as asked, no failure: a command word did its
                        // work, or an engine already running takes over
};

// Exit statuses of talven and tvrun.
inline constexpr int kExitOk = 0;       // ran and ended normally, or a normal end of start-up
inline constexpr int kExitFailure = 1;  // start-up failed (a missing game folder included)
inline constexpr int kExitUsage = 2;    // a command line the program does not understand

void AppStartProcess(const AppLaunch& launch);  // resets the state, keeps the launch, starts the platform
StartResult AppStartSingleInstance();           // guard lock, paths, instance lock (1-4)
StartResult AppStartGameFolder();               // current folder, appended package, screen saver (5-7)
StartResult AppStartEngine();                   // window procedure, then the engine's steps below (9)
// The engine's steps, in their order (AppInitEngine runs them):
StartResult AppStartSettings();      // command words, settings, kernels, capabilities, tables (1-6)
StartResult AppStartCommandWords();  // /tvcfg and /info (7-8)
StartResult AppStartLibraries();     // sibling libraries, archive index (9-13)
StartResult AppStartFolderLock();    // one engine per game folder (14)
StartResult AppStartProject();       // project folder, one-time tables, resources (15-18)
StartResult AppStartGameConfig();    // a game in the folder, window records, game configuration (19-22)
StartResult AppStartScreen();        // display size, screen image (23-24)
StartResult AppStartMainWindow();    // main window, timer, menus, object roots (25-31)
StartResult AppStartSound();         // the sound device (32)
StartResult AppStartDevices();       // joysticks, clock, optional libraries (33-38)
StartResult AppStartScripts();       // the script start (39)
StartResult AppStartThreads();       // workers, sound and frame threads, timers (40-45)
StartResult AppStartGpu();           // GPU drawing or the fall-back to the CPU (46-47)
// The exit status for how start-up ended (a start-up that went on with the quit
// flag set has reported a stop: a failure).
int AppStartExitStatus(StartResult r);
// Prints "program: why" on standard error for a failed start-up.
void AppReportStartFailure(const char* program);

// 0 = run the main loop; -1 = start-up stopped (shutdown still runs); 1 = the
// scripts cannot be started (a quit request has been made).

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
// Binds every subsystem's script commands into the command table (once, with
// the one-time tables).
void AppBindCommands();
int AppProbeBinResource();
void SysInitTimerPeriod();
void AppEndTimerPeriod();
int SysLoadImageCodecDll();
int SysDisableComposition();
void SysFreeOptionalModule();
void AppClearTable();
int AppLaunchProcess(const std::vector<std::string>& argv);
void AppStartHelperThread();
// Builds the four object trees and has their owners attach the root records.
void AppCreateObjectTrees();

// Returns the state of every layer to its start values, closing what is open
// (locks, archives, windows) and freeing the object trees and the loaded game.
// Start-up runs it first; tests run it between cases. Report hooks are cleared
// too: a program installs its own after AppStartProcess.
void AppResetState();
