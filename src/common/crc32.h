// The standard reflected CRC-32 (polynomial 0xEDB88320, initial and final complement).
#pragma once
#include <cstddef>
#include <cstdint>

// CRC of a whole buffer.
uint32_t ItemCrc32(const void* data, size_t length);
// Continues a CRC: pass the previous result (0 to start).
uint32_t ItemCrc32Update(uint32_t crc, const void* data, size_t length);
