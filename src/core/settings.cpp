#include "core/settings.h"

#include <cstdio>
#include <cstring>

#include "core/run_state.h"
#include "platform/file_io.h"
#include "platform/platform.h"

SettingsState gSettings;
SystemCaps gCaps;

void SettingsResetState() {
  gSettings = SettingsState{};
  gCaps = SystemCaps{};
}

bool SettingsReadFile(const char* file_name, uint32_t values[kSettingsValueCount]) {
  std::string bytes;
  if (PlatReadFilePrefix(gPaths.exe_dir + "\\" + file_name, sizeof(uint32_t) * kSettingsValueCount, &bytes) != 0)
    return false;
  AppParseSettings(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), values);
  return true;
}

void AppParseSettings(const uint8_t* data, size_t size, uint32_t values[kSettingsValueCount]) {
  std::memset(values, 0, sizeof(uint32_t) * kSettingsValueCount);
  size_t n = size < sizeof(uint32_t) * kSettingsValueCount ? size : sizeof(uint32_t) * kSettingsValueCount;
  if (n >= 4) std::memcpy(values, data, n & ~size_t{3});
}

int AppSetupSaveFolder() {
  uint32_t values[kSettingsValueCount];
  if (SettingsReadFile("tvsfs.dat", values) && values[21] <= 3)
    gSettings.save_folder_mode = static_cast<int>(values[21]);
  char suffix[300];
  std::snprintf(suffix, sizeof suffix, "\\%s_SaveData\\%s\\save\\", kSaveBrandWord, kSaveGameWord);
  gSettings.save_folder = "save\\";
  switch (gSettings.save_folder_mode) {
    case 1: gSettings.save_folder = gPaths.app_data_dir + suffix; break;
    case 2: gSettings.save_folder = gPaths.documents_dir + suffix; break;
    case 3: gSettings.save_folder = gPaths.documents_dir + "\\My Games" + suffix; break;
    default: break;
  }
  // Without a home folder the player's folders are unknown: the save folder is
  // then empty, and no save is read or written (not below the file system's
  // root, nor in a folder other accounts share). So it is when no engine path
  // names the player's folder (its name would come back as another folder's).
  const bool app_data = gSettings.save_folder_mode == 1;
  const std::string& base = app_data ? gPaths.app_data_dir : gPaths.documents_dir;
  const std::string& base_host = app_data ? gPaths.app_data_dir_host : gPaths.documents_dir_host;
  gSettings.no_save_folder_why.clear();
  if (gSettings.save_folder_mode != 0 && base.empty()) {
    gSettings.save_folder.clear();
    gSettings.no_save_folder_why = base_host.empty()
                                       ? "no save folder: the account has no home folder"
                                       : "no save folder: the name of the folder " + PlatHostTextForMessage(base_host) +
                                             " cannot be held in the engine's paths";
  }
  return 0;
}

int SysFolderWriteTest() {
  gCaps.read_only_folder = PlatFolderWritable(gPaths.project_dir) ? 0 : 1;
  return 0;
}
