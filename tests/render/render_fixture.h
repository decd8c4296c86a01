// Start-up shared by the drawing tests: a headless engine at its start values
// with the span kernels and blend tables installed, and window 0 shown at a
// given size with its object trees and its "W0" picture.
#pragma once
#include "app/app.h"
#include "core/window_context.h"
#include "core/worker_pool.h"
#include "image/image.h"
#include "platform/platform.h"
#include "render/blend_tables.h"
#include "render/span_kernels.h"
#include "window/window.h"

// Fresh headless engine state with the drawing kernels and their tables. The
// tests' small pictures are spread over every worker, as large ones are.
inline void RenderTestReset() {
  PlatSetBackend(PlatBackend::kHeadless);
  AppResetState();
  WorkerSetBandPixels(1);
  SpanInstall(kSpanSetIsse);
  BlendInitKernelTables();  // as start-up: each mode's tables come with its first pick
}

// Window 0's record shown at width x height, the object trees, and the window's
// picture: window 0's context, or null when any step failed.
inline WindowContext* RenderTestWindowZero(int width, int height) {
  if (WinAllocContexts() != 0) return nullptr;
  WindowContext* c = gWinRecords.windows[0];
  c->client_width = width;
  c->client_height = height;
  c->shown = 1;
  AppCreateObjectTrees();
  if (WinCreateLayer(0, width, height) != 0 || !c->root) return nullptr;
  return c;
}
