#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 32-bit pixels (blue, green, red, alpha in memory) as an RGB PNG file image.
bool ShotEncodePng(const std::vector<uint32_t>& pixels, int width, int height, std::vector<uint8_t>* out);
// Writes what the window (platform handle) last showed to host_path, crash-safe.
// 0, or -1 with the reason in *error.
int ShotWriteWindow(int handle, const std::string& host_path, std::string* error);
