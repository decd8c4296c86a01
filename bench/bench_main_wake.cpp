// A desktop call from the frame thread (PlatRunOnMain) while the main loop
// waits between its turns: the loop as it waits now (the call ends the wait at
// once) beside the loop that slept a full millisecond between turns, and beside
// a plain two-thread hand-off with a mutex and a condition variable, the floor.
// Counters: mean and max latency of one call in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace {
using Clock = std::chrono::steady_clock;

// A stand-in for the main loop: serves desktop calls, then pauses.
class MainLoop {
 public:
  explicit MainLoop(bool wake) {
    PlatSetBackend(PlatBackend::kHeadless);
    PlatClockUseVirtual(false);
    thread_ = std::thread([this, wake] {
      PlatMarkMainThread();
      ready_ = true;
      while (!stop_) {
        PlatServeMainRequests();
        if (wake) PlatWaitForMainWork(1);
        else PlatSleepMs(1);
      }
      PlatServeMainRequests();
    });
    while (!ready_) std::this_thread::yield();
  }
  ~MainLoop() {
    stop_ = true;
    PlatWakeMain();
    thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> ready_{false}, stop_{false};
};

void Report(benchmark::State& state, double total_us, double max_us, int64_t calls) {
  state.counters["mean_us"] = calls ? total_us / static_cast<double>(calls) : 0;
  state.counters["max_us"] = max_us;
}

void DesktopCall(benchmark::State& state, bool wake) {
  MainLoop loop(wake);
  double total = 0, worst = 0;
  int64_t calls = 0;
  int served = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    PlatRunOnMain([&] { ++served; });
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    total += us;
    worst = std::max(worst, us);
    ++calls;
    // The frame thread does other work between its desktop calls.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  benchmark::DoNotOptimize(served);
  Report(state, total, worst, calls);
}

void BM_DesktopCallWakesTheLoop(benchmark::State& state) { DesktopCall(state, true); }
void BM_DesktopCallSleepingLoop(benchmark::State& state) { DesktopCall(state, false); }

// The floor: one request and its answer between two threads.
void BM_PlainHandoff(benchmark::State& state) {
  std::mutex m;
  std::condition_variable cv;
  bool request = false, done = false, stop = false;
  std::thread server([&] {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      cv.wait(lock, [&] { return request || stop; });
      if (stop) return;
      request = false;
      done = true;
      cv.notify_all();
    }
  });
  double total = 0, worst = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      std::unique_lock<std::mutex> lock(m);
      request = true;
      done = false;
      cv.notify_all();
      cv.wait(lock, [&] { return done; });
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    total += us;
    worst = std::max(worst, us);
    ++calls;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  cv.notify_all();
  server.join();
  Report(state, total, worst, calls);
}
}  // namespace

BENCHMARK(BM_DesktopCallWakesTheLoop)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_DesktopCallSleepingLoop)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_PlainHandoff)->Iterations(2000)->UseRealTime();
