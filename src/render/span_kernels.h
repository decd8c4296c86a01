// The span kernels: every inner loop over pixels or plain memory goes through
// one table of 26 kernels, filled once at start-up for the processor. Two kernel
// sets exist (the MMX set and the integer-SSE set); they compute the same
// operations but, in a few places, not the same bits, and each set's bits are
// part of the engine's output. Every kernel exists as a plain scalar reference
// and as a vector form (SSE2 intrinsics) that writes the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Processor features ------------------------------------------------------------
struct CpuFeatures {
  uint8_t mmx = 0, now3d = 0, now3d_ext = 0, sse = 0, sse2 = 0, sse3 = 0, ssse3 = 0;
  uint8_t sse41 = 0, sse42 = 0, sse4a = 0, xop = 0;
};

// ---- The kernel table --------------------------------------------------------------
// n is a byte count (signed, never negative); pixel kernels get whole pixels.
using SpanZeroFn = void (*)(uint8_t* dst, int32_t n);
using SpanFillBytesFn = void (*)(uint8_t* dst, int32_t n, uint8_t value);
using SpanFillDwordsFn = void (*)(uint8_t* dst, int32_t n, uint32_t value);
using SpanBinaryFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t n);
using SpanOpacityFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t n);
using SpanMaskFn = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t level, int32_t softness,
                            int32_t n);
using SpanLerpFn = void (*)(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t weight, int32_t n);
using SpanAverage4Fn = void (*)(uint8_t* dst, const uint8_t* src, int32_t row_width, int32_t count);
using SpanFadeDstOpacityFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t fade, int32_t opacity, int32_t n);

struct SpanKernelTable {
  SpanZeroFn zero;                                   // 0
  SpanFillBytesFn fill_bytes;                        // 1
  SpanFillDwordsFn fill_dwords;                      // 2
  SpanBinaryFn copy;                                 // 3
  SpanOpacityFn blend_opacity;                       // 4
  SpanBinaryFn blend_alpha;                          // 5
  SpanOpacityFn blend_alpha_opacity;                 // 6
  SpanMaskFn blend_mask;                             // 7
  SpanLerpFn lerp;                                   // 8
  SpanBinaryFn add_sat;                              // 9
  SpanOpacityFn add_opacity;                         // 10
  SpanOpacityFn add_alpha;                           // 11 (third argument ignored)
  SpanOpacityFn add_alpha_opacity;                   // 12
  SpanBinaryFn sub_sat;                              // 13 (source minus destination)
  SpanBinaryFn multiply;                             // 14
  SpanBinaryFn screen;                               // 15
  SpanOpacityFn screen_opacity;                      // 16
  SpanBinaryFn max;                                  // 17
  SpanBinaryFn min;                                  // 18
  SpanBinaryFn linear_burn;                          // 19
  SpanBinaryFn linear_light;                         // 20
  SpanAverage4Fn average4;                           // 21
  SpanBinaryFn alpha_over;                           // 22
  SpanOpacityFn alpha_over_opacity;                  // 23
  SpanOpacityFn alpha_over_fade_dst;                 // 24 (third argument: the fade)
  SpanFadeDstOpacityFn alpha_over_fade_dst_opacity;  // 25
};
inline constexpr int kSpanSlotCount = 26;
static_assert(sizeof(SpanKernelTable) == kSpanSlotCount * sizeof(void*));

enum SpanSet : uint8_t { kSpanSetMmx = 1, kSpanSetIsse = 2 };
// The AVX2 form is the SSE2 form with wider source-alpha blends (slots 5 and 6)
// and overlays (slots 22 and 23); only for processors that have AVX2.
enum SpanForm : uint8_t { kSpanFormScalar = 0, kSpanFormSse2 = 1, kSpanFormAvx2 = 2 };

// The kernels of one set in one form (the scalar form is the reference).
SpanKernelTable SpanKernelsOf(SpanSet set, SpanForm form);

// Two source-alpha blends over the same span, one after the other: source 1
// with opacity o1, then source 2 with o2 (256: slot 5, below 256: slot 6).
// The same bytes as the two calls; the AVX2 form blends each block of the span
// with both sources while it is in registers (the compositor's stacked layers).
using SpanAlphaPairFn = void (*)(uint8_t* dst, const uint8_t* src1, int32_t o1, const uint8_t* src2, int32_t o2,
                                 int32_t n);
SpanAlphaPairFn SpanAlphaPairOf(SpanSet set, SpanForm form);

// What start-up chose and the table every caller goes through.
struct SpanState {
  CpuFeatures cpu{};
  SpanSet set = kSpanSetMmx;
  SpanForm form = kSpanFormScalar;
  SpanKernelTable kernels = SpanKernelsOf(kSpanSetMmx, kSpanFormScalar);
  SpanAlphaPairFn alpha_pair = SpanAlphaPairOf(kSpanSetMmx, kSpanFormScalar);
};
extern SpanState gSpan;
void SpanResetState();

// True when the processor flags' ID bit can be toggled (always on x86-64).
bool SpanHasCpuid();
bool SpanHasAvx2();
// Fills gSpan.cpu from the processor.
void SpanDetectCpu();
// Installs one set in the best form the processor has (tests and benchmarks).
void SpanInstall(SpanSet set);
// The engine's zeroed allocation: n bytes cleared through slot 0, or null.
void* SpanAllocZeroed(size_t n);
