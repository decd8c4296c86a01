// quit_watch_probe: a run that never ends by itself. Leaves text in standard
// output's buffer (no line end, no flush), starts the quit watch (no grace
// time: one signal is enough, and two sent at once could arrive as one),
// sends itself a quit signal and waits for ever on its main thread, as a stuck
// game does; the watch must end it at once with status 1 and its line,
// whatever standard output and error are (the test gives it full pipes).
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

int main() {
  std::fputs("text still buffered", stdout);
  PlatQuitWatch watch;
  watch.ended_text = "watch: ended at once\n";
  watch.grace_ms = 0;
  PlatStartQuitWatch(watch);
  kill(getpid(), SIGTERM);
  for (;;) pause();
}
