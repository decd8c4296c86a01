// Ogg pages carry a checksum, so bytes changed at random are almost always
// dropped by the page reader before a decoder sees them. The harnesses over
// Ogg files mutate as usual and then set the checksum of every whole page
// again (LLVMFuzzerCustomMutator), so the mutations reach the headers and the
// packets.
#pragma once
#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// libFuzzer's own mutator; absent (null) when the corpus is only replayed.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace fuzz {
// Sets the checksum of each complete page in data[0..size).
inline void SealOggPages(uint8_t* data, size_t size) {
  size_t at = 0;
  while (at + 27 <= size) {
    if (std::memcmp(data + at, "OggS", 4) != 0) {
      ++at;
      continue;
    }
    const size_t segments = data[at + 26];
    const size_t header = 27 + segments;
    if (at + header > size) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += data[at + 27 + i];
    if (at + header + body > size) {
      ++at;
      continue;
    }
    ogg_page page;
    page.header = data + at;
    page.header_len = static_cast<long>(header);
    page.body = data + at + header;
    page.body_len = static_cast<long>(body);
    ogg_page_checksum_set(&page);
    at += header + body;
  }
}

inline size_t MutateOggPages(uint8_t* data, size_t size, size_t max_size) {
  if (!LLVMFuzzerMutate) return size;
  size = LLVMFuzzerMutate(data, size, max_size);
  SealOggPages(data, size);
  return size;
}
}  // namespace fuzz
