#include "wait_limits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// gdb's time to attach and print the stacks of one process.
constexpr int kGdbLimitMs = 40000;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

std::string Seconds(int ms) { return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s"; }

// The kernel's view of each thread of a process: its name, its state, the
// call it sleeps in and its kernel stack (readable by root).
std::string KernelView(int pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::vector<int> tids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base + "/task", ec))
    tids.push_back(std::atoi(entry.path().filename().c_str()));
  std::sort(tids.begin(), tids.end());
  std::string out;
  for (int tid : tids) {
    const std::string task = base + "/task/" + std::to_string(tid);
    const std::string stat = ReadText(task + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) continue;
    const std::string wchan = ReadText(task + "/wchan");
    out += "    thread " + std::to_string(tid) + " (" + stat.substr(open + 1, close - open - 1) + "): state " +
           stat[close + 2] + (wchan.empty() || wchan == "0" ? "" : ", waiting in " + wchan) + "\n";
    for (const std::string& frame : Lines(ReadText(task + "/stack"))) out += "      " + frame + "\n";
  }
  return out;
}

// Every thread's stack as gdb prints it, attached for a moment; empty
// without gdb. gdb is bounded by a process of its own (a process that gdb
// holds stopped cannot end it), and it starts with no signal blocked: the
// watch thread that may spawn it blocks them all, and a gdb that inherited a
// blocked SIGCHLD never heard that its target stopped.
std::string GdbStacks(int pid) {
  const char* const gdb = "/usr/bin/gdb";
  if (access(gdb, X_OK) != 0) return "";
  char path[] = "/tmp/talven-stacks-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  posix_spawn_file_actions_adddup2(&fa, fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  const std::vector<std::string> argv = {"/usr/bin/timeout",
                                         "-s",
                                         "KILL",
                                         std::to_string(kGdbLimitMs / 1000),
                                         gdb,
                                         "-nx",
                                         "-batch",
                                         "-iex",
                                         "set debuginfod enabled off",
                                         "-ex",
                                         "set pagination off",
                                         "-ex",
                                         "thread apply all bt 30",
                                         "-p",
                                         std::to_string(pid)};
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  const int rc = posix_spawn(&child, args[0], &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(fd);
  std::string out;
  if (rc == 0) {
    const int status = PollExit(child, kGdbLimitMs + 10000);
    if (status == -1) kill(child, SIGKILL), PollExit(child, 10000);
    if (status != 0) out = "    (gdb ended with status " + std::to_string(status) + ")\n";
    // A target that gdb left stopped goes on.
    kill(pid, SIGCONT);
    for (const std::string& line : Lines(ReadText(path)))
      if (line.rfind("Thread ", 0) == 0 || line.rfind('#', 0) == 0) out += "    " + line + "\n";
  }
  unlink(path);
  return out;
}

// The processes started and not yet reaped, and the WaitLimits alive: kept on
// the heap for good, so that the watch thread never sees them destroyed.
struct Watch {
  std::mutex lock;
  std::condition_variable changed;
  std::set<int> processes;
  struct Armed {
    Clock::time_point end;
    std::string what;
    int limit_ms;
  };
  std::map<uint64_t, Armed> armed;
  uint64_t next_id = 1;
  bool running = false;
};

Watch& TheWatch() {
  static Watch* const watch = new Watch;
  return *watch;
}

// A limit ran out where nothing can be given up: all that is known is told on
// standard output (written at once, whatever the other threads hold), the
// processes the tests started are killed, and the program ends.
[[noreturn]] void EndProgram(const std::string& what, int limit_ms) {
  std::vector<int> processes;
  {
    std::lock_guard<std::mutex> lock(TheWatch().lock);
    processes.assign(TheWatch().processes.begin(), TheWatch().processes.end());
  }
  std::string report = "[  LIMIT   ] the wait for " + what + " ran out after " + Seconds(limit_ms) +
                       ": it cannot be given up, so this test program ends here (status 1)\n  this test program, " +
                       ProcessReport(getpid());
  for (int pid : processes) report += "  started by it, " + ProcessReport(pid);
  for (int pid : processes) kill(pid, SIGKILL);
  report += "  (those processes were killed)\n";
  for (size_t done = 0; done < report.size();) {
    const ssize_t n = write(STDOUT_FILENO, report.data() + done, report.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  _exit(1);
}

void RunWatch() {
  // Signals meant for the program go to its other threads.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  Watch& w = TheWatch();
  std::unique_lock<std::mutex> lock(w.lock);
  for (;;) {
    if (w.armed.empty()) {
      w.changed.wait(lock);
      continue;
    }
    const auto first = std::min_element(w.armed.begin(), w.armed.end(),
                                        [](const auto& a, const auto& b) { return a.second.end < b.second.end; });
    const Clock::time_point end = first->second.end;  // the entry may go while this waits
    if (Clock::now() < end) {
      w.changed.wait_until(lock, end);
      continue;
    }
    const Watch::Armed ran_out = first->second;
    lock.unlock();
    EndProgram(ran_out.what, ran_out.limit_ms);
  }
}

// Each test as a whole runs inside a WaitLimit.
class TestLimit : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    limit_ = std::make_unique<WaitLimit>(std::string("the test ") + info.test_suite_name() + "." + info.name() +
                                             " to end (a wait in it that has no limit of its own)",
                                         kTestLimitMs);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { limit_.reset(); }
  std::unique_ptr<WaitLimit> limit_;
};

[[maybe_unused]] const bool kTestLimitListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestLimit);
  return true;
}();
}  // namespace

std::string ProcessReport(int pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::string command = ReadText(base + "/cmdline");
  std::replace(command.begin(), command.end(), '\0', ' ');
  if (command.size() > 300) command = command.substr(0, 300) + "...";
  std::string state = "gone";
  for (const std::string& line : Lines(ReadText(base + "/status")))
    if (line.rfind("State:", 0) == 0) state = line.substr(line.find_first_not_of(" \t", 6));
  std::string out = "process " + std::to_string(pid) + ": " + command + "\n    state " + state + "\n";
  out += KernelView(pid);
  const std::string stacks = GdbStacks(pid);
  if (!stacks.empty()) out += "    gdb, every thread's stack:\n" + stacks;
  return out;
}

void TrackProcess(int pid) {
  if (pid <= 0) return;
  std::lock_guard<std::mutex> lock(TheWatch().lock);
  TheWatch().processes.insert(pid);
}

void UntrackProcess(int pid) {
  std::lock_guard<std::mutex> lock(TheWatch().lock);
  TheWatch().processes.erase(pid);
}

namespace {
constexpr int kStillRunning = -1, kNoChild = -2;

// A child's exit status once it ended within the limit, else kStillRunning
// (or kNoChild).
int Reap(int pid, int limit_ms) {
  if (pid <= 0) return kNoChild;
  const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      UntrackProcess(pid);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (r < 0) return kNoChild;
    if (Clock::now() >= end) return kStillRunning;
    usleep(5000);
  }
}
}  // namespace

int PollExit(int pid, int limit_ms) { return std::max(Reap(pid, limit_ms), -1); }

int WaitExit(int pid, const std::string& what, int limit_ms) {
  const int status = Reap(pid, limit_ms);
  if (status != kStillRunning) return std::max(status, -1);
  ADD_FAILURE() << "the wait for " << what << " ran out after " << Seconds(limit_ms)
                << "; the process is killed. Where it was:\n  " << ProcessReport(pid);
  kill(pid, SIGKILL);
  PollExit(pid, 10000);
  return -1;
}

int EndProcess(int pid, const std::string& what, int grace_ms) {
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  const int status = Reap(pid, grace_ms);
  if (status != kStillRunning) return std::max(status, -1);
  kill(pid, SIGKILL);
  return WaitExit(pid, what + " to end after SIGKILL", 10000);
}

WaitLimit::WaitLimit(const std::string& what, int limit_ms) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.lock);
  id_ = w.next_id++;
  w.armed[id_] = {Clock::now() + std::chrono::milliseconds(limit_ms), what, limit_ms};
  if (!w.running) {
    w.running = true;
    std::thread(RunWatch).detach();
  }
  w.changed.notify_all();
}

WaitLimit::~WaitLimit() {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.lock);
  w.armed.erase(id_);
  w.changed.notify_all();
}

void JoinWithin(std::thread* thread, const std::string& what, int limit_ms) {
  if (!thread->joinable()) return;
  const WaitLimit limit(what, limit_ms);
  thread->join();
}
