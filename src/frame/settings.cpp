/*
 * Reads the engine settings file into 32 words and copies the recognised ones into engine globals,
 * then lays fixed renderer defaults over them. It also picks the save folder from the save-folder
 * file, records processor and display capabilities, and tests whether the project folder is
 * writable. Both files are looked up under gExeDir, and the save folder is built from gAppDataDir
 * or gDocumentsDir, so those paths must be set first. SysReadCaps uses gWorkerUpperBound, so
 * AppReadSettings must run before it for value 4 to limit the worker count.
 */
#include "frame/settings.h"

#include <cstdio>
#include <cstring>

#include "frame/app.h"
#include "frame/screen_mode.h"
#include "media/media.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "render/render.h"

uint32_t gSettingsStored[kSettingsValueCount] = {};
uint8_t gSettingsScriptFlag = 0;
uint8_t gCompositionOffSetting = 0;
int gSaveFolderMode = 0;
std::string gSaveFolder = "save\\";
uint8_t gOsVersion = 255;
int gProcessorCount = 1;
int gDesktopWidth = 0, gDesktopHeight = 0, gDesktopDepth = 32, gRefreshRate = -1;
uint8_t gReadOnlyFolder = 0;

namespace {
// Reads up to 32 values; false when the file is missing. A short file leaves the
// rest zero.
bool ReadValues(const char* file_name, uint32_t values[kSettingsValueCount]) {
  std::string bytes;
  if (PlatReadFilePrefix(gExeDir + "\\" + file_name, sizeof(uint32_t) * kSettingsValueCount, &bytes) != 0)
    return false;
  AppParseSettings(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), values);
  return true;
}

// A value outside a case's accepted range leaves its global unchanged. Indices with no case here
// are ignored.
void ApplyValue(int index, uint32_t v) {
  switch (index) {
    case 0: if (v <= 1) gUseDirectShow = static_cast<uint8_t>(v); break;
    case 22: if (v <= 1) gCompositionOffSetting = static_cast<uint8_t>(v); break;
    case 1: case 5: if (v <= 1) gSettingsStored[index] = v; break;
    case 15: if (v <= 2) gSettingsStored[index] = v; break;
    case 2: if (v <= 1) gUseSseKernels = static_cast<uint8_t>(v); break;
    case 3: if (v <= 1) gUseSse2Kernels = static_cast<uint8_t>(v); break;
    // Only 0 has an effect: it forces the upper bound to 1. Any other value keeps the current
    // bound.
    case 4: if (v == 0) gWorkerUpperBound = 1; break;
    case 6:
      // The mapping is inverted: 0 turns the search on and 1 turns it off.
      if (v == 0) gFullScreenSearch = 1;
      if (v == 1) gFullScreenSearch = 0;
      break;
    case 7: {
      static const uint8_t kFit[4] = {1, 2, 3, 0};
      // For example, v=0 gives fit mode 1, and v=3 gives 0.
      if (v <= 3) gFitMode = kFit[v];
      break;
    }
    case 8: {
      static const uint8_t kMode[4] = {3, 2, 1, 0};
      if (v <= 3) {
        // For example, v=3 gives draw mode 0 and turns off both the CPU scale filter and GPU
        // drawing. v=2 gives mode 1, keeps the filter and also turns GPU drawing off.
        gDrawMode = kMode[v];
        gCpuScaleFilter = v == 3 ? 0 : 1;
        if (v >= 2) gGpuDrawing = 0;
      }
      break;
    }
    case 9: if (v <= 1) gCaptionDblClickSwitch = static_cast<uint8_t>(v); break;
    case 10: if (v <= 1) gSettingsScriptFlag = static_cast<uint8_t>(v); break;
    case 12: if (v <= 1) gSkipHwVertexProcessing = static_cast<uint8_t>(v); break;
    case 13:
      if (v == 1) {
        gTextureDepth = 16;
        gTextureFormat = 26;
      } else if (v == 0) {
        gTextureDepth = 32;
        gTextureFormat = 21;
      }
      break;
    case 14: if (v <= 1) gTextureDither = static_cast<uint8_t>(v); break;
  }
}
}  // namespace

void AppParseSettings(const uint8_t* data, size_t size, uint32_t values[kSettingsValueCount]) {
  std::memset(values, 0, sizeof(uint32_t) * kSettingsValueCount);
  size_t n = size < sizeof(uint32_t) * kSettingsValueCount ? size : sizeof(uint32_t) * kSettingsValueCount;
  // Only whole 4-byte words are copied. A 10-byte file fills values 0 and 1 and leaves value 2
  // zero, while a file longer than 128 bytes is cut at 32 values.
  if (n >= 4) std::memcpy(values, data, n & ~size_t{3});
}

void AppApplySettings(const uint32_t values[kSettingsValueCount]) {
  // Indices missing from this list, such as 11 and 16 to 31, are read but never applied.
  static const int kOrder[] = {0, 22, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15};
  for (int index : kOrder) ApplyValue(index, values[index]);
  // These defaults are set after the file values, whatever the file holds.
  gTileLimit[0] = 512;
  gTileLimit[1] = 256;
  gSamplerFilters[0] = 1;
  gSamplerFilters[1] = 1;
  gSamplerFilters[2] = 0;
  gGpuSpareOption = 0;
  gPresentWithGpu = 0;
  if (gCpuScaleFilter > 1) gCpuScaleFilter = 1;
}

int AppReadSettings() {
  uint32_t values[kSettingsValueCount];
  // A missing file leaves every global at its prior value. The function returns 0 either way.
  if (ReadValues("tvcfg.dat", values)) AppApplySettings(values);
  return 0;
}

int AppSetupSaveFolder() {
  uint32_t values[kSettingsValueCount];
  // A value 21 above 3 keeps the previous mode, but the folder is still rebuilt below.
  if (ReadValues("tvsfs.dat", values) && values[21] <= 3) gSaveFolderMode = static_cast<int>(values[21]);
  char suffix[300];
  std::snprintf(suffix, sizeof suffix, "\\%s_SaveData\\%s\\save\\", kSaveBrandWord, kSaveGameWord);
  gSaveFolder = "save\\";
  switch (gSaveFolderMode) {
    case 1: gSaveFolder = gAppDataDir + suffix; break;
    case 2: gSaveFolder = gDocumentsDir + suffix; break;
    case 3: gSaveFolder = gDocumentsDir + "\\My Games" + suffix; break;
    default: break;
  }
  return 0;
}

int SysReadCaps() {
  // No OS build number exists here: the code stays 255, the value under which
  // every OS-dependent feature is on.
  gOsVersion = 255;
  gProcessorCount = static_cast<int>(PlatProcessorCount());
  int n = gProcessorCount < kWorkerLowerBound ? kWorkerLowerBound : gProcessorCount;
  gWorkerCount = n > gWorkerUpperBound ? gWorkerUpperBound : n;
  PlatDisplayInfo d = PlatGetDisplayInfo();
  gDesktopWidth = d.width;
  gDesktopHeight = d.height;
  gDesktopDepth = d.depth;
  // A rate below 60 is stored as -1, so 59 becomes -1 and 60 stays 60.
  gRefreshRate = d.refresh < 60 ? -1 : d.refresh;
  return 0;
}

int SysFolderWriteTest() {
  gReadOnlyFolder = PlatFolderWritable(gProjectDir) ? 0 : 1;
  return 0;
}
