#include "common/crc32.h"

#include <zlib.h>

// zlib's CRC-32 is the same reflected polynomial with the same complements, and
// it continues from a previous result exactly as ItemCrc32Update promises.
uint32_t ItemCrc32Update(uint32_t crc, const void* data, size_t length) {
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

uint32_t ItemCrc32(const void* data, size_t length) { return ItemCrc32Update(0, data, length); }
