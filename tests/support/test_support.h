// Helpers shared by the test programs.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wait_limits.h"

// A fresh folder under the system's temporary folder, removed at destruction.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string str() const { return path.string(); }
};

// Sets an environment variable of the test program (no value: removes it) and
// puts back what it was at destruction.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Makes files under root whose relative paths are raw bytes ("/" between
// names), such as Shift-JIS names that unzip leaves unconverted, with Python's
// byte-path calls: so the names on disk owe nothing to the engine's own
// conversion, and no such name needs to live in git. A path ending in "/" is
// a folder only; folders on the way are made. True when Python succeeded.
bool WriteRawNamedFiles(const std::filesystem::path& root,
                        const std::vector<std::pair<std::string, std::string>>& files);

// Runs a program with an argument vector; returns its exit status, and its
// standard output and error when asked for. extra_env entries ("NAME=value")
// replace inherited ones of the same name; an entry "NAME" removes one. A
// program still running after limit_ms fails the test with where it is, and
// is killed (-1; see wait_limits.h).
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr,
               const std::vector<std::string>& extra_env = {}, int limit_ms = kWaitLimitMs);
// The same, started in the folder dir.
int RunProgramIn(const std::filesystem::path& dir, const std::vector<std::string>& argv, std::string* out = nullptr,
                 std::string* err = nullptr, const std::vector<std::string>& extra_env = {},
                 int limit_ms = kWaitLimitMs);

// Starts a program in the background (standard streams to /dev/null unless a
// file is named); returns its process id or -1.
int StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
                 const std::string& stderr_path = "", const std::string& stdout_path = "");
// Waits up to timeout_ms for a process to end; returns its exit status, or -1
// when it is still running (nothing fails: a process that has to end is waited
// for with WaitExit).
int WaitProgram(int pid, int timeout_ms);
// Waits until the running program catches the signal (its handler is
// installed, read from /proc): true, or false after timeout_ms or when it ended.
// A test that ends a program with a signal waits for this first, so that a
// loaded machine cannot deliver the signal before the program can take it.
bool WaitUntilCatching(int pid, int signal, int timeout_ms);

// Another account of the machine, for tests of what one account's game must
// keep from the others (its locks, sockets and shared memory). Each is a user
// and group id that no account of the machine has, taken from this test
// process's id: test programs running at once (ctest -j, two trees) never
// share one, and nothing is added to the machine or left on it. Only root can
// act as another account; OtherAccountsUnavailable() says why a test skips.
struct OtherAccount {
  unsigned uid = 0;
  unsigned gid = 0;
  explicit OtherAccount(int which);  // 0 to 7: distinct accounts of this process
  // The argument vector that runs argv as this account (setpriv, no other group).
  std::vector<std::string> As(const std::vector<std::string>& argv) const;
  // In a forked child: becomes this account for good; false when refused.
  bool Become() const;
};
// "" when the tests can act as other accounts; else why not.
std::string OtherAccountsUnavailable();
// The system's Python (other accounts cannot reach one installed in root's home).
inline constexpr char kSystemPython[] = "/usr/bin/python3";
