// The engine settings file (tvcfg.dat), the save-folder file (tvsfs.dat), the
// save folder and the system's capabilities.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kSettingsValueCount = 32;

// Values of tvcfg.dat that are stored but not used by the engine, and the flag
// the system variables show.
extern uint32_t gSettingsStored[kSettingsValueCount];
extern uint8_t gSettingsScriptFlag;     // value 10
extern uint8_t gCompositionOffSetting;  // value 22

extern int gSaveFolderMode;        // 0..3 from tvsfs.dat value 21
extern std::string gSaveFolder;    // engine form, ends in "\"
inline constexpr char kSaveBrandWord[] = "PELORA";
inline constexpr char kSaveGameWord[] = "sarunei";

// SystemCaps
extern uint8_t gOsVersion;  // OS code; 255 on Linux (every feature on)
extern int gProcessorCount;
extern int gDesktopWidth, gDesktopHeight, gDesktopDepth, gRefreshRate;
extern uint8_t gReadOnlyFolder;  // the project folder cannot hold a new file

int AppReadSettings();
int AppSetupSaveFolder();
// The values of a settings file image: a short file reads as zeros for the
// values it lacks, a longer one is cut at 32 values.
void AppParseSettings(const uint8_t* data, size_t size, uint32_t values[kSettingsValueCount]);
// Applies the 32 values of an engine settings file (tests call it directly).
void AppApplySettings(const uint32_t values[kSettingsValueCount]);
int SysReadCaps();
int SysFolderWriteTest();
