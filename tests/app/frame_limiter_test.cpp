#include <gtest/gtest.h>

#include <vector>

#include "app/app.h"
#include "app/frame_loop.h"
#include "core/run_state.h"
#include "platform/platform.h"

namespace {
struct LimiterTest : ::testing::Test {
  void SetUp() override {
    PlatClockUseVirtual(true);
    PlatClockSet(100000);
    AppResetFrameClock();
    gFrameClock.reference_time = 100000;
  }
  void TearDown() override { PlatClockUseVirtual(false); }

  // Frame lengths the limiter schedules when every frame takes no time.
  std::vector<uint32_t> FrameLengths(int rate, int frames) {
    EXPECT_EQ(AppSetFrameRate(rate), 0);
    std::vector<uint32_t> lengths;
    for (int i = 0; i < frames; ++i) {
      uint32_t before = gFrameClock.reference_time;
      EXPECT_EQ(AppFrameLimiter(), 0);
      lengths.push_back(gFrameClock.reference_time - before);
    }
    return lengths;
  }
};
}  // namespace

TEST_F(LimiterTest, FrameLengthsCarryTheFraction) {
  EXPECT_EQ(FrameLengths(60, 8), (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17}));
}

TEST_F(LimiterTest, FrameLengthsAt30And50) {
  EXPECT_EQ(FrameLengths(30, 7), (std::vector<uint32_t>{33, 33, 33, 34, 33, 33, 34}));
  AppResetFrameClock();
  gFrameClock.reference_time = PlatTimeMs();
  EXPECT_EQ(FrameLengths(50, 5), (std::vector<uint32_t>{20, 20, 20, 20, 20}));
}

TEST_F(LimiterTest, AverageStaysExactOverManyFrames) {
  auto lengths = FrameLengths(60, 600);
  uint32_t total = 0;
  for (uint32_t l : lengths) total += l;
  // The step is 65,536,000 / 60 truncated; the fraction is carried, never dropped.
  EXPECT_EQ(total, (600ull * 1092266u) >> 16);
}

TEST_F(LimiterTest, Lateness) {
  struct Case {
    uint32_t elapsed;  // time since the reference when the limiter runs (first frame: 16 ms)
    int skip_switch;
    int want_skip;
    uint32_t want_reference_after_now;
  } cases[] = {
      {18, 1, 0, 2},   // 2 ms late: the schedule moves 2 ms past now, no skip
      {70, 1, 1, 54},  // over 54 >= 3 frames: skip the next frame
      {70, 0, 0, 54},  // ... only when skipping is on
      {60, 1, 0, 44},  // over 44 < 48: no skip
      {300, 1, 0, 0},  // 250 ms or more late is forgotten
      {266, 1, 0, 0},  // over exactly 250
  };
  for (const Case& c : cases) {
    AppResetFrameClock();
    gFrameClock.frame_skip = c.skip_switch;
    gFrameClock.reference_time = 5000;
    PlatClockSet(5000 + c.elapsed);
    EXPECT_EQ(AppFrameLimiter(), c.want_skip) << c.elapsed;
    EXPECT_EQ(gFrameClock.reference_time, 5000 + c.elapsed + c.want_reference_after_now) << c.elapsed;
    EXPECT_EQ(gFrameClock.current_time, gFrameClock.reference_time);
  }
}

TEST_F(LimiterTest, ClockWrapDoesNotLookLikeLateness) {
  gFrameClock.reference_time = 0xFFFFFFF0u;
  PlatClockSet(0xFFFFFFF0u + 4);
  EXPECT_EQ(AppFrameLimiter(), 0);
  EXPECT_EQ(gFrameClock.reference_time, 0xFFFFFFF0u + 16);  // slept the rest, across the wrap
}

TEST_F(LimiterTest, FrameRateBelowOneIsRefused) {
  EXPECT_EQ(AppSetFrameRate(0), -1);
  EXPECT_EQ(AppSetFrameRate(-5), -1);
  EXPECT_EQ(gFrameClock.frame_rate, 60);
  gFrameClock.frame_rate = 0;  // even if something stored it directly, no division by zero
  AppFrameLimiter();
}

TEST_F(LimiterTest, CountersRollOverEachSecond) {
  PlatClockSet(999);
  gFrameClock.reference_time = 999;
  gFrameClock.second_start = 999;
  gFrameClock.frame_counter = 5;
  gFrameClock.limiter_calls = 7;
  AppFrameLimiter();  // sleeps to 1015: a new whole second
  EXPECT_EQ(gFrameClock.fps_shown, 7u);
  EXPECT_EQ(gFrameClock.presented_shown, 5u);
  EXPECT_EQ(gFrameClock.frame_counter, 0u);
  EXPECT_EQ(gFrameClock.limiter_calls, 1u);
}

TEST(FrameStep, QuitFlagAndQuitBoxStopTheFrame) {
  AppResetState();
  gFrameState.quit_box_open = 1;
  gRun.quit_flag = 1;
  uint64_t steps = gFrameState.step_counter;
  EXPECT_EQ(AppFrameStep(), 0);  // the box is open: nothing runs, nothing quits
  gFrameState.quit_box_open = 0;
  EXPECT_EQ(AppFrameStep(), 1);
  EXPECT_EQ(gFrameState.step_counter, steps + 2);
  AppResetState();
}

TEST(FrameStep, SkipDecidedByOneFrameAppliesToTheNext) {
  AppResetState();
  PlatClockUseVirtual(true);
  PlatClockSet(1000);
  gFrameClock.reference_time = 1000 - 100;  // this frame is 84 ms late
  uint64_t passes = gFrameState.script_passes;
  EXPECT_EQ(AppFrameStep(), 0);
  EXPECT_EQ(gFrameState.skip_this_frame, 1);         // the next frame skips drawing
  EXPECT_EQ(gFrameState.script_passes, passes + 1);  // the scripts still ran once
  EXPECT_EQ(AppFrameStep(), 0);
  EXPECT_EQ(gFrameState.skip_this_frame, 0);
  PlatClockUseVirtual(false);
  AppResetState();
}

// A shutdown that comes right after the frame thread was started, before the
// thread took its first step (a quit signal during start-up), still waits for
// the thread and joins it: left running, it would go on over the records that
// shutdown frees, and its handle would end the process when destroyed.
TEST(FrameStep, ShutdownRightAfterTheFrameThreadStartsJoinsIt) {
  AppResetState();
  gGameConfig.script_thread = 1;
  gRun.quit_flag = 1;
  {
    // Held, the global lock keeps the new thread from any step of its own.
    std::lock_guard<std::recursive_mutex> hold(gGlobalLock);
    AppStartFrameThread();
    EXPECT_EQ(gRun.frame_thread_state, 0);
  }
  AppShutdownBody();
  EXPECT_EQ(gRun.frame_thread_state, 9);  // shutdown waited for the thread's end
  gGameConfig.script_thread = 0;
  AppResetState();
}
