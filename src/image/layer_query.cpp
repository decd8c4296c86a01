// The layer release command (slot 3) and the layer query command (slot 4), and
// the registration of the layer commands.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/window_context.h"
#include "image/image.h"
#include "image/layer.h"
#include "image/picture.h"
#include "image/text.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/script_tables.h"
#include "script/var_store.h"
#include "script/vm.h"

std::string LayerCommandName(const CmdArgs& args, int name_id, int num_id);

namespace {
LayerRecord* Rec(ObjectNode* n) { return n ? static_cast<LayerRecord*>(n->payload) : nullptr; }
}  // namespace

void LayerReleaseImage(ObjectNode* node) {
  if (!node) return;
  LayerRecord* r = Rec(node);
  // Nothing may go on naming a node that is about to be freed.
  for (WindowContext* c : gWinRecords.windows)
    if (c && c->root == node) c->root = nullptr;
  if (r) r->window_root_mark = 0;
  if (gLayers.offscreen_copy_layer == node) gLayers.offscreen_copy_layer = nullptr;
  // A record another node still holds stays: the hook hears of it only when
  // this is its last holder.
  if (gLayers.release_hook) gLayers.release_hook(node, r && r->ref_count <= 1 ? r : nullptr);
  if (node->parent) ObjIndexRemove(node);
  if (r) {
    LayerRecordRelease(r);
    node->payload = nullptr;
  }
  ObjFreeNode(node);
}

void LayerReleaseTree(ObjectNode* node) {
  if (!node) return;
  for (ObjectNode* c = node->first_child; c;) {
    ObjectNode* next = c->next_sibling;  // taken before the child goes
    LayerReleaseTree(c);
    c = next;
  }
  LayerReleaseImage(node);
}

ObjectNode* LayerNthChild(ObjectNode* node, int64_t n) {
  if (!node) return nullptr;
  ObjectNode* c = node->first_child;
  for (int64_t i = 1; c && i < n; ++i) c = c->next_sibling;
  return c;
}

namespace {
// The layer's origin in its window: its position plus that of every named ancestor.
void LayerOrigin(ObjectNode* node, int64_t* x, int64_t* y) {
  *x = *y = 0;
  for (ObjectNode* n = node; n && n->name; n = n->parent) {
    if (const LayerRecord* r = Rec(n)) {
      *x += r->x;
      *y += r->y;
    }
  }
}
}  // namespace

int64_t CgReadPixel(ObjectNode* node, int64_t x, int64_t y, int mode) {
  const LayerRecord* r = Rec(node);
  if (!r || !r->pixels) return -1;
  int64_t ox, oy;
  LayerOrigin(node, &ox, &oy);
  x -= ox;
  y -= oy;
  if (x < 0 || y < 0 || x >= r->width || y >= r->height) return -1;
  const uint8_t* p = r->pixels + (static_cast<size_t>(y) * static_cast<size_t>(r->width) + static_cast<size_t>(x)) * 4;
  const int64_t rgb = static_cast<int64_t>(p[2]) << 16 | p[1] << 8 | p[0];
  if (mode == 1) return rgb;
  if (mode == 2) return p[3];
  return static_cast<int64_t>(p[3]) << 24 | rgb;
}

namespace {
// The group "W0" the tree makes at start-up (a later one of the same name is
// never found before it).
bool IsWindow0Root(const ObjectNode* node) {
  return node->parent == gObjTrees.layer_root && node->kind == kObjGroup && node->name &&
         std::strcmp(node->name, "W0") == 0;
}
}  // namespace

int CmdReleaseCg(const CmdArgs& args) {
  namespace a = arg::release_cg;
  if (args.Decode(kSlotReleaseCg)) return -1;
  std::string path;
  const int8_t norm =
      ObjNormalizePath(&path, LayerCommandName(args, a::kName, a::kNum).c_str(), gObjTrees.layer_base_path, 0);
  if (norm < 0) return -1;
  const bool group = norm == 1 && !args.Has(a::kNum);
  ObjectNode* node = ObjFindByPath(gObjTrees.layer_root, path.c_str(), group ? 1 : 0);
  // The roots stay: they are the tree's, not a script's layer.
  if (!node || !node->payload || !node->parent) return 0;
  LayerMarkDirty(node);
  if (IsWindow0Root(node)) {
    // "W0" is the tree's too: it holds window 0's picture and is the folder of
    // every relative layer path, so only the script's layers below it go.
    for (ObjectNode* c = node->first_child; c;) {
      ObjectNode* next = c->next_sibling;
      LayerReleaseTree(c);
      c = next;
    }
    return 0;
  }
  // A node with children goes with its subtree either way, or they would be lost.
  if (group || node->first_child) LayerReleaseTree(node);
  else LayerReleaseImage(node);
  return 0;
}

namespace {
// Where the query's answer goes.
struct QueryTarget {
  bool present = false;
  uint32_t var = 0;
  int64_t element = 0;
  void Number(int64_t v) const {
    if (present) VarSetNumberElement(var, element, v);
  }
  void Text(const char* t) const {
    if (present) VarSetStringElement(var, element, t);
  }
  // No row answered (a child name or kind out of range with nothing after it,
  // or no question at all): 0, and a text target keeps its text rather than
  // stopping the game on a number it never asked for.
  void Nothing() const {
    if (!present) return;
    const VariableRecord* rec = VarRecord(var);
    if (rec && rec->type == kVarText) return;
    VarSetNumberElement(var, element, 0);
  }
  void Missing() const {
    if (!present) return;
    const VariableRecord* rec = VarRecord(var);
    if (rec && rec->type == kVarText) VarSetStringElement(var, element, "");
    else VarSetNumberElement(var, element, 0);
  }
};

// Child k counted from the end of the sibling list (1 = drawn last).
ObjectNode* ChildFromEnd(ObjectNode* group, int64_t k) {
  if (k < 1 || static_cast<uint64_t>(k) > group->child_count) return nullptr;
  return LayerNthChild(group, static_cast<int64_t>(group->child_count) - k + 1);
}

// The point of queries 21 to 23: window number n is window n - 1.
bool WindowPoint(const CmdArgs& args, int64_t number, int64_t* x, int64_t* y) {
  namespace a = arg::query_layer;
  if (number < 1 || number > 3) return false;
  const WindowContext* c = gWinRecords.windows[number - 1];
  if (!c) return false;
  *x = c->cursor_x;
  *y = c->cursor_y;
  if (args.Has(a::kPx)) *x = args.Int(a::kPx);
  if (args.Has(a::kPy)) *y = args.Int(a::kPy);
  return *x >= 0 && *y >= 0 && *x < c->client_width && *y < c->client_height;
}

int64_t OpaqueEdge(const LayerRecord* r, int64_t selector, int64_t threshold) {
  if (selector < 1 || selector > 4) return 0;
  if (!r->pixels) return -1;
  int64_t top = -1, bottom = -1, left = -1, right = -1;
  for (int32_t y = 0; y < r->height; ++y) {
    const uint8_t* row = r->pixels + static_cast<size_t>(y) * static_cast<size_t>(r->width) * 4;
    for (int32_t x = 0; x < r->width; ++x) {
      if (row[4 * x + 3] <= threshold) continue;
      if (top < 0) top = y;
      bottom = y;
      if (left < 0 || x < left) left = x;
      if (x > right) right = x;
    }
  }
  switch (selector) {
    case 1: return top;
    case 2: return bottom;
    case 3: return left;
    default: return right;
  }
}
}  // namespace

int CmdQueryLayer(const CmdArgs& args) {
  namespace a = arg::query_layer;
  if (args.Decode(kSlotQueryLayer)) return -1;
  QueryTarget out;
  out.present = args.Target(a::kResult, &out.var, &out.element);
  std::string path;
  const int8_t norm =
      ObjNormalizePath(&path, LayerCommandName(args, a::kName, a::kNum).c_str(), gObjTrees.layer_base_path, 0);
  if (norm < 0) return -1;
  const bool group = norm == 1 && !args.Has(a::kNum);
  ObjectNode* node = ObjFindByPath(gObjTrees.layer_root, path.c_str(), group ? 1 : 0);
  const LayerRecord* r = Rec(node);
  if (!r) {
    out.Missing();
    return 0;
  }
  const int64_t k = args.Int(a::kK);
  if (args.Has(a::kExists)) return out.Number(1), 0;
  if (args.Has(a::kVisible)) return out.Number(r->visible), 0;
  if (args.Has(a::kOpacity)) return out.Number(r->opacity), 0;
  if (args.Has(a::kMasklevel)) return out.Number(r->mask_level), 0;
  if (args.Has(a::kMaskname)) return out.Text(r->mask_name), 0;
  if (args.Has(a::kMasksoft)) return out.Number(r->mask_softness), 0;
  if (args.Has(a::kX)) return out.Number(r->x), 0;
  if (args.Has(a::kY)) return out.Number(r->y), 0;
  if (args.Has(a::kPriority)) return out.Number(node->order), 0;
  if (args.Has(a::kBlend)) return out.Number(r->blend_mode), 0;
  if (args.Has(a::kWidth)) return out.Number(r->width), 0;
  if (args.Has(a::kHeight)) return out.Number(r->height), 0;
  if (args.Has(a::kZoomx)) return out.Number(r->zoom_x), 0;
  if (args.Has(a::kZoomy)) return out.Number(r->zoom_y), 0;
  if (args.Has(a::kTfa)) return out.Number(r->transform[0]), 0;
  if (args.Has(a::kTfb)) return out.Number(r->transform[1]), 0;
  if (args.Has(a::kTfc)) return out.Number(r->transform[2]), 0;
  if (args.Has(a::kContent)) return out.Number(r->content_kind), 0;
  if (group && args.Has(a::kSearch)) {
    const bool by_a = args.Has(a::kDispa), by_b = args.Has(a::kDispb);
    if (!by_a && !by_b) return out.Number(0), 0;
    int64_t found = -1;
    for (int64_t i = k < 1 ? 1 : k; i <= static_cast<int64_t>(node->child_count); ++i) {
      const LayerRecord* c = Rec(ChildFromEnd(node, i));
      if (!c) continue;
      if ((!by_a || c->display_a == args.Int(a::kDispa)) && (!by_b || c->display_b == args.Int(a::kDispb))) {
        found = i;
        break;
      }
    }
    return out.Number(found), 0;
  }
  if (args.Has(a::kDispa)) return out.Number(r->display_a), 0;
  if (args.Has(a::kDispb)) return out.Number(r->display_b), 0;
  if (group && args.Has(a::kCount)) return out.Number(node->child_count), 0;
  if (group && args.Has(a::kChildname)) {
    if (ObjectNode* c = ChildFromEnd(node, k)) return out.Text(c->name ? c->name : ""), 0;
  }
  if (group && args.Has(a::kChildkind)) {
    if (ObjectNode* c = ChildFromEnd(node, k)) return out.Number(c->kind), 0;
  }
  const int point_ids[3] = {a::kColor, a::kAlpha, a::kPixel};
  for (int i = 0; i < 3; ++i) {
    if (!args.Has(point_ids[i])) continue;
    int64_t x, y;
    if (!WindowPoint(args, args.Int(point_ids[i]), &x, &y)) return out.Number(-1), 0;
    return out.Number(CgReadPixel(node, x, y, i + 1)), 0;
  }
  if (args.Has(a::kPointcolor)) {
    if (!args.Has(a::kPx) || !args.Has(a::kPy))
      return ErrReportScriptF(kErrQueryNoPoint, 1, {CommandName(kSlotQueryLayer), "pointcolor"});
    const int64_t x = args.Int(a::kPx), y = args.Int(a::kPy);
    if (!r->pixels || x < 0 || y < 0 || x >= r->width || y >= r->height) return out.Number(-1), 0;
    const uint8_t* p =
        r->pixels + (static_cast<size_t>(y) * static_cast<size_t>(r->width) + static_cast<size_t>(x)) * 4;
    return out.Number(static_cast<int64_t>(p[2]) << 16 | p[1] << 8 | p[0]), 0;
  }
  if (args.Has(a::kEdge)) {
    return out.Number(OpaqueEdge(r, args.Int(a::kPx), args.Int(a::kPy))), 0;
  }
  out.Nothing();
  return 0;
}

void ImageRegisterCommands() {
  static const SlotBinding kBindings[] = {
      {kSlotLoadCg, CmdLoadCg},
      {kSlotReleaseCg, CmdReleaseCg},
      {kSlotQueryLayer, CmdQueryLayer},
  };
  ScriptBindCommands(kBindings);
  TextRegisterCommands();
  BankRegisterCommands();
}
