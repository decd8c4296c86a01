// Calls that need the desktop (windows, cursor, message boxes) run on the main
// thread: a request from the frame thread waits in a queue that the main loop
// serves at every turn.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace {
std::thread::id gMainThread;
bool gMainThreadKnown = false;

struct MainRequest {
  const std::function<void()>* fn;
  bool done;
  std::thread::id from;  // the thread that waits for it
};
std::mutex gRequestLock;
std::condition_variable gRequestDone;
std::deque<MainRequest*> gRequests;
// Main thread only: the thread whose request runs now (none between requests).
std::thread::id gServing;

// The main loop's wait between turns: a request or a message ends it at once.
std::mutex gWakeLock;
std::condition_variable gWakeCv;
uint64_t gWakeCount = 0;
}  // namespace

void PlatWakeMain() {
  {
    std::lock_guard<std::mutex> lock(gWakeLock);
    ++gWakeCount;
  }
  gWakeCv.notify_all();
}

void PlatWaitForMainWork(uint32_t ms) {
  // The virtual clock moves by the wait's length, exactly as a sleep does.
  if (PlatClockIsVirtual()) {
    PlatSleepMs(ms);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(gRequestLock);
    if (!gRequests.empty()) return;
  }
  std::unique_lock<std::mutex> lock(gWakeLock);
  const uint64_t seen = gWakeCount;
  // A request queued between the look above and this wait has moved the count.
  gWakeCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return gWakeCount != seen; });
}

void PlatMarkMainThread() {
  gMainThread = std::this_thread::get_id();
  gMainThreadKnown = true;
}

bool PlatOnMainThread() { return !gMainThreadKnown || std::this_thread::get_id() == gMainThread; }

bool PlatServingRequestOf(std::thread::id thread) {
  return PlatOnMainThread() && thread != std::thread::id() && gServing == thread;
}

void PlatRunOnMain(const std::function<void()>& fn) {
  if (PlatOnMainThread()) {
    fn();
    return;
  }
  MainRequest r{&fn, false, std::this_thread::get_id()};
  std::unique_lock<std::mutex> lock(gRequestLock);
  gRequests.push_back(&r);
  PlatWakeMain();
  gRequestDone.wait(lock, [&] { return r.done; });
}

void PlatServeMainRequests() {
  if (!PlatOnMainThread()) return;
  for (;;) {
    MainRequest* r;
    {
      std::lock_guard<std::mutex> lock(gRequestLock);
      if (gRequests.empty()) return;
      r = gRequests.front();
      gRequests.pop_front();
    }
    // Requests nest when one runs a loop that serves the queue.
    const std::thread::id outer = gServing;
    gServing = r->from;
    (*r->fn)();
    gServing = outer;
    {
      std::lock_guard<std::mutex> lock(gRequestLock);
      r->done = true;
    }
    gRequestDone.notify_all();
  }
}
