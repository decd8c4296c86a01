/*
 * Holds the frame clock, the frame state and the gate mutex, and restores the clock and state to
 * starting values between runs. AppFrameWorkWaits answers true when the script-thread setting is
 * off or the frame thread state is nonzero. Otherwise only the main thread can get true, while it
 * holds the gate or serves a request of the frame thread.
 */
#include "core/frame_clock.h"

#include "core/run_state.h"
#include "platform/platform.h"

FrameClock gFrameClock{60, 1, 0, 0, 0, {0}, 0, 0, 0, 0, 0};
FrameState gFrameState{0, 0, 0, 0, 0, 0, {0}, 0, 0, {1}, 0};
std::mutex gFrameGate;

bool AppFrameWorkWaits() {
  if (!gGameConfig.script_thread || gRun.frame_thread_state != 0) return true;
  if (!PlatOnMainThread()) return false;
  return gFrameState.main_holds_gate || PlatServingRequestOf(gRun.frame_thread_id);
}

int AppSetFrameRate(int32_t rate) {
  // A rate below 1 returns -1 and leaves the current rate unchanged.
  if (rate < 1) return -1;
  gFrameClock.frame_rate = rate;
  return 0;
}

void AppResetFrameClock() {
  gFrameClock.frame_rate = 60;
  gFrameClock.frame_skip = 1;
  gFrameClock.accumulator = 0;
  gFrameClock.current_time = 0;
  gFrameClock.reference_time = 0;
  gFrameClock.limiter_busy = 0;
  gFrameClock.second_start = 0;
  gFrameClock.limiter_calls = 0;
  gFrameClock.frame_counter = 0;
  gFrameClock.fps_shown = 0;
  gFrameClock.presented_shown = 0;
  gFrameState.step_counter = 0;
  gFrameState.script_passes = 0;
  gFrameState.task_rerun = 0;
  gFrameState.skip_this_frame = 0;
  gFrameState.skip_next_frame = 0;
  gFrameState.first_frame_done = 0;
  gFrameState.quit_box_open = 0;
  gFrameState.force_draw = 0;
  gFrameState.menu_strip_shown = 0;
  gFrameState.wndproc_busy = 1;
  gFrameState.main_holds_gate = 0;
}
