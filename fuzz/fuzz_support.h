// What the harnesses share: a headless engine whose reports go nowhere, and a
// way to leave the heap as it was before an input. libFuzzer runs its leak
// check (a scan of the whole heap, thousands of times slower than an input)
// after every input that allocated more blocks than it freed, so whatever an
// input leaves behind on purpose (boxes the headless platform records for the
// tests, pictures put into a layer that the next input would replace) is
// dropped before it returns.
#pragma once
#include <cstdint>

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
