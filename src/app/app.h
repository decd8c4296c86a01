// Start-up (AppInitEngine), shutdown and the steps between: the single-instance
// locks, the appended package, the command words and the one-time tables.
#pragma once
#include "core/run_state.h"
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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
void AppStartHelperThread();
// Builds the four object trees and has their owners attach the root records.
void AppCreateObjectTrees();

// Returns every piece of start-up state to its initial value (tests only).
void AppResetStateForTests();
