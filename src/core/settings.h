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

int AppSetupSaveFolder();
// Reads up to 32 values of a settings file in the game folder; false when the
// file is missing. A short file leaves the rest zero.
bool SettingsReadFile(const char* file_name, uint32_t values[kSettingsValueCount]);
// The values of a settings file image: a short file reads as zeros for the
// values it lacks, a longer one is cut at 32 values.
void AppParseSettings(const uint8_t* data, size_t size, uint32_t values[kSettingsValueCount]);
uint8_t SysOsCodeFromBuild(int build);  // build < 0: the version could not be read
int SysIsWindowsNt();
int SysFolderWriteTest();
