// The end of a run that does not end after a quit signal. A loop of the
// engine's that never comes back to take the signal (a script that never
// waits, a call into a library that waits for ever) would otherwise leave the
// process to SIGKILL, and a desktop's log-out to its own time-out. One thread
// of its own takes SIGTERM and SIGINT: the first makes the quit request; when
// the process has not ended a few seconds later, or at a second signal, it
// ends at once with status 1. Nothing is lost that way: every file the engine
// writes is written crash-safe, and the debug log is written line by line.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
// Written by the signal handler (one byte a signal), read by the watch thread.
int gWatchPipe[2] = {-1, -1};
// Set once the run ends normally: the watch then does nothing more. Set and
// read under the lock, which the watch holds for all it does, so that all it
// did comes before the end of the run (the exit handlers destroy what it
// used). A plain mutex: it needs no destruction at exit.
pthread_mutex_t gWatchLock = PTHREAD_MUTEX_INITIALIZER;
bool gWatchStopped = false;
PlatQuitWatch gWatch;
// A second signal ends the run at once only when it comes this long after the
// first: signals that come together are one request. A sender may signal the
// program and then its whole group in the same moment (timeout(1) does), and
// a game that would have ended well within its grace time must not be cut
// short for that. A player's second Ctrl+C comes later than this.
constexpr uint32_t kSecondSignalApartMs = 250;

uint32_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Runs step with descriptor fd non-blocking, and gives it back the flags it had.
// The end at once must not wait on standard output or error: either may be a
// pipe that nobody reads (a terminal paused with Ctrl+S, a full pipe), and
// then what does not fit is dropped. The flag belongs to the open file, which
// a terminal shares with the shell that started the game, so it is not left
// set. fcntl never waits.
template <typename Step>
void WithoutWaiting(int fd, Step step) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;  // not open: nothing to write to
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  step();
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
}

void Say(const char* text) {
  // Written straight to the descriptor: standard error's stream may be held
  // by the thread that does not come back.
  WithoutWaiting(STDERR_FILENO, [text] {
    const char* at = text;
    size_t left = std::strlen(at);
    while (left) {
      const ssize_t w = write(STDERR_FILENO, at, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;  // full (EAGAIN) or gone: the line is dropped
      at += w;
      left -= static_cast<size_t>(w);
    }
  });
}

[[noreturn]] void EndAtOnce() {
  // What the program printed and still buffers, as far as it fits, unless the
  // stuck thread holds the stream (a lock it would never give back). Nothing
  // on this path waits: the lock is only tried, the writes never wait, and
  // the end needs nothing of another thread.
  if (ftrylockfile(stdout) == 0) {
    WithoutWaiting(STDOUT_FILENO, [] { fflush_unlocked(stdout); });
    funlockfile(stdout);
  }
  Say(gWatch.ended_text);
  // The process ends here, its other threads with it: not through _exit,
  // which a sanitizer's runtime takes over to report on the threads it finds
  // still running (here they all are, by design).
  syscall(SYS_exit_group, 1);
  _exit(1);
}

// Waits for signals: the first is the quit request; the end comes at the
// second, or when the grace time after the first has passed.
void WatchMain() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  int signals = 0;
  bool signalled = false;  // the quit request is made
  uint32_t first = 0;      // when the first signal came
  for (;;) {
    int timeout = -1;
    if (signalled) {
      const uint32_t waited = NowMs() - first;
      timeout = waited >= gWatch.grace_ms ? 0 : static_cast<int>(gWatch.grace_ms - waited);
    }
    pollfd p{gWatchPipe[0], POLLIN, 0};
    const int r = poll(&p, 1, timeout);
    if (r < 0 && errno != EINTR) return;
    if (r > 0) {
      char bytes[16];
      const ssize_t n = read(gWatchPipe[0], bytes, sizeof bytes);
      if (n > 0 && (!signalled || NowMs() - first >= kSecondSignalApartMs)) ++signals;
    }
    pthread_mutex_lock(&gWatchLock);
    if (gWatchStopped) {
      // The run ends normally: nothing more is done, whatever comes.
      pthread_mutex_unlock(&gWatchLock);
      for (;;) pause();
    }
    if (signals > 0 && !signalled) {
      signalled = true;
      first = NowMs();
      if (gWatch.on_quit) gWatch.on_quit();
      PlatWakeMain();  // the main loop takes the signal at once
    }
    if (signals >= 2 || (signals == 1 && NowMs() - first >= gWatch.grace_ms)) EndAtOnce();
    pthread_mutex_unlock(&gWatchLock);
  }
}
}  // namespace

void PlatQuitWatchNoteSignal() {
  if (gWatchPipe[1] < 0) return;
  const int saved = errno;  // a handler leaves errno as it found it
  const char b = 1;
  [[maybe_unused]] const ssize_t w = write(gWatchPipe[1], &b, 1);
  errno = saved;
}

void PlatStartQuitWatch(const PlatQuitWatch& watch) {
  if (gWatchPipe[0] >= 0) return;  // once per process
  gWatch = watch;
  if (!gWatch.ended_text) gWatch.ended_text = "";
  if (pipe2(gWatchPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gWatchPipe[0] = gWatchPipe[1] = -1;
    PlatInstallQuitSignals();
    return;
  }
  // The reading end waits in poll; only the handler's end must never block.
  fcntl(gWatchPipe[0], F_SETFL, fcntl(gWatchPipe[0], F_GETFL) & ~O_NONBLOCK);
  // The signals go to the watch thread alone: this thread, and every thread
  // started from here on, keep them blocked. So the handler runs where nothing
  // is stuck (a thread busy in a loop may never run it: ThreadSanitizer, for
  // one, holds a signal back until its thread calls into the C library).
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(WatchMain).detach();
  PlatInstallQuitSignals();
}

void PlatStopQuitWatch() {
  pthread_mutex_lock(&gWatchLock);
  gWatchStopped = true;
  pthread_mutex_unlock(&gWatchLock);
}
