// The frame clock and the frame's state bytes: the frame loop drives them, the
// script machine reads the counters and sets the frame rate.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

// ---- FrameClock ------------------------------------------------------------------
struct FrameClock {
  int32_t frame_rate;    // frames per second (60 at start)
  int32_t frame_skip;    // only bit 0 counts
  uint32_t accumulator;  // 16.16 ms; the fraction carries to the next frame
  uint32_t current_time;
  uint32_t reference_time;  // when the current frame began by the schedule
  std::atomic<uint32_t> limiter_busy;
  uint32_t second_start;
  uint32_t limiter_calls;    // this second
  uint32_t frame_counter;    // presented frames
  uint32_t fps_shown;        // limiter calls of the last whole second
  uint32_t presented_shown;  // presented frames of the last whole second
};
extern FrameClock gFrameClock;

// ---- FrameState ------------------------------------------------------------------
struct FrameState {
  std::atomic<uint64_t> step_counter;  // frame steps (read by the main thread while the frame thread counts)
  uint64_t script_passes;              // passes of the task tree
  uint64_t task_rerun;                 // a command asked for another pass in this frame
  uint8_t skip_this_frame;
  uint8_t skip_next_frame;
  uint8_t first_frame_done;
  std::atomic<uint8_t> quit_box_open;
  uint8_t force_draw;
  uint8_t menu_strip_shown;
  std::atomic<uint32_t> wndproc_busy;  // 1 while the window procedure runs (starts at 1)
  uint8_t main_holds_gate;             // main thread only: it holds the frame gate to handle messages
};
extern FrameState gFrameState;

// The gate between the frame thread and the window procedure: the frame thread
// holds it for all frame work and lets go only while it sleeps in the limiter;
// the main thread dispatches messages only while it holds it.
extern std::mutex gFrameGate;

// On the main thread: no frame runs elsewhere meanwhile, so that a loop there
// may hand messages to the window procedure at once. True when frames run on
// the main thread, when no frame thread runs, while the main thread holds the
// frame gate, and while the frame thread waits for the request the main thread
// runs (a modal loop handed over by a frame).
bool AppFrameWorkWaits();

// Sets the frame rate; a rate below 1 is refused (-1) and never divided by.
int AppSetFrameRate(int32_t rate);
// Resets the clock and counters to their start-up values.
void AppResetFrameClock();
