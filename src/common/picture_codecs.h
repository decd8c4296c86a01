// The picture libraries as the engine reaches them: the PNG entries (a header
// call that keeps a decode open, the decode call, the release call) over libpng,
// and the WebP entries (version, information, decode, encode) over libwebp.
// They stand behind the sibling-library slots, so callers hold them by pointer.
#pragma once
#include <cstddef>
#include <cstdint>

// PNG header results.
inline constexpr int kPngHeaderBad = 101;    // not a PNG the library reads
inline constexpr int kPngHeaderLarge = 102;  // wider or higher than 8192
inline constexpr int kPngMaxSide = 8192;

// Reads the header of the PNG file image bytes[0, length): 0 with the size and
// no_alpha (1 when the picture has neither an alpha channel nor a transparent
// colour) set, and a decode left open until PngEndEntry; else kPngHeaderBad or
// kPngHeaderLarge with nothing open. path only names the file in traces.
int PngHeaderEntry(const char* path, const uint8_t* bytes, size_t length, int* width, int* height, uint8_t* no_alpha);
// Decodes the open picture as blue, green, red, alpha rows top-down into pixels
// (height rows of stride bytes): 0, or non-zero on damaged data (the rows are then
// partly written). height must be the header's.
int PngDecodeEntry(uint8_t* pixels, int height, int stride);
// Closes the open decode (nothing when none is open).
void PngEndEntry();

// WebP.
int WebpVersionEntry();
// 0 with the picture's size, non-zero when bytes hold no WebP picture.
int WebpInfoEntry(const uint8_t* bytes, size_t length, int* width, int* height);
// Decodes into width x height blue, green, red, alpha pixels (stride width x 4):
// 0, or non-zero when the picture is damaged or of another size.
int WebpDecodeEntry(const uint8_t* bytes, uint8_t* pixels, size_t length, int width, int height);
// Encodes blue, green, red, alpha pixels: method is the effort (0..6), quality
// 0..100, or -1 for lossless. The byte count with *output a block freed by
// WebpFreeEntry, or 0 on failure.
size_t WebpEncodeEntry(const uint8_t* pixels, uint8_t** output, int width, int height, int method, int quality);
void WebpFreeEntry(void* block);
