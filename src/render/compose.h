// The CPU compositor: each window's layer tree blended, bottom to top, into the
// window's root layer picture over the changed area only, with every blend split
// into row bands over the workers. The same walk flattens a group into its own
// picture for the image-edit code.
#pragma once
#include <cstddef>
#include <cstdint>

struct ObjectNode;
struct LayerRecord;

// Two rectangles and their overlap. A is the layer to draw, B the area that may
// be written. The overlap is decided in 64 bits; only an overlap that exists is
// narrowed to 32 bits (it then lies inside B, whose size is 32-bit).
struct ClipPair {
  int64_t ax = 0, ay = 0;
  int32_t aw = 0, ah = 0;
  int64_t bx = 0, by = 0;
  int32_t bw = 0, bh = 0;
  uint8_t mode_y = 0, mode_x = 0;      // overlap case per axis (0..3)
  int32_t offset_x = 0, offset_y = 0;  // first column and row inside A
  int32_t x = 0, y = 0;                // top-left of the overlap
  int32_t w = 0, h = 0;                // 0 when A and B do not meet
};
void ComposeClipRects(ClipPair* pair);

// Widens the record's group box by its dirty box; a whole-picture change makes
// the group box the whole picture.
void ComposeUnionRect(LayerRecord* record);

// Where a walk draws and which area it may change. Window mode (window 0..3,
// own_buffers 0): every layer goes straight into the window's root picture.
// Own-buffer mode (own_buffers 1): every group composes its children into its
// own picture and is then blended into its parent like a layer.
struct ComposeScope {
  int window = -1;                     // the window drawn into, or -1
  int nested = 0;                      // 1: the node is a group, not a window's root (its
                                       // own picture is then blended without its alpha)
  int depth = 0;                       // groups between the top call's node and this one
  int64_t origin_x = 0, origin_y = 0;  // the node's picture origin in the top call's frame
  int64_t clip_x1 = 0, clip_y1 = 0;    // the area that may change, inclusive, in the
  int64_t clip_x2 = -1, clip_y2 = -1;  // top call's frame
  int own_buffers = 0;
};

// Composes the children of node over scope's area. 0, or -1 after a reported error.
int ComposeLayers(ObjectNode* node, const ComposeScope& scope);

// The two tone passes over a whole picture (src and dst may not overlap). The
// colour's three low bytes are read; every level gives its exact bytes.
void ComposeBlitToned(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, uint32_t colour);
void ComposeBlit(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int64_t level);
// Points the record's pixels at its toned copy, toning it at most once per frame
// step; 0, or -1 after a report.
int ComposeToneLayer(LayerRecord* record);

// Blends into a window's picture waiting to be run together: the walk collects
// consecutive blends and posts them at once, every worker taking its row band
// through all of them 16 rows at a time, so each band of the picture stays in
// the cache while the layers over it are drawn. Every row gets the same kernel
// calls in the same order as blend by blend, so the result is the same bytes.
// An entry with neither kernel clears its rows (the window's box before the
// layers, cleared band by band just before the first layer is drawn over it).
struct ComposeBatchEntry {
  void (*plain)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t n) = nullptr;
  void (*masked)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t level, int32_t softness,
                 int32_t n) = nullptr;
  uint8_t* dst = nullptr;         // the blend's first row and column in the target
  const uint8_t* src = nullptr;   // ... in the layer
  const uint8_t* mask = nullptr;  // ... in the mask (masked blends)
  size_t dst_stride = 0, src_stride = 0, mask_stride = 0;
  int32_t first_row = 0, end_row = 0;  // target rows [first, end)
  int32_t bytes = 0;                   // bytes per row
  int32_t opacity = 0, level = 0, softness = 0;
  // A normal blend by source alpha (span slots 5 and 6): two such blends in a
  // row over the same span of the same rows go through the kernels' pair form.
  bool normal_alpha = false;
};
inline constexpr int kComposeBatchMax = 32;
struct ComposeBatchState {
  ComposeBatchEntry entries[kComposeBatchMax];
  int count = 0;
  int32_t first_row = 0, end_row = 0;  // the rows all entries cover together
};
extern ComposeBatchState gComposeBatch;
void ComposeBatchResetState();

// Registers the blend job kinds with the worker pool and the flatten hook with
// the layer tree (start-up and tests).
void ComposeRegister();
