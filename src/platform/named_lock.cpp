#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/crc32.h"
#include "common/hash.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
int gListenFd = -1;
std::string gLockError;
std::string gTempBase = "/tmp";  // where the fallback folder lives (tests move it)

int LockFailed(const std::string& what, const std::string& path, int error) {
  gLockError = what + " " + path + ": " + std::strerror(error);
  return kLockFailed;
}

std::string OctalMode(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Opens the fallback folder /tmp/talven-UID, which any local user could have
// made first to block the engine or to see and redirect its lock files: it is
// used only when it is a folder (not a link to one) of this user with mode 0700.
// A folder made here gets that mode whatever the umask. The folder's descriptor,
// or kLockFailed with the reason.
int OpenTempLockDir(const std::string& dir) {
  const bool made = mkdir(dir.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) return LockFailed("cannot create the lock folder", dir, errno);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return LockFailed("cannot open the lock folder", dir, errno);
  struct stat st {};
  if (made) fchmod(fd, 0700);
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    return LockFailed("cannot read the lock folder", dir, e);
  }
  if (st.st_uid != getuid() || (st.st_mode & 07777) != 0700) {
    close(fd);
    gLockError = "the lock folder " + dir + " belongs to user " + std::to_string(st.st_uid) + " with mode " +
                 OctalMode(st.st_mode) + "; it must belong to user " + std::to_string(getuid()) +
                 " with mode 0700 (remove it, or set XDG_RUNTIME_DIR)";
    return kLockFailed;
  }
  return fd;
}

std::string NameHash(std::string_view name) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08x%08x", MurmurHash2(name), ItemCrc32(name.data(), name.size()));
  return buf;
}

// Abstract socket address for an instance (nothing on disk to clean up).
socklen_t InstanceAddress(std::string_view instance_name, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::string id = "talven-" + std::to_string(getuid()) + "-" + NameHash(instance_name);
  std::memcpy(addr->sun_path + 1, id.data(), id.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + id.size());
}
}  // namespace

void PlatNamedLockSetTempBase(const std::string& base) { gTempBase = base.empty() ? "/tmp" : base; }

int PlatNamedLockAcquire(std::string_view name) {
  // $XDG_RUNTIME_DIR is the user's own folder; without it, the shared /tmp.
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  const bool own = run && *run == '/';
  const std::string dir = own ? std::string(run) + "/talven" : gTempBase + "/talven-" + std::to_string(getuid());
  const std::string file = NameHash(name) + ".lock";
  const std::string path = dir + "/" + file;
  int fd;
  if (own) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return LockFailed("cannot create the lock folder", dir, errno);
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  } else {
    const int dir_fd = OpenTempLockDir(dir);
    if (dir_fd < 0) return kLockFailed;
    fd = openat(dir_fd, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int e = errno;
    close(dir_fd);
    errno = e;
  }
  if (fd < 0) return LockFailed("cannot open the lock file", path, errno);
  // Each open has its own lock, so a second take in this process also fails,
  // as a second creation of a named mutex reports that it exists.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    if (e == EWOULDBLOCK) return kLockHeld;
    return LockFailed("cannot lock", path, e);
  }
  return fd;
}

std::string PlatNamedLockError() { return gLockError; }

void PlatNamedLockRelease(int handle) {
  if (handle < 0) return;
  flock(handle, LOCK_UN);
  close(handle);
}

void PlatInstanceListen(std::string_view instance_name) {
  if (gListenFd >= 0) return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un addr;
  socklen_t len = InstanceAddress(instance_name, &addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return;
  }
  gListenFd = fd;
}

void PlatInstanceStopListening() {
  if (gListenFd >= 0) close(gListenFd);
  gListenFd = -1;
}

bool PlatActivateInstance(std::string_view instance_name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t len = InstanceAddress(instance_name, &addr);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && write(fd, "raise", 5) == 5;
  close(fd);
  return ok;
}

void PlatPollInstanceSocket() {
  if (gListenFd < 0) return;
  for (;;) {
    int c = accept4(gListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    close(c);
    PlatMessage msg;
    msg.window = 0;
    msg.message = kWmTvActivateInstance;
    PlatPostMessage(msg);
  }
}
