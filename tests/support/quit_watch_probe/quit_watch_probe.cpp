// quit_watch_probe: the quit watch in a process of its own.
//
// Without arguments, a run that never ends by itself. Leaves text in standard
// output's buffer (no line end, no flush), starts the quit watch (no grace
// time: one signal is enough, and two sent at once could arrive as one),
// sends itself a quit signal and waits for ever on its main thread, as a stuck
// game does; the watch must end it at once with status 1 and its line,
// whatever standard output and error are (the test gives it full pipes).
//
// With ENDS_AFTER_MS GAP_MS, a game that takes its time to end: the watch
// has its usual grace time, the probe sends itself SIGTERM and, GAP_MS later,
// SIGINT (two signals of different kinds, so that neither is merged into the
// other), and ends by itself with status 0 ENDS_AFTER_MS after the quit
// request, unless the watch ended it first.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {
std::atomic<bool> gQuitAsked{false};
}

int main(int argc, char** argv) {
  PlatQuitWatch watch;
  watch.ended_text = "watch: ended at once\n";
  if (argc < 3) {
    std::fputs("text still buffered", stdout);
    watch.grace_ms = 0;
    PlatStartQuitWatch(watch);
    kill(getpid(), SIGTERM);
    for (;;) pause();
  }
  const long ends_after_ms = std::atol(argv[1]), gap_ms = std::atol(argv[2]);
  watch.on_quit = [] { gQuitAsked = true; };
  PlatStartQuitWatch(watch);
  kill(getpid(), SIGTERM);
  usleep(static_cast<useconds_t>(gap_ms * 1000));
  kill(getpid(), SIGINT);
  while (!gQuitAsked) usleep(1000);
  usleep(static_cast<useconds_t>(ends_after_ms * 1000));
  PlatStopQuitWatch();
  return 0;
}
