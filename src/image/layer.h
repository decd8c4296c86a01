// Pictures and layers: the pixel block (CgBuffer), the layer record that every
// node of the layer tree carries, the tree operations that order and swap
// layers, and the dirty rectangles the compositor redraws.
#pragma once
#include <cstddef>
#include <cstdint>

struct ObjectNode;

// ---- Pictures ----------------------------------------------------------------------
// 32-bit pixels, bytes blue, green, red, alpha, rows top-down, stride width x 4.
// A block holds width x 4 x (height + 1) + 4 bytes: one spare row and four spare
// bytes behind the picture, kept zero.
inline constexpr int32_t kCgMaxWidth = 8192;
inline constexpr uint32_t kTransparentFillColour = 0x00808080u;  // grey, alpha 0

// Bytes of a block for width x height, or 0 when the size does not fit size_t.
size_t CgBlockSize(int32_t width, int32_t height);
// A block for width x height: the old block resized (contents kept as far as they
// reach) or a fresh one. Null after a report: width or height below 1 or a width
// above 8192 (error 100010, the latter with a message box), or no memory (100010
// with a name, else 104030; a trace line names the picture). The old block
// stays valid when null is returned.
uint8_t* CgAllocPixels(uint8_t* old_block, int32_t width, int32_t height, const char* name);

// ---- Layer records -------------------------------------------------------------------
inline constexpr size_t kLayerNameSize = 261;
inline constexpr size_t kLayerRecordBytes = 1680;  // the record as save data stores it

// The heap record whose own block goes with it when a layer is freed.
struct LayerAuxRecord {
  uint32_t fields[5];
  void* block;  // freed with the record
};

// One layer's state. The member initialisers are the values of a new layer.
struct LayerRecord {
  uint32_t window_root_mark = 0;
  uint32_t last_box_count = 0;
  uint32_t box_count = 0;
  int64_t group_box[4] = {};  // x1, y1, x2, y2
  int64_t dirty_box[4] = {};  // inclusive, in the layer's own coordinates
  uint8_t box_valid = 0;
  uint8_t whole_box_flag = 0;  // the whole picture changed at once
  char mask_name[kLayerNameSize] = {};
  int64_t ref_count = 0;
  int64_t display_a = 0, display_b = 0;
  int64_t x = 0, y = 0;  // relative to the parent layer
  int32_t tone_level = 128;
  uint32_t tone_colour = 0x808080;
  int32_t width = 1, height = 1;
  uint8_t display_flag = 1;
  int16_t opacity = 256;
  int16_t mask_level = 256;
  int16_t mask_softness = 0;
  uint8_t alpha_flag = 0;
  uint8_t blend_mode = 0;
  uint8_t visible = 1;
  uint8_t pending_visible = 0;
  uint8_t pending_visible_set = 0;
  int16_t pending_opacity = 0;
  uint8_t pending_opacity_set = 0;
  uint8_t* pixels = nullptr;       // the picture the compositor reads
  uint8_t* owned_block = nullptr;  // the block this record allocated and frees
  uint8_t* toned_copy = nullptr;
  int64_t copy_stamp = 0;
  int32_t alloc_width = 1, alloc_height = 1;
  uint8_t touched = 0;
  uint8_t renderer_flag = 0;
  void* gif_frames = nullptr;  // GifFrameTable (image/picture.h)
  LayerAuxRecord* aux = nullptr;
  uint8_t content_kind = 0;  // 0 CPU picture, 1 textures, 2 animation player
  uint8_t renderer_byte = 0;
  uint8_t tile_columns = 0, tile_rows = 0;
  uint32_t renderer_values[2] = {};
  int32_t tile_widths[32] = {};
  int32_t tile_heights[32] = {};
  int64_t fine_x = 0, fine_y = 0;  // hundredths of a pixel
  int64_t zoom_x = 10000, zoom_y = 10000;
  int64_t renderer_i64[2] = {};
  int64_t transform[3] = {};
  float renderer_floats[3] = {};
  int32_t tone2_level = 128;
  uint32_t tone2_colour = 0x808080;
  uint8_t spare_byte = 0;
  char second_name[kLayerNameSize] = {};
  int16_t renderer_value = 0;
  void* textures[256] = {};
  void* animation_player = nullptr;
};

// The record as save data stores it: every field at its fixed offset, little
// endian; pointer slots are written as 0.
void LayerRecordEncode(const LayerRecord& record, uint8_t out[kLayerRecordBytes]);
// Reads a stored record; false when fewer than kLayerRecordBytes bytes are given.
// Pointer slots are never trusted: the pictures, tables and names come back
// empty, and the reference count comes back 0 (the nodes that take the record
// count themselves).
bool LayerRecordDecode(const uint8_t* bytes, size_t size, LayerRecord* out);

// A new record with the start values and a count of 1 as the node's payload.
// 0, or 1 after error 100010 (the node is then left without payload).
int LayerRecordCreate(ObjectNode* node);
// The same, returning the record (null for a null node or on failure).
LayerRecord* ObjAttachNewLayer(ObjectNode* node);
// One holder less; at 0 the record and everything it owns are freed.
void LayerRecordRelease(LayerRecord* record);
// Makes the record's picture the empty picture (one pixel 0x00808080, alpha flag
// 0). 0, or -1 with the record as it was when the block cannot be had.
int CgMakeEmpty(LayerRecord* record, const char* name);
// Every pixel of alpha 0 becomes kTransparentFillColour.
void CgFillTransparent(LayerRecord* record);
// The same over count pixels, in one of its forms: the plain loop and the vector
// forms that write the same bytes (the AVX2 form only where the processor has it).
enum class FillForm : uint8_t { kPlain, kSse2, kAvx2 };
void CgFillTransparentPixels(uint8_t* pixels, size_t count, FillForm form);
bool CgFillHasAvx2();
// Gives the record a fresh picture of width x height (contents undefined but the
// spare bytes); 0, or -1 after a report with the record as it was.
int CgResize(LayerRecord* record, int32_t width, int32_t height, const char* name);
// Installs a picture block the caller allocated by the block rule (the old owned
// block and the toned copy are freed; the alpha flag stays).
void CgReplacePixels(LayerRecord* record, uint8_t* block, int32_t width, int32_t height);

// ---- Tree operations -----------------------------------------------------------------
// Moves node among its siblings to a new priority; 1, or 0 without node or parent.
int LayerMoveNode(ObjectNode* node, int64_t priority);
// Exchanges the priorities of a and b; 1, or 0 when either is null.
int LayerRelinkSwapped(ObjectNode* a, ObjectNode* b);
// Exchanges two layers' places: priorities, names and tags (each node's tag
// recomputed for its own kind, and both parents' indexes updated so the layers
// are found by their new names). mode 1 also exchanges the positions, mode 2 the
// positions, visibility, opacity, mask level and softness and blend mode.
int LayerSwap(ObjectNode* a, ObjectNode* b, int mode);
// Draws a group's subtree into the group's own picture through the compositor's
// hook; 0 for a null node, one without payload, or while no compositor is set.
using LayerFlattenHook = int (*)(ObjectNode* node, const int64_t rect[4]);
void LayerSetFlattenHook(LayerFlattenHook hook);
int LayerFlattenSubtree(ObjectNode* node);
// Takes a layer and its subtree out of the tree: its area is marked dirty in its
// ancestors first, then every node is freed and its record released.
void LayerRemove(ObjectNode* node);

// ---- Dirty tracking --------------------------------------------------------------------
inline constexpr int64_t kRectRefused = -999999999;
inline constexpr int64_t kGroupBoxEmptyLow = 999999999;
inline constexpr int64_t kGroupBoxEmptyHigh = -999999999;

// Adds rect (x1, y1, x2, y2, inclusive) to the layer's box; rect is clipped in
// place. 0, or -1 when it lies wholly outside (rect then holds kRectRefused).
int LayerAddDirtyRect(ObjectNode* node, int64_t rect[4]);
// The layer's whole picture into every ancestor below the tree root.
int LayerMarkDirty(ObjectNode* node);
// Each visible child's rectangle into the group's box (child groups recurse).
void LayerAddChildRects(ObjectNode* group);

// ---- State -----------------------------------------------------------------------------
// Told when a layer record is released, so that holders above the image layer
// (the window drag's hit layer) forget it.
using LayerReleaseHook = void (*)(ObjectNode* node, LayerRecord* record);
// Runs the own picture format's part jobs (image/picture.h: TcgPartJob, kinds
// 1000 + method) and returns when all are done. The render workers install one
// that hands job i to worker i when there are two or more; without it the
// parts run one after the other on the calling thread.
struct TcgPartJob;
using TcgPartRunner = void (*)(TcgPartJob* jobs, int count);
// What the GPU path and the animation middleware do for the layer code; the
// layers above fill them at start-up (empty: neither is there).
struct LayerGpuHooks {
  // Cuts the record's picture into tile textures: 0, or -1.
  int (*upload)(LayerRecord* record, int kind, int column_limit, int row_limit) = nullptr;
  // Draws one GPU frame of window 0 at once.
  int (*render_frame)() = nullptr;
  // The animation middleware is there, and puts an animation file's bytes onto
  // the record as its player: 0, or -1 after its message.
  bool (*middleware_loaded)() = nullptr;
  int (*load_player)(LayerRecord* record, const uint8_t* data, size_t size, const char* path) = nullptr;
  // A record's last holder let go: its textures and player go with it.
  void (*record_freed)(LayerRecord* record) = nullptr;
};
struct LayerState {
  uint32_t frame_counter = 0;  // drawn frames
  LayerGpuHooks gpu;
  LayerFlattenHook flatten = nullptr;
  ObjectNode* offscreen_copy_layer = nullptr;  // the layer the GPU frame is copied into
  LayerReleaseHook release_hook = nullptr;
  TcgPartRunner tcg_part_runner = nullptr;
};
extern LayerState gLayers;
// Releases every layer record of the layer tree and the window layers, and
// returns the layer state to its start values (the nodes are the tree's).
void ImageResetState();
