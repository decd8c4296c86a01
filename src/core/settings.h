// The engine settings file (tvcfg.dat), the save-folder file (tvsfs.dat), the
// save folder and the system's capabilities.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kSettingsValueCount = 32;

// What the settings files set: values of tvcfg.dat that are stored but not used
// by the engine, the flag the system variables show, and the save folder.
struct SettingsState {
  uint32_t stored[kSettingsValueCount] = {};
  uint8_t script_flag = 0;             // value 10
  uint8_t composition_off = 0;         // value 22
  int save_folder_mode = 0;            // 0..3 from tvsfs.dat value 21
  std::string save_folder = "save\\";  // engine form, ends in "\"; "" = none (below)
  // Why there is no save folder (Shift-JIS, for the save's error report): the
  // account has no home folder, or no engine path names the folder it has.
  std::string no_save_folder_why;
};
extern SettingsState gSettings;
inline constexpr char kSaveBrandWord[] = "PELORA";
inline constexpr char kSaveGameWord[] = "sarunei";

// The system's capabilities, read at start-up.
struct SystemCaps {
  uint8_t os_version = 255;  // OS code; 255 on Linux (every feature on)
  int processor_count = 1;
  int desktop_width = 0, desktop_height = 0, desktop_depth = 32, refresh_rate = -1;
  uint8_t read_only_folder = 0;  // the project folder cannot hold a new file
};
extern SystemCaps gCaps;

// Both to their start values (start-up and tests).
void SettingsResetState();

int AppSetupSaveFolder();
// Reads up to 32 values of a settings file in the game folder; false when the
// file is missing. A short file leaves the rest zero.
bool SettingsReadFile(const char* file_name, uint32_t values[kSettingsValueCount]);
// The values of a settings file image: a short file reads as zeros for the
// values it lacks, a longer one is cut at 32 values.
void AppParseSettings(const uint8_t* data, size_t size, uint32_t values[kSettingsValueCount]);
int SysFolderWriteTest();
