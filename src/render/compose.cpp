// The CPU compositor. A window's picture is its root layer's own picture; every
// frame in which the root was touched, the layers that meet the root's dirty box
// are blended into it bottom to top, each blend split into row bands over the
// workers. An opaque normal layer that covers the whole box ends the search for
// the bottom layer, so nothing under it is drawn and the box is not cleared.
//
// Coordinates: layer positions, dirty boxes and clip boxes are 64-bit; an
// overlap is narrowed to 32 bits only once it is known to lie inside a picture.
#include "render/compose.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "common/trace.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "core/worker_pool.h"
#include "image/layer.h"
#include "platform/message_box.h"
#include "render/blend_tables.h"
#include "render/render.h"
#include "render/span_kernels.h"

namespace {
LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

std::string NodeName(const ObjectNode* n) {
  return n && n->name ? std::string(n->name, n->name_length) : std::string();
}

// The box clamped to [x1, x2] x [y1, y2]; the result may be empty (x1 > x2).
void ClampBox(int64_t box[4], int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  box[0] = std::max(box[0], x1);
  box[1] = std::max(box[1], y1);
  box[2] = std::min(box[2], x2);
  box[3] = std::min(box[3], y2);
}

bool BoxEmpty(const int64_t box[4]) { return box[0] > box[2] || box[1] > box[3]; }

// One axis of ComposeClipRects, in 64 bits. Returns false when A and B do not
// meet (nothing is narrowed then).
bool ClipAxis(int64_t a, int64_t aw, int64_t b, int64_t bw, uint8_t* mode, int32_t* pos, int32_t* size,
              int32_t* offset) {
  // Spans that do not meet are told from their distance as an unsigned
  // number: a position from a script may lie near either end of 64 bits,
  // where its end (position + size) would overflow. Spans that meet lie
  // within a picture's size of B, which is a picture's box, so the sums below
  // are safe. The mode is the one the comparisons below give disjoint spans.
  const bool apart = aw > 0 && bw > 0 &&
                     (a < b ? static_cast<uint64_t>(b) - static_cast<uint64_t>(a) >= static_cast<uint64_t>(aw)
                            : static_cast<uint64_t>(a) - static_cast<uint64_t>(b) >= static_cast<uint64_t>(bw));
  if (apart) {
    *mode = a >= b ? 1 : 2;
    *pos = 0;
    *size = 0;
    *offset = 0;
    return false;
  }
  const int64_t a_end = a + aw, b_end = b + bw;
  int64_t p, s, o;
  if (a >= b) {
    p = a;
    o = 0;
    if (a_end <= b_end) {
      *mode = 0;
      s = aw;
    } else {
      *mode = 1;
      s = b_end - a;
    }
  } else {
    p = b;
    o = b - a;
    if (a_end <= b_end) {
      *mode = 2;
      s = a_end - b;
    } else {
      *mode = 3;
      s = bw;
    }
  }
  if (s <= 0 || aw <= 0 || bw <= 0) {
    *pos = 0;
    *size = 0;
    *offset = 0;
    return false;
  }
  // The overlap lies inside B and inside A, both of 32-bit size, so the size
  // and the offset into A fit; the position is B's frame and fits whenever B's
  // does (the compositor's B is always a picture's box).
  *pos = static_cast<int32_t>(p);
  *size = static_cast<int32_t>(s);
  *offset = static_cast<int32_t>(o);
  return true;
}

// ---- Blend jobs ------------------------------------------------------------------------
void JobRows(WorkerJob& job) {
  auto* d = static_cast<LayerRecord*>(job.dst_record);
  auto* s = static_cast<LayerRecord*>(job.src_record);
  auto* m = static_cast<LayerRecord*>(job.mask_record);
  if (!d || !s || job.end_row <= job.first_row || job.span_width <= 0) return;
  const int32_t n = job.span_width * 4;
  const size_t dw = static_cast<size_t>(d->width), sw = static_cast<size_t>(s->width);
  BlendRowFn plain = nullptr;
  BlendMaskRowFn masked = nullptr;
  switch (job.kind) {
    case kJobPlainRows: plain = BlendPickPlain(s->blend_mode, s->opacity); break;
    case kJobAlphaRows: plain = BlendPickAlpha(s->blend_mode, s->opacity); break;
    case kJobMaskRows: masked = BlendPickMask(s->blend_mode, s->opacity); break;
    case kJobMaskAlphaRows: masked = BlendPickMaskAlpha(s->blend_mode); break;
    default: return;
  }
  for (uint32_t r = job.first_row; r < job.end_row; ++r) {
    uint8_t* dst = d->pixels + ((static_cast<size_t>(job.dst_y) + r) * dw + static_cast<size_t>(job.dst_x)) * 4;
    const size_t src_off = ((static_cast<size_t>(job.src_y) + r) * sw + static_cast<size_t>(job.src_x)) * 4;
    const uint8_t* src = s->pixels + src_off;
    if (plain) {
      plain(dst, src, s->opacity, n);
    } else if (masked && job.mask_pixels && m) {
      const size_t mw = static_cast<size_t>(m->width);
      const uint8_t* mask =
          job.mask_pixels + ((static_cast<size_t>(job.src_y) + r) * mw + static_cast<size_t>(job.src_x)) * 4;
      masked(dst, src, mask, s->mask_level, s->mask_softness, n);
    }
  }
}

// Posts one blend over the clipped area, in as many row bands as its size is
// worth (the poster taking one), and waits.
void PostBlend(uint32_t kind, LayerRecord* target, LayerRecord* layer, LayerRecord* mask, const ClipPair& clip) {
  const int n = WorkerBandsFor(static_cast<int64_t>(clip.w) * clip.h);
  for (int i = 0; i < n; ++i) {
    WorkerJob& j = WorkerJobAt(i);
    j.kind = kind;
    j.first_row = static_cast<uint32_t>(WorkerBandStart(clip.h, i, n));
    j.end_row = static_cast<uint32_t>(WorkerBandStart(clip.h, i + 1, n));
    j.span_width = clip.w;
    j.src_x = clip.offset_x;
    j.src_y = clip.offset_y;
    j.dst_x = clip.x;
    j.dst_y = clip.y;
    j.dst_record = target;
    j.src_record = layer;
    j.mask_record = mask;
    j.mask_pixels = mask ? mask->pixels : nullptr;
  }
  WorkerShare(n);
}

// ---- Batched blends into a window's picture ---------------------------------------------
constexpr int32_t kBatchBandRows = 16;

// Two normal source-alpha blends over the same rows and columns of the target:
// each row can take both at once (rows are independent, and each pixel gets
// the same two blends in the same order).
bool Pairs(const ComposeBatchEntry& e, const ComposeBatchEntry& f) {
  return e.normal_alpha && f.normal_alpha && e.dst == f.dst && e.dst_stride == f.dst_stride && e.bytes == f.bytes &&
         e.first_row == f.first_row && e.end_row == f.end_row;
}

// One worker's rows of the batch: 16 rows at a time through every entry in
// order, so the band is still in the cache for the next layer.
void JobBatch(WorkerJob& job) {
  const ComposeBatchState& b = gComposeBatch;
  const int32_t end = static_cast<int32_t>(job.end_row);
  for (int32_t y0 = static_cast<int32_t>(job.first_row); y0 < end; y0 += kBatchBandRows) {
    const int32_t y1 = std::min(end, y0 + kBatchBandRows);
    for (int i = 0; i < b.count; ++i) {
      const ComposeBatchEntry& e = b.entries[i];
      const int32_t r0 = std::max(y0, e.first_row), r1 = std::min(y1, e.end_row);
      if (i + 1 < b.count && Pairs(e, b.entries[i + 1])) {
        const ComposeBatchEntry& f = b.entries[i + 1];
        for (int32_t y = r0; y < r1; ++y) {
          const size_t r = static_cast<size_t>(y - e.first_row);
          gSpan.alpha_pair(e.dst + r * e.dst_stride, e.src + r * e.src_stride, e.opacity, f.src + r * f.src_stride,
                           f.opacity, e.bytes);
        }
        ++i;
        continue;
      }
      for (int32_t y = r0; y < r1; ++y) {
        const size_t r = static_cast<size_t>(y - e.first_row);
        if (e.plain) {
          e.plain(e.dst + r * e.dst_stride, e.src + r * e.src_stride, e.opacity, e.bytes);
        } else if (!e.masked) {
          gSpan.kernels.zero(e.dst + r * e.dst_stride, e.bytes);
        } else {
          e.masked(e.dst + r * e.dst_stride, e.src + r * e.src_stride, e.mask + r * e.mask_stride, e.level, e.softness,
                   e.bytes);
        }
      }
    }
  }
}

// Runs the waiting blends in bands of the rows they cover, as many as the
// pixels they touch are worth (the poster taking one), and waits. The small
// areas of an ordinary frame stay on the poster's thread.
void FlushBatch() {
  ComposeBatchState& b = gComposeBatch;
  if (b.count == 0) return;
  int64_t pixels = 0;
  for (int i = 0; i < b.count; ++i)
    pixels += static_cast<int64_t>(b.entries[i].bytes / 4) * (b.entries[i].end_row - b.entries[i].first_row);
  const int n = WorkerBandsFor(pixels);
  const int32_t h = b.end_row - b.first_row;
  for (int i = 0; i < n; ++i) {
    WorkerJob& j = WorkerJobAt(i);
    j.kind = kJobBlendBatch;
    j.first_row = static_cast<uint32_t>(b.first_row + WorkerBandStart(h, i, n));
    j.end_row = static_cast<uint32_t>(b.first_row + WorkerBandStart(h, i + 1, n));
  }
  WorkerShare(n);
  b.count = 0;
}

void BatchAdd(const ComposeBatchEntry& e) {
  ComposeBatchState& b = gComposeBatch;
  if (b.count == kComposeBatchMax) FlushBatch();
  if (b.count == 0) {
    b.first_row = e.first_row;
    b.end_row = e.end_row;
  } else {
    b.first_row = std::min(b.first_row, e.first_row);
    b.end_row = std::max(b.end_row, e.end_row);
  }
  b.entries[b.count++] = e;
}

// Adds the clearing of the box (inclusive, inside the picture) of the target.
void BatchClear(LayerRecord* target, const int64_t box[4]) {
  ComposeBatchEntry e;
  e.dst_stride = static_cast<size_t>(target->width) * 4;
  e.dst = target->pixels + static_cast<size_t>(box[1]) * e.dst_stride + static_cast<size_t>(box[0]) * 4;
  e.first_row = static_cast<int32_t>(box[1]);
  e.end_row = static_cast<int32_t>(box[3] + 1);
  e.bytes = static_cast<int32_t>((box[2] - box[0] + 1) * 4);
  BatchAdd(e);
}

// Adds one blend to the batch (the same kernel calls JobRows would make); the
// batch is run first when it is full.
void BatchBlend(uint32_t kind, LayerRecord* target, LayerRecord* layer, LayerRecord* mask, const ClipPair& clip) {
  ComposeBatchEntry e;
  switch (kind) {
    case kJobPlainRows: e.plain = BlendPickPlain(layer->blend_mode, layer->opacity); break;
    case kJobAlphaRows: e.plain = BlendPickAlpha(layer->blend_mode, layer->opacity); break;
    case kJobMaskRows: e.masked = BlendPickMask(layer->blend_mode, layer->opacity); break;
    case kJobMaskAlphaRows: e.masked = BlendPickMaskAlpha(layer->blend_mode); break;
    default: return;
  }
  if (!e.plain && !(e.masked && mask && mask->pixels)) return;
  if (!target->pixels || !layer->pixels) return;
  e.dst_stride = static_cast<size_t>(target->width) * 4;
  e.src_stride = static_cast<size_t>(layer->width) * 4;
  e.dst = target->pixels + static_cast<size_t>(clip.y) * e.dst_stride + static_cast<size_t>(clip.x) * 4;
  e.src = layer->pixels + static_cast<size_t>(clip.offset_y) * e.src_stride + static_cast<size_t>(clip.offset_x) * 4;
  if (e.masked) {
    e.mask_stride = static_cast<size_t>(mask->width) * 4;
    e.mask = mask->pixels + static_cast<size_t>(clip.offset_y) * e.mask_stride + static_cast<size_t>(clip.offset_x) * 4;
  }
  e.first_row = clip.y;
  e.end_row = clip.y + clip.h;
  e.bytes = clip.w * 4;
  e.opacity = layer->opacity;
  e.level = layer->mask_level;
  e.softness = layer->mask_softness;
  e.normal_alpha =
      kind == kJobAlphaRows && layer->blend_mode == kBlendNormal && layer->opacity > 0 && layer->opacity <= 256;
  BatchAdd(e);
}

// Into a window's picture the blends are batched; a group composed into its own
// picture is read by its parent's blend right after, so there each blend is
// posted on its own.
void Blend(uint32_t kind, LayerRecord* target, LayerRecord* layer, LayerRecord* mask, const ClipPair& clip,
           bool window_mode) {
  if (window_mode) BatchBlend(kind, target, layer, mask, clip);
  else PostBlend(kind, target, layer, mask, clip);
}

// The walk of one node (ComposeLayers runs it between two flushes of the batch).
int Walk(ObjectNode* node, const ComposeScope& scope);

// ---- Tone --------------------------------------------------------------------------------
int ToneSizeFailure(const LayerRecord* r) {
  ShowMessageBox("", "ＣＧサイズが大きすぎます。X=%d, Y=%d"_sj, r->width, r->height);
  ErrReport(kErrOutOfMemory, 1);
  return -1;
}

int ToneAllocFailure(const LayerRecord* r) {
  LogTrace(0, "メモリ確保エラーです。[%s](%d, %d)"_sj, "", r->width, r->height);
  ErrReportF(kErrLoadNoMemory, 1, {""});
  return -1;
}

}  // namespace

ComposeBatchState gComposeBatch;

void ComposeBatchResetState() { gComposeBatch = ComposeBatchState{}; }

namespace {
int FlattenHook(ObjectNode* node, const int64_t rect[4]) {
  ComposeScope scope;
  scope.window = -1;
  scope.nested = 1;
  scope.clip_x1 = rect[0];
  scope.clip_y1 = rect[1];
  scope.clip_x2 = rect[2];
  scope.clip_y2 = rect[3];
  scope.own_buffers = 1;
  return ComposeLayers(node, scope);
}
}  // namespace

// ---- Clip arithmetic --------------------------------------------------------------------
void ComposeClipRects(ClipPair* c) {
  const bool hx = ClipAxis(c->ax, c->aw, c->bx, c->bw, &c->mode_x, &c->x, &c->w, &c->offset_x);
  const bool hy = ClipAxis(c->ay, c->ah, c->by, c->bh, &c->mode_y, &c->y, &c->h, &c->offset_y);
  if (!hx || !hy) c->w = c->h = 0;
}

void ComposeUnionRect(LayerRecord* r) {
  if (!r) return;
  if (r->whole_box_flag) {
    r->whole_box_flag = 0;
    r->group_box[0] = 0;
    r->group_box[1] = 0;
    r->group_box[2] = static_cast<int64_t>(r->width) - 1;
    r->group_box[3] = static_cast<int64_t>(r->height) - 1;
    return;
  }
  if (!r->box_valid || BoxEmpty(r->dirty_box)) return;
  r->group_box[0] = std::min(r->group_box[0], r->dirty_box[0]);
  r->group_box[1] = std::min(r->group_box[1], r->dirty_box[1]);
  r->group_box[2] = std::max(r->group_box[2], r->dirty_box[2]);
  r->group_box[3] = std::max(r->group_box[3], r->dirty_box[3]);
}

// ---- Tone passes ------------------------------------------------------------------------
void ComposeBlitToned(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, uint32_t colour) {
  int light[3], dark[3];
  for (int ch = 0; ch < 3; ++ch) {
    const int t = static_cast<int>((colour >> (8 * ch)) & 0xFF);
    dark[ch] = std::max(128 - t, 0);
    light[ch] = std::max(t - 128, 0);
  }
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    uint8_t px[4];
    std::memcpy(px, src, 4);
    for (int ch = 0; ch < 3; ++ch) {
      const int v = px[ch];
      px[ch] = static_cast<uint8_t>(v + (((255 - v) * light[ch]) >> 7) - ((v * dark[ch]) >> 7));
    }
    std::memcpy(dst, px, 4);
  }
}

void ComposeBlit(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int64_t level) {
  // A layer may hold any level (the layer command stores a set level as it
  // comes), so the level is first brought to where the steps below cannot
  // overflow, without changing a byte: every level below 0 greys as 0 does,
  // and a strength above 255 x 128 drives the first channel that differs from
  // the grey out of 0..255 at once, which cuts it to that channel's bound (at
  // most 254 x 128) whatever it was before.
  constexpr int64_t kStrongest = 128 + 255 * 128 + 1;
  level = std::clamp<int64_t>(level, 0, kStrongest);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    uint8_t px[4];
    std::memcpy(px, src, 4);
    const int g = (px[0] + px[1] + px[2]) / 3;
    int k;
    if (level < 128) {
      k = static_cast<int>(128 - level);  // at most all the way to grey
      for (int ch = 0; ch < 3; ++ch) px[ch] = static_cast<uint8_t>(px[ch] + (((g - px[ch]) * k) >> 7));
    } else {
      k = static_cast<int>(level - 128);
      // The strength is reduced so that no channel leaves 0..255.
      for (int ch = 0; ch < 3; ++ch) {
        const int c = px[ch];
        if (c == g) continue;
        const int v = c + (((c - g) * k) >> 7);
        if (v > 255) k = std::min(k, ((255 - c) * 128) / (c - g));
        else if (v < 0) k = std::min(k, (-128 * c) / (c - g));
      }
      for (int ch = 0; ch < 3; ++ch) {
        const int v = px[ch] + (((px[ch] - g) * k) >> 7);
        px[ch] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    }
    std::memcpy(dst, px, 4);
  }
}

int ComposeToneLayer(LayerRecord* r) {
  const bool colour = r->tone_colour != 0x808080u;
  const bool level = r->tone_level != 128;
  if (!colour && !level) {
    // Back to neutral: the picture itself is shown again.
    if (r->toned_copy && r->pixels == r->toned_copy && r->owned_block) r->pixels = r->owned_block;
    return 0;
  }
  // Only a picture the record owns can be toned (it is the source of every pass).
  if (!r->owned_block) return 0;
  // Once per frame step: a record drawn twice in one frame (two windows, or a
  // flatten and a window) would otherwise be toned from its own toned copy.
  if (r->toned_copy && r->copy_stamp == static_cast<int64_t>(gRender.frame_step)) {
    r->pixels = r->toned_copy;
    return 0;
  }
  if (r->width > kCgMaxWidth) return ToneSizeFailure(r);
  const size_t size = CgBlockSize(r->width, r->height);
  if (size == 0) return ToneAllocFailure(r);
  auto* copy = static_cast<uint8_t*>(std::realloc(r->toned_copy, size));
  if (!copy) return ToneAllocFailure(r);
  r->toned_copy = copy;
  const size_t picture = static_cast<size_t>(r->width) * static_cast<size_t>(r->height) * 4;
  std::memset(copy + picture, 0, size - picture);  // the spare row stays zero
  const uint8_t* src = r->owned_block;
  if (colour) {
    ComposeBlitToned(copy, src, r->width, r->height, r->tone_colour);
    src = copy;
  }
  if (level) ComposeBlit(copy, src, r->width, r->height, r->tone_level);
  r->pixels = copy;
  r->copy_stamp = static_cast<int64_t>(gRender.frame_step);
  return 0;
}

// ---- The walk ------------------------------------------------------------------------------
// Window mode draws into the window's root picture W (see ComposeScope). The
// clip box and the origin are in the frame of the top call; a record's own
// dirty box is in its own coordinates, so the clip is moved by the origin
// before it bounds the box.
int ComposeLayers(ObjectNode* node, const ComposeScope& s) {
  // Blends collected by an outer walk are drawn before this one reads anything.
  FlushBatch();
  const int rc = Walk(node, s);
  // Also after an error: the blends before it are drawn, as they would be one by one.
  FlushBatch();
  return rc;
}

namespace {
// One node of the walk: where it draws, its record and the box it redraws.
struct WalkNode {
  const ComposeScope& scope;
  bool window_mode = false;
  LayerRecord* W = nullptr;  // the window's root picture (window mode)
  LayerRecord* R = nullptr;  // the node's own record
  bool sizeless = false;     // a picture-less group inside a window: walked, not bounded
  const int64_t* box = nullptr;
  bool box_empty = true;
};

// Finds the records of the node and bounds its dirty box by the clip and its
// picture; false when the node draws nothing.
bool WalkBegin(ObjectNode* node, WalkNode* w) {
  const ComposeScope& s = w->scope;
  if (!node) return false;
  w->window_mode = s.window >= 0 && s.window < kWindowCount && s.own_buffers == 0;
  if (w->window_mode) {
    WindowContext* c = gWinRecords.windows[s.window];
    if (!c || !c->root || !Rec(c->root)) return false;
    w->W = Rec(c->root);
    if (!w->W->pixels || w->W->width <= 0 || w->W->height <= 0) return false;
  }
  LayerRecord* R = Rec(node);
  if (!R) return false;
  w->R = R;
  w->sizeless = w->window_mode && (R->width == 0 || R->height == 0);
  if (!w->sizeless && (!R->pixels || R->width <= 0 || R->height <= 0)) return false;
  R->alpha_flag = w->window_mode ? 1 : static_cast<uint8_t>(1 - s.nested);
  if (!w->sizeless && !R->box_valid && !(w->window_mode && s.depth >= 1)) return false;
  if (!w->sizeless) {
    ClampBox(R->dirty_box, s.clip_x1 - s.origin_x, s.clip_y1 - s.origin_y, s.clip_x2 - s.origin_x,
             s.clip_y2 - s.origin_y);
    // Whatever the box says, writes stay inside the picture.
    ClampBox(R->dirty_box, 0, 0, static_cast<int64_t>(R->width) - 1, static_cast<int64_t>(R->height) - 1);
  }
  ComposeUnionRect(R);
  w->box = R->dirty_box;
  w->box_empty = w->sizeless || BoxEmpty(w->box);
  return true;
}

// The bottom layer to draw: the top-most opaque cover of the whole box, or the
// first child when none covers it (*covered false).
ObjectNode* BottomLayer(ObjectNode* node, const WalkNode& w, bool* covered) {
  *covered = false;
  if (w.box_empty) return node->first_child;
  const int64_t* box = w.box;
  for (ObjectNode* ch = node->last_child; ch; ch = ch->prev_sibling) {
    const LayerRecord* L = Rec(ch);
    if (!L) continue;
    // A group inside a window is walked, not blended: it covers nothing.
    if (w.window_mode && ch->kind == kObjGroup) continue;
    if (L->visible != 1 || L->blend_mode != 0 || L->opacity != 256 || L->alpha_flag != 0) continue;
    if (L->mask_name[0] && L->mask_level != 256) continue;
    if (L->content_kind != 0 || !L->pixels) continue;
    if (L->x <= box[0] && L->y <= box[1] && L->x + L->width - 1 >= box[2] && L->y + L->height - 1 >= box[3]) {
      *covered = true;
      return ch;
    }
  }
  return node->first_child;
}

// Clears the box that no layer covers (the top node's picture only).
void ClearUncovered(const WalkNode& w) {
  if (w.window_mode) {
    // The window's own picture: cleared band by band with the blends over it.
    BatchClear(w.R, w.box);
    return;
  }
  const int64_t* box = w.box;
  const size_t stride = static_cast<size_t>(w.R->width) * 4;
  const int32_t n = static_cast<int32_t>((box[2] - box[0] + 1) * 4);
  for (int64_t y = box[1]; y <= box[3]; ++y)
    gSpan.kernels.zero(w.R->pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(box[0]) * 4, n);
}

// Walks a child group: its rectangle in the top frame, bounded by this node's
// box (in the same frame); all in 64 bits, the clip may come out empty.
int WalkGroup(ObjectNode* ch, const LayerRecord& L, const WalkNode& w) {
  const ComposeScope& s = w.scope;
  ComposeScope inner = s;
  inner.nested = 1;
  inner.depth = s.depth + 1;
  inner.origin_x = s.origin_x + L.x;
  inner.origin_y = s.origin_y + L.y;
  inner.clip_x1 = inner.origin_x;
  inner.clip_y1 = inner.origin_y;
  inner.clip_x2 = inner.origin_x + L.width - 1;
  inner.clip_y2 = inner.origin_y + L.height - 1;
  if (!w.sizeless) {
    inner.clip_x1 = std::max(inner.clip_x1, s.origin_x + w.box[0]);
    inner.clip_y1 = std::max(inner.clip_y1, s.origin_y + w.box[1]);
    inner.clip_x2 = std::min(inner.clip_x2, s.origin_x + w.box[2]);
    inner.clip_y2 = std::min(inner.clip_y2, s.origin_y + w.box[3]);
  }
  return Walk(ch, inner);
}

// A layer that shows something of its own picture.
bool Shows(const LayerRecord& L) {
  return L.visible && L.opacity > 0 && !(L.mask_name[0] && L.mask_level == 0) && L.content_kind == 0;
}

// The layer's rectangle (A) against a box in the same frame (B).
ClipPair LayerAgainstBox(const LayerRecord& L, const int64_t box[4]) {
  ClipPair c;
  c.ax = L.x;
  c.ay = L.y;
  c.aw = L.width;
  c.ah = L.height;
  c.bx = box[0];
  c.by = box[1];
  c.bw = static_cast<int32_t>(box[2] - box[0] + 1);
  c.bh = static_cast<int32_t>(box[3] - box[1] + 1);
  ComposeClipRects(&c);
  return c;
}

// Window mode: the part of the layer inside this node's box, moved into the
// top frame and clipped by the window's box. False when nothing is left.
bool ClipIntoWindow(const LayerRecord& L, const WalkNode& w, ClipPair* clip) {
  const int64_t* wb = w.W->dirty_box;
  if (BoxEmpty(wb)) return false;
  const ComposeScope& s = w.scope;
  int32_t off_x = 0, off_y = 0;
  if (!w.sizeless) {
    const ClipPair first = LayerAgainstBox(L, w.box);
    if (first.w <= 0 || first.h <= 0) return false;
    clip->ax = s.origin_x + first.offset_x + L.x;
    clip->ay = s.origin_y + first.offset_y + L.y;
    clip->aw = first.w;
    clip->ah = first.h;
    off_x = first.offset_x;
    off_y = first.offset_y;
  } else {
    clip->ax = s.origin_x + L.x;
    clip->ay = s.origin_y + L.y;
    clip->aw = L.width;
    clip->ah = L.height;
  }
  clip->bx = wb[0];
  clip->by = wb[1];
  clip->bw = static_cast<int32_t>(wb[2] - wb[0] + 1);
  clip->bh = static_cast<int32_t>(wb[3] - wb[1] + 1);
  ComposeClipRects(clip);
  clip->offset_x += off_x;
  clip->offset_y += off_y;
  return true;
}

// The layer's mask by its name, or none; -1 when the name is no valid path
// (reported).
int FindMask(const LayerRecord& L, ObjectNode** mask_node, LayerRecord** mask) {
  *mask_node = nullptr;
  *mask = nullptr;
  if (!L.mask_name[0]) return 0;
  std::string path;
  if (ObjNormalizePath(&path, L.mask_name, gObjTrees.layer_base_path ? gObjTrees.layer_base_path : "", 1) < 0)
    return -1;
  *mask_node = ObjFindByPath(gObjTrees.layer_root, path.c_str(), 2);
  *mask = Rec(*mask_node);
  // A mask without a picture is no mask.
  if (*mask && !(*mask)->pixels) *mask = nullptr;
  return 0;
}

// Blends the toned layer, through its mask when it has one below full level.
int BlendLayer(ObjectNode* ch, LayerRecord* L, ObjectNode* mask_node, LayerRecord* mask, const ClipPair& clip,
               LayerRecord* target, bool window_mode) {
  const bool masked = mask && L->mask_level < 256;
  if (masked) {
    if (mask->width != L->width || mask->height != L->height) {
      ErrReportF(kErrMaskSize, 1, {NodeName(ch), L->width, L->height, NodeName(mask_node), mask->width, mask->height});
      return -1;
    }
    // The curve is shared: waiting masked blends are drawn with the one they were added under.
    FlushBatch();
    ComposeBuildMaskCurve(L->opacity, L->mask_level, L->mask_softness);
  }
  // A mode outside the table draws nothing.
  if (L->alpha_flag) {
    if (masked ? !BlendPickMaskAlpha(L->blend_mode) : !BlendPickAlpha(L->blend_mode, L->opacity)) return 0;
    Blend(masked ? kJobMaskAlphaRows : kJobAlphaRows, target, L, masked ? mask : nullptr, clip, window_mode);
  } else {
    if (masked ? !BlendPickMask(L->blend_mode, L->opacity) : !BlendPickPlain(L->blend_mode, L->opacity)) return 0;
    Blend(masked ? kJobMaskRows : kJobPlainRows, target, L, masked ? mask : nullptr, clip, window_mode);
  }
  return 0;
}

// Draws one child layer where it meets the box: into this node's picture, or
// in window mode into the window's. 0, or -1 after a report.
int DrawLayer(ObjectNode* ch, LayerRecord* L, const WalkNode& w) {
  if (!Shows(*L)) return 0;
  if (!w.sizeless) {
    if (w.box_empty) return 0;
    const int64_t* box = w.box;
    if (L->x > box[2] || L->y > box[3] || L->x + L->width <= box[0] || L->y + L->height <= box[1]) return 0;
  }
  ClipPair clip;
  LayerRecord* target;
  if (!w.window_mode) {
    clip = LayerAgainstBox(*L, w.box);
    target = w.R;
  } else {
    if (!ClipIntoWindow(*L, w, &clip)) return 0;
    target = w.W;
  }
  if (clip.w <= 0 || clip.h <= 0) return 0;
  ObjectNode* mask_node;
  LayerRecord* mask;
  if (FindMask(*L, &mask_node, &mask) != 0) return -1;
  if (!L->pixels) return 0;
  // Toning may move or rewrite pictures that waiting blends read.
  if (L->tone_colour != 0x808080u || L->tone_level != 128) FlushBatch();
  if (ComposeToneLayer(L) != 0) return -1;
  return BlendLayer(ch, L, mask_node, mask, clip, target, w.window_mode);
}

int Walk(ObjectNode* node, const ComposeScope& s) {
  WalkNode w{s};
  if (!WalkBegin(node, &w)) return 0;
  bool covered;
  ObjectNode* start = BottomLayer(node, w, &covered);
  if (!covered && !(w.window_mode && s.depth >= 1) && !w.box_empty) ClearUncovered(w);
  for (ObjectNode* ch = start; ch; ch = ch->next_sibling) {
    LayerRecord* L = Rec(ch);
    if (!L) continue;
    if (ch->kind == kObjGroup) {
      if (WalkGroup(ch, *L, w) != 0) return -1;
      if (w.window_mode) continue;
    }
    if (DrawLayer(ch, L, w) != 0) return -1;
  }
  return 0;
}
}  // namespace

int ComposeWindow(int window) {
  const int quit = gRun.quit_flag;
  if (window < 0 || window >= kWindowCount) return quit;
  WindowContext* c = gWinRecords.windows[window];
  if (!c || !c->shown || !c->root || !c->window_layer) return quit;
  LayerRecord* R = Rec(c->root);
  if (!R || !R->visible) return quit;
  c->paint_pending = 1;
  if (!R->touched) return gRun.quit_flag;
  if (window == 0 && gDrawing.gpu_drawing && gDrawing.redraw_pending) {
    gDrawing.redraw_pending = 0;
    R->whole_box_flag = 1;
    R->box_valid = 1;
    R->dirty_box[0] = R->dirty_box[1] = 0;
    R->dirty_box[2] = static_cast<int64_t>(R->width) - 1;
    R->dirty_box[3] = static_cast<int64_t>(R->height) - 1;
    R->touched = 1;
    GpuRenderFrame();
    if (gDrawing.gpu_only) return gRun.quit_flag;
  }
  ComposeScope scope;
  scope.window = window;
  scope.clip_x2 = static_cast<int64_t>(R->width) - 1;
  scope.clip_y2 = static_cast<int64_t>(R->height) - 1;
  if (ComposeLayers(c->root, scope) != 0) return -1;
  return gRun.quit_flag;
}

void ComposeRegister() {
  WorkerSetHandler(kJobPlainRows, JobRows);
  WorkerSetHandler(kJobMaskRows, JobRows);
  WorkerSetHandler(kJobAlphaRows, JobRows);
  WorkerSetHandler(kJobMaskAlphaRows, JobRows);
  WorkerSetHandler(kJobBlendBatch, JobBatch);
  LayerSetFlattenHook(FlattenHook);
}
