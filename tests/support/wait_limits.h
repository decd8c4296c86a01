// Every wait of the tests has an end, well inside the 300 s that ctest gives
// one test, and one that runs out says where things stand instead of only
// running into ctest's limit:
// - a wait for a process to end (WaitExit) fails the test with what it waited
//   for, the process's state and where each of its threads is (the kernel's
//   view and gdb's stacks), and kills it;
// - a call that cannot be given up (an X server's round trip, a blocking
//   socket call, a thread's join) runs inside a WaitLimit: still inside at the
//   limit, it reports this program's threads and every process the tests
//   started, kills those and ends the program (status 1);
// - and every test as a whole runs inside one, so that a wait with no limit of
//   its own still says where it hangs.
#pragma once
#include <cstdint>
#include <string>
#include <thread>

// The limit of one wait, and of one test as a whole.
inline constexpr int kWaitLimitMs = 100000;
inline constexpr int kTestLimitMs = 230000;

// A process's command, its state and where each of its threads is: the
// kernel's view (state, the call it sleeps in, its kernel stack) and, where
// gdb is installed, every thread's stack.
std::string ProcessReport(int pid);

// The processes the tests start and have not reaped yet: a WaitLimit that
// runs out reports and kills them. Spawning and reaping through the functions
// of test_support.h keeps this list; a test that forks keeps it itself.
void TrackProcess(int pid);
void UntrackProcess(int pid);

// Waits up to limit_ms for a child process to end and reaps it: its exit
// status (128 + the signal that ended it), or -1 while it still runs or when
// it is no child of this program. Nothing fails.
int PollExit(int pid, int limit_ms);

// The same for a process that has to end: one still running at the limit
// fails the test with what and the process's report, and is killed and
// reaped (-1).
int WaitExit(int pid, const std::string& what, int limit_ms = kWaitLimitMs);

// Ends a process that is asked to end by SIGTERM: waits up to grace_ms for
// its end, then kills it (SIGKILL) and waits for that as WaitExit does; its
// exit status. A program may take SIGTERM and go on: Xvfb's loop looks at its
// termination flag, then sleeps until its next event or timer (the screen
// saver's, ten minutes away), and a SIGTERM handled in between only sets the
// flag, so a server without clients sleeps on.
int EndProcess(int pid, const std::string& what, int grace_ms = 5000);

// While one lives, the calling thread is inside a call that cannot be given
// up: at the limit, the test program reports and ends (see above).
class WaitLimit {
 public:
  explicit WaitLimit(const std::string& what, int limit_ms = kWaitLimitMs);
  ~WaitLimit();
  WaitLimit(const WaitLimit&) = delete;
  WaitLimit& operator=(const WaitLimit&) = delete;

 private:
  uint64_t id_;
};

// Joins a thread inside a WaitLimit.
void JoinWithin(std::thread* thread, const std::string& what, int limit_ms = kWaitLimitMs);
