// Ends a running program with quit signals, as a desktop's log-out or Ctrl+C
// does, and keeps what it said.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

struct SignalledRun {
  int status = -1;  // the exit status; -1 when it had not ended a minute after the signals
  std::string out, err;
};

// Which standard stream of the program is a pipe that nobody reads, as a
// terminal paused with Ctrl+S is: none, its output (1) or its error (2).
enum class StuckStream { kNone = 0, kOut = 1, kErr = 2 };

// Whether a thread of the process is inside a write to descriptor fd (a write
// to a full pipe stays there).
inline bool WritingTo(int pid, int fd) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string call = ReadFile(it->path() / "syscall");  // "NUMBER ARG1 ...", or "running"
    char* rest = nullptr;
    const long number = std::strtol(call.c_str(), &rest, 10);
    if (rest != call.c_str() && number == SYS_write && std::strtol(rest, nullptr, 16) == fd) return true;
  }
  return false;
}

// Starts argv, waits until it catches SIGTERM and marker_file holds marker (the
// game has got to the place the test wants) and, with a stuck stream, until
// the program waits in a write to that full pipe; then sends the signals one
// after another (a 0 among them is a pause of half a second: signals sent
// together count as one) and waits for the end. A program still running a minute later
// is killed (status -1): the test fails without hanging. The stuck stream's
// text is what the pipe holds at the end.
inline SignalledRun RunAndSignal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const std::filesystem::path& marker_file, const std::string& marker,
                                 const std::vector<int>& signals, StuckStream stuck = StuckStream::kNone) {
  SignalledRun r;
  TempDir logs;
  const std::string out = (logs.path / "out").string(), err = (logs.path / "err").string();
  const std::string& stuck_path = stuck == StuckStream::kOut ? out : err;
  int pipe_end = -1;  // the reading end, never read until the program ended
  if (stuck != StuckStream::kNone) {
    if (mkfifo(stuck_path.c_str(), 0600) != 0) return r;
    pipe_end = open(stuck_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (pipe_end < 0) return r;
    fcntl(pipe_end, F_SETPIPE_SZ, 4096);  // the smallest: it is full the sooner
  }
  const int pid = StartProgram(argv, env, err, out);
  if (pid <= 0) {
    if (pipe_end >= 0) close(pipe_end);
    return r;
  }
  // A program that ends before it got there keeps its own status.
  int early = -1;
  bool ready = WaitUntilCatching(pid, SIGTERM, 60000);
  auto there = [&] {
    if (ReadFile(marker_file).find(marker) == std::string::npos) return false;
    return stuck == StuckStream::kNone || WritingTo(pid, static_cast<int>(stuck));
  };
  for (int waited = 0; ready && !there(); waited += 10) {
    early = WaitProgram(pid, 0);
    if (waited > 60000 || early != -1) ready = false;
    usleep(10000);
  }
  if (ready) {
    for (const int s : signals) {
      if (s == 0) usleep(500000);
      else kill(pid, s);
    }
    r.status = WaitProgram(pid, 60000);
  } else {
    r.status = early;
  }
  if (r.status == -1) {
    kill(pid, SIGKILL);
    WaitProgram(pid, 60000);
  }
  r.out = stuck == StuckStream::kOut ? "" : ReadFile(out);
  r.err = stuck == StuckStream::kErr ? "" : ReadFile(err);
  if (pipe_end >= 0) {
    std::string& held = stuck == StuckStream::kOut ? r.out : r.err;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_end, buf, sizeof buf)) > 0;) held.append(buf, static_cast<size_t>(n));
    close(pipe_end);
  }
  return r;
}
