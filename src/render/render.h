// The renderer's process-wide flags and its entry points used by the frame.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/run_state.h"

struct ObjectNode;

// The renderer's state: the settings that steer it, the worker pool's size, the
// screen image and the GPU path's options.
struct RenderState {
  uint8_t use_sse_kernels = 1;   // settings value 2; 1 = the integer-SSE set is allowed
  uint8_t use_sse2_kernels = 1;  // settings value 3
  int worker_upper_bound = 4;    // 4, or 1 when settings value 4 is 0
  int worker_count = 1;          // min(max(lower, processors), upper)
  uint8_t* screen_buffer = nullptr;  // the screen image of the display size
  int display_width = 0, display_height = 0;
  uint8_t skip_hw_vertex_processing = 0;  // settings value 12
  uint8_t texture_depth = 32;             // 16 or 32 (settings value 13)
  uint32_t texture_format = 21;           // 26 (A4R4G4B4) or 21 (A8R8G8B8)
  uint8_t texture_dither = 0;             // settings value 14
  int32_t tile_limit[2] = {512, 256};     // widest tile column, highest tile row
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
void BlendInitAlphaTables();
void BlendInitTables();

// ---- Workers -------------------------------------------------------------------------
inline constexpr int kWorkerLowerBound = 1;
void ComposeWorkerStart();
// Shutdown: wake every worker so that it sees the quit flag, and wait for all.
void ComposeWorkerStopAll();

// ---- Composing and presenting ---------------------------------------------------------
int ComposeWindow(int window);
int PresentCpuFrame(int window);
// Paints a window's picture (its paint message).
void PresentFrame(int window);

// ---- Direct3D drawing flags and device ------------------------------------------------
// 1: CPU drawing with a message; -1: hard failure; other: running.
int GpuInit();
void GpuReleaseRenderTargets();  // offscreen surface, capture texture, render texture
void GpuReleaseTextures();
