#include "platform/plain_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
// errno for what is not a plain file: a folder says so, the rest is refused as
// the crash-safe writer refuses it.
int NotPlainReason(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EACCES; }
}  // namespace

int PlatOpenPlainFile(const std::string& host_path) {
  // What the name is now: a device is then never opened. The check after the
  // open is the one that counts (the name may change in between).
  struct stat st {};
  if (stat(host_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = NotPlainReason(st.st_mode);
    return -1;
  }
  const int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISREG(st.st_mode) ? errno : NotPlainReason(st.st_mode);
    close(fd);
    errno = err;
    return -1;
  }
  // A plain file ignores O_NONBLOCK; it is taken off all the same, so that no
  // reader meets a short read it did not ask for.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int PlatReadPlainFile(const std::string& host_path, std::string* out, uint64_t max_bytes) {
  out->clear();
  const int fd = PlatOpenPlainFile(host_path);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -2;
  }
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    close(fd);
    return -3;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out->size()) {
    const ssize_t r = read(fd, out->data() + got, out->size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  if (got != out->size()) {
    out->clear();
    return -2;
  }
  return 0;
}
