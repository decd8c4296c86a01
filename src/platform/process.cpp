#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/sjis.h"
#include "platform/plain_read.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

extern char** environ;

namespace {
// Taken by whichever loop waits (the main loop, a modal loop, a pause) and read
// by a desktop box's watcher, so the flag is atomic; lock-free atomics may be
// touched by a signal handler.
std::atomic<int> gQuitSignal{0};
std::atomic<int> gQuitSignalSeen{0};  // never taken: a signal came in this run
// Every quit request of this kind so far (signals, and a display that went),
// never taken: a wait on another thread sees one that the main loop took.
std::atomic<unsigned> gQuitSignalCount{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
std::mutex gChildLock;
std::vector<pid_t> gChildren;

void OnQuitSignal(int) {
  gQuitSignal = 1;
  gQuitSignalSeen = 1;
  ++gQuitSignalCount;
  PlatQuitWatchNoteSignal();
}

}  // namespace

std::string PlatExecutablePathHost() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

namespace {
int SpawnWith(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions, char* const* envp) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (int e = posix_spawnp(&pid, args[0], actions, PlatSpawnAttributes(), args.data(), envp); e != 0) {
    errno = e;  // callers report why
    return -1;
  }
  std::lock_guard<std::mutex> lock(gChildLock);
  gChildren.push_back(pid);
  return static_cast<int>(pid);
}
}  // namespace

int PlatSpawn(const std::vector<std::string>& argv) { return SpawnWith(argv, nullptr, environ); }

int PlatSpawnHanded(const std::vector<std::string>& argv, const std::vector<int>& fds,
                    const std::vector<std::string>& env) {
  // Each descriptor is first copied above every number one goes to, so that
  // putting one in its place never overwrites another still to be placed; the
  // copies close at the program's start, the placed ones stay open.
  const int first = 3;
  std::vector<int> copies;
  bool ok = true;
  for (int fd : fds) {
    const int c = fcntl(fd, F_DUPFD_CLOEXEC, first + static_cast<int>(fds.size()));
    if (c < 0) ok = false;
    else copies.push_back(c);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (size_t i = 0; ok && i < copies.size(); ++i)
    ok = posix_spawn_file_actions_adddup2(&actions, copies[i], first + static_cast<int>(i)) == 0;
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('=') + 1);
    if (key.empty()) continue;  // not an entry
    bool replaced = false;
    for (const std::string& add : env) replaced = replaced || add.compare(0, key.size(), key) == 0;
    if (!replaced) entries.push_back(entry);
  }
  entries.insert(entries.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pid = -1;
  if (ok) pid = SpawnWith(argv, &actions, envp.data());
  const int e = errno;
  posix_spawn_file_actions_destroy(&actions);
  for (int c : copies) close(c);
  errno = e;
  return pid;
}

int PlatChildEnded(int pid) {
  std::lock_guard<std::mutex> lock(gChildLock);
  const int r = waitpid(pid, nullptr, WNOHANG);
  if (r == 0) return 0;
  for (size_t i = 0; i < gChildren.size(); ++i)
    if (gChildren[i] == pid) {
      gChildren.erase(gChildren.begin() + static_cast<long>(i));
      break;
    }
  return 1;  // ended now, or already reaped
}

void PlatReapChildren() {
  std::lock_guard<std::mutex> lock(gChildLock);
  for (size_t i = 0; i < gChildren.size();) {
    if (waitpid(gChildren[i], nullptr, WNOHANG) != 0) {
      gChildren.erase(gChildren.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

const posix_spawnattr_t* PlatSpawnAttributes() {
  // Programs start with the signal mask and handlers a program starts with:
  // the engine's threads keep the quit signals blocked for the quit watch.
  static const posix_spawnattr_t* attributes = [] {
    static posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    return &attr;
  }();
  return attributes;
}

void PlatInstallQuitSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool PlatTakeQuitSignal() { return gQuitSignal.exchange(0) != 0; }

bool PlatQuitSignalPending() { return gQuitSignal != 0; }

bool PlatQuitSignalSeen() { return gQuitSignalSeen != 0; }

unsigned PlatQuitSignalCount() { return gQuitSignalCount; }

void PlatRaiseQuitSignal() {
  gQuitSignal = 1;
  ++gQuitSignalCount;
}

std::vector<int> PlatChildProcesses() {
  std::vector<int> out;
  const int self = static_cast<int>(getpid());
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (const dirent* e = readdir(d)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    // The process may end meanwhile: its file then reads as nothing.
    char buf[512];
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) continue;
    const std::string stat(buf, static_cast<size_t>(n));
    // "pid (name) state ppid ...": the name may hold anything but the last ')'.
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 4 >= stat.size()) continue;
    if (std::atoi(stat.c_str() + name_end + 4) == self) out.push_back(pid);
  }
  closedir(d);
  return out;
}

void PlatLowerThreadPriority() {
  // On Linux the nice value is per thread.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 2);
}

unsigned PlatProcessorCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

bool PlatSetCurrentDirHost(const std::string& host_dir) {
  bool ok = chdir(host_dir.c_str()) == 0;
  PlatHostPathForget();
  return ok;
}

std::string PlatCurrentDirHost() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return ".";
  return buf;
}

PlatExeResources PlatReadExeResources(const std::string& exe_host_path) {
  PlatExeResources r{true, 4, true, 4};
  const int fd = PlatOpenPlainFile(exe_host_path);
  if (fd < 0) return r;
  struct stat st {};
  uint8_t rec[kExeResourceRecordSize];
  if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kExeResourceRecordSize) &&
      pread(fd, rec, sizeof rec, st.st_size - static_cast<off_t>(sizeof rec)) == static_cast<ssize_t>(sizeof rec) &&
      std::memcmp(rec, kExeResourceMagic, 4) == 0) {
    std::memcpy(&r.tv_res, rec + 4, 4);
    std::memcpy(&r.tv_bin_size, rec + 8, 4);
  }
  close(fd);
  return r;
}

std::string PlatFindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}
