// The effect, the GPU frame of window 0's layer tree, the layer drawing with its
// blend states, the read-back into the offscreen copy layer, and the matrices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/trace.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "image/layer.h"
#include "image/picture.h"
#include "platform/message_box.h"
#include "common/sjis_text.h"
#include "render/gpu.h"
#include "render/render.h"

namespace {

// Converts degree angles to radians, both for the layer angles in GpuDrawLayer and for the
// rotation in EmoteSetTransforms.
constexpr double kPi = 3.14159265358979323846;

// Views a node's payload as its layer record. A null node gives null, so calls can be chained on
// lookups that may fail.
LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }
// Returns the i-th texture of a layer's tile grid, with slots numbered row by row. GpuDrawLayer
// stops before slot 256.
d3d::Texture* Tile(const LayerRecord* r, int i) { return static_cast<d3d::Texture*>(r->textures[i]); }

// ---- The effect as data: parameters, samplers, one technique of four passes ----
enum class ParamKind { kTexture, kFloat, kFloat2 };
// One named effect parameter. The setters refuse a parameter whose kind does not match the value
// they are given.
struct ParamEntry {
  const char* name;
  ParamKind kind;
};
// The order is load-bearing. EffectSetTexture stores at index p - kParams, so the three textures
// fill textures[0..2]. EffectSetFloat tells alpha, fade and fade2 apart by the addresses of
// entries 3, 4 and 5.
constexpr ParamEntry kParams[] = {
    {"TV_Texture1", ParamKind::kTexture}, {"TV_Texture2", ParamKind::kTexture}, {"TV_Texture3", ParamKind::kTexture},
    {"TV_AlphaVal", ParamKind::kFloat},   {"TV_FadeVal", ParamKind::kFloat},    {"TV_FadeVal2", ParamKind::kFloat},
    {"TV_TexSize", ParamKind::kFloat2},   {"TV_TexDiffU", ParamKind::kFloat2},  {"SharpN", ParamKind::kFloat2},
};
// The passes sample with the filters the frame sets on samplers 0 and 1, so a
// transition at its end shows its picture exactly; the effect's own filter
// choices are kept here as its data.
struct SamplerEntry {
  const char* name;
  const char* texture;
  uint32_t min_filter, mag_filter;
};
// GpuCreateEffect refuses to create the effect unless each texture named here is a texture entry
// of kParams.
constexpr SamplerEntry kSamplers[] = {{"Samp1", "TV_Texture1", d3d::kFilterLinear, d3d::kFilterLinear},
                                      {"Samp2", "TV_Texture2", d3d::kFilterLinear, d3d::kFilterLinear},
                                      {"Samp3", "TV_Texture3", d3d::kFilterPoint, d3d::kFilterPoint}};
struct TechniqueEntry {
  const char* name;
  const char* passes[4];
};
// Only one technique exists, so EffectGetTechniqueByName can only return 0 or -1.
constexpr TechniqueEntry kTechniques[] = {{"TV_ShaderTest1", {"Pass0", "Pass1", "Pass2", "Pass3"}}};

// A linear search by exact name. A null name matches nothing.
const ParamEntry* FindParam(const char* name) {
  for (const ParamEntry& p : kParams)
    if (name && std::strcmp(p.name, name) == 0) return &p;
  return nullptr;
}

// The device's per-pixel callback, installed by EffectBeginPass for passes 0 and 1. The context is
// gGpu.effect, so the shader always reads the values most recently set on it. Pass 0 gives the
// crossfade and any other pass gives the mask wipe.
void ShadeWithEffect(const float t1[4], const float t2[4], const void* context, float out[4]) {
  const auto& e = *static_cast<const GpuEffect*>(context);
  if (e.pass == 0) EffectPass0(t1, t2, e, out);
  else EffectPass1(t1, t2, e, out);
}

// ---- Blend states by mode ----
struct StageSet {
  int stage;
  const char* state;
  uint32_t value;
};
using namespace d3d;
// Mode 0 takes colour from the texture and multiplies texture alpha by the texture factor.
// ApplyBlendStates puts the opacity in the factor's top byte, so opacity 128 becomes factor
// 0x80000000.
constexpr StageSet kMode0[] = {
    {0, "COLOROP", kOpSelectArg1}, {0, "COLORARG1", kArgTexture}, {1, "COLOROP", kOpSelectArg1},
    {1, "COLORARG1", kArgTexture}, {0, "ALPHAOP", kOpModulate},   {0, "ALPHAARG1", kArgTexture},
    {0, "ALPHAARG2", kArgTFactor}, {1, "ALPHAOP", kOpDisable},    {2, "COLOROP", kOpDisable}};
// Mode 1 multiplies texture alpha by the diffuse colour. GpuDrawLayer fills every channel of the
// diffuse with the opacity.
constexpr StageSet kMode1[] = {{0, "COLOROP", kOpSelectArg1}, {0, "COLORARG1", kArgTexture},
                               {1, "COLOROP", kOpDisable},    {0, "ALPHAOP", kOpModulate},
                               {0, "ALPHAARG1", kArgTexture}, {0, "ALPHAARG2", kArgDiffuse},
                               {1, "ALPHAOP", kOpDisable}};
// Colour and alpha are both texture times diffuse. Modes 2, 6 and 9 share this set.
constexpr StageSet kModulateOnly[] = {{0, "COLOROP", kOpModulate},   {0, "COLORARG1", kArgTexture},
                                      {0, "COLORARG2", kArgDiffuse}, {1, "COLOROP", kOpDisable},
                                      {0, "ALPHAOP", kOpModulate},   {0, "ALPHAARG1", kArgTexture},
                                      {0, "ALPHAARG2", kArgDiffuse}, {1, "ALPHAOP", kOpDisable}};
// Stage 1 blends the stage-0 result toward the stage-1 texture by the current alpha. Mode 3 binds
// white there and mode 5 binds black: the colour that leaves the destination unchanged under a
// multiply or a screen blend.
constexpr StageSet kBlendWithStage1Texture[] = {
    {0, "COLOROP", kOpModulate},          {0, "COLORARG1", kArgTexture}, {0, "COLORARG2", kArgDiffuse},
    {1, "COLOROP", kOpBlendCurrentAlpha}, {1, "COLORARG1", kArgCurrent}, {1, "COLORARG2", kArgTexture},
    {0, "ALPHAOP", kOpModulate},          {0, "ALPHAARG1", kArgTexture}, {0, "ALPHAARG2", kArgDiffuse},
    {1, "ALPHAOP", kOpSelectArg1},        {1, "ALPHAARG1", kArgCurrent}};
// Like the stage-1 texture set, but the blend goes toward the texture factor. Mode 7 sets that
// factor to white, which leaves the destination unchanged under a MIN blend.
constexpr StageSet kMode7[] = {
    {0, "COLOROP", kOpModulate},          {0, "COLORARG1", kArgTexture}, {0, "COLORARG2", kArgDiffuse},
    {1, "COLOROP", kOpBlendCurrentAlpha}, {1, "COLORARG1", kArgCurrent}, {1, "COLORARG2", kArgTFactor},
    {0, "ALPHAOP", kOpModulate},          {0, "ALPHAARG1", kArgTexture}, {0, "ALPHAARG2", kArgDiffuse},
    {1, "ALPHAOP", kOpSelectArg1},        {1, "ALPHAARG1", kArgCurrent}};

// Stops at the first state that fails and logs its name. Entries applied before the failure stay
// applied.
template <size_t N>
int ApplyStages(const StageSet (&sets)[N]) {
  for (const StageSet& s : sets)
    if (SetTextureStageState(s.stage, s.state, s.value) != kOk) {
      LogTrace(0, "D3DTSS_%s Error.", s.state);
      return -1;
    }
  return 0;
}

// Short-circuits, so after a failure the later render states keep their previous values.
int ApplyRender(uint32_t src, uint32_t dst, uint32_t op) {
  if (SetRenderState("SRCBLEND", src) != kOk || SetRenderState("DESTBLEND", dst) != kOk ||
      SetRenderState("BLENDOP", op) != kOk) {
    LogTrace(0, "SetRenderState Error.");
    return -1;
  }
  return 0;
}

// Maps a layer's blend mode to stage and render states. Returns -1 on any device failure. Mode 4,
// mode 8 and unlisted modes change nothing.
int ApplyBlendStates(int mode, int opacity) {
  switch (mode) {
    case 0:
      if (ApplyStages(kMode0) != 0) return -1;
      // The opacity goes into the alpha byte of the texture factor that kMode0 multiplies by. For
      // example, 255 gives 0xFF000000.
      if (SetRenderState("TEXTUREFACTOR", static_cast<uint32_t>(opacity) << 24) != kOk) return -1;
      return ApplyRender(kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd);
    case 1: return ApplyStages(kMode1) != 0 ? -1 : ApplyRender(kBlendSrcAlpha, kBlendOne, kBlendOpAdd);
    case 2: return ApplyStages(kModulateOnly) != 0 ? -1 : ApplyRender(kBlendSrcAlpha, kBlendOne, kBlendOpRevSubtract);
    case 3:
      // Multiply: the result is destination times source colour. Transparent texels were blended
      // toward white, so they leave the destination as it is.
      if (ApplyStages(kBlendWithStage1Texture) != 0 || SetTexture(1, gGpu.white) != kOk ||
          SetRenderState("TEXTUREFACTOR", 0xFFFFFFFFu) != kOk)
        return -1;
      return ApplyRender(kBlendZero, kBlendSrcColor, kBlendOpAdd);
    case 5:
      // Screen: destination plus source times (1 - destination).
      if (ApplyStages(kBlendWithStage1Texture) != 0 || SetTexture(1, gGpu.black) != kOk) return -1;
      return ApplyRender(kBlendInvDestColor, kBlendOne, kBlendOpAdd);
    // Per channel, keeps the larger of source and destination.
    case 6: return ApplyStages(kModulateOnly) != 0 ? -1 : ApplyRender(kBlendOne, kBlendOne, kBlendOpMax);
    case 7:
      if (ApplyStages(kMode7) != 0 || SetRenderState("TEXTUREFACTOR", 0xFFFFFFFFu) != kOk) return -1;
      // Per channel, keeps the smaller of source and destination.
      return ApplyRender(kBlendOne, kBlendOne, kBlendOpMin);
    case 9:
      // Result = src*(1-dst) + dst*(1-src).
      return ApplyStages(kModulateOnly) != 0 ? -1 : ApplyRender(kBlendInvDestColor, kBlendInvSrcColor, kBlendOpAdd);
    default: return 0;  // the previous draw's states stay
  }
}

// Choice 0 gives point filtering, choice 2 gives anisotropic, and any other value gives linear.
uint32_t FilterOf(int choice) {
  switch (choice) {
    case 0: return kFilterPoint;
    case 2: return kFilterAnisotropic;
    default: return kFilterLinear;
  }
}

}  // namespace

// Sets samplers 0 and 1, the two textures the draws bind. Entries 0, 1 and 2 of sampler_filters
// give the mag, min and mip filters, and a mip choice of 255 turns mipmapping off. A failed
// setting is only logged and the loop goes on.
void GpuApplySamplerFilters() {
  for (int s = 0; s < 2; ++s) {
    if (SetSamplerState(s, "MAGFILTER", FilterOf(gRender.sampler_filters[0])) != kOk)
      LogTrace(0, "D3DSAMP_MAGFILTER Error.");
    if (SetSamplerState(s, "MINFILTER", FilterOf(gRender.sampler_filters[1])) != kOk)
      LogTrace(0, "D3DSAMP_MINFILTER Error.");
    const int mip = gRender.sampler_filters[2];
    if (SetSamplerState(s, "MIPFILTER", mip == 255 ? kFilterNone : FilterOf(mip)) != kOk)
      LogTrace(0, "D3DSAMP_MIPFILTER Error.");
  }
}

// ---- Effect ----
void EffectPass0(const float t1[4], const float t2[4], const GpuEffect& e, float out[4]) {
  const float keep = 1.0f - e.fade;  // the effect's preshader constant
  // A linear mix: fade 0 gives t1 and fade 1 gives t2. For example, fade 0.25 yields 0.75*t1 +
  // 0.25*t2, and alpha is then scaled by TV_AlphaVal.
  for (int i = 0; i < 4; ++i) out[i] = t1[i] * keep + t2[i] * e.fade;
  out[3] *= e.alpha;
}

void EffectPass1(const float t1[4], const float t2[4], const GpuEffect& e, float out[4]) {
  // Mask wipe. Visibility grows with fade, falls as the mask's channel rises, and fade2 steepens
  // the edge. For example, fade 0.5 and fade2 4 give k = clamp(1.6) = 1 where the mask is 0.2, and
  // 0.2 where the mask is 0.9.
  const float k = std::clamp((e.fade - 0.5f * t2[2]) * e.fade2, 0.0f, 1.0f);  // t2[2] is red
  // Only alpha is masked; colour comes straight from the first texture.
  for (int i = 0; i < 3; ++i) out[i] = t1[i];
  out[3] = t1[3] * k * e.alpha;
}

// Bilinear filtering with sharpened weights. Taps are top-left, top-right, bottom-left,
// bottom-right. Each fraction is pushed away from 0.5 by sharp_n, so f 0.6 with n 3 gives weight
// 0.8, and n 1 gives plain bilinear.
void EffectPass2(const float taps[4][4], const float f[2], const GpuEffect& e, float out[4]) {
  float w[2];
  for (int a = 0; a < 2; ++a) w[a] = std::clamp((f[a] - 0.5f) * e.sharp_n[a] + 0.5f, 0.0f, 1.0f);
  for (int i = 0; i < 4; ++i) {
    const float top = taps[0][i] * (1 - w[0]) + taps[1][i] * w[0];
    const float bottom = taps[2][i] * (1 - w[0]) + taps[3][i] * w[0];
    out[i] = std::clamp(top + (bottom - top) * w[1], 0.0f, 1.0f);
  }
}

// Bicubic over a 4×4 row-major block, with f[0] weighting columns and f[1] weighting rows. The
// weights sum to 1: x=0 gives 0, 1, 0, 0, and x=0.5 gives -0.125, 0.625, 0.625, -0.125. The output
// is not clamped, so it can leave 0..1.
void EffectPass3(const float taps[16][4], const float f[2], float out[4]) {
  float w[2][4];
  for (int a = 0; a < 2; ++a) {
    const float x = f[a], x2 = x * x, x3 = x2 * x;
    w[a][0] = -x + 2 * x2 - x3;
    w[a][1] = 1 - 2 * x2 + x3;
    w[a][2] = x + x2 - x3;
    w[a][3] = -x2 + x3;
  }
  for (int i = 0; i < 4; ++i) {
    float sum = 0;
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) sum += taps[row * 4 + col][i] * w[0][col] * w[1][row];
    out[i] = sum;
  }
}

// Returns the technique's index, or -1 for an unknown or null name.
int EffectGetTechniqueByName(const char* name) {
  for (size_t i = 0; i < std::size(kTechniques); ++i)
    if (name && std::strcmp(kTechniques[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

int EffectSetTechnique(int technique) {
  if (!gGpu.effect.created || technique < 0 || technique >= static_cast<int>(std::size(kTechniques)) ||
      FailNow("SetTechnique"))
    return -1;
  gGpu.effect.technique = technique;
  return 0;
}

// Needs a created effect with a technique set, and refuses while already begun. GpuRenderFrame
// therefore relies on the previous frame's GpuEffectEnd having cleared begun.
int EffectBegin() {
  if (!gGpu.effect.created || gGpu.effect.technique < 0 || gGpu.effect.begun || FailNow("Begin")) return -1;
  gGpu.effect.begun = true;
  return 0;
}

int EffectBeginPass(int pass) {
  GpuEffect& e = gGpu.effect;
  Device* d = gD3dState.device.get();
  // Needs a device, a begun effect and no open pass. Any pass from 0 to 3 is accepted.
  if (!d || !e.begun || e.pass >= 0 || pass < 0 || pass > 3 || FailNow("BeginPass")) return -1;
  e.pass = pass;
  // Passes 2 and 3 are never begun by the layer drawing; only 0 and 1 shade draws.
  if (pass <= 1) {
    d->pass.pass = pass;
    d->pass.shade = ShadeWithEffect;
    d->pass.context = &gGpu.effect;
  }
  return 0;
}

// Clearing the device's pass parameters makes later draws unshaded. Returns -1 when no pass is
// open.
int EffectEndPass() {
  GpuEffect& e = gGpu.effect;
  if (e.pass < 0) return -1;
  e.pass = -1;
  if (Device* d = gD3dState.device.get()) d->pass = PassParams{};
  return 0;
}

int EffectEnd() {
  if (!gGpu.effect.begun) return -1;
  // An open pass is closed first, so its shader callback does not outlive the effect.
  if (gGpu.effect.pass >= 0) EffectEndPass();
  gGpu.effect.begun = false;
  return 0;
}

// Stores the texture pointer in the parameter's slot, 0 to 2. The device sees it only after
// EffectCommitChanges.
int EffectSetTexture(const char* name, const Texture* t) {
  const ParamEntry* p = FindParam(name);
  if (!gGpu.effect.created || !p || p->kind != ParamKind::kTexture || FailNow("EffectSetTexture")) return -1;
  gGpu.effect.textures[p - kParams] = t;
  return 0;
}

int EffectSetFloat(const char* name, float value) {
  const ParamEntry* p = FindParam(name);
  if (!gGpu.effect.created || !p || p->kind != ParamKind::kFloat || FailNow("SetFloat")) return -1;
  GpuEffect& e = gGpu.effect;
  (p == &kParams[3] ? e.alpha : p == &kParams[4] ? e.fade : e.fade2) = value;
  return 0;
}

// Copies textures 0 and 1 to the device only while pass 0 or 1 is open. Outside a pass it copies
// nothing, yet still returns 0.
int EffectCommitChanges() {
  GpuEffect& e = gGpu.effect;
  Device* d = gD3dState.device.get();
  if (!d || !e.created || FailNow("CommitChanges")) return -1;
  if (e.pass >= 0 && e.pass <= 1) {
    d->pass.tex1 = e.textures[0];
    d->pass.tex2 = e.textures[1];
  }
  return 0;
}

// Each failure shows a message box and returns -1. If the technique lookup or setting fails,
// created is already true and the effect is left without the requested technique.
int GpuCreateEffect() {
  if (!gD3dState.device || FailNow("D3DXCreateEffect")) {
    ShowMessageBox("", "%s", "[エラー] Shader Init Error."_sj);
    return -1;
  }
  // The effect is data: every sampler must read a texture parameter of it.
  for (const SamplerEntry& sampler : kSamplers) {
    const ParamEntry* p = FindParam(sampler.texture);
    if (!p || p->kind != ParamKind::kTexture) {
      ShowMessageBox("", "%s", "[エラー] Shader Init Error."_sj);
      return -1;
    }
  }
  // Resetting the whole effect drops any textures, floats, pass and begun state from an earlier
  // device.
  gGpu.effect = GpuEffect{};
  gGpu.effect.created = true;
  const int t = EffectGetTechniqueByName(gGpu.technique_name.c_str());
  if (t < 0) {
    ShowMessageBox("", "%s", "指定されたテクニック名が見つかりませんでした。"_sj);
    return -1;
  }
  if (EffectSetTechnique(t) != 0) {
    ShowMessageBox("", "%s", "指定されたテクニックが設定できませんでした。"_sj);
    return -1;
  }
  return 0;
}

// Always returns 0. It ends the effect only if one was created.
int GpuEffectEnd() {
  if (gGpu.effect.created) EffectEnd();
  return 0;
}

// ---- Vertices and matrices ----
void GpuMakeVertex(Vertex* v, uint32_t colour, float x, float y, float z, float u, float v_coord) {
  // A pre-transformed screen-space vertex (rhw 1) with one texture coordinate pair. Other fields
  // keep what the caller put there.
  v->x = x;
  v->y = y;
  v->z = z;
  v->rhw = 1.0f;
  v->diffuse = colour;
  v->tex[0][0] = u;
  v->tex[0][1] = v_coord;
}

void GpuSetupTransform(Vertex v[4], float dx, float dy, float dz) {
  // Translates all four vertices of a quad by the same offset.
  for (int i = 0; i < 4; ++i) v[i].x += dx, v[i].y += dy, v[i].z += dz;
}

// The signed fractional part, truncated to 16.16 fixed point. For example, 10.75 gives 704512 -
// 10*65536 = 49152, which is 0.75; -0.5 gives -0.5, because truncation keeps the sign.
double GpuFixedFraction(double position) {
  const double p = std::trunc(position * 65536.0);
  return (p - std::trunc(p / 65536.0) * 65536.0) / 65536.0;
}

Mat4 MatIdentity() {
  Mat4 m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
  return m;
}

// A row-major product. With row vectors multiplied on the left, the result applies a first and
// then b.
Mat4 MatMultiply(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// The translation sits in row 3, as the row-vector convention requires.
Mat4 MatTranslation(float x, float y, float z) {
  Mat4 m = MatIdentity();
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

// Under v*M, a positive angle turns y toward z.
Mat4 MatRotationX(float a) {
  Mat4 m = MatIdentity();
  m.m[1][1] = std::cos(a), m.m[1][2] = std::sin(a), m.m[2][1] = -std::sin(a), m.m[2][2] = std::cos(a);
  return m;
}

Mat4 MatRotationY(float a) {
  Mat4 m = MatIdentity();
  m.m[0][0] = std::cos(a), m.m[0][2] = -std::sin(a), m.m[2][0] = std::sin(a), m.m[2][2] = std::cos(a);
  return m;
}

Mat4 MatRotationZ(float a) {
  Mat4 m = MatIdentity();
  m.m[0][0] = std::cos(a), m.m[0][1] = std::sin(a), m.m[1][0] = -std::sin(a), m.m[1][1] = std::cos(a);
  return m;
}

// Roll about z, then pitch about x, then yaw about y.
Mat4 MatRotationYawPitchRoll(float yaw, float pitch, float roll) {
  // With row vectors, the left operand of each product is applied first.
  return MatMultiply(MatMultiply(MatRotationZ(roll), MatRotationX(pitch)), MatRotationY(yaw));
}

// Builds a left-handed view: z points from eye to at, x = up × z, and y = z × x. The last row
// moves the eye to the origin. A zero-length vector is left as it is, so eye equal to at yields a
// zero z axis.
Mat4 MatLookAtLH(const float eye[3], const float at[3], const float up[3]) {
  auto norm = [](float v[3]) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
  };
  auto cross = [](const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  auto dot = [](const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  norm(z);
  float x[3];
  cross(up, z, x);
  norm(x);
  float y[3];
  cross(z, x, y);
  Mat4 m = MatIdentity();
  for (int i = 0; i < 3; ++i) m.m[i][0] = x[i], m.m[i][1] = y[i], m.m[i][2] = z[i];
  m.m[3][0] = -dot(x, eye), m.m[3][1] = -dot(y, eye), m.m[3][2] = -dot(z, eye);
  return m;
}

// The world matrix rotates by -angle degrees about z. The eye sits height/2 in front of the z=0
// plane, looking along -z. The projection scales x by height/width and makes w the depth, so at
// depth height/2 a plane of width×height units fills the view.
void EmoteSetTransforms(float width, float height, float x, float y, float angle) {
  if (!gD3dState.device) return;
  if (width == 0 || height == 0) width = height = 1;  // a flat view would divide by 0
  const Mat4 world = MatMultiply(MatIdentity(), MatRotationZ(static_cast<float>(-2 * kPi * angle / 360)));
  const float eye[3] = {-0.5f - x, 0.5f - y, height / 2}, at[3] = {-0.5f - x, 0.5f - y, height / 2 - 1},
              up[3] = {0, -1, 0};
  Mat4 view = MatLookAtLH(eye, at, up);
  // Negates only how world x enters view x. The translation row is kept as computed.
  view.m[0][0] = -view.m[0][0];
  Mat4 projection{};
  projection.m[0][0] = height / width;
  projection.m[1][1] = 1;
  projection.m[2][2] = 1;
  projection.m[2][3] = 1;
  // Slots 0, 1 and 2 receive world, view and projection, in that order.
  SetTransform(0, &world.m[0][0]);
  SetTransform(1, &view.m[0][0]);
  SetTransform(2, &projection.m[0][0]);
}

// ---- Drawing ----
int GpuClear() {
  // Clears to transparent black. A failure is only logged, and the function always returns 0.
  if (Clear(0x00000000u) != kOk) LogTrace(0, "D3D Clear Error.");
  return 0;
}

// Copies the surface into the readback surface, then copies its rows into pixels. Rows are 4 bytes
// per pixel, with a destination stride of width*4 and a source stride of the locked pitch. Every
// path returns 0; failures are only logged.
int GpuCaptureScreen(Surface* surface, uint8_t* pixels, int width, int height) {
  if (!gD3dState.device || !surface || !gGpu.readback || !pixels || width < 1 || height < 1) {
    LogTrace(0, "GetRenderTargetData Error.");
    return 0;
  }
  if (GetRenderTargetData(surface, gGpu.readback) != kOk) {
    LogTrace(0, "GetRenderTargetData Error.");
    return 0;
  }
  uint8_t* bits = nullptr;
  int pitch = 0;
  if (LockRect(gGpu.readback, &bits, &pitch) != kOk) {
    LogTrace(0, "LockRect Error.");
    return 0;
  }
  // The smaller of the two sizes: neither the surface nor the picture is overrun.
  const int w = std::min(width, gGpu.readback->width), h = std::min(height, gGpu.readback->height);
  for (int y = 0; y < h; ++y)
    std::memcpy(pixels + static_cast<size_t>(y) * width * 4, bits + static_cast<size_t>(y) * pitch,
                static_cast<size_t>(w) * 4);
  if (UnlockRect(gGpu.readback) != kOk) LogTrace(0, "UnlockRect Error.");
  return 0;
}

// Draws each tile of R as one four-vertex strip, with M as the mask partner or S as the crossfade
// partner. The last argument is unused. Returns 0 when there is nothing to draw, and -1 after a
// texture, blend-state or draw failure, which ends the tile loop.
int GpuDrawLayer(LayerRecord* R, LayerRecord* M, LayerRecord* S, int opacity_on, int mode, int) {
  if (!R || !R->textures[0] || !gD3dState.device) return 0;
  // With opacity turned off, layers draw with opacity 0.
  const int opacity = opacity_on ? std::clamp<int>(R->opacity, 0, 255) : 0;
  // A layer whose content a loaded player renders is drawn unmoved, unrotated and at 100 percent.
  const bool player = GpuEmoteLoaded() && R->content_kind == 2;
  // Positions in double: hundredths of a pixel keep their fraction exactly.
  const double fine_x = player ? 0 : R->fine_x / 100.0, fine_y = player ? 0 : R->fine_y / 100.0;
  // The zoom fields are in hundredths of a percent. For example, 15000 becomes 150, so a 256-pixel
  // tile is drawn 384 pixels wide.
  const double zoom_x = player ? 100 : R->zoom_x / 100.0, zoom_y = player ? 100 : R->zoom_y / 100.0;
  double angle[3];
  for (int i = 0; i < 3; ++i) angle[i] = player ? 0 : R->renderer_floats[i] / 100.0;
  const double anchor_x = R->renderer_i64[0] / 100.0, anchor_y = R->renderer_i64[1] / 100.0;
  // In the listed modes the diffuse carries the opacity in every channel: 200 gives 0xC8C8C8C8.
  // Other modes get opaque black.
  const bool colour_mode = mode <= 3 || mode == 5 || mode == 6 || mode == 7 || mode == 9 || mode == 98 || mode == 100;
  const uint32_t o = static_cast<uint32_t>(opacity);
  const uint32_t colour = colour_mode ? (o << 24 | o << 16 | o << 8 | o) : 0xFF000000u;
  enum { kNone, kCrossfade, kWipe } pass = kNone;
  // The mask wipe needs both a resolved mask layer and a positive softness. Otherwise a second
  // layer chooses the crossfade.
  if (M && R->mask_softness > 0) {
    if (EffectBeginPass(1) != 0) LogTrace(0, "HLSL BeginPass1 Error.");
    pass = kWipe;
  } else if (S) {
    if (gGpu.effect.created && EffectBeginPass(0) != 0) LogTrace(0, "HLSL BeginPass0 Error.");
    pass = kCrossfade;
  }
  const Mat4 rot =
      MatRotationYawPitchRoll(static_cast<float>(angle[0] * kPi / 180), static_cast<float>(angle[1] * kPi / 180),
                              static_cast<float>(angle[2] * kPi / 180));
  int result = 0;
  // The half-pixel shift puts texel centres on pixel centres.
  double top = fine_y - 0.5;
  for (int r = 0; r < R->tile_rows && result == 0; ++r) {
    const int th = R->tile_heights[r];
    double left = fine_x - 0.5;
    const double h = th * (zoom_y / 100.0);
    for (int c = 0; c < R->tile_columns && result == 0; ++c) {
      const int tw = R->tile_widths[c];
      const double w = tw * (zoom_x / 100.0);
      const int slot = r * R->tile_columns + c;
      // Once slot 256 is reached, every later row also breaks at its first column.
      if (slot >= 256) break;
      // The sub-pixel part of each edge shifts u and v slightly. For example, left 10.25 on a
      // 256-wide tile gives 0.25/256/4 ≈ 0.00024.
      const double du_l = GpuFixedFraction(left) / tw / 4, du_r = GpuFixedFraction(left + w) / tw / 4;
      const double dv_t = GpuFixedFraction(top) / th / 4, dv_b = GpuFixedFraction(top + h) / th / 4;
      Vertex v[4] = {};
      // Strip order: bottom-left, bottom-right, top-left, top-right, with u and v running 0 to 1
      // plus those offsets.
      GpuMakeVertex(&v[0], colour, float(left), float(top + h), 0, float(du_l), float(1 + dv_b));
      GpuMakeVertex(&v[1], colour, float(left + w), float(top + h), 0, float(1 + du_r), float(1 + dv_b));
      GpuMakeVertex(&v[2], colour, float(left), float(top), 0, float(du_l), float(dv_t));
      GpuMakeVertex(&v[3], colour, float(left + w), float(top), 0, float(1 + du_r), float(dv_t));
      if (angle[0] != 0 || angle[1] != 0 || angle[2] != 0) {
        // Rotation happens about the anchor: the anchor is moved to the origin, rotated, then
        // moved back.
        GpuSetupTransform(v, float(-anchor_x), float(-anchor_y), 0);
        for (Vertex& p : v) {
          const float in[4] = {p.x, p.y, p.z, 1};
          float out[3] = {};
          for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k) out[j] += in[k] * rot.m[k][j];
          p.x = out[0], p.y = out[1], p.z = out[2];
        }
        GpuSetupTransform(v, float(anchor_x), float(anchor_y), 0);
      }
      Texture* mine = Tile(R, slot);
      // The partner tile is taken at the same slot, so M and S are expected to have at least as
      // many tiles as R.
      Texture* partner = pass == kWipe ? Tile(M, slot) : pass == kCrossfade ? Tile(S, slot) : nullptr;
      if (SetTexture(2, nullptr) != kOk || SetTexture(0, mine) != kOk || SetTexture(1, partner) != kOk) {
        LogTrace(0, "SetTexture Error.");
        result = -1;
        break;
      }
      // This must follow the SetTexture calls, because modes 3 and 5 replace stage 1's partner
      // with white or black.
      if (ApplyBlendStates(mode, opacity) != 0) {
        result = -1;
        break;
      }
      if (pass != kNone) {
        int bad = EffectSetTexture("TV_Texture1", mine);
        if (partner) bad |= EffectSetTexture("TV_Texture2", partner);
        if (bad) LogTrace(0, "HLSL SetTexture Error.");
        // Dividing by 256 means full opacity 255 gives 0.996.
        bad = EffectSetFloat("TV_AlphaVal", opacity / 256.0f);
        if (pass == kCrossfade) {
          bad |= EffectSetFloat("TV_FadeVal", R->renderer_value / 256.0f);
        } else {
          const double L = R->mask_level, s = R->mask_softness;
          // For example, mask_level 128 with softness 64 gives 128*(4+128)/65536 ≈ 0.258 for
          // TV_FadeVal and 64 for TV_FadeVal2.
          bad |= EffectSetFloat("TV_FadeVal", static_cast<float>(L * (256.0 / s + 128) / 65536.0));
          bad |= EffectSetFloat("TV_FadeVal2", static_cast<float>(s));
        }
        if (bad) LogTrace(0, "HLSL SetFloat Error.");
        if (EffectCommitChanges() != 0) LogTrace(0, "HLSL CommitChanges Error.");
      }
      // A failed draw still advances left; the loop condition then stops the remaining tiles.
      if (DrawStrip4(v) != kOk) {
        LogTrace(0, "DrawPrimitiveUP E2.");
        result = -1;
      }
      left += w;
    }
    top += h;
  }
  // The pass is closed even after an error, so the next layer can begin its own pass.
  if (pass != kNone && EffectEndPass() != 0) LogTrace(0, "HLSL g_lpEffect Error.");
  return result;
}

// Draws a node's children in sibling order and recurses into groups before drawing the group's own
// record. A child without a record or pixels stops its remaining siblings. Only a path failure
// returns -1, and the callers ignore that.
int GpuRenderTree(ObjectNode* node) {
  LayerRecord* rec = Rec(node);
  if (!node || !rec || !rec->pixels) return 0;
  ObjectNode* child = LayerNthChild(node, 0);
  // Counting steps against child_count bounds the walk even if the sibling links run longer.
  for (uint64_t steps = 0; child && steps <= node->child_count; ++steps, child = child->next_sibling) {
    if (child->kind == kObjGroup) GpuRenderTree(child);
    LayerRecord* r = Rec(child);
    if (!r) return 0;
    if (r->content_kind == 0 || !r->visible || r->opacity == 0) continue;
    if (!r->pixels) return 0;
    // A player layer is first drawn by its hook into tile 0, over a grey clear, and the back
    // buffer is restored afterwards. A failed redirect is logged only once while the flag stays
    // set.
    if (GpuEmoteLoaded() && r->content_kind == 2 && r->textures[0]) {
      Texture* t = Tile(r, 0);
      if (SetRenderTarget(&t->level0) != kOk && !gGpu.set_target_error_traced) {
        gGpu.set_target_error_traced = true;
        LogTrace(0, "SetRenderTarget Error.");
      }
      Clear(0x00808080u);
      if (gGpu.hooks.draw_player) gGpu.hooks.draw_player(r);
      SetRenderTarget(gGpu.back_buffer);
    }
    LayerRecord* partners[2] = {nullptr, nullptr};
    const char* names[2] = {r->mask_name, r->second_name};
    for (int i = 0; i < 2; ++i) {
      // An empty name means no partner. A name that is not found gives a null partner, so the
      // plain draw is used.
      if (!names[i][0]) continue;
      std::string path;
      if (ObjNormalizePath(&path, names[i], gObjTrees.layer_base_path ? gObjTrees.layer_base_path : "", 1) < 0)
        return -1;
      partners[i] = Rec(ObjFindByPath(gObjTrees.layer_root, path.c_str(), 2));
    }
    // Each layer draws with opacity on and its own blend mode. A failure does not stop the
    // siblings.
    GpuDrawLayer(r, partners[0], partners[1], 1, r->blend_mode, 0);
  }
  return 0;
}

int GpuRenderFrame() {
  ObjectNode* copy = gLayers.offscreen_copy_layer;
  if (!gDrawing.gpu_only && !copy) return 0;
  if (!gD3dState.device && !gDrawing.gpu_drawing) return 0;
  // At most one rebuild per frame: a device that is lost again right after its
  // rebuild waits for the next frame.
  for (int rebuilt = 0;;) {
    // The device not being reset, or a pending request, calls for a rebuild. exchange(0) consumes
    // the request even when the frame then returns without rebuilding.
    const int32_t level = TestCooperativeLevel();
    bool due = level == kDeviceNotReset;
    if (gDrawing.gpu_reset_pending.exchange(0) == 1) due = true;
    if (!due) break;
    if (gDrawing.gpu_drawing != 1 || rebuilt) return 0;
    LogTrace(0, "-------------------- Direct3D 初期化します."_sj);
    // Players are released before the reset. The view is rebuilt afterwards, and a full redraw is
    // requested.
    if (GpuEmoteLoaded() && gGpu.hooks.release_players) gGpu.hooks.release_players();
    if (GpuResetDevice() != 0) return 0;
    if (GpuEmoteLoaded()) {
      if (gGpu.hooks.reset_view) gGpu.hooks.reset_view();
      gDrawing.redraw_pending = 1;
    }
    rebuilt = 1;
  }
  if (!gD3dState.device) return 0;
  // gpu_only 0 runs the effect and captures the frame. gpu_only 1 draws without the effect and
  // restores the back buffer at the end. Any other value draws without the effect and returns
  // straight after the scene.
  if (gDrawing.gpu_only != 1) SetRenderTarget(gGpu.back_buffer);
  GpuClear();
  if (BeginScene() != kOk) LogTrace(0, "D3D BeginScene Error.");
  if (gDrawing.gpu_only == 0) {
    if (EffectBegin() != 0) LogTrace(0, "HLSL Begin Error.");
    GpuApplySamplerFilters();
  }
  // Only window 0's layer tree is drawn.
  WindowContext* c = gWinRecords.windows[0];
  GpuRenderTree(c ? c->root : nullptr);
  if (gDrawing.gpu_only == 0) GpuEffectEnd();
  if (EndScene() != kOk) LogTrace(0, "D3D EndScene Error.");
  if (gDrawing.gpu_only == 1) {
    SetRenderTarget(gGpu.back_buffer);
    return 0;
  }
  if (gDrawing.gpu_only != 0) return 0;
  LayerRecord* r = Rec(copy);
  // The copy goes into the block the layer owns, never further than the frame.
  if (c && r && r->owned_block && r->width == c->client_width && r->height == c->client_height)
    GpuCaptureScreen(gGpu.back_buffer, r->owned_block, r->width, r->height);
  return 0;
}
