// The end at once of a run that does not end after a quit signal never waits
// itself: neither on the text standard output still buffers nor on its line to
// standard error, when the stream is a pipe that nobody reads (a terminal
// paused with Ctrl+S): what fits is written and the process ends. The pipe,
// which a terminal shares with the shell that started the game, is left as it
// was found (not non-blocking).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {
constexpr char kEnded[] = "watch: ended at once\n";

// Fills the pipe whose writing end is fd, through a description of its own,
// so that fd's own stays as it is (blocking).
void FillPipe(int fd) {
  const int w = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(w, 0);
  const std::string block(4096, 'x');
  while (write(w, block.data(), block.size()) > 0) {
  }
  while (write(w, "x", 1) > 0) {
  }
  close(w);
}

// Starts the probe (a run that never ends by itself, which leaves text in
// standard output's buffer and sends itself a quit signal) with out_fd and
// err_fd as its standard output and error, the same descriptions as ours.
// With words, the probe's other run (see the probe).
int StartProbe(int out_fd, int err_fd, std::vector<std::string> words = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  words.insert(words.begin(), TV_QUIT_WATCH_PROBE);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int e = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return e == 0 ? pid : -1;
}

TEST(QuitWatch, EndsAtOnceWhateverItsStandardStreamsAre) {
  struct Case {
    const char* what;
    bool out_stuck, err_stuck;
  };
  const Case cases[] = {
      {"standard output a full pipe, with text still buffered", true, false},
      {"standard error a full pipe", false, true},
      {"both the same full pipe (a paused terminal)", true, true},
      {"neither: the text and the line are written", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    fcntl(pipe_fds[0], F_SETPIPE_SZ, 4096);
    FillPipe(pipe_fds[1]);
    const std::string out_file = (dir.path / "out").string(), err_file = (dir.path / "err").string();
    const int out_plain = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err_plain = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out_plain, 0);
    ASSERT_GE(err_plain, 0);
    const int pid = StartProbe(c.out_stuck ? pipe_fds[1] : out_plain, c.err_stuck ? pipe_fds[1] : err_plain);
    ASSERT_GT(pid, 0);
    const int status = WaitProgram(pid, 60000);
    if (status == -1) {
      kill(pid, SIGKILL);
      WaitProgram(pid, 60000);
    }
    EXPECT_EQ(status, 1) << "the end waited on a full pipe";
    EXPECT_EQ(fcntl(pipe_fds[1], F_GETFL) & O_NONBLOCK, 0) << "the pipe was left non-blocking";
    if (!c.out_stuck) {
      EXPECT_EQ(ReadFile(out_file), "text still buffered");
    }
    if (!c.err_stuck) {
      EXPECT_EQ(ReadFile(err_file), kEnded);
    }
    close(out_plain);
    close(err_plain);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
}

// A second signal ends a run at once only when it comes apart from the first:
// a sender may signal the program and its group in the same moment (timeout(1)
// does), and a game that ends by itself within its grace time keeps its own
// status then. The probe's game takes a second to end after the request.
TEST(QuitWatch, SignalsThatComeTogetherAreOneRequest) {
  struct Case {
    const char* what;
    const char* gap_ms;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"together: the game ends by itself", "0", 0, ""},
      {"half a second apart: the second ends it at once", "500", 1, kEnded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string out_file = (dir.path / "out").string(), err_file = (dir.path / "err").string();
    const int out_fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out_fd, 0);
    ASSERT_GE(err_fd, 0);
    const int pid = StartProbe(out_fd, err_fd, {"1000", c.gap_ms});
    close(out_fd);
    close(err_fd);
    ASSERT_GT(pid, 0);
    const int status = WaitProgram(pid, 60000);
    if (status == -1) {
      kill(pid, SIGKILL);
      WaitProgram(pid, 60000);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ReadFile(err_file), c.said);
  }
}
}  // namespace
