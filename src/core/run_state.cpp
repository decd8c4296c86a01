/*
 * Holds the global run-state records. RunStateReset sets RunState field by field because its
 * std::atomic members make the struct impossible to copy-assign; the other records are replaced
 * whole. Window 0 is marked only when it exists, but its close message is posted either way.
 */
#include "core/run_state.h"

#include "core/window_context.h"
#include "platform/messages.h"

ProcessPaths gPaths;
AppendedPackage gPackage;
RunState gRun;
GameConfig gGameConfig;
DrawingFlags gDrawing;

void RunStateReset() {
  gPaths = ProcessPaths{};
  gPackage = AppendedPackage{};
  RunState& r = gRun;
  r.launch = AppLaunch{};
  for (int& m : r.startup_mutexes) m = -1;
  r.command_word_count = 0;
  for (std::string& w : r.command_words) w.clear();
  r.run_flag = 1;
  r.quit_flag = 0;
  r.frames_begun = 0;
  r.restart_request = 0;
  r.sound_thread_state = 255;
  r.frame_thread_state = 255;
  r.frame_thread_id = std::thread::id();
  r.worker_waiting = 1;
  r.exit_code = 0;
  r.start_time = PlatLocalTime{};
  r.save_value_name[0] = 0;
  r.direct_x_version = 0;
  r.startup_error.clear();
  gGameConfig = GameConfig{};
  gDrawing = DrawingFlags{};
}

void AppQuitOnSignal() {
  if (gRun.frames_begun) gRun.quit_flag = 1;
}

void AppRequestQuit() {
  gRun.quit_flag = 1;
  if (gWinRecords.windows[0]) gWinRecords.windows[0]->close_mode = 2;
  PlatPost(0, kWmClose);
}
