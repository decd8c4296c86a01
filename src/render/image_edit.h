// The image-edit command and its operations: pixel filters over a rectangle,
// resampling and canvas changes, rotation about the centre, and operations
// between two or three layers. Each operation either replaces the named
// layer's picture or writes its result into a second layer; every new picture
// goes in through CgReplacePixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CmdArgs;

struct ObjectNode;
struct LayerRecord;

// ---- The command ------------------------------------------------------------------------
int CmdEditCg(const CmdArgs& args);
void ImageEditRegisterCommands();

// ---- Filters -----------------------------------------------------------------------------
// Filter ids as the command passes them.
enum FilterId : int {
  kFilterBrightness = 1,
  kFilterWeightedBlur = 2,
  kFilterBoxBlurH = 3,
  kFilterBoxBlurV = 4,
  kFilterBoxBlurRgba = 5,
  kFilterWeightedBlurAlpha = 6,
  kFilterBoxBlurAlpha = 7,
  kFilterCopyWithAttrs = 8,
  kFilterCopy = 9,
  kFilterShuffle = 10,
  kFilterMirrorH = 11,
  kFilterTonedBlit = 12,
  kFilterThreshold = 19,
  kFilterMosaic = 20,
  kFilterWaveRows = 21,
  kFilterWaveColumns = 22,
  kFilterWaveBoth = 23,
  kFilterFill = 24,
  kFilterAlphaRamp = 27,
  kFilterNegative = 28,
  kFilterBlit = 30,
  kFilterFlipV = 38,
  kFilterSepia = 39,
  kFilterSwirl = 40,
};

// Runs filter id over the inclusive rectangle of A's picture; the result goes
// into A (count 0) or B. 0, or -1 after a report when no result block could
// be had. A without a picture, or an empty rectangle, changes nothing.
int FilterApply(int id, ObjectNode* a, ObjectNode* b, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t value,
                int32_t value2, int count, int mode);

// Everything a filter kernel reads: the source picture (w x h, stride w x 4),
// the inclusive rectangle inside it, and the destination (dw x dh, stride
// dw x 4). In-place kernels get dst == src and dw, dh == w, h.
struct FilterArgs {
  uint8_t* dst = nullptr;
  const uint8_t* src = nullptr;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t w = 0, h = 0;
  int32_t dw = 0, dh = 0;
  int64_t value = 0;
  int32_t value2 = 0;
  uint8_t mode = 0;
  uint8_t alpha_flag = 0;  // A's alpha flag (the blurs average alpha only when set)
};
// The largest value the command takes for filter id, its values running from 0
// (levels, radii, block sizes and rounds 0..256, colours 0..0xFFFFFF, the flags
// 0..1); 0 for a filter that takes every value and is written for any (the
// waves, the swirl, the fill and the alpha ramp).
uint32_t FilterValueMax(int id);
// One kernel by id; false for an id without a kernel (nothing written). A
// value beyond the range the command checks for the filter acts as the nearer
// end of it.
bool FilterRunKernel(int id, const FilterArgs& args);

// The engine's own random numbers for the shuffle: the classic linear
// congruential generator, so a game sees the same sequence on every system.
int ImageEditRand();

// ---- Resizing -----------------------------------------------------------------------------
int CgResample(ObjectNode* a, ObjectNode* b, int64_t fx1, int64_t fy1, int64_t fx2, int64_t fy2, int64_t fine_w,
               int64_t fine_h, int count, int mode);
int CgResizeCanvas(ObjectNode* a, ObjectNode* b, int count, int64_t left, int64_t right, int64_t top, int64_t bottom);
// The methods over plain blocks (src is w x h; dst is dw x dh).
int CgResizeLanczos(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh);
// Where an image operation has a vector form beside its plain one: both write
// the same bytes (the tests compare them); the vector form runs where the
// processor has AVX2 and takes the plain way for whatever it cannot do exactly.
enum class EditForm : uint8_t { kPlain, kVector };
bool EditHasVectorForm();
int CgResizeLanczosForm(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t dw, int32_t dh, EditForm form);
// The division of the vector Lanczos form (where the processor has it): four
// tap sums over a weight sum of 1 .. 2^20 - 1, each truncated toward zero and
// held to 0..255, as the plain form divides them.
void CgLanczosQuotients(const int32_t sums[4], int64_t weight_sum, uint8_t out[4]);
void CgResizeFixedPoint(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                        int32_t h, int32_t dw, int32_t dh);
void CgResizeThreaded(uint8_t* dst, const uint8_t* src, int64_t fx1, int64_t fy1, int64_t fx2, int64_t fy2, int32_t w,
                      int32_t h, int32_t dw, int32_t dh);
double CgLanczos2Weight(double x);

// ---- Rotation -----------------------------------------------------------------------------
int CgRotate(ObjectNode* a, ObjectNode* b, int64_t angle, int count, int mode);
int CgRotateInPlace(ObjectNode* a, ObjectNode* b, int64_t angle, int count, int mode);
// Kernels over blocks of w x h (dst and src distinct).
void CgRotateKernelA(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle);
void CgRotateKernelB(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle);
void CgRotateInPlaceKernel(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle);

// ---- Operations between layers -------------------------------------------------------------
int CgOverlay(ObjectNode* a, ObjectNode* b, int64_t x, int64_t y);
int CgMixWeighted(ObjectNode* a, ObjectNode* b, int64_t x, int64_t y);
int CgBlendMasked(ObjectNode* a, ObjectNode* b, ObjectNode* c, int64_t x, int64_t y, int64_t weight);
int CgKeepDifferent(ObjectNode* a, ObjectNode* b, int64_t x, int64_t y);
int CgKeepEqual(ObjectNode* a, ObjectNode* b, int64_t x, int64_t y);
int CgAutoTrim(ObjectNode* a, ObjectNode* b, int count, uint8_t sides, int8_t threshold);
int CgPasteSprite(ObjectNode* a, ObjectNode* b);
int CgCaptureGpu(ObjectNode* a, ObjectNode* b);
int CgCaptureEnd();

// ---- Workers ------------------------------------------------------------------------------
// Runs body(first, end) over bands of [0, n) on the render workers and returns
// when all are done. Each band writes its own lines only, so the result is the
// same bytes whatever the number of workers.
void EditRunBands(int32_t n, void (*body)(void* context, int32_t first, int32_t end), void* context);
template <typename F>
void EditParallel(int32_t n, F f) {
  EditRunBands(
      n, [](void* c, int32_t first, int32_t end) { (*static_cast<F*>(c))(first, end); }, &f);
}

// ---- State ----------------------------------------------------------------------------------
// Told when an animation player moves from one layer record to another (the
// middleware's list of players names records), installed by the media layer.
using PlayerMoveHook = void (*)(LayerRecord* from, LayerRecord* to);
struct ImageEditState {
  uint32_t rand_state = 1;
  // The swirl's distance table, kept for the size it was built for.
  std::vector<uint16_t> swirl_distances;
  int32_t swirl_w = 0, swirl_h = 0;
  PlayerMoveHook player_moved = nullptr;
};
extern ImageEditState gImageEdit;
void ImageEditResetState();
