// Runs a program that must end by itself, with a limit: one that is still
// running when the limit has passed is killed, so that a test of something
// that must never wait fails instead of hanging.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

struct BoundedRun {
  int status = -1;  // the exit status; -1 when it had to be killed at the limit
  std::string out, err;
};

// Starts every argv at once (each with its own environment additions), then
// waits for each until limit_ms after the start: programs that each must not
// wait run side by side, and the slowest sets the time.
inline std::vector<BoundedRun> RunAllWithin(const std::vector<std::vector<std::string>>& argvs,
                                            const std::vector<std::vector<std::string>>& envs, int limit_ms) {
  TempDir logs;
  std::vector<BoundedRun> runs(argvs.size());
  std::vector<int> pids(argvs.size(), -1);
  auto log = [&](size_t i, const char* kind) { return (logs.path / (kind + std::to_string(i))).string(); };
  for (size_t i = 0; i < argvs.size(); ++i)
    pids[i] =
        StartProgram(argvs[i], i < envs.size() ? envs[i] : std::vector<std::string>{}, log(i, "err"), log(i, "out"));
  int waited = 0;
  for (size_t i = 0; i < argvs.size(); ++i) {
    if (pids[i] <= 0) continue;
    // WaitProgram looks every 5 ms: the time left is counted in its steps.
    for (; (runs[i].status = WaitProgram(pids[i], 0)) == -1 && waited < limit_ms; waited += 5) usleep(5000);
    if (runs[i].status == -1) {
      kill(pids[i], SIGKILL);
      WaitProgram(pids[i], 60000);
    }
    runs[i].out = ReadFile(log(i, "out"));
    runs[i].err = ReadFile(log(i, "err"));
  }
  return runs;
}
