/*
 * Derives the name-length permutation by swapping the listed pairs over the identity, in order,
 * and the script key from the key name's CRC-32.
 */
#include "common/chosen_values.h"

#include <cstring>

#include "common/crc32.h"

void BuildPackNamePermutation(uint8_t table[256]) {
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  for (const BytePair& p : kPackNameTranspositions) {
    uint8_t t = table[p.a];
    table[p.a] = table[p.b];
    table[p.b] = t;
  }
}

void BuildScriptKey(uint8_t key[4]) {
  uint32_t crc = ItemCrc32(kScriptKeyName, sizeof kScriptKeyName - 1);
  std::memcpy(key, &crc, 4);
}
