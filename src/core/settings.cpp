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
  if (SettingsReadFile("tvsfs.dat", values) && values[21] <= 3) gSettings.save_folder_mode = static_cast<int>(values[21]);
  char suffix[300];
  std::snprintf(suffix, sizeof suffix, "\\%s_SaveData\\%s\\save\\", kSaveBrandWord, kSaveGameWord);
  gSettings.save_folder = "save\\";
  switch (gSettings.save_folder_mode) {
    case 1: gSettings.save_folder = gPaths.app_data_dir + suffix; break;
    case 2: gSettings.save_folder = gPaths.documents_dir + suffix; break;
    case 3: gSettings.save_folder = gPaths.documents_dir + "\\My Games" + suffix; break;
    default: break;
  }
  return 0;
}

uint8_t SysOsCodeFromBuild(int build) {
  struct Row {
    int build;
    uint8_t code;
  };
  static const Row kRows[] = {
      {950, 1},   {1111, 2},  {1212, 3},  {1214, 4},  {1057, 12}, {1381, 13}, {1998, 20}, {2222, 21},
      {3000, 30}, {2195, 40}, {2211, 45}, {2223, 45}, {2239, 45}, {2247, 45}, {2250, 45}, {2257, 45},
      {2600, 50}, {3790, 60}, {5219, 65}, {5260, 65}, {5270, 65}, {5381, 65}, {5384, 65}, {5536, 65},
      {5568, 65}, {5600, 65}, {5743, 65}, {6000, 70}, {6001, 70}, {6002, 70}, {6801, 80}, {7000, 80},
      {7100, 80}, {7600, 80}, {8158, 90}, {8250, 90}, {8375, 90}, {9200, 90}, {9374, 91}, {9600, 91},
  };
  for (const Row& r : kRows)
    if (r.build == build) return r.code;
  return 255;
}

// Linux has no Windows build number: the code is always 255 (every feature on).
int SysIsWindowsNt() { return 1; }

int SysFolderWriteTest() {
  gCaps.read_only_folder = PlatFolderWritable(gPaths.project_dir) ? 0 : 1;
  return 0;
}
