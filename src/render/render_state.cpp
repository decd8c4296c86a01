// Process-wide state of the renderer that the frame reads and writes before the
// renderer proper exists, and the renderer's entry points that are present but
// empty until the span kernels, compositor, workers and device land.
#include "render/render.h"

RenderState gRender;

void RenderResetState() { gRender = RenderState{}; }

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
