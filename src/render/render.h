// The renderer's process-wide flags and its entry points used by the frame.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/run_state.h"

struct ObjectNode;

// ---- Span kernels -----------------------------------------------------------------
extern uint8_t gUseSseKernels;   // settings value 2; 1 = the integer-SSE set is allowed
extern uint8_t gUseSse2Kernels;  // settings value 3
int SpanInitKernels();

// ---- Blend tables -------------------------------------------------------------------
void BlendInitAlphaTables();
void BlendInitTables();

// ---- Workers -------------------------------------------------------------------------
inline constexpr int kWorkerLowerBound = 1;
extern int gWorkerUpperBound;  // 4, or 1 when settings value 4 is 0
extern int gWorkerCount;       // min(max(lower, processors), upper)
void ComposeWorkerStart();
// Shutdown: wake every worker so that it sees the quit flag, and wait for all.
void ComposeWorkerStopAll();

// ---- Composing and presenting ---------------------------------------------------------
int ComposeWindow(int window);
int PresentCpuFrame(int window);
// Paints a window's picture (its paint message).
void PresentFrame(int window);
extern uint8_t* gScreenBuffer;  // the screen image of the display size
extern int gDisplayWidth, gDisplayHeight;

// ---- Direct3D drawing flags and device ------------------------------------------------
extern uint8_t gSkipHwVertexProcessing;  // settings value 12
extern uint8_t gTextureDepth;            // 16 or 32 (settings value 13)
extern uint32_t gTextureFormat;          // 26 (A4R4G4B4) or 21 (A8R8G8B8)
extern uint8_t gTextureDither;           // settings value 14
extern int32_t gTileLimit[2];            // widest tile column, highest tile row
extern uint8_t gSamplerFilters[3];       // magnification, minification, mip
extern uint8_t gGpuSpareOption;
// 1: CPU drawing with a message; -1: hard failure; other: running.
int GpuInit();
void GpuReleaseRenderTargets();  // offscreen surface, capture texture, render texture
void GpuReleaseTextures();
