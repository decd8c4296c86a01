// Fuzz harness over archive files: the input is one archive, served as the
// package appended to the executable, whose bytes live in an anonymous memory
// file: nothing is written to disk and the current folder (libFuzzer's corpus
// paths are relative to it) is never changed. The index is built, and every
// entry (up to a bound) is looked up and read, so that directories, repair
// blocks and deflate data from outside all pass through the engine's checks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "app/app.h"
#include "core/error_report.h"
#include "core/siblings.h"
#include "platform/platform.h"
#include "resource/pack_archive.h"
#include "resource/resource.h"
#include "resource/source_locator.h"

namespace {
void Quiet(uint32_t, uint8_t, const char*) {}

// The memory file that stands for the executable with its package.
int MemoryPackage() {
  static const int fd = [] {
    PlatSetBackend(PlatBackend::kHeadless);
    ErrSetReportHook(&Quiet);
    AppInitScrambleTables();
    SysLoadSibling(kLibDeflate, nullptr, nullptr);
    const int made = memfd_create("talven-fuzz-package", MFD_CLOEXEC);
    if (made >= 0) gPaths.exe_path_host = "/proc/self/fd/" + std::to_string(made);
    return made;
  }();
  return fd;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = MemoryPackage();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  for (size_t at = 0; at < size;) {
    const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
    if (n <= 0) return 0;
    at += static_cast<size_t>(n);
  }
  gPackage.packaged_mode = 1;
  gPackage.appended_archive = 1;
  gPackage.offset = 0;
  gPackage.base = 0;
  gRun.quit_flag = 0;
  if (PackBuildIndex() == 0) {
    uint32_t limit = gPack.entry_total < 64 ? gPack.entry_total : 64;
    for (uint32_t i = 0; i < limit; ++i) {
      PackStream s;
      if (PackStreamAttach(&s, gPack.archive_of[i]) != 0) continue;
      PackStreamSeek(&s, gPack.entry_offsets[i]);
      uint8_t stored_length;
      uint8_t stored[255];
      if (!PackStreamReadU8(&s, &stored_length)) continue;
      uint8_t length = PackStoredLengthToTrue(stored_length);
      if (!PackStreamRead(&s, stored, length)) continue;
      char name[256];
      PackRecoverName(stored, length, name);
      SourceItem item;
      if (PackLookup(&item, name) == 2 && SrcLoadItem(&item, name) == 0) std::free(item.data);
    }
  }
  PackReset();
  return 0;
}
