// A connection whose other end is gone, once the platform watches for lost
// X connections: a write to it fails and the process goes on (the signal's
// default ended the engine, by SIGPIPE, where its X server went away while it
// wrote), while a program it starts still gets the signal's default.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform_internal.h"
#include "test_support.h"

TEST(LostConnection, AWriteToAConnectionWhoseEndIsGoneFailsAndTheProcessGoesOn) {
  PlatX11CatchLostConnections();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  close(fds[1]);
  errno = 0;
  EXPECT_EQ(write(fds[0], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[0]);
  EXPECT_EQ(RunProgram({"/bin/sh", "-c", "kill -PIPE $$; exit 0"}), 128 + SIGPIPE);
}
