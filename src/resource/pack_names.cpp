// Stored entry names of pack archives: shared by the archive reader and the
// packing tool, so it depends on nothing but the project's chosen values.
#include <array>

#include "common/chosen_values.h"
#include "resource/pack_archive.h"

namespace {
// Built on first use rather than at the engine's start-up: the tool lists
// archives without running any of it.
const std::array<uint8_t, 256>& NamePermutation() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    BuildPackNamePermutation(t.data());
    return t;
  }();
  return table;
}
}  // namespace

uint8_t PackStoredLengthToTrue(uint8_t stored) { return NamePermutation()[static_cast<uint8_t>(~stored)]; }

void PackRecoverName(const uint8_t* stored, size_t length, char* out) {
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(~(stored[i] ^ kPackNameConstant));
  out[length] = 0;
}
