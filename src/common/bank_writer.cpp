/*
 * Builds a picture-bank image in one buffer. The header and the three tables are zero-filled up
 * front. Each entry's table slots are then patched in place, and its parts are appended after
 * them, scrambled.
 */
#include "common/bank_writer.h"

#include <cstring>

#include "common/chosen_values.h"

namespace {
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void Append(std::vector<uint8_t>* out, const std::vector<uint8_t>& part) {
  const size_t start = out->size();
  out->insert(out->end(), part.begin(), part.end());
  // The key position restarts at 0 for each part and repeats every 16 bytes.
  for (size_t k = 0; k < part.size(); ++k) (*out)[start + k] ^= PicBankKeyByte(k & 15);
}
}  // namespace

std::vector<uint8_t> BankBuild(const std::vector<BankEntryParts>& entries, const uint32_t head[3]) {
  bool alpha = false;
  for (const BankEntryParts& e : entries) alpha = alpha || !e.mask.empty();
  const size_t n = entries.size();
  std::vector<uint8_t> out(32 + 12 * n, 0);
  std::memcpy(out.data(), "TVBANK01", 8);
  Put32(&out, 8, static_cast<uint32_t>(n));
  Put32(&out, 12, alpha ? 1 : 0);
  for (int i = 0; i < 3; ++i) Put32(&out, 16 + 4 * static_cast<size_t>(i), head[i]);
  for (size_t i = 0; i < n; ++i) {
    // The offset is the buffer size before the append. With two entries the tables end at 32 + 24
    // = 56, so 56 is the first entry's offset.
    Put32(&out, 32 + 4 * i, static_cast<uint32_t>(out.size()));
    Put32(&out, 32 + 4 * (n + i), static_cast<uint32_t>(entries[i].colour.size()));
    Put32(&out, 32 + 4 * (2 * n + i), alpha ? static_cast<uint32_t>(entries[i].mask.size()) : 0);
    Append(&out, entries[i].colour);
    if (alpha) Append(&out, entries[i].mask);
  }
  return out;
}
