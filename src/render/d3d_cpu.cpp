// The CPU drawing device. Rasterisation follows the Direct3D 9 rules: pixel
// centres at integer coordinates, the top-left fill rule, affine interpolation
// (the vertices are pre-transformed with rhw 1). Texture addressing is clamp.
// Bilinear weights are rounded to 1/256 before they are used, so a sample that
// lies within 1/512 of a texel centre is that texel exactly, whatever the
// floating-point error of the interpolation. Channels are combined as bytes:
// a product a x b is (a x b + 127) / 255, a blend s x F + d x G is
// (s x F + d x G + 127) / 255, clamped to 0..255.
#include "render/d3d_cpu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d {

// The one device-wide state: the device, the surfaces and textures it has handed out (held here as
// unique pointers), the running texture byte total and the fault script.
DeviceState gD3dState;

// Restores every field to its default, dropping the device, every surface and texture, and the
// fault script together.
void D3dResetState() { gD3dState = DeviceState{}; }

// Scripted failure per call name. A name's count grows only on success; once it reaches the name's
// fail_after entry, that call and every later one fails and the count stays put. With fail_after
// 2, the first two calls pass and the third onward fail. Names without an entry are still counted
// and never fail here.
bool FailNow(const char* call) {
  Faults& f = gD3dState.faults;
  int& n = f.calls[call];
  auto it = f.fail_after.find(call);
  if (it != f.fail_after.end() && n >= it->second) return true;
  ++n;
  return false;
}

namespace {

// A4R4G4B4 takes 2 bytes a pixel; every other format is treated as 4.
int BytesPerPixel(Format f) { return f == kA4R4G4B4 ? 2 : 4; }

// Rows are packed with no padding (pitch is width times pixel size) and start zeroed;
// ReleaseTexture relies on pitch times height being the byte count CreateTexture added.
void InitSurface(Surface* s, int w, int h, Format f) {
  s->width = w;
  s->height = h;
  s->format = f;
  s->pitch = w * BytesPerPixel(f);
  s->bits.assign(static_cast<size_t>(s->pitch) * h, 0);
}

// 4-bit to 8-bit by repeating the nibble: 8 gives 136 (0x88), 15 gives 255.
uint8_t Expand4(uint32_t v) { return static_cast<uint8_t>(v * 17); }
// 8-bit to 4-bit with rounding after clamping: 136 gives (2040 + 127) / 255 = 8, and 255 gives 15.
// Since n x 17 x 15 is 255n, Expand4 followed by Reduce4 returns every nibble unchanged.
uint32_t Reduce4(int v) { return static_cast<uint32_t>((std::clamp(v, 0, 255) * 15 + 127) / 255); }

// On a 4-bit target the packed ARGB value keeps a, r, g, b as nibbles from high to low, so
// 0xFF808080 is stored as 0xF888.
void WriteTexel(Surface& s, int x, int y, uint32_t argb) {
  uint8_t* p = s.bits.data() + static_cast<size_t>(y) * s.pitch + static_cast<size_t>(x) * BytesPerPixel(s.format);
  if (s.format == kA8R8G8B8) {
    std::memcpy(p, &argb, 4);
    return;
  }
  const uint16_t v = static_cast<uint16_t>(Reduce4(argb >> 24) << 12 | Reduce4((argb >> 16) & 255) << 8 |
                                           Reduce4((argb >> 8) & 255) << 4 | Reduce4(argb & 255));
  std::memcpy(p, &v, 2);
}

struct Rgba {
  // Channels follow the packed value's bytes from low to high, so index 3 is alpha and the colour
  // ops touch only 0..2.
  int c[4];  // b, g, r, a
};
Rgba Unpack(uint32_t v) { return {{int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255), int(v >> 24)}}; }
uint32_t Pack(const Rgba& c) {
  return static_cast<uint32_t>(c.c[0]) | static_cast<uint32_t>(c.c[1]) << 8 | static_cast<uint32_t>(c.c[2]) << 16 |
         static_cast<uint32_t>(c.c[3]) << 24;
}
// Byte product rounded to nearest: Mul(255, 255) is 255 and Mul(128, 128) is (16384 + 127) / 255 =
// 64.
int Mul(int a, int b) { return (a * b + 127) / 255; }

// Rounded 8-bit bilinear weights; clamp addressing.
uint32_t Sample(const Texture* t, double u, double v, uint32_t filter) {
  if (!t) return 0xFFFFFFFFu;  // an unbound stage reads opaque white
  const Surface& s = t->level0;
  // Point sampling takes the texel whose square holds the coordinate, clamped to the edges: u 0.5
  // on a 4-wide texture is column 2, and u 1.0 clamps to column 3.
  if (filter == kFilterPoint || filter == kFilterNone) {
    const int x = std::clamp(static_cast<int>(std::floor(u * s.width)), 0, s.width - 1);
    const int y = std::clamp(static_cast<int>(std::floor(v * s.height)), 0, s.height - 1);
    return ReadTexel(s, x, y);
  }
  // Linear sampling shifts by half a texel so texel centres fall on whole numbers, then splits the
  // position into the left or top texel and a weight in 1/256.
  const double fx = u * s.width - 0.5, fy = v * s.height - 0.5;
  double x0d = std::floor(fx), y0d = std::floor(fy);
  int wx = static_cast<int>(std::lround((fx - x0d) * 256)), wy = static_cast<int>(std::lround((fy - y0d) * 256));
  int x0 = static_cast<int>(x0d), y0 = static_cast<int>(y0d);
  // A fraction that rounds up to 256 moves to the next texel with weight 0. For example, fx 3.999
  // gives 0.999 x 256 = 255.7, which rounds to 256, so the sample is texel 4 alone.
  if (wx == 256) ++x0, wx = 0;
  if (wy == 256) ++y0, wy = 0;
  // Clamp addressing: neighbours outside the texture repeat the edge texel.
  const int xa = std::clamp(x0, 0, s.width - 1), xb = std::clamp(x0 + 1, 0, s.width - 1);
  const int ya = std::clamp(y0, 0, s.height - 1), yb = std::clamp(y0 + 1, 0, s.height - 1);
  const Rgba p00 = Unpack(ReadTexel(s, xa, ya)), p10 = Unpack(ReadTexel(s, xb, ya));
  const Rgba p01 = Unpack(ReadTexel(s, xa, yb)), p11 = Unpack(ReadTexel(s, xb, yb));
  Rgba out;
  for (int i = 0; i < 4; ++i) {
    const int top = p00.c[i] * (256 - wx) + p10.c[i] * wx;
    const int bottom = p01.c[i] * (256 - wx) + p11.c[i] * wx;
    // The weights sum to 256 on each axis, so the sum is at most 255 x 65536. Adding 32768 before
    // the shift rounds to nearest and keeps every channel within 0..255.
    out.c[i] = (top * (256 - wy) + bottom * wy + 32768) >> 16;
  }
  return Pack(out);
}

// The effect's pass: samples in, the shader's float colour out.
uint32_t ShadePass(const Device& d, double u, double v) {
  // Both pass textures are read with sampler 0's magnification filter; an unbound one reads opaque
  // white, as in Sample.
  auto f = [&](const Texture* t, float* c) {
    const Rgba s = Unpack(Sample(t, u, v, d.mag_filter[0]));
    for (int i = 0; i < 4; ++i) c[i] = static_cast<float>(s.c[i] / 255.0);
  };
  float a[4], b[4], out[4] = {0, 0, 0, 0};
  f(d.pass.tex1, a);
  f(d.pass.tex2, b);
  // Without a shade function the output stays zero, which packs to transparent black.
  if (d.pass.shade) d.pass.shade(a, b, d.pass.context, out);
  Rgba r;
  // The shader's floats are clamped to 0..1 and rounded to bytes, so 0.5 gives 128.
  for (int i = 0; i < 4; ++i) r.c[i] = static_cast<int>(std::lround(std::clamp(out[i], 0.0f, 1.0f) * 255));
  return Pack(r);
}

// Any argument value other than texture, current or texture factor selects the diffuse colour.
Rgba Arg(uint32_t arg, const Rgba& tex, const Rgba& current, const Rgba& diffuse, const Rgba& tfactor) {
  switch (arg) {
    case kArgTexture: return tex;
    case kArgCurrent: return current;
    case kArgTFactor: return tfactor;
    default: return diffuse;
  }
}

// BlendCurrentAlpha mixes by the previous stage's alpha. With a1 200 and a2 100, alpha 255 gives
// 200 and alpha 0 gives 100. Unknown ops act as SelectArg1.
int Op(uint32_t op, int a1, int a2, int current_alpha) {
  switch (op) {
    case kOpSelectArg1: return a1;
    case kOpSelectArg2: return a2;
    case kOpModulate: return Mul(a1, a2);
    case kOpBlendCurrentAlpha: return (a1 * current_alpha + a2 * (255 - current_alpha) + 127) / 255;
    default: return a1;
  }
}

// The texture stages for one pixel, given each bound stage's sample.
uint32_t ShadeStages(const Device& d, const uint32_t samples[3], uint32_t diffuse_v) {
  // Stages run in order, starting from the diffuse colour; each stage reads its own sample and the
  // result of the stage before it.
  const Rgba diffuse = Unpack(diffuse_v), tfactor = Unpack(d.tfactor);
  Rgba current = diffuse;
  for (int st = 0; st < 3; ++st) {
    // The first stage whose colour op is disabled ends the chain, so later stages are not run even
    // if they are set.
    if (d.color_op[st] == kOpDisable) break;
    // A stage without a texture reads the previous result as its texture.
    const Rgba tex = d.textures[st] ? Unpack(samples[st]) : current;
    Rgba next = current;
    const Rgba c1 = Arg(d.color_arg1[st], tex, current, diffuse, tfactor);
    const Rgba c2 = Arg(d.color_arg2[st], tex, current, diffuse, tfactor);
    // The colour op writes only b, g and r; alpha is carried over from the previous stage unless
    // the alpha op is enabled.
    for (int i = 0; i < 3; ++i) next.c[i] = Op(d.color_op[st], c1.c[i], c2.c[i], current.c[3]);
    if (d.alpha_op[st] != kOpDisable) {
      const Rgba a1 = Arg(d.alpha_arg1[st], tex, current, diffuse, tfactor);
      const Rgba a2 = Arg(d.alpha_arg2[st], tex, current, diffuse, tfactor);
      next.c[3] = Op(d.alpha_op[st], a1.c[3], a2.c[3], current.c[3]);
    }
    current = next;
  }
  return Pack(current);
}

// Per-channel blend factor as a byte; the alpha factors use channel 3 for every channel. Values
// other than the listed ones fall to the inverse destination colour.
int Factor(uint32_t f, const Rgba& s, const Rgba& dst, int i) {
  switch (f) {
    case kBlendZero: return 0;
    case kBlendOne: return 255;
    case kBlendSrcColor: return s.c[i];
    case kBlendInvSrcColor: return 255 - s.c[i];
    case kBlendSrcAlpha: return s.c[3];
    case kBlendInvSrcAlpha: return 255 - s.c[3];
    case kBlendDestColor: return dst.c[i];
    default: return 255 - dst.c[i];  // kBlendInvDestColor
  }
}

void BlendInto(const Device& d, Surface& rt, int x, int y, uint32_t src_v) {
  // With blending off, the shaded value replaces the target pixel, alpha included.
  if (!d.alpha_blend) {
    WriteTexel(rt, x, y, src_v);
    return;
  }
  const Rgba s = Unpack(src_v), dst = Unpack(ReadTexel(rt, x, y));
  Rgba out;
  for (int i = 0; i < 4; ++i) {
    // Both factors are computed for every op, but min and max ignore them. Reverse subtract is
    // destination minus source, floored at 0.
    const int sf = Factor(d.src_blend, s, dst, i), df = Factor(d.dst_blend, s, dst, i);
    // With add, a white source of alpha 128 over a black target using SrcAlpha and InvSrcAlpha
    // gives (255 x 128 + 0 + 127) / 255 = 128.
    switch (d.blend_op) {
      case kBlendOpMin: out.c[i] = std::min(s.c[i], dst.c[i]); break;
      case kBlendOpMax: out.c[i] = std::max(s.c[i], dst.c[i]); break;
      case kBlendOpRevSubtract: out.c[i] = std::max(0, (dst.c[i] * df - s.c[i] * sf + 127) / 255); break;
      default: out.c[i] = std::min(255, (s.c[i] * sf + dst.c[i] * df + 127) / 255); break;
    }
  }
  WriteTexel(rt, x, y, Pack(out));
}

void ShadePixel(const Device& d, Surface& rt, int x, int y, double u, double v, uint32_t diffuse) {
  uint32_t colour;
  // An effect pass (pass index 0 or more) replaces the texture stages entirely, and the diffuse
  // colour is then unused.
  if (d.pass.pass >= 0) {
    colour = ShadePass(d, u, v);
  } else {
    uint32_t samples[3];
    // Sampler state exists only for stages 0 and 1, so stage 2 is always point-sampled.
    for (int st = 0; st < 3; ++st) samples[st] = Sample(d.textures[st], u, v, st < 2 ? d.mag_filter[st] : kFilterPoint);
    colour = ShadeStages(d, samples, diffuse);
  }
  BlendInto(d, rt, x, y, colour);
}

void Triangle(const Device& d, Surface& rt, const Vertex& a0, const Vertex& b0, const Vertex& c0) {
  const Vertex* a = &a0;
  const Vertex* b = &b0;
  const Vertex* c = &c0;
  auto edge = [](const Vertex& p, const Vertex& q, double x, double y) {
    return (static_cast<double>(q.x) - p.x) * (y - p.y) - (static_cast<double>(q.y) - p.y) * (x - p.x);
  };
  // This is twice the signed area. A degenerate triangle draws nothing. Swapping b and c makes the
  // area positive, so every inside test below is w > 0 whatever the winding.
  double area = edge(*a, *b, c->x, c->y);
  if (area == 0) return;
  if (area < 0) std::swap(b, c), area = -area;
  // e[i] is the edge opposite vertex i, so its edge function at a pixel is vertex i's barycentric
  // weight times the area.
  const Vertex* e[3][2] = {{b, c}, {c, a}, {a, b}};  // edge i is opposite vertex i
  bool tie[3];
  // tie marks the edges that own pixels lying exactly on them. An edge shared by the strip's two
  // triangles runs in opposite directions in each, so its dy (or its dx when horizontal) changes
  // sign, and only one of the two triangles draws those pixels.
  for (int i = 0; i < 3; ++i) {
    const double dx = static_cast<double>(e[i][1]->x) - e[i][0]->x, dy = static_cast<double>(e[i][1]->y) - e[i][0]->y;
    tie[i] = dy < 0 || (dy == 0 && dx > 0);
  }
  const double minx = std::min({a->x, b->x, c->x}), maxx = std::max({a->x, b->x, c->x});
  const double miny = std::min({a->y, b->y, c->y}), maxy = std::max({a->y, b->y, c->y});
  // Candidate pixels are the integer centres inside the bounding box, cut to the target: minx 0.5
  // and maxx 3.5 give columns 1..3.
  const int x0 = std::max(0, static_cast<int>(std::ceil(minx))),
            x1 = std::min(rt.width - 1, static_cast<int>(std::floor(maxx)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(miny))),
            y1 = std::min(rt.height - 1, static_cast<int>(std::floor(maxy)));
  const Vertex* vs[3] = {a, b, c};
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      double w[3];
      bool inside = true;
      for (int i = 0; i < 3 && inside; ++i) {
        w[i] = edge(*e[i][0], *e[i][1], x, y);
        inside = w[i] > 0 || (w[i] == 0 && tie[i]);
      }
      if (!inside) continue;
      // Texture coordinates are interpolated affinely from the weights, which sum to 1. Only
      // coordinate set 0 is used, and the colour is the first vertex's diffuse, not interpolated.
      double u = 0, v = 0;
      for (int i = 0; i < 3; ++i) {
        u += w[i] / area * vs[i]->tex[0][0];
        v += w[i] / area * vs[i]->tex[0][1];
      }
      ShadePixel(d, rt, x, y, u, v, a->diffuse);
    }
  }
}

// An axis-aligned quad whose texture maps one texel onto one pixel: each pixel
// takes its texel directly, as the general path samples it.
bool FastQuad(const Device& d, Surface& rt, const Vertex v[4]) {
  // Only the stage path qualifies; an effect pass, or no texture at stage 0, leaves the quad to
  // the triangles.
  if (!d.use_fast_path || d.pass.pass >= 0) return false;
  const Texture* t = d.textures[0];
  if (!t) return false;
  // Other active textures must match stage 0's size, since each pixel reads every stage at the
  // same texel.
  for (int st = 1; st < 3; ++st)
    if (d.textures[st] && d.color_op[st] != kOpDisable &&
        (d.textures[st]->level0.width != t->level0.width || d.textures[st]->level0.height != t->level0.height))
      return false;
  // Both samplers must point-filter, so each texel read here equals what the general path would
  // sample.
  if (d.mag_filter[0] != kFilterPoint || (d.textures[1] && d.mag_filter[1] != kFilterPoint)) return false;
  // Strip order: left-bottom, right-bottom, left-top, right-top.
  const float l = v[0].x, r = v[1].x, top = v[2].y, bottom = v[0].y;
  // The corners must form an axis-aligned rectangle exactly tw by th pixels.
  if (v[2].x != l || v[3].x != r || v[1].y != bottom || v[3].y != top) return false;
  const int tw = t->level0.width, th = t->level0.height;
  if (r - l != static_cast<float>(tw) || bottom - top != static_cast<float>(th)) return false;
  // The edges must sit on half-pixel lines so the pixel centres inside are whole. For example, l
  // -0.5 and top -0.5 give X 0 and Y 0, covering columns 0..tw-1 and rows 0..th-1.
  if (l + 0.5f != std::floor(l + 0.5f) || top + 0.5f != std::floor(top + 0.5f)) return false;
  const float u0 = v[0].tex[0][0], v0 = v[2].tex[0][1];
  // The texture must run from u0 to u0 + 1 across and from v0 to v0 + 1 down.
  if (v[2].tex[0][0] != u0 || v[1].tex[0][0] != u0 + 1.0f || v[3].tex[0][0] != u0 + 1.0f) return false;
  if (v[3].tex[0][1] != v0 || v[0].tex[0][1] != v0 + 1.0f || v[1].tex[0][1] != v0 + 1.0f) return false;
  // At pixel k's centre u times tw is k + 0.5 plus the offset u0 x tw. Keeping that offset under a
  // quarter texel makes point sampling land on texel k.
  if (std::fabs(u0 * tw) >= 0.25f || std::fabs(v0 * th) >= 0.25f) return false;
  const int X = static_cast<int>(l + 0.5f), Y = static_cast<int>(top + 0.5f);
  // Pixels outside the target are skipped; the texel index is the pixel's offset from the quad's
  // corner.
  for (int y = std::max(0, Y); y < std::min(rt.height, Y + th); ++y) {
    for (int x = std::max(0, X); x < std::min(rt.width, X + tw); ++x) {
      uint32_t samples[3];
      for (int st = 0; st < 3; ++st)
        samples[st] = d.textures[st] ? ReadTexel(d.textures[st]->level0, x - X, y - Y) : 0xFFFFFFFFu;
      BlendInto(d, rt, x, y, ShadeStages(d, samples, v[0].diffuse));
    }
  }
  return true;
}

}  // namespace

// Inverse of WriteTexel: a 4-bit pixel is widened nibble by nibble, so 0xF888 reads back as
// 0xFF888888.
uint32_t ReadTexel(const Surface& s, int x, int y) {
  const uint8_t* p =
      s.bits.data() + static_cast<size_t>(y) * s.pitch + static_cast<size_t>(x) * BytesPerPixel(s.format);
  if (s.format == kA8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, p, 2);
  return static_cast<uint32_t>(Expand4(v >> 12)) << 24 | static_cast<uint32_t>(Expand4((v >> 8) & 15)) << 16 |
         static_cast<uint32_t>(Expand4((v >> 4) & 15)) << 8 | Expand4(v & 15);
}

// A set create_fails flag fails without counting a call.
int32_t Create() { return gD3dState.faults.create_fails || FailNow("Direct3DCreate9") ? kFail : kOk; }
int32_t GetDisplayMode() {
  return gD3dState.faults.display_mode_fails || FailNow("GetAdapterDisplayMode") ? kFail : kOk;
}

// vertex_processing 1..3 selects bit 0..2 of device_fail_mask, so 2 fails when bit 1 is set. A
// masked failure does not count a CreateDevice call, while a bad size fails after the call has
// been counted.
int32_t CreateDevice(int width, int height, uint32_t vertex_processing) {
  if (vertex_processing < 1 || vertex_processing > 3) return kFail;
  if (gD3dState.faults.device_fail_mask & (1u << (vertex_processing - 1)) || FailNow("CreateDevice")) return kFail;
  if (width < 1 || height < 1) return kFail;
  // Any previous device and its back buffer go before the new one is made; the new back buffer
  // starts as the render target.
  ReleaseDevice();
  auto dev = std::make_unique<Device>();
  dev->back_width = width;
  dev->back_height = height;
  dev->vertex_processing = vertex_processing;
  auto bb = std::make_unique<Surface>();
  InitSurface(bb.get(), width, height, kA8R8G8B8);
  dev->back_buffer = bb.get();
  dev->render_target = bb.get();
  gD3dState.surfaces.push_back(std::move(bb));
  gD3dState.device = std::move(dev);
  return kOk;
}

// The back buffer is released first, so the surface list does not keep it after the device goes.
void ReleaseDevice() {
  if (!gD3dState.device) return;
  ReleaseSurface(gD3dState.device->back_buffer);
  gD3dState.device.reset();
}

// Replays scripted results, one per call, and reports kOk once the queue is empty.
int32_t TestCooperativeLevel() {
  auto& q = gD3dState.faults.cooperative_levels;
  if (q.empty()) return kOk;
  const int32_t r = q.front();
  q.pop_front();
  return r;
}

// Size limits fail with kFail. A 256 x 256 A8R8G8B8 texture counts 262144 bytes toward the total.
int32_t CreateTexture(int width, int height, bool render_target, Format format, Texture** out) {
  *out = nullptr;
  Faults& f = gD3dState.faults;
  if (!gD3dState.device || width < 1 || height < 1 || width > f.max_texture_width || height > f.max_texture_height)
    return kFail;
  const int64_t bytes = static_cast<int64_t>(width) * height * BytesPerPixel(format);
  // A negative budget means no limit. A texture that would take the total past a budget reports
  // out of video memory before the call is counted.
  if (f.texture_budget >= 0 && gD3dState.texture_bytes + bytes > f.texture_budget) return kOutOfVideoMemory;
  if (FailNow("CreateTexture")) return kOutOfVideoMemory;
  auto t = std::make_unique<Texture>();
  InitSurface(&t->level0, width, height, format);
  t->level0.owner = t.get();
  t->render_target = render_target;
  gD3dState.texture_bytes += bytes;
  *out = t.get();
  gD3dState.textures.push_back(std::move(t));
  return kOk;
}

// Detaches the texture from every place the device may hold it before freeing it: stage bindings,
// the render target (which falls back to the back buffer) and the pass textures. A pointer not in
// the list changes nothing.
void ReleaseTexture(Texture* t) {
  if (!t) return;
  auto& list = gD3dState.textures;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() != t) continue;
    gD3dState.texture_bytes -= static_cast<int64_t>(t->level0.pitch) * t->level0.height;
    Device* d = gD3dState.device.get();
    if (d) {
      for (auto& s : d->textures)
        if (s == t) s = nullptr;
      if (d->render_target == &t->level0) d->render_target = d->back_buffer;
      if (d->pass.tex1 == t) d->pass.tex1 = nullptr;
      if (d->pass.tex2 == t) d->pass.tex2 = nullptr;
    }
    list.erase(it);
    return;
  }
}

// Offscreen surfaces are the system-memory kind: the source of UpdateSurface and the destination
// of GetRenderTargetData.
int32_t CreateOffscreenSurface(int width, int height, Format format, Surface** out) {
  *out = nullptr;
  if (!gD3dState.device || width < 1 || height < 1 || FailNow("CreateOffscreenPlainSurface")) return kFail;
  auto s = std::make_unique<Surface>();
  InitSurface(s.get(), width, height, format);
  s->system_memory = true;
  *out = s.get();
  gD3dState.surfaces.push_back(std::move(s));
  return kOk;
}

// A released render target falls back to the back buffer, or to none when it is the back buffer
// itself. A released back buffer is also cleared from the device.
void ReleaseSurface(Surface* s) {
  if (!s || s->owner) return;  // a texture's level goes with its texture
  auto& list = gD3dState.surfaces;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() != s) continue;
    Device* d = gD3dState.device.get();
    if (d && d->render_target == s) d->render_target = d->back_buffer == s ? nullptr : d->back_buffer;
    if (d && d->back_buffer == s)
      d->back_buffer = nullptr, d->render_target = d->render_target == s ? nullptr : d->render_target;
    list.erase(it);
    return;
  }
}

// A surface can be locked once at a time; a second lock fails until UnlockRect. The pointer
// returned is to the surface's own bytes.
int32_t LockRect(Surface* s, uint8_t** bits, int* pitch) {
  if (!s || s->locked || FailNow("LockRect")) return kFail;
  s->locked = true;
  *bits = s->bits.data();
  *pitch = s->pitch;
  return kOk;
}

int32_t UnlockRect(Surface* s) {
  if (!s || !s->locked || FailNow("UnlockRect")) return kFail;
  s->locked = false;
  return kOk;
}

// This is a plain byte copy, so sizes and formats must match, and it runs only from system memory
// to non-system memory.
int32_t UpdateSurface(const Surface* from, Surface* to) {
  if (!from || !to || from->width != to->width || from->height != to->height || from->format != to->format ||
      !from->system_memory || to->system_memory || FailNow("UpdateSurface"))
    return kFail;
  to->bits = from->bits;
  return kOk;
}

// Converts between formats pixel by pixel; dithering applies only when the target is 4-bit and
// dither is asked for.
int32_t LoadSurfaceFromSurface(const Surface* from, Surface* to, bool dither) {
  if (!from || !to || from->width != to->width || from->height != to->height || FailNow("D3DXLoadSurfaceFromSurface"))
    return kFail;
  if (to->format == kA8R8G8B8 || !dither) {
    for (int y = 0; y < from->height; ++y)
      for (int x = 0; x < from->width; ++x) WriteTexel(*to, x, y, ReadTexel(*from, x, y));
    return kOk;
  }
  // Floyd-Steinberg error diffusion per channel onto the 4-bit steps.
  const int w = from->width;
  // Two error rows alternate by y parity, each padded by one pixel per side so that x - 1 and x +
  // 1 need no checks; index x + 1 holds pixel x.
  std::vector<int> err(static_cast<size_t>(w + 2) * 2 * 4, 0);
  for (int y = 0; y < from->height; ++y) {
    int* cur = err.data() + static_cast<size_t>(y & 1) * (w + 2) * 4;
    int* nxt = err.data() + static_cast<size_t>((y + 1) & 1) * (w + 2) * 4;
    std::fill(nxt, nxt + (w + 2) * 4, 0);
    for (int x = 0; x < w; ++x) {
      const Rgba p = Unpack(ReadTexel(*from, x, y));
      Rgba q;
      for (int i = 0; i < 4; ++i) {
        // Errors are stored times 16 and divided on use, truncating toward zero. A wanted 100
        // reduces to nibble 6, which expands to 102, so e is -2; the right neighbour gets -14,
        // which adds 0 once divided.
        const int want = std::clamp(p.c[i] + cur[(x + 1) * 4 + i] / 16, 0, 255);
        q.c[i] = Expand4(Reduce4(want));
        const int e = want - q.c[i];
        // The weights 7, 3, 5 and 1 sum to 16: right, below-left, below and below-right.
        cur[(x + 2) * 4 + i] += e * 7;
        nxt[x * 4 + i] += e * 3;
        nxt[(x + 1) * 4 + i] += e * 5;
        nxt[(x + 2) * 4 + i] += e;
      }
      WriteTexel(*to, x, y, Pack(q));
    }
  }
  return kOk;
}

// Copies any surface into a same-size system-memory surface, converting the format through
// ReadTexel and WriteTexel without dithering.
int32_t GetRenderTargetData(const Surface* from, Surface* to) {
  if (!from || !to || from->width != to->width || from->height != to->height || !to->system_memory ||
      FailNow("GetRenderTargetData"))
    return kFail;
  for (int y = 0; y < from->height; ++y)
    for (int x = 0; x < from->width; ++x) WriteTexel(*to, x, y, ReadTexel(*from, x, y));
  return kOk;
}

int32_t SetRenderTarget(Surface* s) {
  Device* d = gD3dState.device.get();
  if (!d || !s || FailNow("SetRenderTarget")) return kFail;
  // A texture's level can be the target only if the texture was created as a render target; plain
  // surfaces are always accepted.
  if (s->owner && !s->owner->render_target) return kFail;
  d->render_target = s;
  return kOk;
}

// Fills the whole target; on a 4-bit target the colour is reduced as WriteTexel does.
int32_t Clear(uint32_t colour) {
  Device* d = gD3dState.device.get();
  if (!d || !d->render_target || FailNow("Clear")) return kFail;
  Surface& rt = *d->render_target;
  for (int y = 0; y < rt.height; ++y)
    for (int x = 0; x < rt.width; ++x) WriteTexel(rt, x, y, colour);
  return kOk;
}

// Stages 0..7 are stored, but the shading code reads only stages 0..2.
int32_t SetTexture(int stage, const Texture* t) {
  Device* d = gD3dState.device.get();
  if (!d || stage < 0 || stage >= 8 || FailNow("SetTexture")) return kFail;
  d->textures[stage] = t;
  return kOk;
}

// Unknown state names, and values outside the accepted set, fail and leave the stage as it was.
int32_t SetTextureStageState(int stage, const char* state, uint32_t value) {
  Device* d = gD3dState.device.get();
  if (!d || stage < 0 || stage > 2 || FailNow("SetTextureStageState")) return kFail;
  const std::string s = state;
  const bool op_ok = value == kOpDisable || value == kOpSelectArg1 || value == kOpSelectArg2 || value == kOpModulate ||
                     value == kOpBlendCurrentAlpha;
  const bool arg_ok = value <= kArgTFactor;
  if (s == "COLOROP" && op_ok) d->color_op[stage] = value;
  else if (s == "ALPHAOP" && op_ok) d->alpha_op[stage] = value;
  else if (s == "COLORARG1" && arg_ok) d->color_arg1[stage] = value;
  else if (s == "COLORARG2" && arg_ok) d->color_arg2[stage] = value;
  else if (s == "ALPHAARG1" && arg_ok) d->alpha_arg1[stage] = value;
  else if (s == "ALPHAARG2" && arg_ok) d->alpha_arg2[stage] = value;
  else return kFail;
  return kOk;
}

int32_t SetRenderState(const char* state, uint32_t value) {
  Device* d = gD3dState.device.get();
  if (!d || FailNow("SetRenderState")) return kFail;
  const std::string s = state;
  const bool factor_ok =
      (value >= kBlendZero && value <= kBlendInvSrcAlpha) || value == kBlendDestColor || value == kBlendInvDestColor;
  // Blend factors are accepted from zero through inverse source alpha, plus the two destination
  // colour factors.
  if (s == "SRCBLEND" && factor_ok) d->src_blend = value;
  else if (s == "DESTBLEND" && factor_ok) d->dst_blend = value;
  else if (s == "BLENDOP" &&
           (value == kBlendOpAdd || value == kBlendOpRevSubtract || value == kBlendOpMin || value == kBlendOpMax))
    d->blend_op = value;
  else if (s == "TEXTUREFACTOR") d->tfactor = value;
  else if (s == "ALPHABLENDENABLE") d->alpha_blend = value != 0;
  // States the path fixes at set-up; with no depth buffer and no lighting they
  // only have to be the values the path sets.
  else if ((s == "CULLMODE" && value == 1) || (s == "ZENABLE" && value == 0) || (s == "ZWRITEENABLE" && value == 0) ||
           (s == "ZFUNC" && value == 1) || (s == "LIGHTING" && value == 0) || (s == "DITHERENABLE" && value == 0)) {
  } else {
    return kFail;
  }
  return kOk;
}

// Only samplers 0 and 1 are accepted. MIPFILTER is accepted and ignored, and the address modes
// accept only the value 3, since Sample always clamps.
int32_t SetSamplerState(int sampler, const char* state, uint32_t value) {
  Device* d = gD3dState.device.get();
  if (!d || sampler < 0 || sampler > 1 || FailNow("SetSamplerState")) return kFail;
  const std::string s = state;
  // Anisotropic filtering of a screen-parallel quad is the linear filter.
  const uint32_t f = value == kFilterAnisotropic ? kFilterLinear : value;
  if (s == "MAGFILTER" && value >= kFilterPoint && value <= kFilterAnisotropic) d->mag_filter[sampler] = f;
  else if (s == "MINFILTER" && value >= kFilterPoint && value <= kFilterAnisotropic) d->min_filter[sampler] = f;
  else if (s == "MIPFILTER" && value <= kFilterAnisotropic) {
  } else if ((s == "ADDRESSU" || s == "ADDRESSV") && value == 3) {
  } else {
    return kFail;
  }
  return kOk;
}

// Stores one of three matrices; the drawing in this file takes vertices as already transformed and
// does not read them.
int32_t SetTransform(int which, const float m[16]) {
  Device* d = gD3dState.device.get();
  if (!d || which < 0 || which > 2 || FailNow("SetTransform")) return kFail;
  std::memcpy(d->transforms[which], m, sizeof d->transforms[which]);
  return kOk;
}

// Scenes cannot nest: BeginScene fails inside a scene, and EndScene fails outside one.
int32_t BeginScene() {
  Device* d = gD3dState.device.get();
  if (!d || d->in_scene || FailNow("BeginScene")) return kFail;
  d->in_scene = true;
  return kOk;
}

int32_t EndScene() {
  Device* d = gD3dState.device.get();
  if (!d || !d->in_scene || FailNow("EndScene")) return kFail;
  d->in_scene = false;
  return kOk;
}

// The four vertices form a strip: triangles 0, 1, 2 and 2, 1, 3 share the edge from 1 to 2. The
// one-texel-per-pixel copy is tried first.
int32_t DrawStrip4(const Vertex v[4]) {
  Device* d = gD3dState.device.get();
  if (!d || !d->render_target || FailNow("DrawPrimitiveUP")) return kFail;
  Surface& rt = *d->render_target;
  if (FastQuad(*d, rt, v)) return kOk;
  Triangle(*d, rt, v[0], v[1], v[2]);
  Triangle(*d, rt, v[2], v[1], v[3]);
  return kOk;
}

}  // namespace d3d
