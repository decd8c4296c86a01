#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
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
// The listening socket of the running instance, and its file in the lock folder.
int gListenFd = -1;
int gListenDirFd = -1;
std::string gListenFile;
ino_t gListenInode = 0;
std::string gLockError;
std::string gTempBase = "/tmp";  // where the fallback folder lives (tests move it)
// How long a second start waits for the running instance to take its
// connection: a local socket answers at once unless the instance is stuck or
// its backlog full.
constexpr timeval kConnectTimeout = {1, 0};

int LockFailed(const std::string& what, const std::string& path, int error) {
  gLockError = what + " " + path + ": " + std::strerror(error);
  return kLockFailed;
}

std::string OctalMode(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Opens the lock folder, which also holds the instance sockets:
// $XDG_RUNTIME_DIR/talven, else /tmp/talven-UID. Another account may be able to
// write where either lies (/tmp always; a runtime folder that a session shares
// with others) and could have made it first: to block the engine, to see and
// redirect its locks, or to take its sockets. So it is used only when it is a
// folder (not a link to one) of this user with mode 0700. A folder made here
// gets that mode whatever the umask. The folder's descriptor (and its path in
// *path), or kLockFailed with the reason.
int OpenLockDir(std::string* path = nullptr) {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  const bool runtime = run && *run == '/';
  const std::string dir = runtime ? std::string(run) + "/talven" : gTempBase + "/talven-" + std::to_string(getuid());
  if (path) *path = dir;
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
                 " with mode 0700 (remove it, or set XDG_RUNTIME_DIR to a folder of your own)";
    return kLockFailed;
  }
  return fd;
}

std::string NameHash(std::string_view name) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08x%08x", MurmurHash2(name), ItemCrc32(name.data(), name.size()));
  return buf;
}

std::string SocketFile(std::string_view instance_name) { return NameHash(instance_name) + ".sock"; }

// The address of a socket file in the lock folder, reached through the folder's
// descriptor: the path is short whatever the folder's own path, and it names the
// folder that was checked, whatever happens to the path meanwhile.
socklen_t SocketAddress(int dir_fd, const std::string& file, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + file;
  const size_t n = std::min(path.size(), sizeof addr->sun_path - 1);  // always far below
  std::memcpy(addr->sun_path, path.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + 1);
}

// Whether the other end of a connected local socket runs as this process's user.
bool PeerIsOwnUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == geteuid();
}
}  // namespace

void PlatNamedLockSetTempBase(const std::string& base) { gTempBase = base.empty() ? "/tmp" : base; }

int PlatNamedLockAcquire(std::string_view name) {
  std::string dir;
  const int dir_fd = OpenLockDir(&dir);
  if (dir_fd < 0) return kLockFailed;
  const std::string path = dir + "/" + NameHash(name) + ".lock";
  const int fd = openat(dir_fd, path.c_str() + dir.size() + 1, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int open_error = errno;
  close(dir_fd);
  if (fd < 0) return LockFailed("cannot open the lock file", path, open_error);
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
  const int dir_fd = OpenLockDir();
  if (dir_fd < 0) return;
  const std::string file = SocketFile(instance_name);
  // The caller holds the lock that guards this instance for the whole run, so a
  // socket file of its name is one a run that ended uncleanly left behind.
  unlinkat(dir_fd, file.c_str(), 0);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  const socklen_t len = SocketAddress(dir_fd, file, &addr);
  struct stat st {};
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0 ||
      fstatat(dir_fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (fd >= 0) close(fd);
    close(dir_fd);
    return;
  }
  gListenFd = fd;
  gListenDirFd = dir_fd;
  gListenFile = file;
  gListenInode = st.st_ino;
}

void PlatInstanceStopListening() {
  if (gListenFd >= 0) close(gListenFd);
  gListenFd = -1;
  if (gListenDirFd < 0) return;
  // Only our own socket file goes, not one a later run has made in its place.
  struct stat st {};
  if (fstatat(gListenDirFd, gListenFile.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == gListenInode)
    unlinkat(gListenDirFd, gListenFile.c_str(), 0);
  close(gListenDirFd);
  gListenDirFd = -1;
}

bool PlatActivateInstance(std::string_view instance_name) {
  const int dir_fd = OpenLockDir();
  if (dir_fd < 0) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = false;
  if (fd >= 0) {
    // A connect to a listener that takes nothing gives up after the time-out.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kConnectTimeout, sizeof kConnectTimeout);
    sockaddr_un addr;
    const socklen_t len = SocketAddress(dir_fd, SocketFile(instance_name), &addr);
    ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && PeerIsOwnUser(fd) &&
         send(fd, "raise", 5, MSG_NOSIGNAL) == 5;
    close(fd);
  }
  close(dir_fd);
  return ok;
}

void PlatPollInstanceSocket() {
  if (gListenFd < 0) return;
  for (;;) {
    int c = accept4(gListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    // Only a second start of this user's own may raise the game; the folder
    // already keeps others out, and so does this.
    const bool own = PeerIsOwnUser(c);
    close(c);
    if (!own) continue;
    PlatMessage msg;
    msg.window = 0;
    msg.message = kWmTvActivateInstance;
    PlatPostMessage(msg);
  }
}
