// Picture blocks and layer records: allocation with its limits, the empty
// picture, the transparent fill, sharing by count and the stored form.
#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "common/trace.h"
#include "core/error_report.h"
#include "core/frame_clock.h"
#include "core/object_tree.h"
#include "core/window_context.h"
#include "image/image.h"
#include "image/layer.h"
#include "image/picture.h"
#include "platform/message_box.h"
#include "platform/platform.h"

// The layer code's shared state: the GPU and middleware hooks, the flatten hook, the release hook,
// the part runner, the offscreen copy layer and the frame count. ImageResetState puts every field
// back to its start value.
LayerState gLayers;

// ---- Picture blocks -------------------------------------------------------------------
size_t CgBlockSize(int32_t width, int32_t height) {
  // Bytes are width x 4 per row over height + 1 rows, plus 4. For example, 2 x 3 gives 8 x 4 + 4 =
  // 36. The check on rows keeps row x rows + 4 from wrapping size_t; on overflow the result is 0.
  if (width < 1 || height < 1) return 0;
  const size_t row = static_cast<size_t>(width) * 4;
  const size_t rows = static_cast<size_t>(height) + 1;
  if (rows > (SIZE_MAX - 4) / row) return 0;
  return row * rows + 4;
}

uint8_t* CgAllocPixels(uint8_t* old_block, int32_t width, int32_t height, const char* name) {
  // The width test comes first, so a width above 8192 gets the message box even when the height is
  // below 1.
  if (width > kCgMaxWidth) {
    ShowMessageBox("", "ＣＧサイズが大きすぎます。X=%d, Y=%d"_sj, width, height);
    ErrReport(kErrOutOfMemory, 1);
    return nullptr;
  }
  // A picture has at least one pixel each way: refuse before any allocation.
  if (width < 1 || height < 1) {
    ErrReport(kErrOutOfMemory, 1);
    return nullptr;
  }
  // A block beyond any picture the engine can show (a canvas grown by a huge
  // margin) is refused as the heap would refuse it, without asking the heap.
  constexpr size_t kBlockLimit = size_t{1} << 30;
  // A size of 0 (overflow) or one above 1 GiB leaves block null and takes the no-memory path. For
  // example, 8192 x 32768 needs 32768 x 32769 + 4 bytes, which is just over 2^30.
  size_t size = CgBlockSize(width, height);
  if (size > kBlockLimit) size = 0;
  void* block = nullptr;
  // realloc keeps the old contents up to the smaller size and leaves the old block valid when it
  // fails. With no old block, a fresh block is taken.
  if (size) block = old_block ? std::realloc(old_block, size) : std::malloc(size);
  if (!block) {
    // After the trace line, a named picture reports 100010. An unnamed one reports 104030 with an
    // empty file name.
    LogTrace(0, "メモリ確保エラーです。[%s](%d, %d)"_sj, name ? name : "", width, height);
    // 104030's text names a file: a picture without a name names the empty one.
    if (name) ErrReport(kErrOutOfMemory, 1);
    else ErrReportF(kErrLoadNoMemory, 1, {""});
    return nullptr;
  }
  // The spare row and bytes are read by kernels that look one row ahead.
  const size_t picture = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
  // Only the tail past width x 4 x height is zeroed: one row plus four bytes. For 2 x 3 that is 36
  // - 24 = 12 bytes. Picture bytes that realloc adds stay undefined.
  std::memset(static_cast<uint8_t*>(block) + picture, 0, size - picture);
  return static_cast<uint8_t*>(block);
}

// Every load runs the fill over the whole picture, most often one without a
// transparent pixel (JPEG, 24-bit BMP): the vector forms test eight or four
// pixels at once and write only the blocks that hold one.
namespace {
// Each pixel whose byte 3 (alpha) is 0 gets all four bytes replaced, so its colour is lost too. A
// count of 0 writes nothing. The vector forms finish their tails here.
void FillPlain(uint8_t* p, size_t count) {
  for (size_t i = 0; i < count; ++i, p += 4)
    if (p[3] == 0) std::memcpy(p, &kTransparentFillColour, 4);
}

void FillSse2(uint8_t* p, size_t count) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i fill = _mm_set1_epi32(static_cast<int32_t>(kTransparentFillColour));
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 4 <= count; i += 4, p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Masking with 0xFF000000 keeps each little-endian pixel's alpha byte. cmpeq sets a lane to
    // all ones where alpha is 0. The OR of (clear AND fill) with (original AND NOT clear) then
    // picks the fill colour only in those lanes.
    const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(v, alpha), zero);
    if (_mm_movemask_epi8(clear) == 0) continue;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_or_si128(_mm_and_si128(clear, fill), _mm_andnot_si128(clear, v)));
  }
  // p has already moved past the handled groups, and the last 0 to 3 pixels go to the plain loop.
  FillPlain(p, count - i);
}

__attribute__((target("avx2"))) void FillAvx2(uint8_t* p, size_t count) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m256i fill = _mm256_set1_epi32(static_cast<int32_t>(kTransparentFillColour));
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  // Each step covers 16 pixels in two 256-bit halves. testz on their OR skips the step when
  // neither half holds a transparent pixel.
  for (; i + 16 <= count; i += 16, p += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i c0 = _mm256_cmpeq_epi32(_mm256_and_si256(v0, alpha), zero);
    const __m256i c1 = _mm256_cmpeq_epi32(_mm256_and_si256(v1, alpha), zero);
    const __m256i any = _mm256_or_si256(c0, c1);
    if (_mm256_testz_si256(any, any)) continue;
    // blendv takes fill bytes where the mask byte's top bit is set. The cmpeq lanes are all ones
    // or all zeros, so each pixel is taken whole.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(v0, fill, c0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), _mm256_blendv_epi8(v1, fill, c1));
  }
  // Between 0 and 15 pixels remain. For count 21, AVX2 does 16, SSE2 one group of 4, and the plain
  // loop the last 1.
  FillSse2(p, count - i);
}
}  // namespace

// Tested at run time, so the AVX2 form runs only where the processor reports AVX2.
bool CgFillHasAvx2() { return __builtin_cpu_supports("avx2"); }

void CgFillTransparentPixels(uint8_t* pixels, size_t count, FillForm form) {
  switch (form) {
    case FillForm::kAvx2: FillAvx2(pixels, count); break;
    case FillForm::kSse2: FillSse2(pixels, count); break;
    default: FillPlain(pixels, count); break;
  }
}

void CgFillTransparent(LayerRecord* record) {
  if (!record || !record->pixels) return;
  // Chosen once, on the first call, and SSE2 otherwise. The count is width x height, the rows
  // being packed at stride width x 4.
  static const FillForm form = CgFillHasAvx2() ? FillForm::kAvx2 : FillForm::kSse2;
  CgFillTransparentPixels(record->pixels, static_cast<size_t>(record->width) * static_cast<size_t>(record->height),
                          form);
}

namespace {
void FreeToned(LayerRecord* r) {
  std::free(r->toned_copy);
  r->toned_copy = nullptr;
}
}  // namespace

// When block is the block already owned it is not freed. Otherwise the old owned block and the
// toned copy go, and the allocated size follows the new picture.
void CgReplacePixels(LayerRecord* record, uint8_t* block, int32_t width, int32_t height) {
  if (!record) return;
  if (record->owned_block != block) std::free(record->owned_block);
  FreeToned(record);
  record->owned_block = block;
  record->pixels = block;
  record->width = width;
  record->height = height;
  record->alloc_width = width;
  record->alloc_height = height;
}

int CgResize(LayerRecord* record, int32_t width, int32_t height, const char* name) {
  if (!record) return -1;
  uint8_t* block = CgAllocPixels(record->owned_block, width, height, name);
  // On failure the record is untouched, because realloc left the old block in place.
  if (!block) return -1;
  // realloc has already freed or reused the old block. Clearing owned_block first stops
  // CgReplacePixels freeing it a second time when realloc moved it.
  record->owned_block = nullptr;  // block replaces it (realloc)
  CgReplacePixels(record, block, width, height);
  return 0;
}

int CgMakeEmpty(LayerRecord* record, const char* name) {
  if (!record) return -1;
  uint8_t* block = CgAllocPixels(record->owned_block, 1, 1, name);
  if (!block) return -1;  // realloc kept the old block: the record is as it was
  record->owned_block = nullptr;
  CgReplacePixels(record, block, 1, 1);
  record->alpha_flag = 0;
  // A zeroed pixel has alpha 0, so the fill turns it into bytes 80 80 80 00 in blue, green, red,
  // alpha order.
  std::memset(block, 0, 4);
  CgFillTransparent(record);
  gFrameClock.reference_time = PlatTimeMs();
  return 0;
}

// ---- Records ---------------------------------------------------------------------------
int LayerRecordCreate(ObjectNode* node) {
  // A null node returns 1 without a report.
  if (!node) return 1;
  // nothrow new yields null on failure instead of throwing. Value-initialising gives the member
  // start values.
  auto* record = new (std::nothrow) LayerRecord{};
  if (!record) {
    ErrReport(kErrOutOfMemory, 1);
    return 1;
  }
  record->ref_count = 1;
  node->payload = record;
  return 0;
}

LayerRecord* ObjAttachNewLayer(ObjectNode* node) {
  if (!node || LayerRecordCreate(node) != 0) return nullptr;
  return static_cast<LayerRecord*>(node->payload);
}

void LayerRecordAddRef(LayerRecord* record) {
  if (record) ++record->ref_count;
}

void LayerRecordRelease(LayerRecord* record) {
  // Only when the count falls to 0 or below is anything freed. For example, a record two nodes
  // share has count 2, and the first release leaves 1. The GPU hook runs first, while the record's
  // fields are still intact. A null record does nothing.
  if (!record || --record->ref_count > 0) return;
  if (gLayers.gpu.record_freed) gLayers.gpu.record_freed(record);
  std::free(record->owned_block);
  std::free(record->toned_copy);
  CgGifFreeFrames(static_cast<GifFrameTable*>(record->gif_frames));
  if (record->aux) {
    std::free(record->aux->block);
    std::free(record->aux);
  }
  delete record;
}

void ObjAttachShared(ObjectNode* node, LayerRecord* record) {
  if (!node || !record) return;
  // The node's payload is set before the count is raised. The new count is this node's, released
  // when the node lets go.
  node->payload = record;
  LayerRecordAddRef(record);
}

LayerRecord* ObjShareLayerPayload(ObjectNode* node, LayerRecord* record) {
  if (!node) return nullptr;
  ObjAttachShared(node, record);
  return record;
}

int WinCreateLayer(int window, int width, int height) {
  // A window index outside 0 to kWindowCount - 1, or one without a context, returns 1 without a
  // report.
  WindowContext* c = window >= 0 && window < kWindowCount ? gWinRecords.windows[window] : nullptr;
  if (!c) return 1;
  auto* record = new (std::nothrow) LayerRecord{};
  if (!record) {
    ErrReport(kErrOutOfMemory, 1);
    return 1;
  }
  // A window layer starts from zero but for a few fields.
  record->tone_level = 0;
  record->tone_colour = 0;
  record->display_flag = 0;
  record->zoom_x = record->zoom_y = 0;
  record->width = record->alloc_width = width;
  record->height = record->alloc_height = height;
  uint8_t* block = CgAllocPixels(nullptr, width, height, nullptr);
  if (!block) {
    // The window keeps the layer it had.
    delete record;
    ErrReport(kErrOutOfMemory, 1);
    return 1;
  }
  record->owned_block = record->pixels = block;
  record->ref_count = 1;
  // The old window layer is released only once the new one holds its block. A failure above
  // therefore leaves the window with its old layer. Releasing a null layer does nothing.
  LayerRecordRelease(c->window_layer);
  c->window_layer = record;
  return 0;
}

bool LayerRecordPixels(const LayerRecord* record, const uint8_t** pixels, int* width, int* height, int* stride) {
  if (!record || !record->pixels) return false;
  *pixels = record->pixels;
  *width = record->width;
  *height = record->height;
  *stride = record->width * 4;
  return true;
}

bool LayerPixelAt(ObjectNode* node, const LayerRecord* record, int64_t x, int64_t y, uint32_t* bgr) {
  if (!record || !record->pixels) return false;
  // Each ancestor's position is subtracted, up to but not including the tree root, skipping nodes
  // without a record. For example, a layer at (10, 5) in a group at (100, 0) maps point (115, 7)
  // to (5, 2).
  for (ObjectNode* n = node; n && n->parent; n = n->parent) {
    auto* r = static_cast<const LayerRecord*>(n->payload);
    if (!r) continue;
    x -= r->x;
    y -= r->y;
  }
  if (x < 0 || y < 0 || x >= record->width || y >= record->height) return false;
  // The four bytes are copied as stored: blue, green, red, alpha.
  std::memcpy(
      bgr, record->pixels + (static_cast<size_t>(y) * static_cast<size_t>(record->width) + static_cast<size_t>(x)) * 4,
      4);
  return true;
}

void ImageResetState() {
  if (gObjTrees.layer_root) {
    // Every node holds one count of its record; the nodes themselves are the tree's.
    ObjectNode* n = gObjTrees.layer_root;
    // A pre-order walk without recursion. It goes down to the first child when there is one, else
    // climbs until a node has a next sibling. Each node releases its one count, so a shared record
    // is freed when its last node passes.
    while (n) {
      LayerRecordRelease(static_cast<LayerRecord*>(n->payload));
      n->payload = nullptr;
      if (n->first_child) {
        n = n->first_child;
        continue;
      }
      while (n && !n->next_sibling) n = n->parent;
      if (n) n = n->next_sibling;
    }
  }
  for (WindowContext* c : gWinRecords.windows) {
    if (!c) continue;
    LayerRecordRelease(c->window_layer);
    c->window_layer = nullptr;
  }
  // The hooks are cleared only after every release above, so record_freed still hears of each
  // record freed here.
  gLayers = LayerState{};
}

// ---- Stored form ---------------------------------------------------------------------------
namespace {
// Visits every stored field with its offset (pointer slots and names are not
// stored: their slots stay 0).
template <class R, class F>
void VisitFields(R& r, F&& f) {
  // One offset table serves both encode and decode, so the two cannot disagree. Bytes between
  // fields, the names and the pointer slots have no entry. Encode leaves them 0 and decode ignores
  // them.
  f(0, r.window_root_mark);
  f(4, r.last_box_count);
  f(8, r.box_count);
  for (int i = 0; i < 4; ++i) f(16 + 8 * i, r.group_box[i]);
  for (int i = 0; i < 4; ++i) f(48 + 8 * i, r.dirty_box[i]);
  f(80, r.box_valid);
  f(81, r.whole_box_flag);
  f(88, r.ref_count);
  f(96, r.display_a);
  f(104, r.display_b);
  f(112, r.x);
  f(120, r.y);
  f(128, r.tone_level);
  f(132, r.tone_colour);
  f(136, r.width);
  f(140, r.height);
  f(160, r.display_flag);
  f(162, r.opacity);
  f(164, r.mask_level);
  f(166, r.mask_softness);
  f(168, r.alpha_flag);
  f(169, r.blend_mode);
  f(171, r.visible);
  f(172, r.pending_visible);
  f(173, r.pending_visible_set);
  f(174, r.pending_opacity);
  f(176, r.pending_opacity_set);
  f(232, r.copy_stamp);
  f(240, r.alloc_width);
  f(244, r.alloc_height);
  f(257, r.touched);
  f(258, r.renderer_flag);
  f(268, r.content_kind);
  f(269, r.renderer_byte);
  f(270, r.tile_columns);
  f(271, r.tile_rows);
  for (int i = 0; i < 2; ++i) f(272 + 4 * i, r.renderer_values[i]);
  for (int i = 0; i < 32; ++i) f(280 + 4 * i, r.tile_widths[i]);
  for (int i = 0; i < 32; ++i) f(408 + 4 * i, r.tile_heights[i]);
  f(536, r.fine_x);
  f(544, r.fine_y);
  f(552, r.zoom_x);
  f(560, r.zoom_y);
  for (int i = 0; i < 2; ++i) f(568 + 8 * i, r.renderer_i64[i]);
  for (int i = 0; i < 3; ++i) f(584 + 8 * i, r.transform[i]);
  for (int i = 0; i < 3; ++i) f(608 + 4 * i, r.renderer_floats[i]);
  f(620, r.tone2_level);
  f(624, r.tone2_colour);
  f(628, r.spare_byte);
  f(636, r.renderer_value);
}

template <class T>
auto Bits(T v) {
  // A float gives its 32-bit pattern and an integer its unsigned form of the same width, so
  // shifting right brings in zeros.
  if constexpr (std::is_floating_point_v<T>) return std::bit_cast<uint32_t>(v);
  else return static_cast<std::make_unsigned_t<T>>(v);
}
}  // namespace

void LayerRecordEncode(const LayerRecord& record, uint8_t out[kLayerRecordBytes]) {
  // Zeroing first leaves the gaps and pointer slots 0. The loop writes least significant byte
  // first, so opacity 256 at offset 162 becomes bytes 00 01.
  std::memset(out, 0, kLayerRecordBytes);
  VisitFields(record, [&](size_t offset, const auto& field) {
    auto bits = Bits(field);
    for (size_t b = 0; b < sizeof field; ++b) out[offset + b] = static_cast<uint8_t>(bits >> (8 * b));
  });
}

bool LayerRecordDecode(const uint8_t* bytes, size_t size, LayerRecord* out) {
  if (!bytes || !out || size < kLayerRecordBytes) return false;
  // A fresh record keeps the start values for anything not stored: empty names and null pointers.
  LayerRecord r{};
  VisitFields(r, [&](size_t offset, auto& field) {
    using T = std::remove_reference_t<decltype(field)>;
    decltype(Bits(field)) bits = 0;
    for (size_t b = 0; b < sizeof field; ++b)
      bits = static_cast<decltype(bits)>(bits | (static_cast<decltype(bits)>(bytes[offset + b]) << (8 * b)));
    if constexpr (std::is_floating_point_v<T>) field = std::bit_cast<T>(bits);
    else field = static_cast<T>(bits);
  });
  // The stored count is dropped. The nodes that take the record add their own counts.
  r.ref_count = 0;
  // The tile arrays hold 32 entries each.
  if (r.tile_columns > 32) r.tile_columns = 32;
  if (r.tile_rows > 32) r.tile_rows = 32;
  *out = r;
  return true;
}
