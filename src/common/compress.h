// Compression as the engine reaches it: the deflate entries (zlib's uncompress and
// compress2 shapes and results) and the block compressor (snappy, raw format).
#pragma once
#include <cstddef>
#include <cstdint>

// zlib results are kept: 0 ok, -3 damaged data, -5 buffer too small.
int ZlibUncompressEntry(uint8_t* dest, uint32_t* dest_length, const uint8_t* source, uint32_t source_length);
int ZlibCompressEntry(uint8_t* dest, uint32_t* dest_length, const uint8_t* source, uint32_t source_length, int level);

// Block compressor: 0 = success.
int BlockCompressEntry(const uint8_t* source, size_t source_length, uint8_t* dest, size_t* dest_length);
int BlockUncompressEntry(const uint8_t* source, size_t source_length, uint8_t* dest, size_t* dest_length);
int BlockUncompressedLengthEntry(const uint8_t* source, size_t source_length, size_t* result);
size_t BlockCompressedLengthEntry(size_t source_length);
