/*
 * Thin wrappers around zlib's and snappy's C calls. They convert between the engine's length types
 * and the libraries' own, and return each library's result code unchanged.
 */
#include "common/compress.h"

#include <snappy-c.h>
#include <zlib.h>

int ZlibUncompressEntry(uint8_t* dest, uint32_t* dest_length, const uint8_t* source, uint32_t source_length) {
  // The length is an in-out value: the capacity goes in, the bytes written come out, and it is
  // stored back whatever the result.
  uLongf n = *dest_length;
  int r = uncompress(dest, &n, source, source_length);
  *dest_length = static_cast<uint32_t>(n);
  return r;
}

int ZlibCompressEntry(uint8_t* dest, uint32_t* dest_length, const uint8_t* source, uint32_t source_length, int level) {
  uLongf n = *dest_length;
  int r = compress2(dest, &n, source, source_length, level);
  *dest_length = static_cast<uint32_t>(n);
  return r;
}

int BlockCompressEntry(const uint8_t* source, size_t source_length, uint8_t* dest, size_t* dest_length) {
  return snappy_compress(reinterpret_cast<const char*>(source), source_length, reinterpret_cast<char*>(dest),
                         dest_length);
}

int BlockUncompressEntry(const uint8_t* source, size_t source_length, uint8_t* dest, size_t* dest_length) {
  return snappy_uncompress(reinterpret_cast<const char*>(source), source_length, reinterpret_cast<char*>(dest),
                           dest_length);
}

int BlockUncompressedLengthEntry(const uint8_t* source, size_t source_length, size_t* result) {
  // Reads only the length the compressed stream declares, without decoding it.
  return snappy_uncompressed_length(reinterpret_cast<const char*>(source), source_length, result);
}

// The largest size BlockCompressEntry can produce, used to size its output buffer.
size_t BlockCompressedLengthEntry(size_t source_length) { return snappy_max_compressed_length(source_length); }
