#include "core/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/run_state.h"

namespace {
// A binary semaphore whose waiter sleeps until it is given. (The standard
// library's semaphores first wait by yielding the processor in a loop: with a
// worker per core woken for every post, the small jobs of an ordinary frame
// then cost several times their own work in yields and switches.)
class Signal {
 public:
  explicit Signal(bool given) : given_(given) {}
  void release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      given_ = true;
    }
    cv_.notify_one();
  }
  void acquire() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return given_; });
    given_ = false;
  }
  bool try_acquire() {
    std::lock_guard<std::mutex> lock(mu_);
    const bool was = given_;
    given_ = false;
    return was;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool given_;
};

// The three signals of a worker. "done" starts given, so that a wait before the
// first job returns at once; the worker takes it back when it accepts a job.
struct WorkerSignals {
  Signal start{false};
  Signal accepted{false};
  Signal done{true};
};

struct HandlerEntry {
  uint32_t kind = 0;
  WorkerJobFn fn = nullptr;
};

struct WorkerPoolState {
  int count = 1;  // records a post fills
  int64_t band_pixels = kWorkerBandPixels;
  std::vector<std::thread> threads;
  std::unique_ptr<WorkerSignals[]> signals;
  // Set only by WorkerStopAll: the engine's quit flag may be raised by any
  // thread in the middle of a post, and a worker that ended on it would leave
  // the poster waiting for ever.
  std::atomic<bool> stop{false};
  WorkerJob jobs[kWorkerMax];
  HandlerEntry handlers[32];
  // A process that ends without shutdown (a tool, a benchmark) still joins its
  // workers: a running std::thread destroyed would end the process abnormally.
  ~WorkerPoolState() {
    if (threads.empty()) return;
    stop.store(true, std::memory_order_release);
    for (size_t i = 0; i < threads.size(); ++i) signals[i].start.release();
    for (std::thread& t : threads) t.join();
  }
};
WorkerPoolState gPool;

WorkerJobFn HandlerOf(uint32_t kind) {
  for (const HandlerEntry& h : gPool.handlers)
    if (h.fn && h.kind == kind) return h.fn;
  return nullptr;
}

void RunJob(WorkerJob& job) {
  if (WorkerJobFn fn = HandlerOf(job.kind)) fn(job);
}

void WorkerMain(int i) {
  WorkerSignals& s = gPool.signals[static_cast<size_t>(i)];
  for (;;) {
    gRun.worker_waiting = 1;
    s.start.acquire();
    gRun.worker_waiting = 0;
    (void)s.done.try_acquire();
    s.accepted.release();
    if (gPool.stop.load(std::memory_order_acquire)) {
      s.done.release();
      return;
    }
    RunJob(gPool.jobs[i]);
    s.done.release();
  }
}

// Jobs 0..threaded-1 on the workers of the same index, the rest here.
void PostOn(int count, int threaded) {
  for (int i = 0; i < threaded; ++i) {
    gPool.jobs[i].worker_index = static_cast<uint32_t>(i);
    gPool.signals[static_cast<size_t>(i)].start.release();
    gPool.signals[static_cast<size_t>(i)].accepted.acquire();
  }
  for (int i = threaded; i < count; ++i) {
    gPool.jobs[i].worker_index = static_cast<uint32_t>(i);
    RunJob(gPool.jobs[i]);
  }
  for (int i = 0; i < threaded; ++i) gPool.signals[static_cast<size_t>(i)].done.acquire();
}
}  // namespace

void WorkerSetHandler(uint32_t kind, WorkerJobFn fn) {
  for (HandlerEntry& h : gPool.handlers) {
    if (h.fn && h.kind == kind) {
      h.fn = fn;
      return;
    }
  }
  if (!fn) return;
  for (HandlerEntry& h : gPool.handlers) {
    if (!h.fn) {
      h = HandlerEntry{kind, fn};
      return;
    }
  }
}

bool WorkerStart(int count) {
  WorkerStopAll();
  if (count < 1) count = 1;
  if (count > kWorkerMax) count = kWorkerMax;
  gPool.count = count;
  gPool.stop = false;
  gPool.signals = std::make_unique<WorkerSignals[]>(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) gPool.jobs[i].worker_index = static_cast<uint32_t>(i);
  gPool.threads.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    try {
      gPool.threads.emplace_back(WorkerMain, i);
    } catch (...) {
      WorkerStopAll();
      gPool.count = count;
      return false;
    }
  }
  return true;
}

void WorkerStopAll() {
  if (!gPool.threads.empty()) {
    gPool.stop.store(true, std::memory_order_release);
    for (size_t i = 0; i < gPool.threads.size(); ++i) {
      gPool.signals[i].start.release();
      gPool.signals[i].accepted.acquire();
    }
    for (std::thread& t : gPool.threads) t.join();
    gPool.threads.clear();
  }
  gPool.signals.reset();
  gPool.stop = false;
  gRun.worker_waiting = 1;
}

int WorkerCount() { return gPool.count; }
bool WorkerRunning() { return !gPool.threads.empty(); }

WorkerJob& WorkerJobAt(int i) {
  if (i < 0) i = 0;
  if (i >= kWorkerMax) i = kWorkerMax - 1;
  return gPool.jobs[i];
}

void WorkerPost(int count) {
  if (count < 0) count = gPool.count;
  if (count > kWorkerMax) count = kWorkerMax;
  PostOn(count, std::min(count, static_cast<int>(gPool.threads.size())));
}

void WorkerShare(int count) {
  if (count < 0) count = gPool.count;
  if (count > kWorkerMax) count = kWorkerMax;
  PostOn(count, std::clamp(count - 1, 0, static_cast<int>(gPool.threads.size())));
}

int WorkerBandsFor(int64_t pixels) {
  if (pixels <= gPool.band_pixels) return 1;
  const int64_t bands = pixels / gPool.band_pixels + (pixels % gPool.band_pixels != 0);
  return static_cast<int>(std::min<int64_t>(bands, gPool.count));
}

void WorkerSetBandPixels(int64_t pixels) { gPool.band_pixels = std::max<int64_t>(pixels, 1); }

void WorkerResetState() {
  WorkerStopAll();
  gPool.count = 1;
  gPool.band_pixels = kWorkerBandPixels;
  for (WorkerJob& j : gPool.jobs) j = WorkerJob{};
  for (HandlerEntry& h : gPool.handlers) h = HandlerEntry{};
}
