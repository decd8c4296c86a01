// Applies the engine settings file to the flags of the subsystems that act on
// its values, and reads the system's capabilities.
#include "app/settings_apply.h"

#include "core/run_state.h"
#include "media/media.h"
#include "platform/platform.h"
#include "render/render.h"
#include "window/screen_mode.h"

namespace {
void ApplyValue(int index, uint32_t v) {
  switch (index) {
    case 0: if (v <= 1) gUseDirectShow = static_cast<uint8_t>(v); break;
    case 22: if (v <= 1) gCompositionOffSetting = static_cast<uint8_t>(v); break;
    case 1: case 5: if (v <= 1) gSettingsStored[index] = v; break;
    case 15: if (v <= 2) gSettingsStored[index] = v; break;
    case 2: if (v <= 1) gUseSseKernels = static_cast<uint8_t>(v); break;
    case 3: if (v <= 1) gUseSse2Kernels = static_cast<uint8_t>(v); break;
    case 4: if (v == 0) gWorkerUpperBound = 1; break;
    case 6:
      if (v == 0) gFullScreenSearch = 1;
      if (v == 1) gFullScreenSearch = 0;
      break;
    case 7: {
      static const uint8_t kFit[4] = {1, 2, 3, 0};
      if (v <= 3) gFitMode = kFit[v];
      break;
    }
    case 8: {
      static const uint8_t kMode[4] = {3, 2, 1, 0};
      if (v <= 3) {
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

void AppApplySettings(const uint32_t values[kSettingsValueCount]) {
  static const int kOrder[] = {0, 22, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15};
  for (int index : kOrder) ApplyValue(index, values[index]);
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
  if (SettingsReadFile("tvcfg.dat", values)) AppApplySettings(values);
  return 0;
}

int SysReadCaps() {
  gOsVersion = SysOsCodeFromBuild(-1);
  gProcessorCount = static_cast<int>(PlatProcessorCount());
  int n = gProcessorCount < kWorkerLowerBound ? kWorkerLowerBound : gProcessorCount;
  gWorkerCount = n > gWorkerUpperBound ? gWorkerUpperBound : n;
  PlatDisplayInfo d = PlatGetDisplayInfo();
  gDesktopWidth = d.width;
  gDesktopHeight = d.height;
  gDesktopDepth = d.depth;
  gRefreshRate = d.refresh < 60 ? -1 : d.refresh;
  return 0;
}
