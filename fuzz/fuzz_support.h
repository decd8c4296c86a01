// What the harnesses share: a headless engine whose reports go nowhere, and a
// way to leave the heap as it was before an input. libFuzzer runs its leak
// check (a scan of the whole heap, thousands of times slower than an input)
// after every input that allocated more blocks than it freed, so whatever an
// input leaves behind on purpose (boxes the headless platform records for the
// tests, pictures put into a layer that the next input would replace) is
// dropped before it returns.
#pragma once
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/error_report.h"
#include "platform/platform.h"

namespace fuzz {
inline void QuietReport(uint32_t, uint8_t, const char*) {}

// Once per process: the headless back end, and reports that go nowhere.
inline void Headless() {
  PlatSetBackend(PlatBackend::kHeadless);
  ErrSetReportHook(&QuietReport);
}

// After each input: the boxes the headless platform kept for the tests.
inline void DropBoxes() { (void)PlatMessageBoxTakeLog(); }
}  // namespace fuzz

namespace fuzz {
// Inputs that begin with "HUGE" (the mark is taken off) keep the picture
// sizes that the harness otherwise folds small (no other value is folded):
// legal but huge pictures stay reachable through the few corpus entries that
// carry the mark, while every other input runs quickly.
inline bool TakeHugeMark(const uint8_t** data, size_t* size) {
  if (*size < 4 || (*data)[0] != 'H' || (*data)[1] != 'U' || (*data)[2] != 'G' || (*data)[3] != 'E') return false;
  *data += 4;
  *size -= 4;
  return true;
}

// A value of a size or a count: kept when huge is set or when it lies beyond
// 32 bits (the engine refuses or clamps those at once), else folded to
// -limit..limit.
inline int64_t Fold(int64_t v, int64_t limit, bool huge) {
  if (huge || v >= (int64_t{1} << 31) || v < -(int64_t{1} << 31)) return v;
  return v % (limit + 1);
}
}  // namespace fuzz

namespace fuzz {
// A scratch folder of the harness's own for the files it writes each input
// (never the current folder, where libFuzzer's corpus paths are relative),
// removed when the run ends. It lies in memory where /dev/shm is: rewriting a
// file on disk for every input costs more than the rest of the input (the
// file system writes a file that was cut short to disk when it is closed).
inline std::string ScratchFolder(const char* name) {
  std::string shm = std::string("/dev/shm/talven-fuzz-") + name + "-XXXXXX";
  std::string tmp = std::string("/tmp/talven-fuzz-") + name + "-XXXXXX";
  const char* made = mkdtemp(shm.data());
  if (!made) made = mkdtemp(tmp.data());
  if (!made) std::abort();
  static std::string remove;  // one per harness
  remove = made;
  std::atexit([] { std::filesystem::remove_all(remove); });
  return made;
}
}  // namespace fuzz
