#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace {
std::string ShmName(const std::string& name) { return name.empty() || name[0] != '/' ? "/" + name : name; }
}  // namespace

bool PlatSharedCreate(PlatSharedBlock* block, const std::string& name, size_t size) {
  PlatSharedClose(block);
  if (size == 0) return false;
  const std::string shm = ShmName(name);
  // A block left by a crashed run must not be reused: whoever holds it could
  // still write into it. Its name goes, and ours is made exclusively for us.
  shm_unlink(shm.c_str());
  int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  void* p = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    shm_unlink(shm.c_str());
    return false;
  }
  block->data = static_cast<uint8_t*>(p);
  block->size = size;
  block->name = shm;
  return true;
}

bool PlatSharedOpen(PlatSharedBlock* block, const std::string& name, size_t size) {
  PlatSharedClose(block);
  const std::string shm = ShmName(name);
  int fd = shm_open(shm.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat st {};
  void* p = MAP_FAILED;
  // The maker fixed the size; a smaller block than asked for is not ours to use.
  if (fstat(fd, &st) == 0 && size > 0 && static_cast<uint64_t>(st.st_size) >= size)
    p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return false;
  block->data = static_cast<uint8_t*>(p);
  block->size = size;
  block->name.clear();  // opened, not made: the maker unlinks it
  return true;
}

void PlatSharedClose(PlatSharedBlock* block) {
  if (block->data) munmap(block->data, block->size);
  if (!block->name.empty()) shm_unlink(block->name.c_str());
  block->data = nullptr;
  block->size = 0;
  block->name.clear();
}

int PlatProcessId() { return static_cast<int>(getpid()); }

int PlatChildExit(int pid, int* exit_code) {
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == 0) return 0;
  if (exit_code) *exit_code = (r == pid && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  PlatChildEnded(pid);  // forgets it in the list of started programs
  return 1;
}

void PlatEndChild(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A program that ignores the request is ended hard after a moment.
  for (int i = 0; i < 100; ++i) {
    if (PlatChildExit(pid, nullptr)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  PlatChildEnded(pid);
}
