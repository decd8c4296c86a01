// The renderer's process-wide flags and its entry points used by the frame.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/run_state.h"

struct ObjectNode;

// The renderer's state: the settings that steer it, the worker pool's size, the
// screen image and the GPU path's options.
struct RenderState {
  uint8_t use_sse_kernels = 1;       // settings value 2; 1 = the integer-SSE set is allowed
  uint8_t use_sse2_kernels = 1;      // settings value 3
  int worker_upper_bound = 4;        // 4, or 1 when settings value 4 is 0
  int worker_count = 1;              // min(max(lower, processors), upper)
  uint8_t* screen_buffer = nullptr;  // the screen image of the display size
  // The size screen_buffer was allocated for: the display size may change
  // without a reallocation, and a stretch is refused when the two differ.
  int screen_width = 0, screen_height = 0;
  int display_width = 0, display_height = 0;
  // What the screen-mode code tells presentation about window 0.
  uint8_t full_screen = 0;                            // window 0 fills the screen area
  uint8_t full_screen_pending = 0;                    // a switch to full screen is under way
  uint8_t fit_mode = 1;                               // settings value 7: scale the picture to the display size
  int screen_area_width = 0, screen_area_height = 0;  // the area it is centred in
  // Written by presentation: where window 0's picture starts in its client area.
  int32_t picture_offset_x = 0, picture_offset_y = 0;
  // The frame step a toned copy was made in (tones are made once per step).
  uint64_t frame_step = 1;
  uint8_t skip_hw_vertex_processing = 0;   // settings value 12
  uint8_t texture_depth = 32;              // 16 or 32 (settings value 13)
  uint32_t texture_format = 21;            // 26 (A4R4G4B4) or 21 (A8R8G8B8)
  uint8_t texture_dither = 0;              // settings value 14
  int32_t tile_limit[2] = {512, 256};      // widest tile column, highest tile row
  uint8_t sampler_filters[3] = {1, 1, 0};  // magnification, minification, mip
  uint8_t gpu_spare_option = 0;
};
extern RenderState gRender;
// Back to the start values (start-up and tests); the screen image is not freed.
void RenderResetState();

// ---- Span kernels (render/span_kernels.h) ----------------------------------------------
// Detects the processor and installs the kernel set the settings allow.
int SpanInitKernels();

// ---- Blend tables (render/blend_tables.h) --------------------------------------------
void BlendInitKernelTables();
void BlendInitAlphaTables();
void BlendInitTables();

// ---- Workers -------------------------------------------------------------------------
inline constexpr int kWorkerLowerBound = 1;
void ComposeWorkerStart();
// Starts gRender.worker_count workers and registers the renderer's job kinds.
// Shutdown: ends every worker on the pool's own stop flag and waits for all.
void ComposeWorkerStopAll();

// ---- Composing and presenting ---------------------------------------------------------
// The frame step begins (toned copies made before it are out of date).
void RenderFrameBegin();
// The renderer's job kinds and the layer tree's flatten hook (start-up, tests).
void RenderRegisterJobs();
int ComposeWindow(int window);
int PresentCpuFrame(int window);
// Paints a window's picture (its paint message).
void PresentFrame(int window);

// ---- GPU drawing path: device, tile textures, frame, rebuild (render/gpu.h) -------------
// GpuInit: 0 running, 1 CPU drawing with a message, -1 hard failure.
#include "render/gpu.h"
