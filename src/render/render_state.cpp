// Process-wide state of the renderer that the frame reads and writes before the
// renderer proper exists, and the renderer's entry points that are present but
// empty until the span kernels, compositor, workers and device land.
#include "render/render.h"

uint8_t gUseSseKernels = 1;
uint8_t gUseSse2Kernels = 1;
int gWorkerUpperBound = 4;
int gWorkerCount = 1;
uint8_t* gScreenBuffer = nullptr;
int gDisplayWidth = 0, gDisplayHeight = 0;

uint8_t gSkipHwVertexProcessing = 0;
uint8_t gTextureDepth = 32;
uint32_t gTextureFormat = 21;
uint8_t gTextureDither = 0;
int32_t gTileLimit[2] = {512, 256};
uint8_t gSamplerFilters[3] = {1, 1, 0};
uint8_t gGpuSpareOption = 0;

int SpanInitKernels() { return 0; }
void BlendInitAlphaTables() {}
void BlendInitTables() {}
void ComposeWorkerStart() {}
void ComposeWorkerStopAll() {}
int ComposeWindow(int) { return 0; }
int PresentCpuFrame(int) { return 0; }
void PresentFrame(int) {}
int GpuInit() { return 0; }
void GpuReleaseRenderTargets() {}
void GpuReleaseTextures() {}
