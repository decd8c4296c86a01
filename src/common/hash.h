// MurmurHash2 as the engine uses it for object names, labels and archive entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Multiplier 0x5bd1e995, shift 24; the running value starts as seed XOR length
// (the engine always passes seed 0, so it starts as the byte length); tail bytes
// are taken unsigned.
uint32_t MurmurHash2(const void* data, size_t length, uint32_t seed = 0);

inline uint32_t MurmurHash2(std::string_view text, uint32_t seed = 0) {
  return MurmurHash2(text.data(), text.size(), seed);
}
