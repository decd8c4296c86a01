// Applies the engine settings file to the flags of the subsystems that act on
// its values, and reads the system's capabilities.
#include "app/settings_apply.h"

#include "core/run_state.h"
#include "media/media.h"
#include "platform/platform.h"
#include "render/render.h"
#include "window/screen_mode.h"

namespace {
// Each case acts only on the values it lists; any other value, and any index without a case,
// leaves the flag as it was.
void ApplyValue(int index, uint32_t v) {
  switch (index) {
    case 0:
      if (v <= 1) gMovie.use_direct_show = static_cast<uint8_t>(v);
      break;
    case 22:
      if (v <= 1) gSettings.composition_off = static_cast<uint8_t>(v);
      break;
    case 1:
    case 5:
      if (v <= 1) gSettings.stored[index] = v;
      break;
    case 15:
      if (v <= 2) gSettings.stored[index] = v;
      break;
    case 2:
      if (v <= 1) gRender.use_sse_kernels = static_cast<uint8_t>(v);
      break;
    case 3:
      if (v <= 1) gRender.use_sse2_kernels = static_cast<uint8_t>(v);
      break;
    case 4:
      // Only 0 acts, capping the worker pool at one; SysReadCaps reads this cap, so the settings
      // must be applied first for it to count.
      if (v == 0) gRender.worker_upper_bound = 1;
      break;
    case 6:
      // The sense is inverted: 0 turns the search on, 1 turns it off.
      if (v == 0) gScreen.full_screen_search = 1;
      if (v == 1) gScreen.full_screen_search = 0;
      break;
    case 7: {
      static const uint8_t kFit[4] = {1, 2, 3, 0};
      // One value sets the screen's and the renderer's fit mode together, through the table.
      if (v <= 3) gScreen.fit_mode = gRender.fit_mode = kFit[v];
      break;
    }
    case 8: {
      static const uint8_t kMode[4] = {3, 2, 1, 0};
      if (v <= 3) {
        gDrawing.draw_mode = kMode[v];
        // Traced: v = 3 clears both the scale filter and GPU drawing, v = 2 clears only GPU
        // drawing, and 0 or 1 leave GPU drawing as it was.
        gDrawing.cpu_scale_filter = v == 3 ? 0 : 1;
        if (v >= 2) gDrawing.gpu_drawing = 0;
      }
      break;
    }
    case 9:
      if (v <= 1) gScreen.caption_dblclick_switch = static_cast<uint8_t>(v);
      break;
    case 10:
      if (v <= 1) gSettings.script_flag = static_cast<uint8_t>(v);
      break;
    case 12:
      if (v <= 1) gRender.skip_hw_vertex_processing = static_cast<uint8_t>(v);
      break;
    case 13:
      if (v == 1) {
        gRender.texture_depth = 16;
        gRender.texture_format = 26;
      } else if (v == 0) {
        gRender.texture_depth = 32;
        gRender.texture_format = 21;
      }
      break;
    case 14:
      if (v <= 1) gRender.texture_dither = static_cast<uint8_t>(v);
      break;
  }
}
}  // namespace

void AppApplySettings(const uint32_t values[kSettingsValueCount]) {
  // Indexes not listed here are never read from the file's values.
  static const int kOrder[] = {0, 22, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15};
  for (int index : kOrder) ApplyValue(index, values[index]);
  // These are written after the loop, so no setting value can change them.
  gRender.tile_limit[0] = 512;
  gRender.tile_limit[1] = 256;
  gRender.sampler_filters[0] = 1;
  gRender.sampler_filters[1] = 1;
  gRender.sampler_filters[2] = 0;
  gRender.gpu_spare_option = 0;
  gDrawing.present_with_gpu = 0;
  // Case 8 writes only 0 or 1, so this clamp acts only on an earlier value, left when that setting
  // did not apply.
  if (gDrawing.cpu_scale_filter > 1) gDrawing.cpu_scale_filter = 1;
}

int AppReadSettings() {
  uint32_t values[kSettingsValueCount];
  // A file that cannot be read applies nothing, and the result is 0 either way.
  if (SettingsReadFile("tvcfg.dat", values)) AppApplySettings(values);
  return 0;
}

int SysReadCaps() {
  // No OS build number exists here: the code stays 255, the value under which
  // every OS-dependent feature is on.
  gCaps.os_version = 255;
  gCaps.processor_count = static_cast<int>(PlatProcessorCount());
  // The processor count is raised to kWorkerLowerBound, then cut to worker_upper_bound, so the cap
  // wins when the two cross; with the cap at 1 and 8 processors, one worker runs.
  int n = gCaps.processor_count < kWorkerLowerBound ? kWorkerLowerBound : gCaps.processor_count;
  gRender.worker_count = n > gRender.worker_upper_bound ? gRender.worker_upper_bound : n;
  PlatDisplayInfo d = PlatGetDisplayInfo();
  gCaps.desktop_width = d.width;
  gCaps.desktop_height = d.height;
  gCaps.desktop_depth = d.depth;
  // A rate below 60 is stored as -1: 59 gives -1, 60 gives 60.
  gCaps.refresh_rate = d.refresh < 60 ? -1 : d.refresh;
  return 0;
}
