// A program that hangs where a test can hang: it starts a child that does not
// end, then reads a pipe that nobody writes, inside a WaitLimit of half a
// second. What the limit does on running out (its report on standard output,
// the child killed, status 1) is what the app tests hold it to. It prints its
// child's process id first.
#include <unistd.h>

#include <cstdio>

#include "test_support.h"
#include "wait_limits.h"

int main() {
  const int child = StartProgram({"/bin/sleep", "600"});
  std::printf("child %d\n", child);
  std::fflush(stdout);
  int fds[2];
  if (child <= 0 || pipe(fds) != 0) return 2;
  const WaitLimit limit("a planted read of a pipe that nobody writes", 500);
  char c = 0;
  const ssize_t n = read(fds[0], &c, 1);
  return n == 1 ? 0 : 3;
}
