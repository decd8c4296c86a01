// Programs the engine starts get the quit signals as any program starts with
// them: the engine's own threads keep SIGTERM and SIGINT blocked (its quit
// watch takes them), and a started program would otherwise inherit the block
// and ignore a desktop's log-out.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/desktop_dialogs.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {
// The blocked signals a status file of /proc names (programs that read their
// own: a shell would set its own mask first).
unsigned long long BlockedIn(const std::string& status) {
  const size_t at = status.find("SigBlk:");
  return at == std::string::npos ? ~0ull : std::strtoull(status.c_str() + at + 7, nullptr, 16);
}

TEST(SpawnSignals, StartedProgramsDoNotInheritTheBlockedQuitSignals) {
  sigset_t quit, before;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &quit, &before), 0);  // as on the engine's threads
  const unsigned long long term = 1ull << (SIGTERM - 1), interrupt = 1ull << (SIGINT - 1);

  std::string out;
  EXPECT_EQ(PlatRunCapture({"/bin/grep", "^SigBlk:", "/proc/self/status"}, &out), 0);
  EXPECT_EQ(BlockedIn(out) & (term | interrupt), 0u) << out;

  TempDir dir;
  const std::string file = (dir.path / "blocked").string();
  const int pid = PlatSpawn({"/bin/cp", "/proc/self/status", file});
  ASSERT_GT(pid, 0);
  int code = -1;
  for (int i = 0; i < 6000 && PlatChildExit(pid, &code) == 0; ++i) PlatSleepMs(10);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(BlockedIn(ReadFile(file)) & (term | interrupt), 0u) << ReadFile(file);

  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
}  // namespace
