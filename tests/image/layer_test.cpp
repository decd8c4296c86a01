/*
 * Checks the layer record's stored form, the picture blocks and the layer tree's dirty boxes. The
 * record tests build one table of every stored field's offset, width and start value, then check
 * each field by encoding, patching, decoding and encoding again. The Pictures and LayerTree
 * fixtures reset global application state before and after each test and route error reports into
 * gCodes through a hook, which is removed before the final reset. LayerTree also creates the
 * object roots and gives window 0's node a 640 x 480 record; its tests add child layers through
 * Add before marking, moving or swapping them.
 */
#include "image/layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "image/image.h"
#include "window/window.h"

namespace {
// Error codes seen by the report hook, in order; tests clear it before the step they check and
// compare it afterwards. Collect ignores its other two arguments.
std::vector<uint32_t> gCodes;
void Collect(uint32_t code, uint8_t, const char*) { gCodes.push_back(code); }

// ---- The stored record ------------------------------------------------------------------
struct FieldRow {
  // Shown only in the failure trace.
  const char* name;
  // Byte offset within the kLayerRecordBytes stored form.
  size_t offset;
  // Width in bytes, from 1 to 8; both ReadLE and the test pattern's mask depend on it.
  size_t size;
  uint64_t start;                                   // value of a new layer
  std::function<void(LayerRecord&, uint64_t)> set;  // stores a test value
};

// Turns a pointer to a scalar member into a setter; the static_cast narrows the 64-bit test value,
// which is already masked to the field's width, so nothing is lost.
template <class T>
std::function<void(LayerRecord&, uint64_t)> Setter(T LayerRecord::*field) {
  return [field](LayerRecord& r, uint64_t v) { r.*field = static_cast<T>(v); };
}
// Same for element i of an array member; i is captured by value so each row keeps its own element.
template <class T, size_t N>
std::function<void(LayerRecord&, uint64_t)> Element(T (LayerRecord::*field)[N], size_t i) {
  return [field, i](LayerRecord& r, uint64_t v) { (r.*field)[i] = static_cast<T>(v); };
}

// Every stored field: its offset, width and start value.
std::vector<FieldRow> Fields() {
  // Start values other than 0 are what a value-initialized record encodes to: 128 for tone levels,
  // 0x808080 for tone colours, 1 for sizes and display flags, 256 for opacity and mask level,
  // 10000 for zoom.
  std::vector<FieldRow> rows = {
      {"window-root mark", 0, 4, 0, Setter(&LayerRecord::window_root_mark)},
      {"last box count", 4, 4, 0, Setter(&LayerRecord::last_box_count)},
      {"box count", 8, 4, 0, Setter(&LayerRecord::box_count)},
      {"box valid", 80, 1, 0, Setter(&LayerRecord::box_valid)},
      {"second box flag", 81, 1, 0, Setter(&LayerRecord::whole_box_flag)},
      {"reference count", 88, 8, 0, Setter(&LayerRecord::ref_count)},
      {"display value A", 96, 8, 0, Setter(&LayerRecord::display_a)},
      {"display value B", 104, 8, 0, Setter(&LayerRecord::display_b)},
      {"x", 112, 8, 0, Setter(&LayerRecord::x)},
      {"y", 120, 8, 0, Setter(&LayerRecord::y)},
      {"tone level", 128, 4, 128, Setter(&LayerRecord::tone_level)},
      {"tone colour", 132, 4, 0x808080, Setter(&LayerRecord::tone_colour)},
      {"width", 136, 4, 1, Setter(&LayerRecord::width)},
      {"height", 140, 4, 1, Setter(&LayerRecord::height)},
      {"display flag", 160, 1, 1, Setter(&LayerRecord::display_flag)},
      {"opacity", 162, 2, 256, Setter(&LayerRecord::opacity)},
      {"mask level", 164, 2, 256, Setter(&LayerRecord::mask_level)},
      {"mask softness", 166, 2, 0, Setter(&LayerRecord::mask_softness)},
      {"alpha flag", 168, 1, 0, Setter(&LayerRecord::alpha_flag)},
      {"blend mode", 169, 1, 0, Setter(&LayerRecord::blend_mode)},
      {"visible", 171, 1, 1, Setter(&LayerRecord::visible)},
      {"pending visible", 172, 1, 0, Setter(&LayerRecord::pending_visible)},
      {"pending visible set", 173, 1, 0, Setter(&LayerRecord::pending_visible_set)},
      {"pending opacity", 174, 2, 0, Setter(&LayerRecord::pending_opacity)},
      {"pending opacity set", 176, 1, 0, Setter(&LayerRecord::pending_opacity_set)},
      {"copy stamp", 232, 8, 0, Setter(&LayerRecord::copy_stamp)},
      {"allocated width", 240, 4, 1, Setter(&LayerRecord::alloc_width)},
      {"allocated height", 244, 4, 1, Setter(&LayerRecord::alloc_height)},
      {"touched", 257, 1, 0, Setter(&LayerRecord::touched)},
      {"renderer flag", 258, 1, 0, Setter(&LayerRecord::renderer_flag)},
      {"content kind", 268, 1, 0, Setter(&LayerRecord::content_kind)},
      {"renderer byte", 269, 1, 0, Setter(&LayerRecord::renderer_byte)},
      {"tile columns", 270, 1, 0, Setter(&LayerRecord::tile_columns)},
      {"tile rows", 271, 1, 0, Setter(&LayerRecord::tile_rows)},
      {"fine x", 536, 8, 0, Setter(&LayerRecord::fine_x)},
      {"fine y", 544, 8, 0, Setter(&LayerRecord::fine_y)},
      {"zoom x", 552, 8, 10000, Setter(&LayerRecord::zoom_x)},
      {"zoom y", 560, 8, 10000, Setter(&LayerRecord::zoom_y)},
      {"second tone level", 620, 4, 128, Setter(&LayerRecord::tone2_level)},
      {"second tone colour", 624, 4, 0x808080, Setter(&LayerRecord::tone2_colour)},
      {"spare byte", 628, 1, 0, Setter(&LayerRecord::spare_byte)},
      {"renderer value", 636, 2, 0, Setter(&LayerRecord::renderer_value)},
  };
  // Array members are added element by element at their stride, e.g. element 2 of dirty_box lies
  // at 48 + 8 * 2 = 64, and group_box fills 16 to 47, right before dirty_box.
  for (size_t i = 0; i < 4; ++i) {
    rows.push_back({"group redraw box", 16 + 8 * i, 8, 0, Element(&LayerRecord::group_box, i)});
    rows.push_back({"dirty box", 48 + 8 * i, 8, 0, Element(&LayerRecord::dirty_box, i)});
  }
  // Two 4-byte renderer values at 272 and 276, and two 8-byte ones at 568 and 576.
  for (size_t i = 0; i < 2; ++i) {
    rows.push_back({"renderer values", 272 + 4 * i, 4, 0, Element(&LayerRecord::renderer_values, i)});
    rows.push_back({"renderer i64", 568 + 8 * i, 8, 0, Element(&LayerRecord::renderer_i64, i)});
  }
  for (size_t i = 0; i < 3; ++i) rows.push_back({"transform", 584 + 8 * i, 8, 0, Element(&LayerRecord::transform, i)});
  // 32 tile widths fill 280 to 407 and 32 tile heights fill 408 to 535, ending where fine x starts
  // at 536.
  for (size_t i = 0; i < 32; ++i) {
    rows.push_back({"tile width", 280 + 4 * i, 4, 0, Element(&LayerRecord::tile_widths, i)});
    rows.push_back({"tile height", 408 + 4 * i, 4, 0, Element(&LayerRecord::tile_heights, i)});
  }
  return rows;
}

// Reads size bytes as a little-endian number, lowest byte first: bytes 0x18 0x27 with size 2 give
// 0x2718; size 0 gives 0.
uint64_t ReadLE(const uint8_t* p, size_t size) {
  uint64_t v = 0;
  for (size_t b = 0; b < size; ++b) v |= static_cast<uint64_t>(p[b]) << (8 * b);
  return v;
}

TEST(LayerRecordStore, EveryFieldAtItsOffsetWithItsStartValue) {
  // Its encoding is the baseline: the start values must be there, and each patched encoding below
  // may differ from it only inside the patched field.
  const LayerRecord fresh{};
  uint8_t base[kLayerRecordBytes];
  LayerRecordEncode(fresh, base);
  for (const FieldRow& f : Fields()) {
    SCOPED_TRACE(f.name + std::string(" at ") + std::to_string(f.offset));
    EXPECT_EQ(ReadLE(base + f.offset, f.size), f.start);
    // A distinct value lands exactly in the field's bytes.
    const uint64_t pattern = 0x8172635445362718ull & (f.size == 8 ? ~0ull : (1ull << (8 * f.size)) - 1);
    // The pattern keeps the constant's low size bytes, all non-zero and distinct, so an offset or
    // byte-order mistake shows: size 2 gives 0x2718, size 4 gives 0x45362718, and size 8 takes the
    // whole constant because shifting by 64 bits is undefined.
    LayerRecord r{};
    f.set(r, pattern);
    uint8_t out[kLayerRecordBytes];
    LayerRecordEncode(r, out);
    // A changed byte outside the field means the field was written too wide or at the wrong
    // offset.
    for (size_t i = 0; i < kLayerRecordBytes; ++i) {
      if (i >= f.offset && i < f.offset + f.size) continue;
      ASSERT_EQ(out[i], base[i]) << "byte " << i;
    }
    EXPECT_EQ(ReadLE(out + f.offset, f.size), pattern);
    // And comes back.
    LayerRecord back;
    // Decoding and re-encoding must give the same bytes; only the reference count at 88 is left
    // out, since decode resets it to 0, as the next test checks.
    ASSERT_TRUE(LayerRecordDecode(out, sizeof out, &back));
    uint8_t again[kLayerRecordBytes];
    LayerRecordEncode(back, again);
    if (f.offset != 88) {  // the count is the holders', not the file's
      EXPECT_EQ(0, std::memcmp(out, again, sizeof out));
    }
  }
  // The floats, by their bits.
  LayerRecord r{};
  // 1.5f has the IEEE-754 single-precision bits 0x3FC00000, and element 1 must land at 612 as
  // those raw bits.
  r.renderer_floats[1] = 1.5f;
  uint8_t out[kLayerRecordBytes];
  LayerRecordEncode(r, out);
  EXPECT_EQ(ReadLE(out + 612, 4), 0x3FC00000u);
}

// Pointer fields and names are encoded as zero; on decode the planted bytes are ignored, pointers
// come back null, the reference count 0, and the tile column count is limited to the tile arrays'
// length.
TEST(LayerRecordStore, PointerSlotsAreWrittenZeroAndNeverTrusted) {
  LayerRecord r{};
  uint8_t block[8] = {};
  r.pixels = r.owned_block = r.toned_copy = block;
  r.gif_frames = block;
  r.textures[3] = block;
  r.animation_player = block;
  std::strcpy(r.mask_name, "mask");
  std::strcpy(r.second_name, "second");
  r.ref_count = 3;
  uint8_t out[kLayerRecordBytes];
  // Each listed slot must read as four zero bytes; 640 + 12 is only checked here and is not
  // planted below.
  LayerRecordEncode(r, out);
  for (size_t off : {84u, 192u, 208u, 224u, 260u, 264u, 632u, 1664u, 640u + 12u})
    EXPECT_EQ(ReadLE(out + off, 4), 0u) << off;
  // Bytes planted in the pointer slots of a stored record are ignored.
  for (size_t off : {84u, 192u, 208u, 224u, 260u, 264u, 632u, 1664u}) std::memset(out + off, 0xAB, 4);
  out[270] = 200;  // tile columns beyond the tile arrays
  // back is not value-initialized, so every null or empty value below must come from the decode
  // itself.
  LayerRecord back;
  ASSERT_TRUE(LayerRecordDecode(out, sizeof out, &back));
  EXPECT_EQ(back.pixels, nullptr);
  EXPECT_EQ(back.owned_block, nullptr);
  EXPECT_EQ(back.gif_frames, nullptr);
  EXPECT_EQ(back.aux, nullptr);
  EXPECT_EQ(back.animation_player, nullptr);
  EXPECT_STREQ(back.mask_name, "");
  EXPECT_EQ(back.ref_count, 0);
  // The planted column count 200 comes back as 32, the length of tile_widths and tile_heights.
  EXPECT_EQ(back.tile_columns, 32);
  // One byte short of the stored size is refused.
  EXPECT_FALSE(LayerRecordDecode(out, kLayerRecordBytes - 1, &back));
}

// ---- Pictures ---------------------------------------------------------------------------
class Pictures : public ::testing::Test {
 protected:
  // The reset comes first so no state from an earlier test leaks in; the hook is set after it.
  void SetUp() override {
    AppResetState();
    gCodes.clear();
    ErrSetReportHook(Collect);
  }
  // The hook is cleared before the reset, so reports made while resetting are not collected.
  void TearDown() override {
    ErrSetReportHook(nullptr);
    AppResetState();
  }
};

// Sides from 1 to 8192 are allocated; 8193, 0 and negative sides give null and exactly one
// kErrOutOfMemory report.
TEST_F(Pictures, AllocationLimits) {
  struct Row {
    int32_t width, height;
    bool ok;
  };
  for (Row r : {Row{8192, 2, true}, Row{1, 1, true}, Row{8193, 2, false}, Row{0, 5, false}, Row{5, 0, false},
                Row{-3, 5, false}, Row{5, -1, false}}) {
    gCodes.clear();
    uint8_t* p = CgAllocPixels(nullptr, r.width, r.height, "t");
    EXPECT_EQ(p != nullptr, r.ok) << r.width << " x " << r.height;
    if (p) {
      // the spare row and bytes are zero
      const size_t picture = static_cast<size_t>(r.width) * 4 * static_cast<size_t>(r.height);
      for (size_t i = picture; i < CgBlockSize(r.width, r.height); ++i) ASSERT_EQ(p[i], 0);
      EXPECT_TRUE(gCodes.empty());
    } else {
      EXPECT_EQ(gCodes, std::vector<uint32_t>{kErrOutOfMemory});
    }
    std::free(p);
  }
  EXPECT_EQ(CgBlockSize(2, 3), 2u * 4u * 4u + 4u);
  // With height 0x7fffffff the spare row makes 0x80000000 rows, so the size must be worked out in
  // 64 bits: 8192 * 4 * 2^31 + 4 is 2^46 + 4, which no 32-bit count holds.
  EXPECT_EQ(CgBlockSize(8192, 0x7fffffff), 8192ull * 4 * 0x80000000ull + 4);
}

// ObjAttachNewLayer gives a record with the table's start values, plus a reference count of 1 for
// its node, empty names and no picture; a null node gives null.
TEST_F(Pictures, NewLayerStartValues) {
  ObjCreateRoots();
  ObjectNode* node = ObjCreateChild(gObjTrees.layer_root, "W0/a", kObjLeaf, 0);
  LayerRecord* r = ObjAttachNewLayer(node);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 1);
  EXPECT_EQ(r->height, 1);
  EXPECT_EQ(r->visible, 1);
  EXPECT_EQ(r->opacity, 256);
  EXPECT_EQ(r->blend_mode, 0);
  EXPECT_EQ(r->tone_colour, 0x808080u);
  EXPECT_EQ(r->zoom_x, 10000);
  EXPECT_EQ(r->zoom_y, 10000);
  EXPECT_EQ(r->ref_count, 1);
  EXPECT_STREQ(r->mask_name, "");
  EXPECT_STREQ(r->second_name, "");
  EXPECT_EQ(r->pixels, nullptr);
  EXPECT_EQ(ObjAttachNewLayer(nullptr), nullptr);
}

TEST_F(Pictures, EmptyPictureAndTransparentFill) {
  LayerRecord r{};
  r.alpha_flag = 1;
  // An empty picture is one pixel of 0x00808080, and the alpha flag the record had is cleared.
  ASSERT_EQ(CgMakeEmpty(&r, "e"), 0);
  uint32_t px;
  std::memcpy(&px, r.pixels, 4);
  EXPECT_EQ(px, 0x00808080u);
  EXPECT_EQ(r.alpha_flag, 0);
  EXPECT_EQ(r.width, 1);
  EXPECT_EQ(r.alloc_height, 1);
  ASSERT_EQ(CgResize(&r, 3, 1, "e"), 0);
  const uint32_t pixels[3] = {0x00112233u, 0x01445566u, 0xFF000000u};
  std::memcpy(r.pixels, pixels, sizeof pixels);
  // Only pixels whose alpha byte is 0 are rewritten to 0x00808080: 0x00112233 changes, while alpha
  // 1 (0x01445566) and 0xFF000000 are kept whole.
  CgFillTransparent(&r);
  uint32_t out[3];
  std::memcpy(out, r.pixels, sizeof out);
  EXPECT_EQ(out[0], 0x00808080u);
  EXPECT_EQ(out[1], 0x01445566u);
  EXPECT_EQ(out[2], 0xFF000000u);
  // A refused size leaves the picture as it was.
  EXPECT_EQ(CgResize(&r, 0, 4, "e"), -1);
  EXPECT_EQ(r.width, 3);
  std::memcpy(out, r.pixels, sizeof out);
  EXPECT_EQ(out[1], 0x01445566u);
  // The picture is freed through owned_block, since this record is a local that no node holds.
  std::free(r.owned_block);
}

// The vector forms of the transparent fill write what the plain loop writes:
// every length up to 80 pixels at every byte offset within a pixel block, over
// pictures where no pixel, a few, half or every pixel has alpha 0 (the others 1,
// 128, 255 or any, colour bytes of every value), and nothing beyond the pixels.
TEST_F(Pictures, TransparentFillFormsMatchThePlainLoop) {
  // A fixed seed makes every run test the same pictures.
  std::mt19937 rng(31);
  // The SSE2 form is compared on every run, the AVX2 form only when CgFillHasAvx2 reports it.
  std::vector<FillForm> forms = {FillForm::kSse2};
  if (CgFillHasAvx2()) forms.push_back(FillForm::kAvx2);
  for (int density : {0, 3, 50, 100}) {
    for (size_t count = 0; count <= 80; ++count) {
      for (size_t offset = 0; offset < 4; ++offset) {
        // 64 random bytes after the pixels, and up to 3 before them through offset, turn any write
        // outside the count pixels into a mismatch with the plain loop's result.
        std::vector<uint8_t> want(4 * count + 64 + offset);
        for (auto& b : want) b = static_cast<uint8_t>(rng());
        for (size_t i = 0; i < count; ++i) {
          const int roll = static_cast<int>(rng() % 100);
          // Non-zero alphas kept: 1, 0x80, 0xFF or the random byte with bit 0 set; a roll under
          // density gives 0, so density 3 zeroes rolls 0 to 2 and density 100 zeroes every pixel.
          const uint8_t kept[4] = {1, 0x80, 0xFF, static_cast<uint8_t>(want[offset + 4 * i + 3] | 1)};
          want[offset + 4 * i + 3] = roll < density ? 0 : kept[roll % 4];
        }
        const std::vector<uint8_t> before = want;
        CgFillTransparentPixels(want.data() + offset, count, FillForm::kPlain);
        for (FillForm form : forms) {
          std::vector<uint8_t> got = before;
          CgFillTransparentPixels(got.data() + offset, count, form);
          ASSERT_EQ(got, want) << "form " << int(form) << " count " << count << " density " << density;
        }
      }
    }
  }
}

TEST_F(Pictures, SharedRecordsLiveUntilTheLastHolder) {
  ObjCreateRoots();
  ObjectNode* a = ObjCreateChild(gObjTrees.layer_root, "W0/a", kObjLeaf, 0);
  ObjectNode* b = ObjCreateChild(gObjTrees.layer_root, "W0/b", kObjLeaf, 0);
  LayerRecord* r = ObjAttachNewLayer(a);
  // Sharing returns the same record and raises its count from 1 to 2; removing one holder drops it
  // to 1 and keeps the resized picture.
  ASSERT_EQ(ObjShareLayerPayload(b, r), r);
  EXPECT_EQ(r->ref_count, 2);
  ASSERT_EQ(CgResize(r, 4, 4, "s"), 0);
  LayerRemove(a);  // b still holds it (the sanitizer would see a use after free)
  EXPECT_EQ(r->ref_count, 1);
  EXPECT_EQ(r->width, 4);
  // The reset releases the rest (the sanitizer would see a leak).
}

TEST_F(Pictures, WindowLayerKeepsItsPictureWhenANewOneIsRefused) {
  // WinCreateLayer returns 0 when it replaces the window's layer and 1 when it refuses; width 0,
  // width 9000 (over 8192) and window 7 are refused, and window 1's layer stays as it was.
  ASSERT_EQ(WinAllocContexts(), 0);
  ASSERT_EQ(WinCreateLayer(1, 4, 3), 0);
  LayerRecord* first = gWinRecords.windows[1]->window_layer;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 4);
  // A window layer starts with tone level 0, unlike the 128 of a new child layer.
  EXPECT_EQ(first->tone_level, 0);
  EXPECT_EQ(first->mask_level, 256);
  EXPECT_EQ(first->tone2_colour, 0x808080u);
  EXPECT_EQ(WinCreateLayer(1, 0, 3), 1);
  EXPECT_EQ(gWinRecords.windows[1]->window_layer, first);
  EXPECT_EQ(WinCreateLayer(1, 9000, 3), 1);
  EXPECT_EQ(gWinRecords.windows[1]->window_layer, first);
  ASSERT_EQ(WinCreateLayer(1, 8, 2), 0);
  EXPECT_EQ(gWinRecords.windows[1]->window_layer->width, 8);
  EXPECT_EQ(WinCreateLayer(7, 8, 2), 1);
}

// ---- The tree and its dirty boxes ------------------------------------------------------------
class LayerTree : public ::testing::Test {
 protected:
  void SetUp() override {
    AppResetState();
    gCodes.clear();
    ErrSetReportHook(Collect);
    ObjRootNodes n{};
    ObjCreateRoots(&n);
    // The roots get their records, and window 0's node is given 640 x 480 so the children's boxes
    // in these tests fit inside it.
    LayerAttachRootRecords(gObjTrees.layer_root, n.w0);
    w0 = n.w0;
    Rec(w0)->width = 640;
    Rec(w0)->height = 480;
  }
  void TearDown() override {
    ErrSetReportHook(nullptr);
    AppResetState();
  }
  static LayerRecord* Rec(ObjectNode* n) { return static_cast<LayerRecord*>(n->payload); }
  // Creates a node at path under the layer root, attaches a new record and sets its size and
  // position; priority orders it among its siblings.
  ObjectNode* Add(const char* path, uint8_t kind, int64_t priority, int w, int h, int64_t x = 0, int64_t y = 0) {
    ObjectNode* n = ObjCreateChild(gObjTrees.layer_root, path, kind, priority);
    LayerRecord* r = ObjAttachNewLayer(n);
    r->width = w;
    r->height = h;
    r->x = x;
    r->y = y;
    return n;
  }
  // An invalid box reads as empty, a valid one as left, top, right, bottom, with right and bottom
  // inclusive.
  static std::vector<int64_t> Box(ObjectNode* n) {
    LayerRecord* r = Rec(n);
    if (!r->box_valid) return {};
    return {r->dirty_box[0], r->dirty_box[1], r->dirty_box[2], r->dirty_box[3]};
  }
  ObjectNode* w0 = nullptr;
};

// Rectangles are clipped to 0 to width - 1 and 0 to height - 1 and written back clipped; one
// wholly outside (left 10 on width 10, or bottom -1) returns -1 and is overwritten with
// kRectRefused. Accepted ones are unioned: {0,0,3,3}, {0,0,1,1} and {5,5,9,6} give {0,0,9,6},
// still counted as one box.
TEST_F(LayerTree, RectanglesAreClippedRefusedAndUnioned) {
  ObjectNode* n = Add("W0/a", kObjLeaf, 0, 10, 10);
  struct Row {
    int64_t in[4];
    int result;
    int64_t out[4];
  };
  const Row rows[] = {
      {{-5, -5, 3, 3}, 0, {0, 0, 3, 3}},
      {{10, 0, 20, 5}, -1, {kRectRefused, kRectRefused, kRectRefused, kRectRefused}},
      {{0, 0, 1, 1}, 0, {0, 0, 1, 1}},
      {{5, 5, 30, 6}, 0, {5, 5, 9, 6}},
      {{0, -9, 4, -1}, -1, {kRectRefused, kRectRefused, kRectRefused, kRectRefused}},
  };
  for (const Row& r : rows) {
    int64_t rect[4] = {r.in[0], r.in[1], r.in[2], r.in[3]};
    EXPECT_EQ(LayerAddDirtyRect(n, rect), r.result);
    EXPECT_EQ(std::vector<int64_t>(rect, rect + 4), std::vector<int64_t>(r.out, r.out + 4));
  }
  EXPECT_EQ(Box(n), (std::vector<int64_t>{0, 0, 9, 6}));
  EXPECT_EQ(Rec(n)->box_count, 1u);
  EXPECT_EQ(Rec(n)->touched, 1);
  // A record of width 0 takes the rectangle unclipped.
  Rec(n)->width = 0;
  Rec(n)->box_valid = 0;
  int64_t wide[4] = {-50, -50, 5000, 5000};
  EXPECT_EQ(LayerAddDirtyRect(n, wide), 0);
  EXPECT_EQ(Box(n), (std::vector<int64_t>{-50, -50, 5000, 5000}));
  EXPECT_EQ(LayerAddDirtyRect(nullptr, wide), -1);
}

TEST_F(LayerTree, MarkingGoesToEveryAncestorShiftedByPositions) {
  // Each ancestor gets the leaf's area in its own coordinates: in g the 50 x 40 leaf at 100, 50
  // covers 100..149 by 50..89, and in w0 that box moves by g's position to 110..159 by 60..99.
  ObjectNode* g = Add("W0/g", kObjGroup, 0, 300, 200, 10, 10);
  ObjectNode* leaf = Add("W0/g/a", kObjLeaf, 0, 50, 40, 100, 50);
  EXPECT_EQ(LayerMarkDirty(leaf), 0);
  EXPECT_EQ(Box(leaf), std::vector<int64_t>{});  // its own box is not touched
  EXPECT_EQ(Box(g), (std::vector<int64_t>{100, 50, 149, 89}));
  EXPECT_EQ(Box(w0), (std::vector<int64_t>{110, 60, 159, 99}));
  EXPECT_FALSE(Rec(gObjTrees.layer_root)->box_valid);  // the tree root never receives one
  EXPECT_EQ(LayerMarkDirty(nullptr), -1);
}

TEST_F(LayerTree, MoveResizeHideReorderAndRemoveLeaveTheirBoxes) {
  ObjectNode* a = Add("W0/a", kObjLeaf, 1, 20, 10, 5, 5);
  ObjectNode* b = Add("W0/b", kObjLeaf, 2, 8, 8, 100, 100);
  auto next_frame = [&] { LayerResetDirtyBoxes(gObjTrees.layer_root->first_child); };

  // move: the old and the new place
  LayerMarkDirty(a);
  // Marking before and after the move unions the old area 5..24 by 5..14 with the new 50..69,
  // giving 5, 5, 69, 14.
  Rec(a)->x = 50;
  LayerMarkDirty(a);
  EXPECT_EQ(Box(w0), (std::vector<int64_t>{5, 5, 69, 14}));
  next_frame();
  EXPECT_EQ(Box(w0), std::vector<int64_t>{});

  // resize: the larger picture
  ASSERT_EQ(CgResize(Rec(a), 30, 40, "a"), 0);
  // After the resize to 30 x 40 only the new area, 50..79 by 5..44, is marked.
  LayerMarkDirty(a);
  EXPECT_EQ(Box(w0), (std::vector<int64_t>{50, 5, 79, 44}));
  next_frame();

  // hide through the frame's propagation
  gDrawing.redraw_pending = 0;
  // The pending value does nothing until propagation applies it; then the layer is hidden, a
  // redraw is requested and its area 100..107 is marked.
  Rec(b)->pending_visible = 0;
  Rec(b)->pending_visible_set = 1;
  LayerPropagateDirty(gObjTrees.layer_root->first_child);
  EXPECT_EQ(Rec(b)->visible, 0);
  EXPECT_EQ(gDrawing.redraw_pending, 1);
  EXPECT_EQ(Box(w0), (std::vector<int64_t>{100, 100, 107, 107}));
  next_frame();

  // reorder: swapping marks both places
  Rec(b)->visible = 1;
  // With mode 0 each node keeps its record and both areas are marked: a's 50, 5, 79, 44 and b's
  // 100, 100, 107, 107 union to 50, 5, 107, 107.
  EXPECT_EQ(LayerSwap(a, b, 0), 0);
  EXPECT_EQ(Box(w0), (std::vector<int64_t>{50, 5, 107, 107}));
  next_frame();

  // removal: the place it covered (the record stayed with its node in the swap)
  LayerRemove(b);
  EXPECT_EQ(Box(w0), (std::vector<int64_t>{100, 100, 107, 107}));
  EXPECT_EQ(w0->child_count, 1u);
}

TEST_F(LayerTree, PendingValuesEqualToTheCurrentOnesChangeNothing) {
  // A pending opacity equal to the current 256 is consumed with no redraw and no box; a different
  // value, 100, is applied and requests a redraw.
  ObjectNode* a = Add("W0/a", kObjLeaf, 0, 4, 4);
  gDrawing.redraw_pending = 0;
  Rec(a)->pending_opacity = 256;
  Rec(a)->pending_opacity_set = 1;
  LayerPropagateDirty(gObjTrees.layer_root->first_child);
  EXPECT_EQ(Rec(a)->pending_opacity_set, 0);
  EXPECT_EQ(gDrawing.redraw_pending, 0);
  EXPECT_EQ(Box(w0), std::vector<int64_t>{});
  Rec(a)->pending_opacity = 100;
  Rec(a)->pending_opacity_set = 1;
  LayerPropagateDirty(gObjTrees.layer_root->first_child);
  EXPECT_EQ(Rec(a)->opacity, 100);
  EXPECT_EQ(gDrawing.redraw_pending, 1);
}

TEST_F(LayerTree, GroupMarksCollectVisibleChildrenOnly) {
  // Hidden, opacity 0, a mask name with mask level 0, and content kind 1 are each passed over,
  // leaving only the shown child at 1, 1 to 5, 5, which w0 sees moved by g's 20, 20.
  ObjectNode* g = Add("W0/g", kObjGroup, 0, 100, 100, 20, 20);
  Add("W0/g/shown", kObjLeaf, 0, 5, 5, 1, 1);
  ObjectNode* hidden = Add("W0/g/hidden", kObjLeaf, 0, 5, 5, 50, 50);
  Rec(hidden)->visible = 0;
  ObjectNode* clear = Add("W0/g/clear", kObjLeaf, 0, 5, 5, 60, 60);
  Rec(clear)->opacity = 0;
  ObjectNode* masked = Add("W0/g/masked", kObjLeaf, 0, 5, 5, 70, 70);
  std::strcpy(Rec(masked)->mask_name, "m");
  Rec(masked)->mask_level = 0;
  ObjectNode* texture = Add("W0/g/texture", kObjLeaf, 0, 5, 5, 80, 80);
  Rec(texture)->content_kind = 1;
  EXPECT_EQ(LayerMarkGroupDirty(g), 0);
  EXPECT_EQ(Box(g), (std::vector<int64_t>{1, 1, 5, 5}));
  EXPECT_EQ(Box(w0), (std::vector<int64_t>{21, 21, 25, 25}));
}

TEST_F(LayerTree, FrameResetEmptiesGroupBoxesButNotLeaves) {
  // The reset empties group boxes, sets group_box to the empty bounds and keeps the frame's box
  // count 1 in last_box_count; the leaf's own box from LayerAddDirtyRect stays valid.
  ObjectNode* g = Add("W0/g", kObjGroup, 0, 100, 100);
  ObjectNode* leaf = Add("W0/g/a", kObjLeaf, 0, 10, 10);
  int64_t rect[4] = {1, 1, 2, 2};
  LayerAddDirtyRect(leaf, rect);
  LayerMarkDirty(leaf);
  LayerResetDirtyBoxes(gObjTrees.layer_root->first_child);
  EXPECT_EQ(Rec(g)->box_valid, 0);
  EXPECT_EQ(Rec(g)->box_count, 0u);
  EXPECT_EQ(Rec(g)->last_box_count, 1u);
  EXPECT_EQ(Rec(g)->group_box[0], kGroupBoxEmptyLow);
  EXPECT_EQ(Rec(g)->group_box[3], kGroupBoxEmptyHigh);
  EXPECT_EQ(Rec(leaf)->box_valid, 1);
}

TEST_F(LayerTree, SiblingsKeepInsertionOrderAmongEqualPriorities) {
  // Siblings sort by ascending priority, and a node moved to priority 5 goes after a and b, which
  // already had it. LayerMoveNode returns 1 when it moves and 0 for null or the tree root.
  ObjectNode* a = Add("W0/a", kObjLeaf, 5, 1, 1);
  ObjectNode* b = Add("W0/b", kObjLeaf, 5, 1, 1);
  ObjectNode* c = Add("W0/c", kObjLeaf, 3, 1, 1);
  ObjectNode* d = Add("W0/d", kObjLeaf, 0, 1, 1);
  EXPECT_EQ(LayerMoveNode(d, 5), 1);
  std::vector<ObjectNode*> order;
  for (ObjectNode* n = w0->first_child; n; n = n->next_sibling) order.push_back(n);
  EXPECT_EQ(order, (std::vector<ObjectNode*>{c, a, b, d}));
  EXPECT_EQ(LayerMoveNode(nullptr, 1), 0);
  EXPECT_EQ(LayerMoveNode(gObjTrees.layer_root, 1), 0);
  EXPECT_EQ(LayerRelinkSwapped(a, nullptr), 0);
}

TEST_F(LayerTree, SwappedLayersAreFoundByTheirNewNames) {
  // With mode 2 the layers trade names, places and orders, and the values checked below move too:
  // a now reads b's x 7 and blend mode 5, b reads a's opacity 256.
  ObjectNode* a = Add("W0/alpha", kObjLeaf, 1, 4, 4, 1, 2);
  ObjectNode* g = Add("W0/grp", kObjGroup, 2, 4, 4, 30, 40);
  ObjectNode* b = Add("W0/grp/beta", kObjLeaf, 3, 4, 4, 7, 8);
  Rec(b)->blend_mode = 5;
  Rec(b)->opacity = 99;
  EXPECT_EQ(LayerSwap(a, b, 2), 0);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/beta", 0), a);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/grp/alpha", 0), b);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/alpha", 0), nullptr);
  EXPECT_EQ(a->order, 3);
  EXPECT_EQ(b->order, 1);
  EXPECT_EQ(Rec(a)->x, 7);
  EXPECT_EQ(Rec(a)->blend_mode, 5);
  EXPECT_EQ(Rec(b)->opacity, 256);
  // A group swapped with a leaf keeps its own kind in its tag.
  ObjectNode* c = Add("W0/c", kObjLeaf, 4, 1, 1);
  // A mode 0 swap of a group and a leaf: the group is found as W0/c only with kind argument 1, and
  // its child, renamed alpha above, moves with it. Swapping with itself or with null returns 0.
  EXPECT_EQ(LayerSwap(g, c, 0), 0);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/c", 1), g);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/grp", 0), c);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/c/alpha", 0), b);
  EXPECT_EQ(LayerSwap(a, a, 1), 0);
  EXPECT_EQ(LayerSwap(a, nullptr, 1), 0);
}

TEST_F(LayerTree, FlattenNeedsTheCompositor) {
  ObjectNode* g = Add("W0/g", kObjGroup, 0, 10, 20);
  EXPECT_EQ(LayerFlattenSubtree(g), 0);
  // Static so the lambda can reach it without capturing anything.
  static int64_t seen[4];
  LayerSetFlattenHook([](ObjectNode*, const int64_t rect[4]) {
    std::memcpy(seen, rect, sizeof seen);
    return 1;
  });
  // Without a hook flatten returns 0; with one it returns the hook's result and passes it the
  // subtree's area with inclusive ends: width 10 and height 20 give right 9 and bottom 19.
  EXPECT_EQ(LayerFlattenSubtree(g), 1);
  EXPECT_EQ(seen[2], 9);
  EXPECT_EQ(seen[3], 19);
  EXPECT_EQ(LayerFlattenSubtree(nullptr), 0);
}
}  // namespace
