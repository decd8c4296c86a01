// Blend modes: the nineteen ways a layer combines with what lies below it, the
// lookup tables behind them and the four tables of row kernels the compositor
// picks from by mode and opacity.
#pragma once
#include <cstdint>

enum BlendMode : uint8_t {
  kBlendNormal = 0,
  kBlendAdd,
  kBlendSubtract,
  kBlendMultiply,
  kBlendDivide,
  kBlendScreen,
  kBlendLighten,
  kBlendDarken,
  kBlendDifference,
  kBlendExclusion,
  kBlendOverlay,
  kBlendColorDodge,
  kBlendColorBurn,
  kBlendLinearBurn,
  kBlendHardLight,
  kBlendSoftLight,
  kBlendVividLight,
  kBlendLinearLight,
  kBlendPinLight,
};
inline constexpr int kBlendModeCount = 19;
inline constexpr int kBlendSlots = 40;  // 2 x mode + (opacity >> 8); 38 and 39 stay empty

// Process-wide lookup tables, each filled once and read-only afterwards: the
// clamp and share tables at start-up, a mode's table and the alpha tables when
// a mode that reads them is first picked. [s][d]: row = source byte.
struct BlendLookupTables {
  uint8_t mode[kBlendModeCount][256][256];  // modes 3..18 filled
  uint8_t add_clamp[511];                   // [i] = min(i, 255); add reads [s + d]
  uint8_t sub_clamp[511];                   // [i] = max(i - 255, 0); subtract reads [s - d + 255]
  int16_t alpha_scale256[257][512];         // [a][x] = a x (x - 255) / 256
  int16_t alpha_scale255[257][512];         // [a][x] = a x (x - 255) / 255
  uint8_t product255[256][256];             // a x b / 255
  uint16_t share[256][256];                 // [o][s] = 256 x s / o; row 0 all 0
};
extern BlendLookupTables gBlendTables;

// The mask weights of the layer being composed (rewritten for each masked layer
// before its rows are blended, read by the kernels).
struct BlendMaskState {
  int32_t curve[256] = {};
};
extern BlendMaskState gBlendMask;
void BlendResetState();

// Row kernels. n is the row length in bytes (whole pixels). Plain and alpha
// kernels take the opacity (the full-opacity ones ignore it); mask kernels read
// byte 0 of each mask pixel.
using BlendRowFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t n);
using BlendMaskRowFn = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t level, int32_t softness,
                                int32_t n);
struct BlendKernelTables {
  BlendRowFn plain[kBlendSlots];           // without source alpha
  BlendRowFn alpha[kBlendSlots];           // weighted by source alpha
  BlendMaskRowFn mask[kBlendSlots];        // weighted by a mask
  BlendMaskRowFn mask_alpha[kBlendSlots];  // mask and source alpha (even slots only)
};
extern BlendKernelTables gBlendKernels;

// Fills the four kernel tables, the share and clamp tables (start-up).
void BlendInitKernelTables();
// Fills the alpha-scale and product tables, once (a pick of a mode that reads
// them does it).
void BlendInitAlphaTables();
// Fills every table, the per-mode ones included, for code that reads the
// tables without picking a kernel (tests, benchmarks).
void BlendInitTables();

// The kernel for a layer, bounded where it is used: mode and opacity come from
// scripts and save files. A mode outside 0..18 gives null (the layer is
// skipped); the opacity is held to 0..256. The first pick of a mode fills the
// tables its kernels read (safe from any thread).
BlendRowFn BlendPickPlain(int mode, int opacity);
BlendRowFn BlendPickAlpha(int mode, int opacity);
BlendMaskRowFn BlendPickMask(int mode, int opacity);
BlendMaskRowFn BlendPickMaskAlpha(int mode);

// Writes the mask curve for a layer's opacity, mask level and mask softness.
void ComposeBuildMaskCurve(int16_t opacity, int16_t level, int16_t softness);

// Kernel names by table (0 plain, 1 alpha, 2 mask, 3 mask x alpha) and slot, for
// benchmarks and diagnostics; "" for an empty slot.
const char* BlendKernelName(int table, int slot);
