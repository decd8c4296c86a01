/*
 * Provides a 32-bit pixel canvas with clipped drawing. Reset sizes and clears it, Fill paints a
 * rectangle, Frame builds an outline from four Fills, Put sets one pixel and Blit stamps the ink
 * of a 1-bit glyph. Every call clips to width by height, so coordinates out of range only lose
 * pixels.
 */
#include "window/drawn_canvas.h"

#include <algorithm>

#include "image/text.h"

void WinCanvas::Reset(int w, int h, uint32_t colour) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  // Both sides drop to 0 together, so Reset(5, 0) leaves an empty 0 x 0 canvas rather than one 5
  // pixels wide with no rows.
  if (width == 0 || height == 0) width = height = 0;
  px.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
}

void WinCanvas::Fill(int x, int y, int w, int h, uint32_t colour) {
  if (w <= 0 || h <= 0) return;
  // In 64 bits: a rectangle far off the canvas must not wrap onto it.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  // For example, x = INT_MAX - 5 with w = 100 sums to INT_MAX + 95 in 64 bits and clips to the
  // width.
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, width);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int64_t r = y0; r < y1; ++r) {
    const auto row = px.begin() + static_cast<ptrdiff_t>(r * width);
    std::fill(row + static_cast<ptrdiff_t>(x0), row + static_cast<ptrdiff_t>(x1), colour);
  }
}

void WinCanvas::Frame(int x, int y, int w, int h, uint32_t colour, int thickness) {
  if (w <= 0 || h <= 0 || thickness <= 0) return;
  // An edge thicker than the rectangle fills it, and no more.
  const int t = std::min({thickness, w, h});
  // The edges are drawn top, bottom, left, then right, so each corner is painted twice.
  Fill(x, y, w, t, colour);
  // The far edges start at or right of (x, y); one past the largest int lies off every canvas.
  auto far = [t](int start, int size) {
    // For example, y = 10, h = 20 and t = 2 start the bottom edge at row 28.
    return static_cast<int>(std::min<int64_t>(int64_t{start} + size - t, INT_MAX));
  };
  Fill(x, far(y, h), w, t, colour);
  Fill(x, y, t, h, colour);
  Fill(far(x, w), y, t, h, colour);
}

void WinCanvas::Put(int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = colour;
}

void WinCanvas::Blit(const GlyphRaster& g, int x, int y, uint32_t colour, int cell) {
  // Rows are packed at ceil(side/8) bytes and read most significant bit first. A 12-pixel glyph
  // uses 2 bytes a row, and its column 9 is byte 1 with mask 0x40.
  const int stride = (g.side + 7) / 8;
  const int side = std::min(g.side, cell);
  // A raster whose bits are shorter than side rows of stride bytes is not drawn at all.
  if (side <= 0 || g.bits.size() < static_cast<size_t>(g.side) * static_cast<size_t>(stride)) return;
  for (int r = 0; r < side; ++r) {
    const int64_t py = static_cast<int64_t>(y) + r;
    if (py < 0) continue;
    if (py >= height) break;
    const uint8_t* row = g.bits.data() + static_cast<size_t>(r) * static_cast<size_t>(stride);
    for (int c = 0; c < side; ++c) {
      const int64_t pxl = static_cast<int64_t>(x) + c;
      if (pxl < 0 || pxl >= width || (row[c >> 3] & (0x80 >> (c & 7)))) continue;
      px[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(pxl)] = colour;
    }
  }
}
