/*
 * Serves the engine's millisecond clock from the monotonic clock or, once a test turns virtual
 * mode on, from a counter that only PlatClockSet, PlatClockAdvance and PlatSleepMs move. In
 * virtual mode a sleep advances the counter instead of waiting, so timed code runs without real
 * delay. Local time always comes from the real-time clock.
 */
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/platform.h"

std::recursive_mutex gGlobalLock;

namespace {
std::atomic<bool> gVirtual{false};
std::atomic<uint32_t> gVirtualNow{0};
}  // namespace

void PlatClockUseVirtual(bool on) { gVirtual = on; }
void PlatClockSet(uint32_t ms) { gVirtualNow = ms; }
void PlatClockAdvance(uint32_t ms) { gVirtualNow.fetch_add(ms); }
bool PlatClockIsVirtual() { return gVirtual.load(); }

uint32_t PlatTimeMs() {
  if (gVirtual.load()) return gVirtualNow.load();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // e.g. tv_sec 5 and tv_nsec 250000000 give 5250 ms.
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // wraps after 49.7 days; see platform.h
}

void PlatSleepMs(uint32_t ms) {
  if (gVirtual.load()) {
    gVirtualNow.fetch_add(ms);
    std::this_thread::yield();
    return;
  }
  // A zero sleep still yields, so a polling loop lets other threads run.
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

PlatLocalTime PlatGetLocalTime() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  return PlatLocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_wday, t.tm_mday,
                       t.tm_hour,        t.tm_min,     t.tm_sec,  static_cast<int>(ts.tv_nsec / 1000000)};
}

void PlatYieldThread() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }
