#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/platform.h"
#include "wait_limits.h"

TEST(MainThread, RequestsFromAnotherThreadRunOnTheMainThread) {
  PlatMarkMainThread();
  std::thread::id ran_on;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    EXPECT_FALSE(PlatOnMainThread());
    PlatRunOnMain([&] { ran_on = std::this_thread::get_id(); });
    finished = true;
  });
  // The request waits until the main thread serves it.
  {
    const WaitLimit limit("the worker's request to be served");
    while (!finished) {
      PlatServeMainRequests();
      std::this_thread::yield();
    }
  }
  JoinWithin(&worker, "the worker thread to end");
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  // On the main thread a request runs at once.
  bool direct = false;
  PlatRunOnMain([&] { direct = true; });
  EXPECT_TRUE(direct);
}
