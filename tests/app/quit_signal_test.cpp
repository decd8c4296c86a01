// A quit signal (SIGTERM from a desktop's log-out, SIGINT from Ctrl+C) ends
// the engine whatever its game does: a script that never waits sees the quit
// request at its next command, in both frame modes; a run stuck where no
// request reaches ends at once with status 1 a few seconds after the signal,
// or at a second signal. Here the run is stuck as a player can find it: its
// standard error is a pipe that nobody reads (a terminal paused with Ctrl+S)
// and the game shows message boxes in a loop, which headless go there; the
// end itself must not wait on that pipe either.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "../script/game_run.h"
#include "signal_run.h"
#include "test_support.h"

namespace {
// Marks the moment it starts its loop in the debug log, then never waits.
const char* kLoopGame =
    "global int N\n"
    "label SYSTEM_START\n"
    "system func=52 t1=\"looping\"\n"
    "loop\n"
    "let N += 1\n"
    "end\n";
// Marks the moment before it shows boxes in a loop (headless, on standard error).
const char* kStuckGame =
    "label SYSTEM_START\n"
    "system func=52 t1=\"showing\"\n"
    "loop\n"
    "dialog caption=\"stuck\" text=\"a box in a loop\"\n"
    "end\n";

TEST(QuitSignal, EndsTheEngineWhateverItsGameDoes) {
  const std::string talven = std::string(TV_BINARY_DIR) + "/talven";
  struct Case {
    const char* what;
    const char* source;
    bool frame_thread;
    std::vector<int> signals;
    StuckStream stuck;
    int status;
    const char* said;  // on standard error (for a stuck run, what the pipe holds)
  };
  // A stuck run's standard error is the full pipe: the line that says it
  // ended at once cannot reach it, and must not hold up the end.
  const Case cases[] = {
      {"a loop, frames on the main thread", kLoopGame, false, {SIGTERM}, StuckStream::kNone, 0, ""},
      {"a loop, frames on their own thread", kLoopGame, true, {SIGINT}, StuckStream::kNone, 0, ""},
      // As timeout(1) sends them, to the program and to its group: one request.
      {"a loop, two signals together", kLoopGame, false, {SIGTERM, SIGTERM}, StuckStream::kNone, 0, ""},
      {"stuck, one signal: the end a few seconds later",
       kStuckGame,
       false,
       {SIGTERM},
       StuckStream::kErr,
       1,
       "[stuck]\na box in a loop\n"},
      {"stuck, a second signal: the end at once",
       kStuckGame,
       false,
       {SIGTERM, 0, SIGINT},
       StuckStream::kErr,
       1,
       "[stuck]\na box in a loop\n"},
      {"stuck on their own thread, a second signal",
       kStuckGame,
       true,
       {SIGINT, 0, SIGTERM},
       StuckStream::kErr,
       1,
       "[stuck]\na box in a loop\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, run;
    std::string source = c.source, err;
    if (c.frame_thread) source = "config frame_thread=1\n" + source;
    ASSERT_EQ(CompileGame(dir, {{"main.tvs", source}}, &err), 0) << err;
    const std::filesystem::path game = dir.path / "game";
    const SignalledRun r =
        RunAndSignal({talven, "--game", game.string()}, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()},
                     game / "debuglog.txt", "ing\n", c.signals, c.stuck);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}
}  // namespace
