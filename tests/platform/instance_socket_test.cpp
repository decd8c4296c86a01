// The running game's bring-to-front listener against the other accounts of the
// machine: only a second start by the game's own account may raise it, no other
// account can take its name first, and a second start never waits for ever.
// The other account's side is a Python script run as that account: it learns
// what it can (/proc/net/unix, which every account may read, and the paths of
// the socket files, given to it as if it had guessed them) and tries its best.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
// Tries every address of the listed socket inodes in /proc/net/unix and every
// path given, a number of times each (fewer than the listener's backlog, which
// nobody empties meanwhile); prints how many it found and reached.
constexpr char kIntruder[] = R"(
import socket, sys
tries = int(sys.argv[1])
inodes = set(sys.argv[2].split(',')) if sys.argv[2] else set()
addresses = list(sys.argv[3:])
for line in open('/proc/net/unix').read().splitlines()[1:]:
    f = line.split()
    if len(f) >= 8 and f[6] in inodes:
        addresses.append('\0' + f[7][1:] if f[7].startswith('@') else f[7])
reached = 0
for a in addresses:
    for _ in range(tries):
        s = socket.socket(socket.AF_UNIX)
        s.settimeout(2)
        try:
            s.connect(a)
            s.send(b'x')
            reached += 1
        except OSError:
            pass
        s.close()
print(len(addresses), reached)
)";

// Takes every address given before the game listens there again: binds it and
// listens. "full": fills its own backlog and never accepts; "accept": says
// "got" for every connection that reaches it. Says "ready N" (names taken) on
// standard error, which the test reads from a file.
constexpr char kSquatter[] = R"(
import os, select, socket, sys, time
mode = sys.argv[1]
taken = []
for a in sys.argv[2:]:
    s = socket.socket(socket.AF_UNIX)
    if a.startswith('@'):
        a = '\0' + a[1:]
    try:
        s.bind(a)
        s.listen(0)
        taken.append((a, s))
    except OSError:
        s.close()
held = []
if mode == 'full':
    for a, _ in taken:
        c = socket.socket(socket.AF_UNIX)
        c.setblocking(False)
        try:
            c.connect(a)
        except OSError:
            pass
        held.append(c)
print('ready', len(taken), file=sys.stderr, flush=True)
end = time.time() + 120
while time.time() < end:
    ready, _, _ = select.select([s for _, s in taken] if mode == 'accept' else [], [], [], 0.2)
    for s in ready:
        c, _ = s.accept()
        print('got', c.recv(16), file=sys.stderr, flush=True)
        c.close()
)";

std::string UniqueName(const char* what) { return std::string(what) + " " + std::to_string(getpid()); }

// The raise messages the listener posts for the connections that reached it.
int TakeRaises() {
  PlatPollInstanceSocket();
  int n = 0;
  while (PlatPeekMessage()) {
    PlatMessage m;
    if (!PlatGetMessage(&m)) break;
    if (m.message == kWmTvActivateInstance) ++n;
  }
  return n;
}

// The inodes of a process's sockets ("a,b"), as /proc/net/unix lists them.
std::string SocketInodes(int pid) {
  std::string out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(e.path(), ec).string();
    if (target.rfind("socket:[", 0) != 0) continue;
    out += (out.empty() ? "" : ",") + target.substr(8, target.size() - 9);
  }
  return out;
}

// The addresses /proc/net/unix lists for the given socket inodes, as a Python
// script takes them ("@" starts an abstract name).
std::vector<std::string> UnixAddresses(const std::string& inodes) {
  std::vector<std::string> out;
  std::ifstream in("/proc/net/unix");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string word;
    for (std::istringstream words(line); words >> word;) f.push_back(word);
    if (f.size() >= 8 && ("," + inodes + ",").find("," + f[6] + ",") != std::string::npos) out.push_back(f[7]);
  }
  return out;
}

// The socket files below a folder (paths another account might guess).
std::vector<std::string> SocketFiles(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_socket(ec)) out.push_back(it->path().string());
  return out;
}

// A second start's call in a process of its own, so that one that would wait for
// ever is seen and ended: its result, -1 when it had not ended after a bound far
// above any answer, -2 when no process could be made.
int SecondStart(const std::string& name, int calls = 1) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = fork();
  if (pid == 0) {
    bool ok = false;
    for (int i = 0; i < calls; ++i) ok = PlatActivateInstance(name);
    _exit(ok ? 0 : 1);
  }
  if (pid < 0) return -2;
  const int status = WaitProgram(pid, 60000);
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return status;
}
}  // namespace

// Another account reaches nothing that raises the game, by any address it can
// learn, whichever of the two is root; the game's own account still raises it.
TEST(InstanceSocket, OnlyTheGamesOwnAccountRaisesIt) {
  if (const std::string why = OtherAccountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const OtherAccount a(0), b(1);
  struct Case {
    const char* what;
    bool game_as_a;  // else the game runs as root and the other account is B
  } cases[] = {{"B against root's game", false}, {"root against A's game", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir run;
    // A runtime folder others may pass through but not list.
    ASSERT_EQ(chmod(run.path.c_str(), 0711), 0);
    if (c.game_as_a) {
      ASSERT_EQ(chown(run.path.c_str(), a.uid, a.gid), 0);
    }
    const std::string name = UniqueName("raised game");
    int to_game[2], from_game[2];
    ASSERT_EQ(pipe(to_game), 0);
    ASSERT_EQ(pipe(from_game), 0);
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t game = fork();
    if (game == 0) {
      if (c.game_as_a && !a.Become()) _exit(3);
      setenv("XDG_RUNTIME_DIR", run.str().c_str(), 1);
      PlatClearMessages();
      PlatInstanceListen(name);
      char go = 0;
      if (write(from_game[1], "r", 1) != 1 || read(to_game[0], &go, 1) != 1) _exit(4);
      const int others = TakeRaises();
      const bool answered = PlatActivateInstance(name);
      const int own = TakeRaises();
      const std::string said = std::to_string(others) + " " + std::to_string(own) + " " + (answered ? "1" : "0");
      _exit(write(from_game[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 5);
    }
    ASSERT_GT(game, 0);
    char ready = 0;
    ASSERT_EQ(read(from_game[0], &ready, 1), 1);
    std::vector<std::string> argv = {kSystemPython, "-c", kIntruder, "3", SocketInodes(game)};
    for (const std::string& p : SocketFiles(run.path)) argv.push_back(p);
    std::string out, err;
    EXPECT_EQ(RunProgram(c.game_as_a ? argv : b.As(argv), &out, &err), 0) << err;
    int found = 0, reached = 0;
    std::sscanf(out.c_str(), "%d %d", &found, &reached);
    EXPECT_GE(found, 1) << "the other account saw nothing to try: " << out;
    ASSERT_EQ(write(to_game[1], "g", 1), 1);
    EXPECT_EQ(WaitProgram(game, 60000), 0);
    char said[64] = {};
    ASSERT_GT(read(from_game[0], said, sizeof said - 1), 0);
    int others = -1, own = -1, answered = -1;
    std::sscanf(said, "%d %d %d", &others, &own, &answered);
    EXPECT_EQ(others, 0) << "the other account reached the listener " << reached << " times";
    EXPECT_EQ(own, 1);
    EXPECT_EQ(answered, 1);
    for (int fd : {to_game[0], to_game[1], from_game[0], from_game[1]}) close(fd);
  }
}

// Another account that learnt the listener's address while the game ran (from
// /proc/net/unix, or the socket file's path) takes it while the game is not
// running. When the game runs again, its second start still raises it (not the
// other account's listener, which hears nothing), and one whose connection the
// other account's full backlog would hold does not wait for ever.
TEST(InstanceSocket, AnotherAccountCannotTakeTheAddressFirst) {
  if (const std::string why = OtherAccountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const OtherAccount b(1);
  for (const char* mode : {"accept", "full"}) {
    SCOPED_TRACE(mode);
    TempDir run, talk;
    ASSERT_EQ(chmod(run.path.c_str(), 0711), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", run.str());
    const std::string name = UniqueName("taken game");
    // A first run of the game: what it shows of its listener.
    PlatClearMessages();
    PlatInstanceListen(name);
    std::vector<std::string> seen = UnixAddresses(SocketInodes(getpid()));
    for (const std::string& p : SocketFiles(run.path)) seen.push_back(p);
    ASSERT_FALSE(seen.empty());
    PlatInstanceStopListening();

    // The other account takes what it saw; then the game starts again.
    std::vector<std::string> argv = {kSystemPython, "-c", kSquatter, mode};
    argv.insert(argv.end(), seen.begin(), seen.end());
    const std::string log = (talk.path / "squatter").string();
    const int squatter = StartProgram(b.As(argv), {}, log);
    ASSERT_GT(squatter, 0);
    std::string said;
    for (int i = 0; i < 6000 && said.find('\n') == std::string::npos && WaitProgram(squatter, 0) == -1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      said = ReadFile(log);
    }
    ASSERT_EQ(said.rfind("ready ", 0), 0u) << said;
    PlatInstanceListen(name);
    EXPECT_EQ(SecondStart(name), 0) << "the second start did not reach the game, or never ended";
    EXPECT_EQ(TakeRaises(), 1);
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    EXPECT_EQ(ReadFile(log).find("got"), std::string::npos) << "the other account heard the second start";
    PlatInstanceStopListening();
  }
}

// A listener that takes no connection (the game hangs, or a flood of second
// starts filled its backlog): each later second start gives up after a short
// while instead of waiting for ever, and the game still gets its raise.
TEST(InstanceSocket, ASecondStartNeverWaitsForEver) {
  TempDir run;
  ScopedEnv env("XDG_RUNTIME_DIR", run.str());
  const std::string name = UniqueName("busy game");
  PlatClearMessages();
  PlatInstanceListen(name);
  // More calls than the backlog holds; the last ones find it full.
  const int status = SecondStart(name, 8);
  EXPECT_NE(status, -1) << "a second start waited for ever";
  EXPECT_NE(status, -2);
  EXPECT_GE(TakeRaises(), 1);
  PlatInstanceStopListening();
}
