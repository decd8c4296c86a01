// Writers of a layer's picture into BMP (our own), PNG (libpng), JPEG (libjpeg)
// and WebP (libwebp) files. Each builds the whole file in memory and writes it
// through a flushed temporary file renamed over the old one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LayerRecord;

// Bytes of one BMP row of 24-bit pixels: 3 x width rounded up to 4.
inline uint64_t BmpRowBytes(uint64_t width) { return (3 * width + 3) / 4 * 4; }

// The file images alone (false when the layer has no pixels or the encoder fails).
bool EncodeBmp(const LayerRecord& layer, std::vector<uint8_t>* out);
bool EncodePng(const LayerRecord& layer, int level, std::vector<uint8_t>* out);
bool EncodeJpeg(const LayerRecord& layer, int quality, std::vector<uint8_t>* out);
bool EncodeWebp(const LayerRecord& layer, int quality, std::vector<uint8_t>* out);

// 0, or -1 after a message (no pixels, the file cannot be created); JPEG gives
// -2 when the encoder reports an error.
int FileSaveBmp(const LayerRecord& layer, const std::string& path);
int FileSavePng(const LayerRecord& layer, const std::string& path, int level);
int FileSaveJpeg(const LayerRecord& layer, const std::string& path, int quality);
int FileSaveWebp(const LayerRecord& layer, const std::string& path, int quality);
