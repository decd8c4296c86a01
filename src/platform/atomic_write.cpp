// The crash-safe writer every file the engine writes goes through: a temporary
// file in the same folder, written, flushed and renamed over the target.
#include "platform/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

bool PlatWriteFully(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size) {
    ssize_t w = write(fd, p, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

bool PlatIsOwnPlainFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

bool PlatIsWriteTemporaryOf(const std::string& name, const std::string& target_name) {
  constexpr char kMark[] = ".tmp-";
  constexpr size_t kMarkLength = sizeof kMark - 1, kUniqueLength = 6;  // mkstemp's XXXXXX
  return name.size() == target_name.size() + kMarkLength + kUniqueLength &&
         name.compare(0, target_name.size(), target_name) == 0 &&
         name.compare(target_name.size(), kMarkLength, kMark) == 0;
}

namespace {
// The folder part of a host path ("." for a bare name).
std::string HostFolderOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

// Makes a rename in the folder durable.
void SyncFolder(const std::string& host_folder) {
  int fd = open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
// Removes the temporary files that an earlier write of the same file left when
// the process was killed in the middle ("NAME.tmp-" and mkstemp's six characters).
void RemoveStaleTemporaries(const std::string& host) {
  const std::string folder = HostFolderOf(host);
  const size_t slash = host.rfind('/');
  const std::string target_name = slash == std::string::npos ? host : host.substr(slash + 1);
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (PlatIsWriteTemporaryOf(name, target_name)) unlinkat(dirfd(d), name.c_str(), 0);
  }
  closedir(d);
}

// Whether an existing file may be replaced: the rename that replaces it needs
// only the folder's permission, so the file itself is asked, as opening it for
// writing (without truncating it) would: a file without write bits (read-only,
// also for a process that may write anything), one that cannot be opened for
// writing, a folder, a FIFO or a device is not replaced. errno tells why. The
// file is opened without following a link (a link is replaced, never followed:
// see PlatWriteHostFileAtomic), without waiting on a FIFO and without taking a
// terminal. *mode is the file's own mode, which the new file keeps.
bool MayReplace(const std::string& host, const struct stat& old, mode_t* mode) {
  if (S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0) {
    errno = EACCES;
    return false;
  }
  const int fd = open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat now {};
  const bool same =
      fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_ino == old.st_ino && now.st_dev == old.st_dev;
  close(fd);
  if (!same) {
    errno = EAGAIN;  // replaced meanwhile by something else: not this write's file
    return false;
  }
  *mode = now.st_mode & 07777;
  return true;
}
}  // namespace

int PlatWriteHostFileAtomic(const std::string& host, const void* data, size_t size) {
  // The name itself, not what a link there names: a link (one another account
  // planted in a shared folder, say) is replaced by the new file and what it
  // names stays untouched, its mode included.
  struct stat old {};
  const bool exists = lstat(host.c_str(), &old) == 0 && !S_ISLNK(old.st_mode);
  mode_t mode = 0;
  if (exists && !MayReplace(host, old, &mode)) return -1;  // the old file stays as it was
  std::string tmp = host + ".tmp-XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return -1;
  // mkstemp makes the file private; the new file takes the old one's mode, or
  // the mode an ordinary new file would get.
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && PlatWriteFully(fd, data, size) && fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(tmp.c_str(), host.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
  } else {
    SyncFolder(HostFolderOf(host));
    RemoveStaleTemporaries(host);
  }
  errno = err;
  return ok ? 0 : -1;
}
