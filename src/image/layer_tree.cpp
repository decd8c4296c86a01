// The layer tree: sibling order by priority, moves and swaps, removal, and the
// dirty rectangles. Every change to a layer is a rectangle in its own
// coordinates, unioned (shifted by each ancestor's position) into the boxes of
// its ancestors below the tree root; the compositor redraws those boxes.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "platform/message_box.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "image/image.h"
#include "image/layer.h"

namespace {
LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }

// Moves a rectangle from a layer's own coordinates into its parent's by adding the layer's x and y
// to both corners; a null record leaves it as it is. For example, {0, 0, 9, 9} with x = 5 and y =
// 3 becomes {5, 3, 14, 12}.
void ShiftBy(int64_t rect[4], const LayerRecord* r) {
  if (!r) return;
  rect[0] += r->x;
  rect[1] += r->y;
  rect[2] += r->x;
  rect[3] += r->y;
}

// Keeps the old box count in last_box_count, then empties the count, the touched and valid flags
// and the group box, so the next frame's unions start from nothing.
void ResetBoxes(LayerRecord* r) {
  if (!r) return;
  r->last_box_count = r->box_count;
  r->box_count = 0;
  r->touched = 0;
  r->box_valid = 0;
  r->group_box[0] = r->group_box[1] = kGroupBoxEmptyLow;
  r->group_box[2] = r->group_box[3] = kGroupBoxEmptyHigh;
}
}  // namespace

// ---- Dirty rectangles --------------------------------------------------------------------
int LayerAddDirtyRect(ObjectNode* node, int64_t rect[4]) {
  LayerRecord* r = Rec(node);
  if (!r) return -1;
  // A layer of zero width or height takes the rectangle unclipped.
  if (r->width != 0 && r->height != 0) {
    // A rectangle wholly outside the layer is refused: all four values become kRectRefused and -1
    // is returned. For example, with width 100, a rectangle starting at x = 100 is refused.
    if (rect[0] >= r->width || rect[1] >= r->height || rect[2] < 0 || rect[3] < 0) {
      rect[0] = rect[1] = rect[2] = rect[3] = kRectRefused;
      return -1;
    }
    // The rectangle is clipped in place, so the caller sees the clipped values. For example, with
    // width 100 and height 50, {-5, 10, 120, 20} becomes {0, 10, 99, 20}.
    rect[0] = std::max<int64_t>(rect[0], 0);
    rect[1] = std::max<int64_t>(rect[1], 0);
    rect[2] = std::min<int64_t>(rect[2], r->width - 1);
    rect[3] = std::min<int64_t>(rect[3], r->height - 1);
  }
  r->touched = 1;
  // The first rectangle after a reset, or while the box is invalid, replaces the box. Later ones
  // widen it. box_count counts only these fresh starts.
  if (r->box_count == 0 || !r->box_valid) {
    std::copy(rect, rect + 4, r->dirty_box);
    r->box_valid = 1;
    ++r->box_count;
  } else {
    r->dirty_box[0] = std::min(r->dirty_box[0], rect[0]);
    r->dirty_box[1] = std::min(r->dirty_box[1], rect[1]);
    r->dirty_box[2] = std::max(r->dirty_box[2], rect[2]);
    r->dirty_box[3] = std::max(r->dirty_box[3], rect[3]);
  }
  return 0;
}

int LayerMarkDirty(ObjectNode* node) {
  LayerRecord* r = Rec(node);
  if (!r) return -1;
  int64_t rect[4] = {0, 0, static_cast<int64_t>(r->width) - 1, static_cast<int64_t>(r->height) - 1};
  // Each step shifts the rectangle by the current node's position and then adds it to the parent.
  // The node's own box is not touched. The walk stops before the layer root, so the root never
  // gets a box.
  for (ObjectNode* child = node; child->parent && child->parent != gObjTrees.layer_root; child = child->parent) {
    ShiftBy(rect, Rec(child));
    LayerAddDirtyRect(child->parent, rect);
  }
  return 0;
}

void LayerAddChildRects(ObjectNode* group) {
  if (!group) return;
  for (ObjectNode* c = group->first_child; c; c = c->next_sibling) {
    // A nested group collects its own children into its own box, not into this group's box.
    if (c->kind == kObjGroup) {
      LayerAddChildRects(c);
      continue;
    }
    LayerRecord* r = Rec(c);
    // Hidden layers, layers with opacity 0, masked layers at mask level 0 and layers of any
    // content kind but 0 add nothing.
    if (!r || !r->visible || !r->opacity) continue;
    if (r->mask_name[0] && r->mask_level == 0) continue;
    if (r->content_kind != 0) continue;
    int64_t rect[4] = {r->x, r->y, r->x + r->width - 1, r->y + r->height - 1};
    LayerAddDirtyRect(group, rect);
  }
}

int LayerMarkGroupDirty(ObjectNode* node) {
  LayerRecord* r = Rec(node);
  if (!r) return -1;
  LayerAddChildRects(node);
  // This is the group's box after its children's rectangles were added.
  int64_t box[4] = {r->dirty_box[0], r->dirty_box[1], r->dirty_box[2], r->dirty_box[3]};
  // Unlike LayerMarkDirty, this walk adds the box before shifting, starting at the node itself.
  // The node and each ancestor below the root get the box in their own coordinates.
  for (ObjectNode* cur = node; cur && cur != gObjTrees.layer_root; cur = cur->parent) {
    LayerAddDirtyRect(cur, box);
    ShiftBy(box, Rec(cur));
  }
  return 0;
}

void LayerMarkWholeDirty(ObjectNode* node) {
  LayerRecord* r = Rec(node);
  if (!r) return;
  int64_t rect[4] = {0, 0, static_cast<int64_t>(r->width) - 1, static_cast<int64_t>(r->height) - 1};
  // whole_box_flag is set only when the layer accepted the full rectangle.
  if (LayerAddDirtyRect(node, rect) == 0) r->whole_box_flag = 1;
  LayerMarkDirty(node);
}

void LayerPropagateDirty(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->next_sibling) {
    if (LayerRecord* r = Rec(n)) {
      bool changed = false;
      // The pending flags are cleared even when the value is unchanged. Only a real change
      // requests a redraw and marks boxes dirty.
      if (r->pending_visible_set) {
        r->pending_visible_set = 0;
        if (r->pending_visible != r->visible) {
          r->visible = r->pending_visible;
          changed = true;
        }
      }
      if (r->pending_opacity_set) {
        r->pending_opacity_set = 0;
        if (r->pending_opacity != r->opacity) {
          r->opacity = r->pending_opacity;
          changed = true;
        }
      }
      if (changed) {
        gDrawing.redraw_pending = 1;
        if (n->kind == kObjGroup) LayerMarkGroupDirty(n);
        else LayerMarkDirty(n);
      }
    }
    // A group's children are handled after the group's own change, depth first.
    if (n->kind == kObjGroup) LayerPropagateDirty(n->first_child);
  }
}

namespace {
void ResetGroupChain(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->next_sibling) {
    // Only group records are reset here; leaf layers keep their boxes.
    if (n->kind != kObjGroup) continue;
    ResetBoxes(Rec(n));
    ResetGroupChain(n->first_child);
  }
}
}  // namespace

void LayerResetDirtyBoxes(ObjectNode* first) {
  ResetGroupChain(first);
  for (WindowContext* c : gWinRecords.windows)
    if (c) ResetBoxes(c->window_layer);
}

void LayerFrameTick(uint32_t frame) { gLayers.frame_counter = frame; }

void LayerAttachRootRecords(ObjectNode* root, ObjectNode* w0) {
  LayerRecordCreate(root);
  // If window 0's record cannot be made, the root keeps no size either.
  if (LayerRecordCreate(w0) != 0) return;
  LayerRecord* r = Rec(w0);
  r->window_root_mark = 1;
  // "W0" is window 0's picture: the window's client size, cleared; the tree's
  // root carries the same size without a picture of its own.
  const WindowContext* c = gWinRecords.windows[0];
  // With no window 0, or a client size that is not positive, both records exist but get no size
  // and no picture.
  if (!c || c->client_width <= 0 || c->client_height <= 0) return;
  if (LayerRecord* top = Rec(root)) {
    top->width = c->client_width;
    top->height = c->client_height;
  }
  // The root has already taken the size when a too-wide client is refused.
  if (c->client_width > kCgMaxWidth) {
    ShowMessageBox("", "ＣＧサイズが大きすぎます。X=%d, Y=%d"_sj, c->client_width, c->client_height);
    ErrReport(kErrOutOfMemory, 1);
    return;
  }
  const size_t size = CgBlockSize(c->client_width, c->client_height);
  // A zero block size counts as a failed allocation.
  auto* block = size ? static_cast<uint8_t*>(std::calloc(1, size)) : nullptr;
  if (!block) {
    ErrReportF(kErrLoadNoMemory, 1, {"W0"});
    return;
  }
  // The old block is freed only once the new one exists, so a failure keeps the old picture.
  std::free(r->owned_block);
  r->owned_block = r->pixels = block;
  r->width = r->alloc_width = c->client_width;
  r->height = r->alloc_height = c->client_height;
}

// ---- Tree operations ---------------------------------------------------------------------
int LayerMoveNode(ObjectNode* node, int64_t priority) {
  // A node without a parent is not moved and the result is 0.
  if (!node || !node->parent) return 0;
  // The node leaves its parent's child list and goes back into the same list at the new priority.
  LayerUnlink(node->parent, node);
  LayerInsertByPriority(node->parent, node, priority);
  return 1;
}

int LayerRelinkSwapped(ObjectNode* a, ObjectNode* b) {
  if (!a || !b) return 0;
  // Both priorities are read before either move, so b is given a's old priority.
  const int64_t pa = a->order, pb = b->order;
  LayerMoveNode(a, pb);
  LayerMoveNode(b, pa);
  return 1;
}

int LayerSwap(ObjectNode* a, ObjectNode* b, int mode) {
  // Roots have no name to exchange; a layer swapped with itself stays as it is.
  if (!a || !b || a == b || !a->parent || !b->parent) return 0;
  // Both layers are marked dirty at their old places before anything changes.
  LayerMarkDirty(a);
  LayerMarkDirty(b);
  LayerRelinkSwapped(a, b);
  // The child indexes are keyed by tag: take both out under their old tags and
  // put them back under the new ones, or neither would be found by name.
  ObjIndexUnlink(a->parent, a);
  ObjIndexUnlink(b->parent, b);
  std::swap(a->name, b->name);
  std::swap(a->name_length, b->name_length);
  a->tag = ObjNameTag(a->name, a->name_length, a->kind);
  b->tag = ObjNameTag(b->name, b->name_length, b->kind);
  ObjIndexInsert(a->parent, a);
  ObjIndexInsert(b->parent, b);

  LayerRecord* ra = Rec(a);
  LayerRecord* rb = Rec(b);
  // Mode 1 swaps positions. Mode 2 also swaps visibility, opacity, mask and blend settings. Any
  // other mode swaps only the place in the tree and the name.
  if (ra && rb && ra != rb && (mode == 1 || mode == 2)) {
    std::swap(ra->x, rb->x);
    std::swap(ra->y, rb->y);
    if (mode == 2) {
      std::swap(ra->visible, rb->visible);
      std::swap(ra->opacity, rb->opacity);
      std::swap(ra->mask_level, rb->mask_level);
      std::swap(ra->mask_softness, rb->mask_softness);
      std::swap(ra->blend_mode, rb->blend_mode);
    }
  }
  return 0;
}

void LayerSetFlattenHook(LayerFlattenHook hook) { gLayers.flatten = hook; }

int LayerFlattenSubtree(ObjectNode* node) {
  LayerRecord* r = Rec(node);
  if (!r || !gLayers.flatten) return 0;
  // The hook is given the whole layer in its own coordinates. Without a record or a hook the
  // result is 0.
  const int64_t rect[4] = {0, 0, static_cast<int64_t>(r->width) - 1, static_cast<int64_t>(r->height) - 1};
  return gLayers.flatten(node, rect);
}

void LayerRemove(ObjectNode* node) {
  if (!node || !node->parent) return;
  // The layer is marked dirty first, while its parent links still reach the ancestors.
  LayerMarkDirty(node);
  ObjIndexRemove(node);
  for (WindowContext* c : gWinRecords.windows)
    if (c && c->root == node) c->root = nullptr;
  std::vector<ObjectNode*> pending{node};
  while (!pending.empty()) {
    ObjectNode* n = pending.back();
    pending.pop_back();
    // The children are read before the node is freed, so the walk never follows a freed node's
    // links.
    for (ObjectNode* c = n->first_child; c; c = c->next_sibling) pending.push_back(c);
    LayerRecordRelease(Rec(n));
    ObjFreeNode(n);
  }
}
