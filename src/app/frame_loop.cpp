#include "app/frame_loop.h"

#include <chrono>
#include <condition_variable>
#include <thread>

#include "app/app.h"
#include "window/input.h"
#include "window/menu.h"
#include "core/object_tree.h"
#include "window/screen_mode.h"
#include "window/window.h"
#include "image/image.h"
#include "media/media.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"

namespace {
std::thread gFrameThread;

// The main thread's turns at the messages while the frame thread lets go of
// the gate: counted, so that the frame thread can wait for one.
std::mutex gTurnLock;
std::condition_variable gTurnTaken;
uint32_t gMainTurns = 0;

// The frame thread lets go of the gate for the main thread's turn at the
// messages (paints, input, the desktop's calls). A sleep in the limiter is
// the turn on a real clock; a frame that runs late does not sleep, and on a
// virtual clock a sleep takes no time, so there the frame thread waits for
// the main thread to have taken its turn, at most a few milliseconds (the
// main thread may be busy elsewhere). Without that wait the main thread,
// which only tries the gate, could miss every moment it was free: a game
// whose frames all run late would never have its messages handled.
void LetGoOfTheGate(uint32_t sleep_ms) {
  uint32_t turns = 0;
  {
    std::lock_guard<std::mutex> lock(gTurnLock);
    turns = gMainTurns;
  }
  gFrameGate.unlock();
  if (sleep_ms > 0) PlatSleepMs(sleep_ms);
  if (sleep_ms == 0 || PlatClockIsVirtual()) {
    std::unique_lock<std::mutex> lock(gTurnLock);
    gTurnTaken.wait_for(lock, std::chrono::milliseconds(5), [&] { return gMainTurns != turns || !gRun.run_flag; });
  }
  gFrameGate.lock();  // waits while a message is handled
}

// The main thread has had its turn at the messages.
void NoteMainTurn() {
  {
    std::lock_guard<std::mutex> lock(gTurnLock);
    ++gMainTurns;
  }
  gTurnTaken.notify_all();
}

bool DrawingAllowed() {
  if (gFrameState.skip_this_frame) return false;
  if (gFrameState.force_draw) return true;
  if (!gMovie.use_direct_show) return !MovieMciDeviceOpen();
  return !MovieGraphPlaying();
}

void FrameThreadMain() {
  {
    std::lock_guard<std::mutex> gate(gFrameGate);
    while (AppFrameStep() == 0) {
    }
  }
  AppRequestQuit();
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  gRun.frame_thread_state = 9;
}
}  // namespace

int AppFrameLimiter() {
  FrameClock& c = gFrameClock;
  // A rate below 1 never reaches here through AppSetFrameRate; guard the division anyway.
  const uint32_t rate = c.frame_rate < 1 ? 1u : static_cast<uint32_t>(c.frame_rate);
  const uint32_t step = 65536000u / rate;
  const uint32_t now = PlatTimeMs();
  c.current_time = now;
  c.accumulator = (c.accumulator & 0xFFFFu) + step;
  const uint32_t ms = c.accumulator >> 16;
  const uint32_t elapsed = now - c.reference_time;

  if (gEmote.loaded) {
    for (int i = 0; i < kEmotePlayerSlots; ++i) {
      if (gEmote.players[i] && gEmote.pending[i] != 0.0f) {
        EmoteProgress(gEmote.players[i], gEmote.pending[i]);
        gEmote.pending[i] = 0.0f;
      }
    }
    for (int i = 0; i < kEmotePlayerSlots; ++i)
      if (gEmote.players[i]) gEmote.pending[i] = elapsed > 10000u ? 16.0f : static_cast<float>(elapsed);
  }

  c.limiter_busy = 1;
  int result;
  if (elapsed < ms) {
    // The window procedure may run while the frame thread sleeps.
    if (gGameConfig.script_thread) LetGoOfTheGate(ms - elapsed);
    else PlatSleepMs(ms - elapsed);
    c.reference_time += ms;
    c.current_time = PlatTimeMs();
    result = 0;
  } else {
    uint32_t over = elapsed - ms;
    if (over >= 250) over = 0;  // such lateness is forgotten
    result = (over >= 3 * ms && (c.frame_skip & 1)) ? 1 : 0;
    if (gGameConfig.script_thread) LetGoOfTheGate(0);
    c.reference_time = c.current_time = now + over;
  }
  c.limiter_busy = 0;
  // Without a sound thread (a virtual clock) the frame runs the sound pass.
  SndFramePass();

  if (c.current_time / 1000 != c.second_start / 1000) {
    c.fps_shown = c.limiter_calls;
    c.presented_shown = c.frame_counter;
    c.limiter_calls = 0;
    c.frame_counter = 0;
    c.second_start = c.current_time;
  }
  ++c.limiter_calls;
  return result;
}

void MenuBarAutoShow() {
  // One look per frame: the cursor is sampled by the frame, and a loop that waits
  // here would stop the messages the menu itself needs. The strip is measured
  // in the window's pixels, as is the pointer here: the picture under it may
  // be scaled (and sit lower, below a band the picture leaves free).
  if (gScreen.full_screen) {
    WindowContext* w0 = gWinRecords.windows[0];
    if (gInput.main_window_cursor_y < gMenu.menu_height) {
      if (!gFrameState.menu_strip_shown && MenuSetHasMenu(0)) {
        MenuStripShow(true);
        gFrameState.menu_strip_shown = 1;
      }
    } else if (gFrameState.menu_strip_shown) {
      MenuStripShow(false);
      gFrameState.menu_strip_shown = 0;
      // The picture under the strip is drawn again.
      if (w0 && w0->root) LayerMarkWholeDirty(w0->root);
      gDrawing.redraw_pending = 1;
    }
  } else if (gFrameState.menu_strip_shown) {
    MenuStripShow(false);
    gFrameState.menu_strip_shown = 0;
  }
}

int AppFrameStep() {
  FrameState& s = gFrameState;
  ++s.step_counter;
  RenderFrameBegin();
  if (s.quit_box_open) return 0;
  if (gRun.quit_flag) return 1;

  if (gMovie.theora.playing) {
    gMovie.theora.elapsed = PlatTimeMs() - gMovie.theora.start_time;
    gMovie.theora.frame = MovieTheoraFrameAt(gMovie.theora.elapsed);
    if (gMovie.theora.frame >= gMovie.theora.frame_count) {
      MovieTheoraClose();
      gMovie.theora.target = nullptr;
      gMovie.theora.playing = 0;
    } else {
      MovieTheoraFrame(gMovie.theora.target);
    }
  }

  InputPoll();

  do {
    s.task_rerun = 0;
    ++s.script_passes;
    int r = VmRunTaskGroup(gObjTrees.task_root);
    gRun.quit_flag = static_cast<uint8_t>(gRun.quit_flag | (r & 0xFF));
    if (gRun.quit_flag) return 1;
  } while (s.task_rerun);

  LayerPropagateDirty(gObjTrees.layer_root ? gObjTrees.layer_root->first_child : nullptr);

  if (DrawingAllowed()) {
    for (int i = 0; i < kWindowCount; ++i)
      if (ComposeWindow(i) != 0) return 1;
  }

  if (!s.first_frame_done) {
    s.first_frame_done = 1;
    if (gWinRecords.windows[0] && gWinRecords.windows[0]->shown == 1) WinShow(0, true);
  }

  s.skip_next_frame = static_cast<uint8_t>(AppFrameLimiter());

  if (gEmote.loaded && EmoteAnyAnimating()) gDrawing.redraw_pending = 1;

  MenuBarAutoShow();

  if (DrawingAllowed()) {
    // The menu bar is part of window 0's picture: it is drawn with it when
    // the window is painted.
    for (int i = 0; i < kWindowCount; ++i)
      if (PresentCpuFrame(i) != 0) return 1;
    ++gFrameClock.frame_counter;
    LayerFrameTick(gFrameClock.frame_counter);
    LayerResetDirtyBoxes(gObjTrees.layer_root ? gObjTrees.layer_root->first_child : nullptr);
  }

  // The window movie's picture goes over what was presented.
  MovieWindowTick();

  if (gMenu.popup_request) {
    uint32_t id = MenuTrackPopup(gMenu.popup_request, gMenu.popup_x, gMenu.popup_y);
    gMenu.popup_request = 0;
    // A popup closed without a choice (or a tray click with no menu) sends 0, so
    // that a script does not read the previous choice again.
    PlatPost(0, kWmCommand, id);
  }

  s.skip_this_frame = s.skip_next_frame;
  return gRun.quit_flag;
}

namespace {
// Hands every waiting message to the window procedure.
void DispatchWaiting() {
  while (gRun.run_flag && PlatPeekMessage()) {
    PlatMessage msg;
    if (!PlatGetMessage(&msg)) {
      gRun.run_flag = 0;
      return;
    }
    gFrameState.wndproc_busy = 1;
    PlatDispatchMessage(msg);
    gFrameState.wndproc_busy = 0;
  }
}

bool OnRunningFrameThread() { return gGameConfig.script_thread && gRun.frame_thread_state == 0 && !PlatOnMainThread(); }
}  // namespace

void AppDrainMessages() {
  // With the frame thread, messages are handled by the main thread only, and
  // only while the frame thread waits in the limiter (it holds the gate for
  // all other frame work, so the frame thread itself never takes it here).
  if (gGameConfig.script_thread && gRun.frame_thread_state == 0) {
    if (!PlatOnMainThread()) return;
    std::unique_lock<std::mutex> gate(gFrameGate, std::try_to_lock);
    if (!gate.owns_lock() || !gRun.worker_waiting) return;
    gFrameState.main_holds_gate = 1;
    DispatchWaiting();
    gFrameState.main_holds_gate = 0;
    NoteMainTurn();
    return;
  }
  DispatchWaiting();
}

void AppModalStep() {
  if (OnRunningFrameThread()) {
    // The frame thread must not handle messages: it lets go of the gate for a
    // moment, as the limiter does, and the main thread handles them.
    gFrameGate.unlock();
    PlatSleepMs(10);
    gFrameGate.lock();
    return;
  }
  // The main thread: a quit signal ends the wait as the main loop would. When
  // no frame runs meanwhile (frames run here, or the frame thread waits for the
  // modal loop that calls this) the messages are handled at once, else only
  // while the frame thread lets them be.
  if (PlatTakeQuitSignal()) AppRequestQuit();
  if (AppFrameWorkWaits()) DispatchWaiting();
  else AppDrainMessages();
}

void AppMainLoop() {
  gRun.frames_begun = 1;
  AppDrainMessages();
  while (gRun.run_flag) {
    PlatServeMainRequests();
    if (PlatTakeQuitSignal()) AppRequestQuit();
    if (gRun.quit_flag) {
      PlatSleepMs(1);
    } else if (gGameConfig.script_thread) {
      // The frames run on their own thread (which has the input sampled here at
      // each of its polls): wait for its desktop calls and messages, which end
      // the wait at once.
      PlatWaitForMainWork(1);
    } else {
      InputSample();
      if (AppFrameStep() == 1) AppRequestQuit();
    }
    AppDrainMessages();
  }
}

void AppStartFrameThread() {
  // Marked running before it starts: a shutdown that comes before the thread's
  // first step (a quit signal during start-up) must still wait for it and join
  // it, or the thread would run on over the records shutdown frees.
  {
    std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
    gRun.frame_thread_state = 0;
  }
  gFrameThread = std::thread(FrameThreadMain);
  gRun.frame_thread_id = gFrameThread.get_id();
}

void AppJoinFrameThread() {
  if (gFrameThread.joinable()) gFrameThread.join();
}
