#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/tray.h"
#include "platform/platform_internal.h"

namespace {
std::mutex gQueueLock;
std::condition_variable gQueueCv;
std::deque<PlatMessage> gQueue;
PlatWindowProc gWindowProc = nullptr;

// A second start asking us to come forward and programs we started ending are
// rare: they are looked at a few times a second, not on every peek of the loop.
void PollRareSources() {
  static std::chrono::steady_clock::time_point next{};
  auto now = std::chrono::steady_clock::now();
  if (now < next) return;
  next = now + std::chrono::milliseconds(50);
  PlatPollInstanceSocket();
  PlatReapChildren();
}

void PumpBackend() {
  PlatServeMainRequests();
  PollRareSources();
  if (!PlatVideoAvailable()) return;
  // The desktop's events and what follows from them; a display lost meanwhile
  // ends them there (it is forgotten, and the engine ends).
  PlatOnDisplay([] {
    SDL_Event e;
    while (SDL_PollEvent(&e)) PlatTranslateSdlEvent(e);
    PlatCheckLostWindows();
    PlatCheckPendingShows();
    PlatPumpWindowDrags();
  });
  PlatTrayPump();
}
}  // namespace

void PlatSetWindowProc(PlatWindowProc proc) { gWindowProc = proc; }

void PlatPostMessage(const PlatMessage& msg) {
  {
    std::lock_guard<std::mutex> lock(gQueueLock);
    gQueue.push_back(msg);
  }
  gQueueCv.notify_one();
  PlatWakeMain();
}

void PlatPost(int window, uint32_t message, uint64_t wparam, int64_t lparam) {
  PlatPostMessage(PlatMakeMessage(window, message, wparam, lparam));
}

void PlatInvalidateWindow(int window) {
  {
    std::lock_guard<std::mutex> lock(gQueueLock);
    for (const PlatMessage& m : gQueue)
      if (m.window == window && m.message == kWmPaint) return;
    gQueue.push_back(PlatMakeMessage(window, kWmPaint));
  }
  gQueueCv.notify_one();
}

void PlatPostQuitMessage(int exit_code) { PlatPost(-1, kWmQuit, static_cast<uint64_t>(exit_code)); }

bool PlatPeekMessage() {
  // Messages already waiting go first: the desktop is asked for more only
  // once they are handled (a loop that drains the queue asks once per turn,
  // not once per message), and what it has then queues behind them, as it
  // would have anyway.
  {
    std::lock_guard<std::mutex> lock(gQueueLock);
    if (!gQueue.empty()) return true;
  }
  PumpBackend();
  std::lock_guard<std::mutex> lock(gQueueLock);
  return !gQueue.empty();
}

bool PlatGetMessage(PlatMessage* out) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(gQueueLock);
      if (!gQueue.empty()) {
        *out = std::move(gQueue.front());
        gQueue.pop_front();
        return out->message != kWmQuit;
      }
      if (!PlatVideoAvailable()) {
        gQueueCv.wait_for(lock, std::chrono::milliseconds(5));
        continue;
      }
    }
    PumpBackend();
    // Not SDL's wait for its events: it wakes itself through a second
    // connection to the X server of its own, written to even from this thread
    // while an event is handled, and a broken one there ends the process. The
    // desktop's events are taken at the next turn, a few milliseconds on.
    PlatWaitForMainWork(5);
  }
}

int64_t PlatDispatchMessage(const PlatMessage& msg) { return gWindowProc ? gWindowProc(msg) : 0; }

void PlatClearMessages() {
  std::lock_guard<std::mutex> lock(gQueueLock);
  gQueue.clear();
}
