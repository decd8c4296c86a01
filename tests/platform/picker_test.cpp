// The desktop's file and folder pickers are programs of their own (zenity,
// kdialog) that wait for the player, and the engine waits for them; a quit
// signal ends that wait: the picker is ended (SIGTERM, then SIGKILL when it
// does not go) and answers as cancelled, whether the signal is still pending
// or the main loop took it already (with frames on their own thread the
// picker runs there, and the main loop takes every signal at once).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {
// A stand-in picker on PATH: says where it runs, prints a choice and then
// never ends (ignoring SIGTERM when asked to).
void WriteStandIn(const std::filesystem::path& dir, bool ignores_term) {
  const std::filesystem::path pid_file = dir / "pid";
  WriteFile(dir / "zenity", std::string("#!/bin/sh\n") + (ignores_term ? "trap '' TERM\n" : "") +
                                "echo /tmp/chosen.dat\n"
                                "echo $$ > '" +
                                pid_file.string() + ".new' && mv '" + pid_file.string() + ".new' '" +
                                pid_file.string() +
                                "'\n"
                                "while :; do sleep 1; done\n");
  std::filesystem::permissions(dir / "zenity", std::filesystem::perms::owner_all);
}

TEST(Pickers, AQuitSignalEndsAPickerThatNeverAnswers) {
  struct Case {
    const char* what;
    bool ignores_term;
    bool taken_by_main_loop;
  };
  const Case cases[] = {
      {"the signal pending", false, false},
      {"the signal taken by the main loop", false, true},
      {"a picker that ignores SIGTERM", true, false},
  };
  PlatInstallQuitSignals();
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteStandIn(dir.path, c.ignores_term);
    setenv("PATH", (dir.str() + ":" + path).c_str(), 1);
    PlatPickRequest request;
    request.title = "t";
    request.filter_name = "data";
    request.pattern = "*.dat";
    std::string chosen;
    auto picked = std::async(std::launch::async, [&] { return PlatChooserPick(request, &chosen); });
    // The picker runs: the quit signal comes.
    for (int i = 0; i < 6000 && !std::filesystem::exists(dir.path / "pid"); ++i) usleep(10000);
    const int picker = std::atoi(ReadFile(dir.path / "pid").c_str());
    ASSERT_GT(picker, 0);
    kill(getpid(), SIGTERM);
    if (c.taken_by_main_loop)
      for (int i = 0; i < 6000 && !PlatTakeQuitSignal(); ++i) usleep(1000);
    const bool ended = picked.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!ended) kill(picker, SIGKILL);  // so that the wait ends and the test goes on
    EXPECT_TRUE(ended) << "the picker was waited for without end";
    EXPECT_EQ(picked.get(), 0);  // cancelled, whatever it printed
    EXPECT_NE(kill(picker, 0), 0) << "the picker still runs";
    PlatTakeQuitSignal();
    setenv("PATH", path.c_str(), 1);
  }
}
}  // namespace
