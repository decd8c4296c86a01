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
constexpr unsigned kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
// The kernel's flag for a block that can never be made executable (Linux 6.3
// on; older kernels refuse it as unknown, and their blocks are made without).
constexpr unsigned kNoExecSeal = 0x0008;

// Fixes the block's size for good and maps it: sealed, so that the program it
// is handed to can neither shrink it under the engine's reads nor grow it.
bool SizeAndMap(PlatSharedBlock* block, size_t size) {
  struct stat st {};
  if (ftruncate(block->fd, static_cast<off_t>(size)) != 0 || fcntl(block->fd, F_ADD_SEALS, kSizeSeals) != 0 ||
      fstat(block->fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != size)
    return false;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, block->fd, 0);
  if (p == MAP_FAILED) return false;
  block->data = static_cast<uint8_t*>(p);
  block->size = size;
  return true;
}
}  // namespace

bool PlatSharedCreate(PlatSharedBlock* block, const char* label, size_t size) {
  PlatSharedClose(block);
  // No name in any folder: nothing another account could make first, guess,
  // open or leave behind. The label is seen only in this process's own listings.
  block->fd = memfd_create(label, MFD_CLOEXEC | MFD_ALLOW_SEALING | kNoExecSeal);
  if (block->fd < 0 && errno == EINVAL) block->fd = memfd_create(label, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (block->fd < 0) return false;
  if (size > 0 && !SizeAndMap(block, size)) {
    PlatSharedClose(block);
    return false;
  }
  return true;
}

bool PlatSharedSetSize(PlatSharedBlock* block, size_t size) {
  if (block->fd < 0 || block->data || size == 0) return false;
  return SizeAndMap(block, size);
}

void PlatSharedClose(PlatSharedBlock* block) {
  if (block->data) munmap(block->data, block->size);
  if (block->fd >= 0) close(block->fd);
  block->data = nullptr;
  block->size = 0;
  block->fd = -1;
}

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
