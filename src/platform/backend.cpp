// The choice of the back-end: one table installed once, from TALVEN_PLATFORM
// (or by a test), that the platform's functions call through.
#include "platform/backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {
std::atomic<const PlatBackendTable*> gTable{nullptr};  // null until chosen
}  // namespace

const PlatBackendTable& PlatBackendNow() {
  const PlatBackendTable* table = gTable.load();
  if (!table) {
    PlatInit();
    table = gTable.load();
  }
  return *table;
}

PlatBackend PlatGetBackend() { return PlatBackendNow().kind; }

void PlatSetBackend(PlatBackend backend) {
  gTable = backend == PlatBackend::kHeadless ? &kPlatHeadlessBackend : &kPlatSdlBackend;
}

void PlatInit() {
  if (gTable.load()) return;
  PlatMarkMainThread();
  const char* choice = std::getenv("TALVEN_PLATFORM");
  const bool headless = choice && std::strcmp(choice, "headless") == 0;
  PlatSetBackend(headless ? PlatBackend::kHeadless : PlatBackend::kSdl);
  const char* clock = std::getenv("TALVEN_CLOCK");
  if (clock && std::strcmp(clock, "virtual") == 0) PlatClockUseVirtual(true);
}

bool PlatVideoAvailable() { return PlatBackendNow().desktop_up(); }

bool PlatPlayerScripted() { return PlatBackendNow().scripted_player; }

void PlatShutdown() {
  PlatInstanceStopListening();
  PlatSdlQuit();
}
