// A quit signal (SIGTERM from a desktop's log-out, SIGINT from Ctrl+C) ends
// the engine whatever its game does: a script that never waits sees the quit
// request at its next command, in both frame modes; a run stuck where no
// request reaches (here a read that waits for ever on a FIFO in the game
// folder) ends at once with status 1 a few seconds after the signal, or at a
// second signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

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
// Marks the moment before it reads a file that is a FIFO no one writes to.
const char* kStuckGame =
    "global text L[2]\n"
    "label SYSTEM_START\n"
    "system func=52 t1=\"reading\"\n"
    "readtext file=\"stuck.txt\" result=L[]\n"
    "halt\n";

TEST(QuitSignal, EndsTheEngineWhateverItsGameDoes) {
  const std::string talven = std::string(TV_BINARY_DIR) + "/talven";
  struct Case {
    const char* what;
    const char* source;
    bool frame_thread;
    std::vector<int> signals;
    int status;
    const char* said;  // on standard error
  };
  const Case cases[] = {
      {"a loop, frames on the main thread", kLoopGame, false, {SIGTERM}, 0, ""},
      {"a loop, frames on their own thread", kLoopGame, true, {SIGINT}, 0, ""},
      {"stuck, one signal: the end a few seconds later",
       kStuckGame,
       false,
       {SIGTERM},
       1,
       "talven: the game did not end after the quit signal: ended at once"},
      {"stuck, a second signal: the end at once",
       kStuckGame,
       false,
       {SIGTERM, SIGINT},
       1,
       "talven: the game did not end after the quit signal: ended at once"},
      {"stuck on their own thread, a second signal",
       kStuckGame,
       true,
       {SIGINT, SIGTERM},
       1,
       "talven: the game did not end after the quit signal: ended at once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, run;
    std::string source = c.source, err;
    if (c.frame_thread) source = "config frame_thread=1\n" + source;
    ASSERT_EQ(CompileGame(dir, {{"main.tvs", source}}, &err), 0) << err;
    const std::filesystem::path game = dir.path / "game";
    ASSERT_EQ(mkfifo((game / "stuck.txt").c_str(), 0600), 0);
    const SignalledRun r =
        RunAndSignal({talven, "--game", game.string()}, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()},
                     game / "debuglog.txt", "ing\n", c.signals);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}
}  // namespace
