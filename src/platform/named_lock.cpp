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

int LockFailed(const std::string& what, const std::string& path, int error) {
  gLockError = what + " " + path + ": " + std::strerror(error);
  return kLockFailed;
}

std::string LockDir() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = run && *run == '/' ? std::string(run) + "/talven" : "/tmp/talven-" + std::to_string(getuid());
  return dir;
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

int PlatNamedLockAcquire(std::string_view name) {
  std::string dir = LockDir();
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return LockFailed("cannot create the lock folder", dir, errno);
  std::string path = dir + "/" + NameHash(name) + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
