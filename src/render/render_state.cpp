// Process-wide state of the renderer, the worker pool's start and stop, and the
// entry points of the GPU path that stay empty on this platform.
#include "image/layer.h"
#include "image/picture.h"
#include "render/render.h"

#include "core/worker_pool.h"
#include "render/blend_tables.h"
#include "render/compose.h"
#include "render/image_edit.h"
#include "render/present.h"
#include "render/span_kernels.h"

RenderState gRender;

void RenderResetState() {
  gRender = RenderState{};
  SpanResetState();
  BlendResetState();
  ComposeBatchResetState();
  GpuResetState();
  gLayers.gpu.upload = GpuUploadLayer;
  gLayers.gpu.render_frame = GpuRenderFrame;
  ImageEditResetState();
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
