// Process-wide state of the renderer, the worker pool's start and stop, and the
// entry points of the GPU path that stay empty on this platform.
#include "image/picture.h"
#include "render/render.h"

#include "core/worker_pool.h"
#include "render/blend_tables.h"
#include "render/compose.h"
#include "render/image_edit.h"
#include "render/present.h"
#include "render/span_kernels.h"

RenderState gRender;
GpuObjects gGpu;

void RenderResetState() {
  gRender = RenderState{};
  SpanResetState();
  BlendResetState();
  ComposeBatchResetState();
  ImageEditResetState();
  gGpu = GpuObjects{};
  // The pool forgets its handlers on reset; the renderer's are always there.
  RenderRegisterJobs();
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

void RenderRegisterJobs() {
  ComposeRegister();
  PresentRegister();
}

void ComposeWorkerStart() {
  RenderRegisterJobs();
  WorkerStart(gRender.worker_count);
  // The engine's own picture format decodes its two parts on two workers.
  TcgUseWorkers();
}

void ComposeWorkerStopAll() { WorkerStopAll(); }

void RenderFrameBegin() { ++gRender.frame_step; }

int GpuInit() { return 0; }
void GpuReleaseRenderTargets() {}
void GpuReleaseTextures() {}

// Without a device every GPU call fails the way the device would refuse it:
// no texture can be created, no target set, nothing drawn or read back.
int GpuCreateLayerTextures(int) { return gGpu.d3d_device ? 0 : -1; }
int GpuSetCaptureTarget() { return gGpu.capture_texture ? 0 : -1; }
void GpuClear() {}
int GpuBeginScene() { return gGpu.d3d_device ? 0 : -1; }
int GpuEndScene() { return gGpu.d3d_device ? 0 : -1; }
int GpuEffectBegin() { return gGpu.d3d_device ? 0 : -1; }
int GpuEffectEnd() { return 0; }
int GpuSetSamplerFilter(int) { return gGpu.d3d_device ? 0 : -1; }
int GpuDrawLayer(LayerRecord*, LayerRecord*, LayerRecord*, int, int, int) { return gGpu.d3d_device ? 0 : -1; }
int GpuCaptureScreen(void*, uint8_t*, int32_t, int32_t) { return 0; }
