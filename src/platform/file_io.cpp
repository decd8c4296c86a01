#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "platform/atomic_write.h"
#include "platform/plain_read.h"
#include "platform/platform.h"

namespace {
// Every file read by engine path is a plain file, opened without waiting
// (platform/plain_read.h): a folder, a FIFO or a device is refused alike.
int OpenRead(std::string_view engine_path) { return PlatOpenPlainFile(PlatHostPath(engine_path)); }

bool ReadFully(int fd, uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}
}  // namespace

int PlatReadFilePrefix(std::string_view engine_path, size_t max_bytes, std::string* out) {
  int fd = OpenRead(engine_path);
  if (fd < 0) return -1;
  out->assign(max_bytes, '\0');
  size_t got = 0;
  while (got < max_bytes) {
    ssize_t r = read(fd, out->data() + got, max_bytes - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  out->resize(got);
  close(fd);
  return 0;
}

int PlatReadWholeFile(std::string_view engine_path, std::vector<uint8_t>* out, uint64_t max_bytes) {
  int fd = OpenRead(engine_path);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -2;
  }
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    close(fd);
    errno = EFBIG;
    return -3;
  }
  out->resize(static_cast<size_t>(st.st_size));
  bool ok = ReadFully(fd, out->data(), out->size());
  close(fd);
  return ok ? 0 : -2;
}

int PlatWriteFileAtomic(std::string_view engine_path, const void* data, size_t size) {
  const int r = PlatWriteHostFileAtomic(PlatHostPath(engine_path), data, size);
  const int err = errno;
  PlatHostPathForget();
  errno = err;
  return r;
}

int PlatMakeDirs(std::string_view engine_path) {
  std::string host = PlatHostPath(engine_path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (host.empty()) return 0;
  for (size_t at = 1; at <= host.size(); ++at) {
    if (at < host.size() && host[at] != '/') continue;
    const std::string part = host.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      PlatHostPathForget();
      return -1;
    }
  }
  PlatHostPathForget();
  struct stat st {};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

bool PlatIsDirectory(std::string_view engine_path) {
  struct stat st {};
  return stat(PlatHostPath(engine_path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int PlatDeleteFile(std::string_view engine_path) {
  int r = unlink(PlatHostPath(engine_path).c_str());
  PlatHostPathForget();
  return r == 0 ? 0 : -1;
}

bool PlatFolderWritable(std::string_view engine_dir) {
  std::string host = PlatHostPath(engine_dir);
  if (host.empty()) host = ".";
  std::string name = host + "/iniXXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  close(fd);
  unlink(name.c_str());
  return true;
}

int PlatAppendFile(std::string_view engine_path, const void* data, size_t size) {
  // Written into in place, so only a plain file of the player's own: never
  // through a link (one another account planted in a shared game folder would
  // lead the lines into any file of the player's), never into a FIFO (no wait
  // for a reader) or a device, never into another account's file.
  const std::string host = PlatHostPath(engine_path);
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(host.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    // Made anew, exclusively: a name that appears meanwhile is not written into.
    fd = open(host.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    PlatHostPathForget();  // a new name in the folder
  }
  if (fd < 0) return -1;
  if (!PlatIsOwnPlainFile(fd)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  bool ok = PlatWriteFully(fd, data, size);
  ok = close(fd) == 0 && ok;
  return ok ? 0 : -1;
}

int PlatRemoveDir(std::string_view engine_path) {
  const int r = rmdir(PlatHostPath(engine_path).c_str());
  PlatHostPathForget();
  return r == 0 ? 0 : -1;
}

int64_t PlatFileSize(std::string_view engine_path) {
  struct stat st {};
  if (stat(PlatHostPath(engine_path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int PlatPathKind(std::string_view engine_path) {
  struct stat st {};
  if (stat(PlatHostPath(engine_path).c_str(), &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 2 : S_ISREG(st.st_mode) ? 1 : 3;
}

std::vector<PlatFolderEntry> PlatListFolderEntries(std::string_view engine_dir) {
  std::vector<PlatFolderEntry> entries;
  // Names that are Shift-JIS bytes on disk are in engine form already. One that
  // a UTF-8 name of the same folder also gives is left out: the lookup takes
  // the UTF-8 one, so that twin could never be opened by its listed name.
  std::vector<bool> own_bytes;
  std::set<std::string> from_utf8;
  std::string host = PlatHostPath(engine_dir);
  if (host.empty()) host = ".";
  if (DIR* d = opendir(host.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string sjis;
      if (!PlatHostNameToEngine(e->d_name, &sjis)) continue;
      bool folder = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
        struct stat st {};
        folder = stat((host + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      own_bytes.push_back(sjis == e->d_name);
      if (!own_bytes.back()) from_utf8.insert(sjis);
      entries.push_back({std::move(sjis), folder});
    }
    closedir(d);
  }
  if (from_utf8.empty()) return entries;
  std::vector<PlatFolderEntry> kept;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!own_bytes[i] || !from_utf8.count(entries[i].name)) kept.push_back(std::move(entries[i]));
  return kept;
}

int PlatFileOpenRead(std::string_view engine_path) { return OpenRead(engine_path); }

int PlatFileOpenReadHost(const std::string& host_path) { return PlatOpenPlainFile(host_path); }

std::string PlatFileHandlePath(int handle) {
  return handle < 0 ? std::string() : "/proc/self/fd/" + std::to_string(handle);
}

int64_t PlatFileHandleSize(int handle) {
  struct stat st {};
  if (handle < 0 || fstat(handle, &st) != 0) return -1;
  return st.st_size;
}

int64_t PlatFileReadAt(int handle, uint64_t pos, void* buffer, size_t size) {
  if (handle < 0 || pos > static_cast<uint64_t>(INT64_MAX)) return -1;
  auto* p = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < size) {
    ssize_t r = pread(handle, p + got, size - got, static_cast<off_t>(pos + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}

void PlatFileClose(int handle) {
  if (handle >= 0) close(handle);
}
