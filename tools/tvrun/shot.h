#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 32-bit pixels (blue, green, red, alpha in memory) as an RGB PNG file image.
bool ShotEncodePng(const std::vector<uint32_t>& pixels, int width, int height, std::vector<uint8_t>* out);
// The picture a window showed: 32-bit pixels as above, rows top-down.
struct ShotPicture {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
};
// Copies what the window (platform handle) shows now into *picture: false, and
// *picture as it was, when the window is not open or has shown nothing.
bool ShotKeep(int handle, ShotPicture* picture);
// Writes the picture to host_path as a PNG file, crash-safe. 0, or -1 with the
// reason in *error.
int ShotWritePicture(const ShotPicture& picture, const std::string& host_path, std::string* error);
