// Process-wide state of the renderer that the frame reads and writes before the
// renderer proper exists, and the renderer's entry points that are present but
// empty until the span kernels, compositor, workers and device land.
#include "render/render.h"

#include "render/blend_tables.h"
#include "render/span_kernels.h"

RenderState gRender;

void RenderResetState() {
  gRender = RenderState{};
  SpanResetState();
  BlendResetState();
}

// The MMX set unless the processor has SSE (or SSE2) and the settings allow the
// integer-SSE set; both sets are installed in their vector form.
int SpanInitKernels() {
  SpanDetectCpu();
  int choice = 1;
  if (gSpan.cpu.sse && gRender.use_sse_kernels) choice = 2;
  if (gSpan.cpu.sse2 && gRender.use_sse2_kernels) choice = 3;
  SpanInstall(choice == 1 ? kSpanSetMmx : kSpanSetIsse);
  return 0;
}
void ComposeWorkerStart() {}
void ComposeWorkerStopAll() {}
int ComposeWindow(int) { return 0; }
int PresentCpuFrame(int) { return 0; }
void PresentFrame(int) {}
int GpuInit() { return 0; }
void GpuReleaseRenderTargets() {}
void GpuReleaseTextures() {}
