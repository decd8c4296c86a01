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

// Two canvas margins of one axis (left and right, or top and bottom) make a
// side of left + side + right. They go through as they came unless together
// they would grow the side by more than 2 x limit: then both are folded to
// -limit..limit, so that a legal but huge picture (far margins may cancel
// each other) comes only from an input marked huge, while far margins that
// give a small or a refused side still reach the engine. The sum is taken as
// the engine takes it, each margin held to 2^40.
inline void FoldMargins(int64_t* a, int64_t* b, int64_t limit, bool huge) {
  constexpr int64_t kFar = int64_t{1} << 40;
  if (huge) return;
  const int64_t sum = (*a < -kFar ? -kFar : *a > kFar ? kFar : *a) + (*b < -kFar ? -kFar : *b > kFar ? kFar : *b);
  if (sum <= 2 * limit) return;
  *a %= limit + 1;
  *b %= limit + 1;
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
