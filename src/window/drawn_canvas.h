// The picture that the engine's own menus, menu bars, drawn dialogs and
// message boxes are drawn into before a window shows it. Every drawing call
// clips to the canvas: a shape laid out partly or wholly outside it (a menu
// wider than its window, a dialog in a window smaller than the dialog, a bar
// title right of a narrow window's edge) draws what lies inside and nothing
// else, and a shape without width or height draws nothing.
#pragma once
#include <climits>
#include <cstdint>
#include <vector>

struct GlyphRaster;

struct WinCanvas {
  int width = 0, height = 0;
  std::vector<uint32_t> px;  // width x height pixels (0xAARRGGBB), rows top-down

  // A canvas of w x h pixels (none when either is not positive) of one colour.
  void Reset(int w, int h, uint32_t colour);
  void Fill(int x, int y, int w, int h, uint32_t colour);
  // The rectangle's edge, thickness pixels wide, inside the rectangle.
  void Frame(int x, int y, int w, int h, uint32_t colour, int thickness = 1);
  void Put(int x, int y, uint32_t colour);
  // The ink of a 1-bit glyph raster (a clear bit is ink) with its top-left at
  // (x, y); at most cell x cell pixels of the raster are drawn.
  void Blit(const GlyphRaster& g, int x, int y, uint32_t colour, int cell = INT_MAX);
};
