// A Direct3D 9 style drawing device computed on the CPU: the subset the GPU
// drawing path uses (textures and surfaces, clear, render targets, fixed-function
// texture stages and blending, and two-triangle strips of pre-transformed
// vertices), with switches that let tests make any call fail.
#pragma once
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace d3d {

// Results in the Direct3D 9 numbering so that callers test them the same way.
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kDeviceLost = static_cast<int32_t>(0x88760868u);
inline constexpr int32_t kDeviceNotReset = static_cast<int32_t>(0x88760869u);
inline constexpr int32_t kOutOfVideoMemory = static_cast<int32_t>(0x8876017Cu);

enum Format : uint32_t { kA8R8G8B8 = 21, kA4R4G4B4 = 26 };

// Texture-stage operations and arguments, blend factors and operations (the
// Direct3D 9 values).
enum TexOp : uint32_t {
  kOpDisable = 1,
  kOpSelectArg1 = 2,
  kOpSelectArg2 = 3,
  kOpModulate = 4,
  kOpBlendCurrentAlpha = 16
};
enum TexArg : uint32_t { kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2, kArgTFactor = 3 };
enum Blend : uint32_t {
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
  kBlendDestColor = 9,
  kBlendInvDestColor = 10
};
enum BlendOp : uint32_t { kBlendOpAdd = 1, kBlendOpRevSubtract = 3, kBlendOpMin = 4, kBlendOpMax = 5 };
enum Filter : uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2, kFilterAnisotropic = 3 };

// 84 bytes: pre-transformed position, colour, eight coordinate pairs.
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float tex[8][2];
};
static_assert(sizeof(Vertex) == 84);

struct Texture;
struct Surface {
  int width = 0, height = 0;
  Format format = kA8R8G8B8;
  bool system_memory = false;
  bool locked = false;
  std::vector<uint8_t> bits;
  int pitch = 0;
  Texture* owner = nullptr;  // level 0 of this texture, or none
};
struct Texture {
  Surface level0;
  bool render_target = false;
  std::string name;
};

// What a test makes the device do. Call names are the device method names.
struct Faults {
  int pixel_shader_version = 20;  // tens: 20 = 2.0
  int max_texture_width = 8192, max_texture_height = 8192;
  int64_t texture_budget = -1;  // bytes of texture memory; -1 unlimited
  bool create_fails = false;    // the device object cannot be made
  bool display_mode_fails = false;
  uint8_t device_fail_mask = 0;            // bit 0 hardware, 1 mixed, 2 software vertex processing
  std::deque<int32_t> cooperative_levels;  // results of the next checks, then kOk
  std::map<std::string, int> fail_after;   // a call fails once it succeeded this often
  std::map<std::string, int> calls;        // successful calls by name
};

// The pixel shader a draw runs instead of the texture stages: it gets the two
// sampled colours (b, g, r, a in 0..1) and writes the output colour.
struct PassParams {
  int pass = -1;  // -1: the texture stages
  const Texture* tex1 = nullptr;
  const Texture* tex2 = nullptr;
  void (*shade)(const float t1[4], const float t2[4], const void* context, float out[4]) = nullptr;
  const void* context = nullptr;
};

struct Device {
  int back_width = 0, back_height = 0;
  uint32_t vertex_processing = 0;  // 1 hardware, 2 mixed, 3 software
  Surface* back_buffer = nullptr;
  Surface* render_target = nullptr;
  const Texture* textures[8] = {};
  uint32_t color_op[3] = {kOpModulate, kOpDisable, kOpDisable};
  uint32_t color_arg1[3] = {kArgTexture, kArgTexture, kArgTexture};
  uint32_t color_arg2[3] = {kArgCurrent, kArgCurrent, kArgCurrent};
  uint32_t alpha_op[3] = {kOpSelectArg1, kOpDisable, kOpDisable};
  uint32_t alpha_arg1[3] = {kArgTexture, kArgTexture, kArgTexture};
  uint32_t alpha_arg2[3] = {kArgCurrent, kArgCurrent, kArgCurrent};
  uint32_t src_blend = kBlendOne, dst_blend = kBlendZero, blend_op = kBlendOpAdd;
  bool alpha_blend = false;
  uint32_t tfactor = 0xFFFFFFFFu;
  uint32_t mag_filter[2] = {kFilterPoint, kFilterPoint};
  uint32_t min_filter[2] = {kFilterPoint, kFilterPoint};
  uint32_t fvf = 0;
  float transforms[3][16] = {};  // world, view, projection
  bool in_scene = false;
  PassParams pass;
  bool use_fast_path = true;  // tests turn the 1:1 copy path off to compare
};

// Whole device state: the objects it made (owned here) and the injected faults.
struct DeviceState {
  Faults faults;
  std::unique_ptr<Device> device;
  std::list<std::unique_ptr<Texture>> textures;
  std::list<std::unique_ptr<Surface>> surfaces;
  int64_t texture_bytes = 0;
};
extern DeviceState gD3dState;
void D3dResetState();

// Counts the call and says whether it is to fail now.
bool FailNow(const char* call);

// Creation (the device object, its display mode, the device).
int32_t Create();
int32_t GetDisplayMode();
int32_t CreateDevice(int width, int height, uint32_t vertex_processing);
void ReleaseDevice();
int32_t TestCooperativeLevel();

int32_t CreateTexture(int width, int height, bool render_target, Format format, Texture** out);
void ReleaseTexture(Texture* t);
int32_t CreateOffscreenSurface(int width, int height, Format format, Surface** out);
void ReleaseSurface(Surface* s);
int32_t LockRect(Surface* s, uint8_t** bits, int* pitch);
int32_t UnlockRect(Surface* s);
// Same size and format: a plain copy (the engine's 32-bit transfer).
int32_t UpdateSurface(const Surface* from, Surface* to);
// Any formats, same size; 4-bit targets round each channel, with error
// diffusion when dither is set.
int32_t LoadSurfaceFromSurface(const Surface* from, Surface* to, bool dither);
// Same size, into a 32-bit system-memory surface.
int32_t GetRenderTargetData(const Surface* from, Surface* to);

int32_t SetRenderTarget(Surface* s);
int32_t Clear(uint32_t colour);
int32_t SetTexture(int stage, const Texture* t);
// Stage state by name: "COLOROP", "COLORARG1", "COLORARG2", "ALPHAOP",
// "ALPHAARG1", "ALPHAARG2". Values the device does not implement fail.
int32_t SetTextureStageState(int stage, const char* state, uint32_t value);
// "SRCBLEND", "DESTBLEND", "BLENDOP", "TEXTUREFACTOR", "ALPHABLENDENABLE" and the
// fixed states the path sets once (accepted, without effect on drawing).
int32_t SetRenderState(const char* state, uint32_t value);
// "MAGFILTER", "MINFILTER", "MIPFILTER", "ADDRESSU", "ADDRESSV" (clamp only).
int32_t SetSamplerState(int sampler, const char* state, uint32_t value);
int32_t SetTransform(int which, const float m[16]);
int32_t BeginScene();
int32_t EndScene();
// Two triangles (v0 v1 v2, v2 v1 v3) into the render target.
int32_t DrawStrip4(const Vertex v[4]);

// Texel reads for tests and the effect: 32-bit B, G, R, A of texel (x, y).
uint32_t ReadTexel(const Surface& s, int x, int y);

}  // namespace d3d
