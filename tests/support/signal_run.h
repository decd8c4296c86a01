// Ends a running program with quit signals, as a desktop's log-out or Ctrl+C
// does, and keeps what it said.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

struct SignalledRun {
  int status = -1;  // the exit status; -1 when it had not ended a minute after the signals
  std::string out, err;
};

// Starts argv, waits until it catches SIGTERM and marker_file holds marker (the
// game has got to the place the test wants), sends the signals one after
// another, and waits for the end. A program still running a minute later is
// killed (status -1): the test fails without hanging.
inline SignalledRun RunAndSignal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const std::filesystem::path& marker_file, const std::string& marker,
                                 const std::vector<int>& signals) {
  SignalledRun r;
  TempDir logs;
  const std::string out = (logs.path / "out").string(), err = (logs.path / "err").string();
  const int pid = StartProgram(argv, env, err, out);
  if (pid <= 0) return r;
  // A program that ends before it got there keeps its own status.
  int early = -1;
  bool ready = WaitUntilCatching(pid, SIGTERM, 60000);
  for (int waited = 0; ready && ReadFile(marker_file).find(marker) == std::string::npos; waited += 10) {
    early = WaitProgram(pid, 0);
    if (waited > 60000 || early != -1) ready = false;
    usleep(10000);
  }
  if (ready) {
    for (const int s : signals) kill(pid, s);
    r.status = WaitProgram(pid, 60000);
  } else {
    r.status = early;
  }
  if (r.status == -1) {
    kill(pid, SIGKILL);
    WaitProgram(pid, 60000);
  }
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}
