// Operations between layers for the image-edit command: drawing one picture
// over another, mixing, a weighted blend into a third layer, keeping the
// pixels that differ or agree, trimming to the visible content, and the two
// hand-overs to the GPU path.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/trace.h"
#include "core/object_tree.h"
#include "core/window_context.h"
#include "image/layer.h"
#include "render/compose.h"
#include "render/image_edit.h"
#include "render/render.h"
#include "render/span_kernels.h"

namespace {

LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

inline size_t Off(int32_t w, int64_t x, int64_t y) {
  return (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
}

// A's picture as a source: its current pixels, or a private copy when the
// target shares them, so that no row is read after it was written.
struct Source {
  const uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0;
  std::vector<uint8_t> copy;
};
void TakeSource(Source* s, const LayerRecord* a, const uint8_t* target_block) {
  s->w = a->width;
  s->h = a->height;
  s->pixels = a->pixels;
  if (a->pixels == target_block || a->owned_block == target_block) {
    s->copy.assign(a->pixels, a->pixels + static_cast<size_t>(s->w) * static_cast<size_t>(s->h) * 4);
    s->pixels = s->copy.data();
  }
}

// The target's own block (never its toned copy, which the next frame remakes).
bool TargetBlock(LayerRecord* t) {
  if (!t || !t->owned_block) return false;
  t->pixels = t->owned_block;
  t->copy_stamp = 0;
  return true;
}

// A placed at (x, y) over the target of tw x th.
ClipPair Overlap(const Source& a, int64_t x, int64_t y, int32_t tw, int32_t th) {
  ClipPair c;
  c.ax = x;
  c.ay = y;
  c.aw = a.w;
  c.ah = a.h;
  c.bw = tw;
  c.bh = th;
  ComposeClipRects(&c);
  return c;
}

template <typename Row>
int OverB(ObjectNode* a, ObjectNode* b, int64_t x, int64_t y, bool skip_transparent_layer, Row row) {
  LayerRecord* ra = Rec(a);
  LayerRecord* rb = Rec(b);
  if (!ra || !ra->pixels || !rb) return 0;
  if (skip_transparent_layer && ra->opacity == 0) return 0;
  rb->alpha_flag = 1;
  if (!TargetBlock(rb)) return 0;
  Source s;
  TakeSource(&s, ra, rb->owned_block);
  const ClipPair c = Overlap(s, x, y, rb->alloc_width, rb->alloc_height);
  // Rows are independent: they go to the workers in bands.
  EditParallel(c.h, [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r)
      row(rb->owned_block + Off(rb->alloc_width, c.x, int64_t{c.y} + r),
          s.pixels + Off(s.w, c.offset_x, int64_t{c.offset_y} + r), c.w * 4, ra, rb);
  });
  return 0;
}

int Keep(ObjectNode* a, ObjectNode* b, int64_t x, int64_t y, bool keep_equal) {
  return OverB(a, b, x, y, false, [keep_equal](uint8_t* d, const uint8_t* s, int32_t n, LayerRecord*, LayerRecord*) {
    for (int32_t i = 0; i < n; i += 4) {
      const bool equal = std::memcmp(d + i, s + i, 4) == 0;
      if (keep_equal) {
        if (!equal) std::memset(d + i, 0, 4);
      } else {
        if (equal) std::memset(d + i, 0, 4);
        else std::memcpy(d + i, s + i, 4);
      }
    }
  });
}

}  // namespace

int CgOverlay(ObjectNode* a, ObjectNode* b, int64_t x, int64_t y) {
  return OverB(a, b, x, y, true, [](uint8_t* d, const uint8_t* s, int32_t n, LayerRecord* ra, LayerRecord*) {
    if (ra->opacity == 256) gSpan.kernels.alpha_over(d, s, n);
    else gSpan.kernels.alpha_over_opacity(d, s, ra->opacity, n);
  });
}

int CgMixWeighted(ObjectNode* a, ObjectNode* b, int64_t x, int64_t y) {
  return OverB(a, b, x, y, false, [](uint8_t* d, const uint8_t* s, int32_t n, LayerRecord* ra, LayerRecord* rb) {
    if (ra->opacity == 256) gSpan.kernels.alpha_over_fade_dst(d, s, rb->opacity, n);
    else gSpan.kernels.alpha_over_fade_dst_opacity(d, s, rb->opacity, ra->opacity, n);
  });
}

int CgKeepDifferent(ObjectNode* a, ObjectNode* b, int64_t x, int64_t y) { return Keep(a, b, x, y, false); }
int CgKeepEqual(ObjectNode* a, ObjectNode* b, int64_t x, int64_t y) { return Keep(a, b, x, y, true); }

int CgBlendMasked(ObjectNode* a, ObjectNode* b, ObjectNode* c, int64_t x, int64_t y, int64_t weight) {
  LayerRecord* ra = Rec(a);
  LayerRecord* rb = Rec(b);
  LayerRecord* rc = Rec(c);
  if (!rc) return 0;
  rc->alpha_flag = 1;
  if (!ra || !ra->pixels || !rb || !rb->pixels || !TargetBlock(rc)) return 0;
  // C moves from A towards B by w / 256 with w = weight + 1, the weight held
  // to 255; a weight below -1 would move C away from B, out of the bytes'
  // range, so it acts as -1 (C takes A).
  const int32_t w = static_cast<int32_t>(std::clamp<int64_t>(weight, -1, 255)) + 1;
  Source sa, sb;
  TakeSource(&sa, ra, rc->owned_block);
  TakeSource(&sb, rb, rc->owned_block);
  ClipPair o = Overlap(sa, x, y, rc->alloc_width, rc->alloc_height);
  // B is read at A's coordinates: only where B has pixels.
  const int32_t cols = std::min(o.w, std::max(0, sb.w - o.offset_x));
  const int32_t rows = std::min(o.h, std::max(0, sb.h - o.offset_y));
  for (int32_t r = 0; r < rows && cols > 0; ++r)
    gSpan.kernels.lerp(rc->owned_block + Off(rc->alloc_width, o.x, int64_t{o.y} + r),
                       sa.pixels + Off(sa.w, o.offset_x, int64_t{o.offset_y} + r),
                       sb.pixels + Off(sb.w, o.offset_x, int64_t{o.offset_y} + r), w, cols * 4);
  return 0;
}

int CgAutoTrim(ObjectNode* a, ObjectNode* b, int count, uint8_t sides, int8_t threshold) {
  LayerRecord* ra = Rec(a);
  ObjectNode* tn = count ? b : a;
  LayerRecord* t = Rec(tn);
  if (!ra || !ra->pixels || !t) return 0;
  LayerMarkDirty(tn);
  const int32_t w = ra->width, h = ra->height;
  int64_t left = w, top = h, right = -1, bottom = -1;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (static_cast<int>(ra->pixels[Off(w, x, y) + 3]) > threshold) {
        left = std::min<int64_t>(left, x);
        right = std::max<int64_t>(right, x);
        top = std::min<int64_t>(top, y);
        bottom = std::max<int64_t>(bottom, y);
      }
  if (right < 0) {  // nothing above the threshold: the whole picture stays
    left = top = 0;
    right = w - 1;
    bottom = h - 1;
  }
  if (!(sides & 8)) top = 0;
  if (!(sides & 4)) bottom = h - 1;
  if (!(sides & 2)) left = 0;
  if (!(sides & 1)) right = w - 1;
  const int32_t nw = static_cast<int32_t>(right - left + 1), nh = static_cast<int32_t>(bottom - top + 1);
  const bool reuse = count && t != ra && t->owned_block && t->alloc_width == nw && t->alloc_height == nh &&
                     t->owned_block != ra->pixels;
  uint8_t* block = reuse ? t->owned_block : CgAllocPixels(nullptr, nw, nh, nullptr);
  if (!block) return -1;
  t->alpha_flag = ra->alpha_flag;
  for (int32_t y = 0; y < nh; ++y)
    gSpan.kernels.copy(block + Off(nw, 0, y), ra->pixels + Off(w, left, top + y), nw * 4);
  if (reuse) {
    TargetBlock(t);
    t->width = nw;
    t->height = nh;
  } else {
    CgReplacePixels(t, block, nw, nh);
  }
  LayerMarkDirty(tn);
  return 0;
}

int CgPasteSprite(ObjectNode* a, ObjectNode* b) {
  LayerRecord* ra = Rec(a);
  LayerRecord* rb = b ? Rec(b) : ra;  // without a second layer A refills its own textures
  if (!ra || !rb) return 0;
  TexUploadParams& u = gTexUpload;
  u.width = rb->width;
  u.height = rb->height;
  u.half_width = static_cast<float>(rb->renderer_i64[0]);
  u.half_height = static_cast<float>(rb->renderer_i64[1]);
  u.kind = rb->renderer_byte;
  u.column_limit = static_cast<int32_t>(rb->renderer_values[0]);
  u.row_limit = static_cast<int32_t>(rb->renderer_values[1]);
  u.source = ra;
  u.dest = rb;
  if (GpuCreateLayerTextures(1) != 0) {
    LogTrace(0, "TV_PASTESPRITE Error.");
    return -1;
  }
  return 0;
}

int CgCaptureEnd() {
  GpuEffectEnd();
  if (d3d::EndScene() != d3d::kOk) LogTrace(0, "D3D EndScene Error.");
  return 0;
}

int CgCaptureGpu(ObjectNode* a, ObjectNode* b) {
  if (!d3d::gD3dState.device) {
    LogTrace(0, "TV_D3DDevice Error.");
    return 0;
  }
  if (!gGpu.back_buffer) {
    LogTrace(0, "TV_BACKBUFFER Error.");
    return 0;
  }
  if (!gGpu.capture_texture || d3d::SetRenderTarget(&gGpu.capture_texture->level0) != d3d::kOk) {
    LogTrace(0, "GETSS SetRenderTarget Error 1.");
    return 0;
  }
  GpuClear();
  if (d3d::BeginScene() != d3d::kOk) LogTrace(0, "D3D BeginScene Error.");
  if (EffectBegin() != 0) LogTrace(0, "HLSL Begin Error.");
  GpuApplySamplerFilters();
  LayerRecord* ra = Rec(a);
  if (ra) GpuDrawLayer(ra, nullptr, nullptr, 1, ra->blend_mode, 0);
  CgCaptureEnd();
  LayerRecord* rb = Rec(b);
  const WindowContext* w0 = gWinRecords.windows[0];
  if (!rb || !w0) return 0;
  uint8_t* block = CgAllocPixels(nullptr, w0->client_width, w0->client_height, nullptr);
  if (!block) return 0;
  CgReplacePixels(rb, block, w0->client_width, w0->client_height);
  LayerMarkDirty(b);
  GpuCaptureScreen(&gGpu.capture_texture->level0, block, w0->client_width, w0->client_height);
  return 0;
}
