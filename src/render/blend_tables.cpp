// Blend modes: per-mode byte tables, the alpha tables, the mask curve and the
// row kernels. Every blend is a table lookup per byte plus a multiply and a
// shift; the full-opacity and source-alpha forms of the simplest modes are span
// kernels and so follow the processor's kernel set.
#include "render/blend_tables.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "render/span_kernels.h"

// Lookup tables filled piecemeal: the clamp and share tables by BlendInitKernelTables, the alpha
// tables and each mode's table on that mode's first pick.
BlendLookupTables gBlendTables;
BlendMaskState gBlendMask;
// Slot 2 x mode + 1 holds the full-opacity form and slot 2 x mode the partial one;
// FillKernelTables writes the whole set at once.
BlendKernelTables gBlendKernels;

// Clears only the mask curve; the lookup and kernel tables keep their contents.
void BlendResetState() { gBlendMask = BlendMaskState{}; }

namespace {
inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }
inline int Bound(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// f(s, d) of mode M read from its table (the clamp tables for add and subtract).
template <int M>
inline int Lookup(int s, int d) {
  // Add and subtract index their clamp tables by the raw sum, or the difference shifted by 255: s
  // 200, d 100 reads add_clamp[300], which is 255; s 50, d 100 reads sub_clamp[205], which is 0.
  if constexpr (M == kBlendNormal) return s;
  else if constexpr (M == kBlendAdd) return gBlendTables.add_clamp[s + d];
  else if constexpr (M == kBlendSubtract) return gBlendTables.sub_clamp[s - d + 255];
  else return gBlendTables.mode[M][s][d];
}

template <int M>
void ShapeFull(uint8_t* d, const uint8_t* s, int32_t, int32_t n) {
  // Every byte, alpha included, takes the mode's value outright; this is the full-opacity slot, so
  // opacity is unused.
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(Lookup<M>(s[i], d[i]));
}

template <int M>
void ShapeOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  // Difference indexes the 257-row alpha table by opacity, so opacity is held to 0..256 there.
  if (M == kBlendDifference) o = Bound(o, 0, 256);  // a table row
  for (int32_t i = 0; i < n; ++i) {
    int diff = Lookup<M>(s[i], d[i]) - d[i];
    // Difference rounds the weighted change toward zero; the others round down.
    int step = M == kBlendDifference ? gBlendTables.alpha_scale256[o][255 + diff] : (diff * o) >> 8;
    // With opacity 128 and a change of -3, difference adds alpha_scale256[128][252] = -1, while
    // the other modes add (-3 x 128) >> 8 = -2.
    d[i] = static_cast<uint8_t>(d[i] + step);
  }
}

template <int M>
inline void ColourBy(uint8_t* d, const uint8_t* s, int w, int shift) {
  // Only the three colour bytes change and the alpha byte is kept; a weight of 1 << shift replaces
  // the colour outright.
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((Lookup<M>(s[c], d[c]) - d[c]) * w) >> shift));
}

template <int M>
void ShapeAlpha(uint8_t* d, const uint8_t* s, int32_t, int32_t n) {
  // Weight is alpha + 1 out of 256, so alpha 255 replaces fully; a trailing group of fewer than
  // four bytes is left untouched.
  for (int32_t i = 0; i + 4 <= n; i += 4) ColourBy<M>(d + i, s + i, s[i + 3] + 1, 8);
}

template <int M>
void ShapeAlphaOpacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  // Weight is opacity x (alpha + 1) / 256: alpha 255 at opacity 128 gives (32640 + 128) >> 8 =
  // 128, half the change.
  for (int32_t i = 0; i + 4 <= n; i += 4) ColourBy<M>(d + i, s + i, (s[i + 3] * o + o) >> 8, 8);
}

template <int M>
void ShapeMask(uint8_t* d, const uint8_t* s, const uint8_t* mask, int32_t, int32_t, int32_t n) {
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    // One mask byte per pixel, read at the pixel's offset; a weight of 1 or less, including the
    // negative weights a soft curve makes, leaves the pixel alone.
    int w = gBlendMask.curve[mask[i]];
    if (w > 1) ColourBy<M>(d + i, s + i, w, 8);
  }
}

template <int M>
void ShapeMaskAlpha(uint8_t* d, const uint8_t* s, const uint8_t* mask, int32_t, int32_t, int32_t n) {
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    int w = gBlendMask.curve[mask[i]];
    if (w <= 1) continue;
    // Normal uses alpha x w, so alpha 255 with w 256 moves 65280 / 65536 of the way; the other
    // modes use (alpha + 1) x w, which reaches 65536 and replaces outright.
    int a = M == kBlendNormal ? s[i + 3] * w : s[i + 3] * w + w;
    ColourBy<M>(d + i, s + i, a, 16);
  }
}

// The kernels that are span slots, called through the installed kernel set.
void SpanCopyRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gSpan.kernels.copy(d, s, n); }
// These adapters drop the arguments a span kernel does not take and call the kernel set installed
// in gSpan.
void SpanOpacityRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { gSpan.kernels.blend_opacity(d, s, o, n); }
void SpanAlphaRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gSpan.kernels.blend_alpha(d, s, n); }
void SpanAlphaOpacityRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  gSpan.kernels.blend_alpha_opacity(d, s, o, n);
}
void SpanMaskRow(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t t, int32_t k, int32_t n) {
  gSpan.kernels.blend_mask(d, s, m, t, k, n);
}
void SpanAddRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gSpan.kernels.add_sat(d, s, n); }
void SpanAddOpacityRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { gSpan.kernels.add_opacity(d, s, o, n); }
void SpanAddAlphaRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { gSpan.kernels.add_alpha(d, s, o, n); }
void SpanAddAlphaOpacityRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  gSpan.kernels.add_alpha_opacity(d, s, o, n);
}
void SpanSubRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gSpan.kernels.sub_sat(d, s, n); }
void SpanMultiplyRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gSpan.kernels.multiply(d, s, n); }
void SpanScreenRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gSpan.kernels.screen(d, s, n); }
void SpanScreenOpacityRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  gSpan.kernels.screen_opacity(d, s, o, n);
}
void SpanMaxRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gSpan.kernels.max(d, s, n); }
void SpanMinRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gSpan.kernels.min(d, s, n); }
void SpanLinearBurnRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gSpan.kernels.linear_burn(d, s, n); }
void SpanLinearLightRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gSpan.kernels.linear_light(d, s, n); }

template <int M>
void FillMode(BlendKernelTables& k) {
  // The odd slot matches the pick index 2 x mode + (opacity >> 8) for opacity 256.
  k.plain[2 * M + 1] = ShapeFull<M>;
  k.plain[2 * M] = ShapeOpacity<M>;
  k.alpha[2 * M + 1] = ShapeAlpha<M>;
  k.alpha[2 * M] = ShapeAlphaOpacity<M>;
  // Both mask slots share one kernel because opacity is already folded into the mask curve.
  k.mask[2 * M] = ShapeMask<M>;
  k.mask[2 * M + 1] = ShapeMask<M>;
  k.mask_alpha[2 * M] = ShapeMaskAlpha<M>;
}

// Expands at compile time to one FillMode call per mode, from 0 to kBlendModeCount - 1.
template <int... M>
void FillModes(BlendKernelTables& k, std::integer_sequence<int, M...>) {
  (FillMode<M>(k), ...);
}

void FillKernelTables() {
  BlendKernelTables k{};
  FillModes(k, std::make_integer_sequence<int, kBlendModeCount>{});
  // These overrides must come after FillModes to replace the table kernels. Slots 0 to 5 belong to
  // normal, add and subtract, the first three modes in the name table's order.
  k.plain[1] = SpanCopyRow;
  k.plain[0] = SpanOpacityRow;
  k.alpha[1] = SpanAlphaRow;
  k.alpha[0] = SpanAlphaOpacityRow;
  k.mask[1] = SpanMaskRow;
  k.plain[3] = SpanAddRow;
  k.plain[2] = SpanAddOpacityRow;
  k.alpha[3] = SpanAddAlphaRow;
  k.alpha[2] = SpanAddAlphaOpacityRow;
  k.plain[5] = SpanSubRow;
  k.plain[2 * kBlendMultiply + 1] = SpanMultiplyRow;
  k.plain[2 * kBlendScreen + 1] = SpanScreenRow;
  k.plain[2 * kBlendScreen] = SpanScreenOpacityRow;
  k.plain[2 * kBlendLighten + 1] = SpanMaxRow;
  k.plain[2 * kBlendDarken + 1] = SpanMinRow;
  k.plain[2 * kBlendLinearBurn + 1] = SpanLinearBurnRow;
  k.plain[2 * kBlendLinearLight + 1] = SpanLinearLightRow;
  // The table is copied into gBlendKernels only once every override is in place.
  gBlendKernels = k;
}

int ModeValue(int mode, int s, int d) {
  // Products come from a table instead of being divided out each time.
  const auto& scale = gBlendTables.alpha_scale255;  // [a][255 + b] = a x b / 255
  switch (mode) {
    case kBlendMultiply: return s * d / 255;
    // A zero destination cannot be divided by: a nonzero source gives 255, and zero gives 0.
    case kBlendDivide: return d == 0 ? (s > 0 ? 255 : 0) : Min(255, s * 255 / d);
    case kBlendScreen: return s + d - scale[s][255 + d];
    case kBlendLighten: return Max(s, d);
    case kBlendDarken: return Min(s, d);
    case kBlendDifference: return s > d ? s - d : d - s;
    case kBlendExclusion: return s + d - 2 * (s * d / 255);
    case kBlendOverlay:
      if (d < 128) return scale[s][255 + 2 * d];
      if (d == 128) return s;
      // The index 767 - 2d stands for 512 - 2d: s 0, d 200 gives 0 + 400 - 257 = 143; s 255, d 255
      // gives 2 + 253 = 255.
      return scale[s][767 - 2 * d] + 2 * d - 257;
    // For a byte source, 256 - s is at least 1: s 128, d 100 gives 25600 / 128 = 200.
    case kBlendColorDodge: return Min(255, 256 * d / (256 - s));
    // s 127, d 200 gives 255 - 14080 / 128 = 145.
    case kBlendColorBurn: return Max(0, 255 - 256 * (255 - d) / (s + 1));
    case kBlendLinearBurn: return Max(s + d - 255, 0);
    case kBlendHardLight:
      if (s < 128) return scale[d][255 + 2 * s];
      if (s == 128) return d;
      return scale[d][767 - 2 * s] + 2 * s - 257;
    case kBlendSoftLight: {
      const double root = std::sqrt(256.0 - d);
      int v;
      if (s < 128) {
        v = d + (((s - 128) * static_cast<int>(16384 - root)) >> 15);
      } else if (d <= 32) {
        // s 255, d 0: root is 16, 16384 - 12288 = 4096, and (127 x 4096) >> 15 = 15.
        v = d + (((s - 128) * static_cast<int>(16384 - root * (768 - 8 * d))) >> 15);
      } else {
        v = d + (((s - 128) * static_cast<int>(16384 - root)) >> 16);
      }
      // s 0, d 0 gives (-128 x 16368) >> 15 = -64, which is clamped to 0.
      return Bound(v, 0, 255);
    }
    case kBlendVividLight:
      // Sources 0 and 255 are answered directly, since 2s and 510 - 2s would divide by zero there.
      if (s == 0) return 0;
      if (s < 128) return Max(0, (255 * d - 255 * (255 - 2 * s)) / (2 * s));
      if (s < 255) return Min(255, 255 * d / (510 - 2 * s));
      return 255;
    case kBlendLinearLight: return Min(Max(2 * s + d - 256, 0), 255);
    case kBlendPinLight: return s < 128 ? Min(d, 2 * s) : Max(d, 2 * s - 255);
    // Normal, add and subtract have no case here; ReadyMode never builds a table for them.
    default: return 0;
  }
}

// The per-mode tables (64 KB each) and the alpha tables are filled when a mode
// that reads them is first picked, so that a game pays only for the modes it
// uses; picks come from the render workers too, so each fill runs once.
struct LazyTables {
  std::once_flag alpha_once;
  std::once_flag mode_once[kBlendModeCount];
  // The release store in FillModeTable pairs with the acquire load in ReadyMode, so a reader that
  // sees true also sees the whole table.
  std::atomic<bool> mode_ready[kBlendModeCount] = {};
};
LazyTables gLazy;

void FillAlphaTables() {
  for (int a = 0; a <= 256; ++a)
    for (int x = 0; x < 512; ++x) {
      // Columns stand for a signed change x - 255. Division truncates toward zero: weight 128 with
      // change -3 stores -1 in the 256 table.
      gBlendTables.alpha_scale256[a][x] = static_cast<int16_t>(a * (x - 255) / 256);
      gBlendTables.alpha_scale255[a][x] = static_cast<int16_t>(a * (x - 255) / 255);
    }
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) gBlendTables.product255[a][b] = static_cast<uint8_t>(a * b / 255);
}

void FillModeTable(int mode) {
  // Screen, overlay and hard light are written through the alpha tables, and
  // difference with an opacity reads them.
  BlendInitAlphaTables();
  for (int s = 0; s < 256; ++s)
    for (int d = 0; d < 256; ++d) gBlendTables.mode[mode][s][d] = static_cast<uint8_t>(ModeValue(mode, s, d));
  // Set only after the last entry is written, so the fast path never reads a half-filled table.
  gLazy.mode_ready[mode].store(true, std::memory_order_release);
}

// The tables mode reads, filled on its first pick (normal, add and subtract
// read none of the per-mode ones).
inline void ReadyMode(int mode) {
  // Callers bound mode first. Concurrent first picks wait inside call_once until a single fill
  // ends.
  if (mode < kBlendMultiply || gLazy.mode_ready[mode].load(std::memory_order_acquire)) return;
  std::call_once(gLazy.mode_once[mode], FillModeTable, mode);
}
}  // namespace

void BlendInitAlphaTables() { std::call_once(gLazy.alpha_once, FillAlphaTables); }

void BlendInitKernelTables() {
  // Picks read only the kernel slots this writes, and add and subtract read the clamp tables it
  // fills; nothing here runs it only once.
  FillKernelTables();
  // Row 0 is zero so that no entry divides by zero; o 128, s 64 gives 128, and the largest, 256 x
  // 255, fits in 16 bits.
  for (int s = 0; s < 256; ++s) gBlendTables.share[0][s] = 0;
  for (int o = 1; o < 256; ++o)
    for (int s = 0; s < 256; ++s) gBlendTables.share[o][s] = static_cast<uint16_t>(256 * s / o);
  // 511 entries cover every sum of two bytes and every difference shifted by 255.
  for (int i = 0; i < 511; ++i) {
    gBlendTables.add_clamp[i] = static_cast<uint8_t>(Min(i, 255));
    gBlendTables.sub_clamp[i] = static_cast<uint8_t>(Max(i - 255, 0));
  }
}

void BlendInitTables() {
  BlendInitKernelTables();
  BlendInitAlphaTables();
  for (int mode = kBlendMultiply; mode < kBlendModeCount; ++mode) ReadyMode(mode);
}

BlendRowFn BlendPickPlain(int mode, int opacity) {
  if (mode < 0 || mode >= kBlendModeCount) return nullptr;
  ReadyMode(mode);
  // The result of the shift is 1 only at opacity 256 or above: 255 picks the partial slot.
  return gBlendKernels.plain[2 * mode + (Bound(opacity, 0, 256) >> 8)];
}

BlendRowFn BlendPickAlpha(int mode, int opacity) {
  if (mode < 0 || mode >= kBlendModeCount) return nullptr;
  ReadyMode(mode);
  return gBlendKernels.alpha[2 * mode + (Bound(opacity, 0, 256) >> 8)];
}

BlendMaskRowFn BlendPickMask(int mode, int opacity) {
  if (mode < 0 || mode >= kBlendModeCount) return nullptr;
  ReadyMode(mode);
  return gBlendKernels.mask[2 * mode + (Bound(opacity, 0, 256) >> 8)];
}

BlendMaskRowFn BlendPickMaskAlpha(int mode) {
  if (mode < 0 || mode >= kBlendModeCount) return nullptr;
  ReadyMode(mode);
  return gBlendKernels.mask_alpha[2 * mode];
}

void ComposeBuildMaskCurve(int16_t opacity, int16_t level, int16_t softness) {
  int32_t* curve = gBlendMask.curve;
  const int64_t k = softness, t = level;
  if (softness != 256) {
    // Soft curve: a line in the mask byte with slope softness / 2. Softness 2 and level 128 give
    // base 0, so byte 100 weighs 101 and byte 255 is capped at 256.
    const int64_t base = (k >> 1) * t - 128 * k + t;
    for (int i = 0; i < 256; ++i) {
      int64_t v = ((i * k) >> 1) + base;
      if (v > 255) v = 255;
      if (v < -0x40000000) v = -0x40000000;  // weights this low all leave the pixel alone
      curve[i] = static_cast<int32_t>(v + 1);
    }
  } else {
    // The hard edge is defined for levels 0..256; others are held to that range.
    const int edge = 256 - Bound(level, 0, 256);
    // Level 100 puts the edge at 156: bytes from 156 up weigh 256, and the rest weigh 0.
    for (int i = 0; i < 256; ++i) curve[i] = i >= edge ? 256 : 0;
  }
  // An opacity beyond 0..256 would push weights past a whole pixel.
  const int64_t o = Bound(opacity, 0, 256);
  // At opacity 128, a weight of 101 becomes 50.
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<int32_t>((curve[i] * o) >> 8);
}

const char* BlendKernelName(int table, int slot) {
  // Built once on the first call and laid out flat; tables 0 to 3 are plain, alpha, mask and
  // mask-alpha, with slots in FillMode's order.
  static const std::string* names = [] {
    static const char* const kModes[kBlendModeCount] = {
        "Normal",    "Add",        "Subtract",   "Multiply",    "Divide",     "Screen",    "Lighten",
        "Darken",    "Difference", "Exclusion",  "Overlay",     "ColorDodge", "ColorBurn", "LinearBurn",
        "HardLight", "SoftLight",  "VividLight", "LinearLight", "PinLight"};
    static std::string all[4][kBlendSlots];
    for (int m = 0; m < kBlendModeCount; ++m) {
      std::string base = std::string("Blend") + kModes[m];
      all[0][2 * m + 1] = base;
      all[0][2 * m] = base + "Opacity";
      all[1][2 * m + 1] = base + "Alpha";
      all[1][2 * m] = base + "AlphaOpacity";
      all[2][2 * m + 1] = base + (m == 0 ? "MaskSimd" : "Mask");
      all[2][2 * m] = base + "Mask";
      all[3][2 * m] = base + "MaskAlpha";
    }
    return &all[0][0];
  }();
  // Out-of-range input gives an empty name rather than reading past the array.
  if (table < 0 || table > 3 || slot < 0 || slot >= kBlendSlots) return "";
  return names[table * kBlendSlots + slot].c_str();
}
