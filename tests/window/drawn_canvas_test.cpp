// The canvas the engine's menus, menu bars, drawn dialogs and boxes are drawn
// into: every primitive draws exactly the part of its shape inside the canvas,
// for shapes partly or wholly outside it on every side, of no or negative
// size, at the ends of the int range, on canvases down to one pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/text.h"
#include "window/drawn_canvas.h"

namespace {

constexpr uint32_t kGround = 0xFF000000u, kInk = 0xFFFFFFFFu;

struct Size {
  int width, height;
};
constexpr Size kCanvases[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {5, 3}, {16, 9}};

// Starts and lengths along one side of a canvas `side` pixels long: before
// it, across each edge, inside it, past it, and at the ends of the int range.
std::vector<int> Starts(int side) {
  return {INT_MIN, -40, -3, -1, 0, 1, side - 1, side, side + 2, INT_MAX - 1, INT_MAX};
}
std::vector<int> Lengths(int side) { return {INT_MIN, -2, 0, 1, 2, side, side + 4, 50, INT_MAX}; }

bool Within(int64_t v, int64_t start, int64_t length) { return v >= start && v < start + length; }

// Draws with draw on a fresh canvas and compares every pixel with expect(x, y).
::testing::AssertionResult Check(Size size, const std::function<void(WinCanvas*)>& draw,
                                 const std::function<bool(int, int)>& expect, const std::string& what) {
  WinCanvas c;
  c.Reset(size.width, size.height, kGround);
  draw(&c);
  if (c.px.size() != static_cast<size_t>(size.width) * static_cast<size_t>(size.height))
    return ::testing::AssertionFailure() << what << " resized the canvas";
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      if (c.px[static_cast<size_t>(y * size.width + x)] != (expect(x, y) ? kInk : kGround))
        return ::testing::AssertionFailure() << what << " at " << x << "," << y << " of " << size.width << "x"
                                             << size.height << (expect(x, y) ? ": not drawn" : ": drawn");
  return ::testing::AssertionSuccess();
}

std::string Name(const char* primitive, int x, int y, int w, int h) {
  return std::string(primitive) + "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
         std::to_string(h) + ")";
}

TEST(DrawnCanvas, FillDrawsOnlyThePartInside) {
  for (const Size s : kCanvases)
    for (int x : Starts(s.width))
      for (int w : Lengths(s.width))
        for (int y : Starts(s.height))
          for (int h : Lengths(s.height))
            ASSERT_TRUE(Check(
                s, [&](WinCanvas* c) { c->Fill(x, y, w, h, kInk); },
                [&](int px, int py) { return w > 0 && h > 0 && Within(px, x, w) && Within(py, y, h); },
                Name("Fill", x, y, w, h)));
}

TEST(DrawnCanvas, FrameDrawsOnlyTheEdgesInside) {
  for (const Size s : kCanvases)
    for (int thickness : {1, 2, 5})
      for (int x : Starts(s.width))
        for (int w : Lengths(s.width))
          for (int y : Starts(s.height))
            for (int h : Lengths(s.height)) {
              // The edge lies inside the rectangle; one thicker than it fills it.
              const int64_t t = std::min<int64_t>({thickness, w, h});
              ASSERT_TRUE(Check(
                  s, [&](WinCanvas* c) { c->Frame(x, y, w, h, kInk, thickness); },
                  [&](int px, int py) {
                    if (w <= 0 || h <= 0 || !Within(px, x, w) || !Within(py, y, h)) return false;
                    return px < int64_t{x} + t || px >= int64_t{x} + w - t || py < int64_t{y} + t ||
                           py >= int64_t{y} + h - t;
                  },
                  Name("Frame", x, y, w, h) + " thickness " + std::to_string(thickness)));
            }
}

TEST(DrawnCanvas, PutAndBlitDrawOnlyWhatIsInside) {
  // A 16-pixel raster whose ink (clear bits) is a checkerboard of 3 x 3 cells.
  GlyphRaster g;
  g.side = 16;
  g.bits.assign(32, 0xFF);
  auto ink = [](int col, int row) { return (col / 3 + row / 3) % 2 == 0; };
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16; ++col)
      if (ink(col, row)) g.bits[static_cast<size_t>(row * 2 + col / 8)] &= static_cast<uint8_t>(~(0x80 >> (col % 8)));
  for (const Size s : kCanvases)
    for (int x : Starts(s.width))
      for (int y : Starts(s.height)) {
        ASSERT_TRUE(Check(
            s, [&](WinCanvas* c) { c->Put(x, y, kInk); }, [&](int px, int py) { return px == x && py == y; },
            Name("Put", x, y, 1, 1)));
        for (int cell : {INT_MAX, 14, 1, 0}) {
          const int64_t drawn = std::min(16, cell);
          ASSERT_TRUE(Check(
              s, [&](WinCanvas* c) { c->Blit(g, x, y, kInk, cell); },
              [&](int px, int py) {
                const int64_t col = px - int64_t{x}, row = py - int64_t{y};
                return col >= 0 && row >= 0 && col < drawn && row < drawn &&
                       ink(static_cast<int>(col), static_cast<int>(row));
              },
              Name("Blit", x, y, cell, cell)));
        }
      }
}

TEST(DrawnCanvas, ResetMakesAWholeCanvasOrNone) {
  const struct {
    int w, h, width, height;
  } cases[] = {{3, 2, 3, 2}, {1, 1, 1, 1}, {0, 5, 0, 0}, {5, 0, 0, 0}, {-4, 3, 0, 0}, {4, INT_MIN, 0, 0}};
  for (const auto& k : cases) {
    WinCanvas c;
    c.Reset(k.w, k.h, kInk);
    EXPECT_EQ(c.width, k.width) << k.w << "x" << k.h;
    EXPECT_EQ(c.height, k.height) << k.w << "x" << k.h;
    EXPECT_EQ(c.px, std::vector<uint32_t>(static_cast<size_t>(k.width * k.height), kInk));
    c.Fill(0, 0, 10, 10, kGround);  // a canvas of no pixels takes any drawing
    c.Frame(-1, -1, 4, 4, kGround);
  }
}

}  // namespace
