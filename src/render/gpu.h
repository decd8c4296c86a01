// The GPU drawing path: the drawing device and its screen-size objects, layer
// pictures cut into tile textures, the effect that draws crossfades and mask
// wipes, the frame drawn from window 0's layer tree and read back into the
// offscreen copy layer, and the rebuild of a lost device with the fall-back to
// CPU drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "render/d3d_cpu.h"

struct LayerRecord;
struct ObjectNode;

// What the animation middleware gives the drawing path (the media layer fills
// this at start-up; empty hooks mean no middleware).
struct GpuPlayerHooks {
  bool (*loaded)() = nullptr;
  void (*reset_view)() = nullptr;
  int (*create_device)() = nullptr;
  void (*release_players)() = nullptr;
  // Draws the layer's player into the current render target.
  void (*draw_player)(LayerRecord* record) = nullptr;
};

// The compiled effect: its parameters, the selected technique and the pass begun.
struct GpuEffect {
  bool created = false;
  int technique = -1;  // index into the technique table; -1 none
  bool begun = false;
  int pass = -1;
  const d3d::Texture* textures[3] = {};
  float alpha = 0, fade = 0, fade2 = 0;
  float tex_size[2] = {}, tex_diff_u[2] = {}, sharp_n[2] = {1.25f, 1.25f};
};

struct GpuState {
  bool d3d = false;  // the device object exists
  int adapter = 0;
  int back_width = 0, back_height = 0;
  d3d::Surface* back_buffer = nullptr;
  d3d::Surface* readback = nullptr;
  d3d::Texture* render_texture = nullptr;
  d3d::Texture* capture_texture = nullptr;
  d3d::Texture* white = nullptr;
  d3d::Texture* black = nullptr;
  bool vertex_decl = false;
  GpuEffect effect;
  bool modes_listed = false, environment_checked = false;
  int max_texture_size[2] = {256, 256};
  std::vector<uint8_t> pack_buffer;
  bool set_target_error_traced = false;
  // Every record that holds tile textures, so that a release reaches them all.
  std::set<LayerRecord*> textured;
  GpuPlayerHooks hooks;
  std::string technique_name = "TV_ShaderTest1";  // the technique the effect selects
  int rebuilds = 0;                               // device rebuilds done (tests read it)
};
extern GpuState gGpu;

// The upload parameters a caller fills right before a texture creation.
struct TexUploadParams {
  float half_width = 0, half_height = 0;
  int32_t width = 0, height = 0;
  int32_t kind = 0;
  int32_t column_limit = 0, row_limit = 0;
  LayerRecord* source = nullptr;
  LayerRecord* dest = nullptr;
};
extern TexUploadParams gTexUpload;

// Releases every device object and returns to the start values (tests, start-up).
void GpuResetState();
bool GpuEmoteLoaded();

// ---- Device and resources ----
int GpuInit();
int GpuCreateD3D();
int GpuCreateDevice(int adapter);
int GpuFillPresentParams();
int GpuCheckEnvironment();
int GpuSetupStates();
int GpuCreateVertexDecl();
void GpuDumpAdapterModes(int adapter);
// A 32-bit bottom-up BMP file of width x height in one colour (malloc'd), or null.
uint8_t* GpuMakeBmpImage(int width, int height, uint32_t colour, size_t* out_size);
int GpuUploadLayer(LayerRecord* record, int kind, int column_limit, int row_limit);
int GpuCreateLayerTextures(int refill);
int GpuReleaseLayerTextures(LayerRecord* record);
void GpuReleaseRenderTargets();
int GpuReleaseTextures();
void GpuReleaseTreeTextures();
void GpuReleaseEffect();

// ---- Effect and drawing ----
int GpuCreateEffect();
int GpuRenderFrame();
int GpuClear();
int GpuRenderTree(ObjectNode* node);
int GpuDrawLayer(LayerRecord* record, LayerRecord* mask, LayerRecord* source, int opacity_on, int mode, int unused);
void GpuMakeVertex(d3d::Vertex* v, uint32_t colour, float x, float y, float z, float u, float v_coord);
void GpuSetupTransform(d3d::Vertex v[4], float dx, float dy, float dz);
int GpuEffectEnd();
// The magnification, minification and mip filters of samplers 0 and 1 from the
// filter settings; each refusal traces its own line.
void GpuApplySamplerFilters();
int GpuCaptureScreen(d3d::Surface* surface, uint8_t* pixels, int width, int height);
// The fractional part of a position in 16.16 fixed point, computed in double.
double GpuFixedFraction(double position);

// Effect interface by name; unknown names fail (-1).
int EffectGetTechniqueByName(const char* name);
int EffectSetTechnique(int technique);
int EffectBegin();
int EffectBeginPass(int pass);
int EffectEndPass();
int EffectEnd();
int EffectSetTexture(const char* name, const d3d::Texture* t);
int EffectSetFloat(const char* name, float value);
int EffectCommitChanges();
// The four passes as float functions of the sampled colours (b, g, r, a in
// 0..1). Pass 2 takes four taps, pass 3 sixteen (rows of four).
void EffectPass0(const float t1[4], const float t2[4], const GpuEffect& e, float out[4]);
void EffectPass1(const float t1[4], const float t2[4], const GpuEffect& e, float out[4]);
void EffectPass2(const float taps[4][4], const float f[2], const GpuEffect& e, float out[4]);
void EffectPass3(const float taps[16][4], const float f[2], float out[4]);

// ---- Device loss ----
int GpuResetDevice();
int GpuReloadNodeTextures(ObjectNode* node, int mode);
// The view transforms set on the device before a player draws.
void EmoteSetTransforms(float width, float height, float x, float y, float angle);

// ---- Matrices (row vectors times matrices, left-handed) ----
struct Mat4 {
  float m[4][4];
};
Mat4 MatIdentity();
Mat4 MatMultiply(const Mat4& a, const Mat4& b);
Mat4 MatTranslation(float x, float y, float z);
Mat4 MatRotationX(float a);
Mat4 MatRotationY(float a);
Mat4 MatRotationZ(float a);
Mat4 MatRotationYawPitchRoll(float yaw, float pitch, float roll);
Mat4 MatLookAtLH(const float eye[3], const float at[3], const float up[3]);
