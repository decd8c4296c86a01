// The blend functions of the modes written out plainly from their definitions
// (no tables), for the tests of the tables and of the compositor.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>

// Returns the result for source byte s over destination byte d in the given mode; a mode outside
// 0..18 gives -1, which no table byte can equal. Integer division truncates, so products round
// down, e.g. s=128, d=255 in case 3 gives 32640 / 255 = 128.
inline int BlendExpected(int mode, int s, int d) {
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  switch (mode) {
    case 0: return s;
    case 1: return std::min(s + d, 255);
    case 2: return std::max(s - d, 0);
    case 3: return s * d / 255;
    // A zero d is split off before dividing: any s above 0 then gives 255 and s = 0 gives 0.
    case 4: return d == 0 ? (s > 0 ? 255 : 0) : std::min(255, s * 255 / d);
    case 5: return s + d - s * d / 255;
    case 6: return std::max(s, d);
    case 7: return std::min(s, d);
    case 8: return std::abs(s - d);
    case 9: return s + d - 2 * (s * d / 255);
    // Exactly 128 returns s unchanged; above it, s=0, d=255 gives 0 + 510 - 257 = 253.
    case 10: return d < 128 ? 2 * s * d / 255 : d == 128 ? s : s * (512 - 2 * d) / 255 + 2 * d - 257;
    // The divisor 256 - s is at least 1, since s is at most 255.
    case 11: return std::min(255, 256 * d / (256 - s));
    case 12: return std::max(0, 255 - 256 * (255 - d) / (s + 1));
    case 13: return std::max(s + d - 255, 0);
    case 14: return s < 128 ? 2 * s * d / 255 : s == 128 ? d : d * (512 - 2 * s) / 255 + 2 * s - 257;
    case 15: {
      double r = std::sqrt(256.0 - d);
      // Each branch passes its sum through clamp, so the result stays within 0..255.
      if (s < 128) return clamp(d + (((s - 128) * static_cast<int>(std::trunc(16384 - r))) >> 15));
      if (d <= 32) return clamp(d + (((s - 128) * static_cast<int>(std::trunc(16384 - r * (768 - 8 * d)))) >> 15));
      return clamp(d + (((s - 128) * static_cast<int>(std::trunc(16384 - r))) >> 16));
    }
    case 16:
      if (s == 0) return 0;
      // s = 0 returns before the division by 2 * s, and s = 255 returns 255 before 510 - 2 * s
      // would reach zero.
      if (s <= 127) return std::max(0, (255 * d - 255 * (255 - 2 * s)) / (2 * s));
      if (s <= 254) return std::min(255, 255 * d / (510 - 2 * s));
      return 255;
    case 17: return std::min(std::max(2 * s + d - 256, 0), 255);
    case 18: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
  }
  return -1;
}
