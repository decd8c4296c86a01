// The writer of the engine's own compressed picture format (".tcg"), shared by
// the tools and the tests. The layout (little-endian):
//   0  "TCG\0"          4  width         8  height        12 0
//   16 method (0 stored, 1 deflate, 2 block compressor, 3 WebP)     20..31 0
//   32 part 1 unpacked  36 part 1 packed 40..47 0
//   48 part 2 unpacked  52 part 2 packed
//   56 part 1 packed bytes, then part 2 packed bytes
// Part 1 holds the first height / 2 rows of the blue, green, red, alpha
// picture, part 2 the rest; a stored picture is one run of all rows (part 2
// empty). The parts are stored as packed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Encodes width x height pixels (stride width x 4). quality is for method 3
// (0..100, -1 lossless). False when the size is outside 1..8192 or a packer fails.
bool TcgEncode(const uint8_t* pixels, int width, int height, uint32_t method, int quality, std::vector<uint8_t>* out);
