// Rotation for the image-edit command: a picture turned clockwise about its
// centre by whole degrees, keeping its size. Corners that leave the frame are
// lost and the uncovered area becomes transparent black.
//
// Quarter and half turns take exact paths about the picture's true centre
// ((w - 1) / 2, (h - 1) / 2), so a square picture of any size, even or odd,
// turns without losing or repeating a pixel. Other angles step source
// positions in 16.16 fixed point from the integer centre (w / 2, h / 2).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/object_tree.h"
#include "image/layer.h"
#include "render/image_edit.h"

namespace {

LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

inline size_t Off(int32_t w, int64_t x, int64_t y) {
  return (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
}

constexpr uint8_t kFillByte = 0;

// The source pixel of an exact path, or false for a position outside the picture.
bool ExactSource(int a, int32_t w, int32_t h, int32_t x, int32_t y, int64_t* u, int64_t* v) {
  const int64_t sum = (int64_t{w} + h - 2) >> 1;  // floor of the two centres added
  switch (a) {
    case 0:
      *u = x;
      *v = y;
      break;
    case 90:
      *u = y + ((int64_t{w} - h) >> 1);
      *v = sum - x;
      break;
    case 180:
      *u = int64_t{w} - 1 - x;
      *v = int64_t{h} - 1 - y;
      break;
    case 270:
      *u = sum - y;
      *v = x + ((int64_t{h} - w) >> 1);
      break;
    default: return false;
  }
  return *u >= 0 && *u < w && *v >= 0 && *v < h;
}

// The angle in 0..359.
int Normalised(int64_t angle) {
  int a = static_cast<int>(angle % 360);
  return a < 0 ? a + 360 : a;
}

bool ExactPath(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle) {
  const int a = Normalised(angle);
  if (a % 90 != 0) return false;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int64_t u, v;
      uint8_t* o = dst + Off(w, x, y);
      if (ExactSource(a, w, h, x, y, &u, &v)) std::memcpy(o, src + Off(w, u, v), 4);
      else std::memset(o, kFillByte, 4);
    }
  return true;
}

struct Steps {
  int64_t cs, sn, cx, cy;
};
Steps StepsOf(int32_t w, int32_t h, int64_t angle) {
  const double radians = static_cast<double>(angle % 360) * 3.1415926535 / 180.0;
  return {static_cast<int64_t>(std::trunc(std::cos(radians) * 65536)),
          static_cast<int64_t>(std::trunc(std::sin(radians) * 65536)), w / 2, h / 2};
}

// Source position of destination (x, y) in 16.16, in 64 bits.
inline void SourceAt(const Steps& s, int64_t x, int64_t y, int64_t* u, int64_t* v) {
  *u = (s.cx << 16) + s.cs * (x - s.cx) + s.sn * (y - s.cy);
  *v = (s.cy << 16) - s.sn * (x - s.cx) + s.cs * (y - s.cy);
}

// Walks every target pixel with its 16.16 source position: a position outside
// the picture gets the fill byte, any other goes to sample(o, u, v, sx, sy).
template <typename Sample>
void EachTarget(uint8_t* dst, int32_t w, int32_t h, int64_t angle, Sample sample) {
  const Steps s = StepsOf(w, h, angle);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int64_t u, v;
      SourceAt(s, x, y, &u, &v);
      const int64_t sx = u >> 16, sy = v >> 16;
      uint8_t* o = dst + Off(w, x, y);
      if (sx < 0 || sx >= w || sy < 0 || sy >= h) std::memset(o, kFillByte, 4);
      else sample(o, u, v, sx, sy);
    }
}

void Nearest(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle) {
  if (ExactPath(dst, src, w, h, angle)) return;
  EachTarget(dst, w, h, angle,
             [&](uint8_t* o, int64_t, int64_t, int64_t sx, int64_t sy) { std::memcpy(o, src + Off(w, sx, sy), 4); });
}

// Frame of both entries: the target block, the kernel, the alpha flag.
int RotateFrame(ObjectNode* a, ObjectNode* b, int64_t angle, int count,
                void (*kernel)(uint8_t*, const uint8_t*, int32_t, int32_t, int64_t)) {
  LayerRecord* ra = Rec(a);
  ObjectNode* tn = count ? b : a;
  LayerRecord* t = Rec(tn);
  if (!ra || !ra->pixels || !t) return 0;
  const int32_t w = ra->width, h = ra->height;
  // Another record's own block of exactly this size is written in place; the
  // source is never its own target.
  const bool reuse =
      count && t != ra && t->owned_block && t->alloc_width == w && t->alloc_height == h && t->owned_block != ra->pixels;
  uint8_t* block = reuse ? t->owned_block : CgAllocPixels(nullptr, w, h, nullptr);
  if (!block) return -1;
  if (kernel) kernel(block, ra->pixels, w, h, angle);
  else std::memset(block, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  const uint8_t alpha = angle % 180 != 0 ? 1 : ra->alpha_flag;
  if (reuse) {
    t->pixels = t->owned_block;
    t->copy_stamp = 0;
    t->width = w;
    t->height = h;
  } else {
    CgReplacePixels(t, block, w, h);
  }
  LayerMarkDirty(tn);
  t->alpha_flag = alpha;
  return 0;
}

}  // namespace

// Both nearest kernels test every sample against the picture, so no read
// leaves it; the uncovered area gets the fill byte.
void CgRotateKernelA(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle) {
  Nearest(dst, src, w, h, angle);
}
void CgRotateKernelB(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle) {
  Nearest(dst, src, w, h, angle);
}

void CgRotateInPlaceKernel(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle) {
  if (ExactPath(dst, src, w, h, angle)) return;
  EachTarget(dst, w, h, angle, [&](uint8_t* o, int64_t u, int64_t v, int64_t sx, int64_t sy) {
    // The right and lower neighbours are held to the picture's edge.
    const int64_t sx1 = std::min<int64_t>(sx + 1, w - 1), sy1 = std::min<int64_t>(sy + 1, h - 1);
    const int fx = static_cast<int>((u >> 8) & 255), fy = static_cast<int>((v >> 8) & 255);
    const uint8_t* p00 = src + Off(w, sx, sy);
    const uint8_t* p01 = src + Off(w, sx1, sy);
    const uint8_t* p10 = src + Off(w, sx, sy1);
    const uint8_t* p11 = src + Off(w, sx1, sy1);
    for (int ch = 0; ch < 4; ++ch) {
      const int top = p00[ch] + (((p01[ch] - p00[ch]) * fx) >> 8);
      const int bottom = p10[ch] + (((p11[ch] - p10[ch]) * fx) >> 8);
      o[ch] = static_cast<uint8_t>(top + (((bottom - top) * fy) >> 8));
    }
  });
}

int CgRotate(ObjectNode* a, ObjectNode* b, int64_t angle, int count, int mode) {
  return RotateFrame(a, b, angle, count, mode == 11 ? CgRotateKernelB : mode == 12 ? CgRotateKernelA : nullptr);
}

int CgRotateInPlace(ObjectNode* a, ObjectNode* b, int64_t angle, int count, int) {
  return RotateFrame(a, b, angle, count, CgRotateInPlaceKernel);
}
