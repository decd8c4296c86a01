// The limits of the tests' own waits (tests/support/wait_limits.h): a process
// that does not end within its wait fails the test with where it is and is
// killed; a call that cannot be given up ends the test program at its limit
// with where the program and every process it started are, and kills those.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "wait_limits.h"

namespace {
using ::testing::HasSubstr;

bool HaveGdb() { return access("/usr/bin/gdb", X_OK) == 0; }

// Gone, or a zombie that nobody reaps (a kill takes effect a moment after it
// was sent: this waits up to ten seconds for it).
bool Ended(int pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(10000);
  }
}

TEST(WaitLimits, AProcessThatDoesNotEndFailsItsWaitWithWhereItIsAndIsKilled) {
  const int pid = StartProgram({"/bin/sleep", "600"});
  ASSERT_GT(pid, 0);
  ::testing::TestPartResultArray failures;
  int status = 0;
  {
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    status = WaitExit(pid, "sleep to end", 300);
  }
  EXPECT_EQ(status, -1);
  ASSERT_EQ(failures.size(), 1);
  const std::string message = failures.GetTestPartResult(0).message();
  EXPECT_THAT(message, HasSubstr("the wait for sleep to end ran out after 300 ms; the process is killed"));
  EXPECT_THAT(message, HasSubstr("process " + std::to_string(pid) + ": /bin/sleep 600"));
  EXPECT_THAT(message, HasSubstr("state S (sleeping)"));
  EXPECT_THAT(message, HasSubstr("thread " + std::to_string(pid) + " (sleep): state S, waiting in "));
  if (HaveGdb()) {
    EXPECT_THAT(message, HasSubstr("nanosleep")) << "gdb's stack of the sleeping thread";
  }
  EXPECT_TRUE(Ended(pid));
  EXPECT_EQ(WaitProgram(pid, 0), -1) << "reaped already";
}

// A program asked to end by SIGTERM ends so; one that takes the signal and
// goes on, as Xvfb does when it lands just before it sleeps, is killed once
// the grace time is over, and nothing fails.
TEST(WaitLimits, AProcessAskedToEndIsKilledWhenItGoesOn) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    int status;
  };
  const Case cases[] = {
      {"a program that ends on SIGTERM", {"/bin/sleep", "600"}, 128 + SIGTERM},
      {"a program that takes SIGTERM and goes on",
       {"/usr/bin/env", "python3", "-c",
        "import signal, time\nsignal.signal(signal.SIGTERM, lambda *a: None)\ntime.sleep(600)"},
       128 + SIGKILL},
  };
  for (const Case& c : cases) {
    const int pid = StartProgram(c.argv);
    ASSERT_GT(pid, 0) << c.what;
    // The handler is in place before the signal is sent.
    if (c.status == 128 + SIGKILL) {
      ASSERT_TRUE(WaitUntilCatching(pid, SIGTERM, 20000)) << c.what;
    }
    EXPECT_EQ(EndProcess(pid, c.what, 500), c.status) << c.what;
    EXPECT_TRUE(Ended(pid)) << c.what;
  }
}

TEST(WaitLimits, ACallThatCannotBeGivenUpEndsTheProgramWithWhereEverythingIs) {
  std::string out;
  EXPECT_EQ(RunProgram({TV_HANG_PROBE}, &out), 1) << out;
  EXPECT_THAT(out, HasSubstr("[  LIMIT   ] the wait for a planted read of a pipe that nobody writes ran out after "
                             "500 ms: it cannot be given up, so this test program ends here (status 1)"));
  const int child = std::atoi(out.c_str() + out.find("child ") + 6);
  ASSERT_GT(child, 0) << out;
  EXPECT_THAT(out, HasSubstr("this test program, process "));
  EXPECT_THAT(out, HasSubstr("started by it, process " + std::to_string(child) + ": /bin/sleep 600"));
  EXPECT_THAT(out, HasSubstr("(those processes were killed)"));
  EXPECT_TRUE(Ended(child)) << "the probe's child outlived it";
  // The probe's main thread waits in the read: the kernel says so, and so
  // does gdb.
  EXPECT_THAT(out, HasSubstr("(tv_hang_probe): state S, waiting in "));
  EXPECT_THAT(out, HasSubstr("pipe_read"));
  if (HaveGdb()) {
    EXPECT_THAT(out, HasSubstr(" in main ")) << "gdb's stack of the main thread";
  }
}
}  // namespace
