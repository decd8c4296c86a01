#include "script/cmd_args.h"
#include "window/menu.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/error_codes.h"
#include "common/sjis.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "platform/platform.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/script_format.h"
#include "script/script_tables.h"
#include "script/var_store.h"
#include "script/vm.h"
#include "window/menu_popup.h"
#include "window/script_targets.h"

MenuState gMenu;

namespace {
MenuItemRecord* RecordOf(ObjectNode* node) { return node ? static_cast<MenuItemRecord*>(node->payload) : nullptr; }

void FreeRecord(MenuItemRecord* r) {
  if (!r) return;
  if (r->prev_live) r->prev_live->next_live = r->next_live;
  else if (gMenu.live == r) gMenu.live = r->next_live;
  if (r->next_live) r->next_live->prev_live = r->prev_live;
  delete r;
}

// Resolves a script's menu path: the normalised form (1 = a folder path, -1
// after a report) and the node (null when missing).
int8_t Resolve(const char* path, std::string* full, ObjectNode** node) {
  *node = nullptr;
  const int8_t form = ObjNormalizePath(full, path, gObjTrees.menu_base_path, 0);
  if (form < 0 || !gObjTrees.menu_root) return form;
  *node = ObjFindByPath(gObjTrees.menu_root, full->c_str(), static_cast<uint8_t>(form));
  return form;
}

// Order values are signed 32-bit; subtracting, multiplying and dividing never go below 1.
int64_t ApplyOrder(uint32_t op, int64_t current, int64_t operand) {
  const int32_t cur = static_cast<int32_t>(current), arg = static_cast<int32_t>(operand);
  const auto wrap = [](int64_t v) { return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v))); };
  int64_t v = cur;
  switch (op) {
    case 0: return arg;
    case 1: return wrap(static_cast<int64_t>(cur) + arg);
    case 2: v = wrap(static_cast<int64_t>(cur) - arg); break;
    case 3: v = wrap(static_cast<int64_t>(cur) * arg); break;
    case 4:
      if (arg == 0) return cur;
      v = (cur == INT32_MIN && arg == -1) ? cur : cur / arg;
      break;
    default: return cur;
  }
  return v < 1 ? 1 : v;
}

// Moves an existing node among its siblings to a new order value.
void MoveNode(ObjectNode* node, int64_t order) {
  node->order = order;
  ObjectNode* parent = node->parent;
  if (!parent) return;
  LayerUnlink(parent, node);
  LayerInsertByPriority(parent, node, order);
}

void FreeMenuNode(ObjectNode* node) {
  ObjIndexRemove(node);
  FreeRecord(RecordOf(node));
  node->payload = nullptr;
  ObjFreeNode(node);
}

// Frees a node with everything below it: each child's children before the
// child, the next sibling read before the child goes.
void DeleteSubtree(ObjectNode* node) {
  for (ObjectNode* child = node->first_child; child;) {
    ObjectNode* next = child->next_sibling;
    if (child->first_child) DeleteSubtree(child);
    else FreeMenuNode(child);
    child = next;
  }
  FreeMenuNode(node);
}

BuiltMenu& SlotMenu(int set, int slot) { return gMenu.sets[set].menus[static_cast<size_t>(slot)]; }
}  // namespace

// ---- Built texts -------------------------------------------------------------------------
std::string_view MenuTextStore::Add(const char (&text)[kMenuTextSize]) {
  // Room for the longest text keeps the copy to one pass over the text.
  if (used_ + kMenuTextSize > kBlockSize) {
    ++block_;
    used_ = 0;
  }
  if (block_ == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
  char* const at = blocks_[block_].get() + used_;
  // Sixteen bytes at a time while whole chunks lie inside the field (menu texts
  // are short: most take one chunk), the rest byte by byte.
  // The first zero byte is the lowest flagged one on a little-endian machine.
  static_assert(std::endian::native == std::endian::little);
  constexpr size_t kChunk = 16, kLimit = kMenuTextSize - 1;
  size_t n = 0;
  for (; n + kChunk <= kLimit; n += kChunk) {
    uint64_t half[2];
    std::memcpy(half, text + n, kChunk);
    std::memcpy(at + n, half, kChunk);
    for (int h = 0; h < 2; ++h) {
      const uint64_t zero = (half[h] - 0x0101010101010101ull) & ~half[h] & 0x8080808080808080ull;
      if (zero) {
        n += static_cast<size_t>(h * 8 + __builtin_ctzll(zero) / 8);
        at[n] = 0;
        used_ += n + 1;
        return {at, n};
      }
    }
  }
  for (; n < kLimit && text[n]; ++n) at[n] = text[n];
  at[n] = 0;
  used_ += n + 1;
  return {at, n};
}

// ---- Records ---------------------------------------------------------------------------
void MenuSetRecordText(MenuItemRecord* record, const char* text) {
  const std::string_view t = text ? text : "";
  const size_t n = SjisClampLength(t, kMenuTextSize - 1);
  std::memcpy(record->text, t.data(), n);
  record->text[n] = 0;
}

MenuItemRecord* ObjAttachMenuPayload(ObjectNode* node, const char* text) {
  MenuItemRecord* r = new (std::nothrow) MenuItemRecord{};
  if (!r) {
    ErrReport(kErrOutOfMemory, 1);
    return nullptr;
  }
  MenuSetRecordText(r, text);
  r->shown = 1;
  r->enabled = kMenuEnabledStart;
  r->next_live = gMenu.live;
  if (gMenu.live) gMenu.live->prev_live = r;
  gMenu.live = r;
  if (node) {
    FreeRecord(RecordOf(node));
    node->payload = r;
  }
  return r;
}

void MenuAttachRootRecords(ObjectNode* root, ObjectNode* m0) {
  if (root) ObjAttachMenuPayload(root, "");
  if (m0) ObjAttachMenuPayload(m0, "");
}

void MenuResetState() {
  while (gMenu.live) FreeRecord(gMenu.live);
  MenuPopupClose();
  gMenu = MenuState{};
}

// ---- Builders ----------------------------------------------------------------------------
int MenuBuildItems(int set, ObjectNode* group) {
  if (set < 0 || set >= kMenuSetCount || !group) return -1;
  const int k = gMenu.build_counter;
  if (k >= kMenuSetSlots - 1) return -1;  // slot 127 is never used: 127 menus at most
  ++gMenu.build_counter;
  MenuSet& built = gMenu.sets[set];
  BuiltMenu& menu = built.menus[static_cast<size_t>(k)];
  menu.exists = true;
  menu.items.clear();
  menu.items.reserve(group->child_count);
  // One walk along the sibling list.
  for (ObjectNode* child = group->first_child; child; child = child->next_sibling) {
    // The siblings and their records lie scattered over the heap: while this
    // item is copied, the next one's record and the one after it are fetched
    // (their links were fetched the turn before).
    if (ObjectNode* next = child->next_sibling) {
      if (ObjectNode* after = next->next_sibling) {
        __builtin_prefetch(&after->next_sibling);
        __builtin_prefetch(&after->payload);
      }
      __builtin_prefetch(next->payload);
    }
    const MenuItemRecord* r = RecordOf(child);
    if (!r || !r->shown) continue;
    BuiltMenuItem& item = menu.items.emplace_back();
    item.id = static_cast<uint32_t>(r->command_id);
    item.checked = r->checked == 1;
    item.separator = r->text[0] == 0;
    item.enabled = r->enabled != 0 && !item.separator;
    if (!item.separator) item.text = built.texts.Add(r->text);
    const bool opens = !item.separator && child->kind == kObjGroup && child->first_child;
    if (!opens) continue;
    item.submenu = gMenu.build_counter;
    // The recursion fills other slots only: this slot's list is not moved.
    if (MenuBuildItems(set, child) != 0) return -1;
  }
  return 0;
}

int MenuBuildPopupSet(int set, ObjectNode* group) {
  MenuDestroySet(set);
  BuiltMenu& top = SlotMenu(set, 0);
  top.exists = true;
  BuiltMenuItem& item = top.items.emplace_back();
  static constexpr char kTopText[kMenuTextSize] = "MENUSET";
  item.text = gMenu.sets[set].texts.Add(kTopText);
  item.id = 1;
  item.submenu = 1;
  // Counted afresh for every build: the top menu holds slot 0. A build that
  // runs out of slots stops there; what it built is what the menu shows.
  gMenu.build_counter = 1;
  return MenuBuildItems(set, group);
}

int MenuSetBarFromObject(const char* path, int window) {
  if (window < 0 || window >= kWindowCount) return -1;
  // Each window has a bar of its own: naming one for a window leaves the others'.
  const int set = MenuBarSet(window);
  MenuDestroySet(set);
  if (!path || !*path) {
    MenuPopupBarChanged(window);
    return 0;
  }
  // The path comes normalised against the menu base path (the layout command
  // keeps it so in the window's record).
  ObjectNode* node = gObjTrees.menu_root ? ObjFindByPath(gObjTrees.menu_root, path, 2) : nullptr;
  if (!node) {
    ErrReportScriptF(kErrLayerNotFound, 1, {CommandName(kSlotWindowLayout), path});
    return -1;
  }
  gMenu.build_counter = 0;
  if (MenuBuildItems(set, node) != 0) {
    // A bar whose build failed is not attached, and no half of it stays.
    MenuDestroySet(set);
  } else {
    gMenu.bar_attached[window] = true;
  }
  MenuPopupBarChanged(window);
  return 0;
}

void MenuDestroySet(int set) {
  if (set < 0 || set >= kMenuSetCount) return;
  // The lists and the text blocks keep their room for the next build.
  for (BuiltMenu& m : gMenu.sets[set].menus) {
    m.exists = false;
    m.items.clear();
  }
  gMenu.sets[set].texts.Clear();
  if (MenuSetIsBar(set)) gMenu.bar_attached[MenuSetWindow(set)] = false;
}

void MenuDestroyAll() {
  for (int s = 0; s < kMenuSetCount; ++s) MenuDestroySet(s);
  MenuPopupClose();
}

bool MenuSetHasMenu(int set) { return set >= 0 && set < kMenuSetCount && SlotMenu(set, 0).exists; }

namespace {
void Flatten(int set, int slot, int depth, std::vector<std::pair<int, MenuShownItem>>* out) {
  if (slot < 0 || slot >= kMenuSetSlots || depth > kMenuSetSlots) return;
  for (const BuiltMenuItem& item : SlotMenu(set, slot).items) {
    out->emplace_back(depth, MenuShownItem{std::string(item.text), item.id, item.enabled, item.checked, item.separator,
                                           item.submenu});
    if (item.submenu >= 0) Flatten(set, item.submenu, depth + 1, out);
  }
}

// Headless: the popup is recorded and answered from the queue (nothing chosen
// when it is empty).
uint32_t QueuedPopup(int set, int slot, int x, int y) {
  MenuShown shown;
  shown.set = set;
  shown.x = x;
  shown.y = y;
  Flatten(set, slot, 0, &shown.items);
  std::string line = "[menu]";
  for (const auto& [depth, item] : shown.items) {
    line += depth ? " " + std::string(static_cast<size_t>(depth), '>') : " ";
    line += item.separator ? std::string("-") : PlatSjisToUtf8(item.text);
    line += "|";
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  gMenu.shown.push_back(std::move(shown));
  uint32_t id = 0;
  if (!gMenu.queued_choices.empty()) {
    id = gMenu.queued_choices.front();
    gMenu.queued_choices.pop_front();
  }
  return id;
}
}  // namespace

uint32_t MenuTrackSubmenu(int set, int slot, int x, int y) {
  if (set < 0 || set >= kMenuSetCount || slot < 0 || slot >= kMenuSetSlots || !SlotMenu(set, slot).exists) return 0;
  if (!PlatVideoAvailable() || !gMenu.queued_choices.empty()) return QueuedPopup(set, slot, x, y);
  return MenuPopupTrack(set, slot, x, y);
}

uint32_t MenuTrackPopup(int set, int x, int y) {
  if (!MenuSetHasMenu(set)) return 0;
  const BuiltMenu& top = SlotMenu(set, 0);
  if (top.items.empty() || top.items[0].submenu < 0) return 0;
  return MenuTrackSubmenu(set, top.items[0].submenu, x, y);
}

void MenuStripShow(bool show) { MenuPopupStripShow(show); }

// ---- Commands ------------------------------------------------------------------------------
int CmdMenuItemSet(const CmdArgs& args) {
  if (args.Decode(kSlotMenuItemSet)) return -1;
  namespace a = arg::menu_item_set;
  std::string full;
  ObjectNode* node = nullptr;
  const int8_t form = Resolve(args.Text(a::kPath), &full, &node);
  if (form < 0) return -1;
  bool has_order = false;
  int64_t order = 0;
  if (args.Has(a::kOrder)) {
    has_order = true;
    order = ApplyOrder(args.Op(a::kOrder), node ? node->order : 1, args.Int(a::kOrder));
    if (node) MoveNode(node, order);
  }
  const bool has_text = args.Has(a::kText);
  MenuItemRecord* r = RecordOf(node);
  if (!node) {
    if (!has_text) return ErrReportScriptF(kErrMenuNoText, 1, {CommandName(kSlotMenuItemSet), full.c_str()});
    if (!has_order) return ErrReportScriptF(kErrLayerNoPriority, 1, {CommandName(kSlotMenuItemSet)});
    // The record first: a failure leaves no node without one.
    r = ObjAttachMenuPayload(nullptr, args.Text(a::kText));
    if (!r) return -1;
    node = ObjCreateChild(gObjTrees.menu_root, full.c_str(), form == 1 ? kObjGroup : kObjLeaf, order);
    if (!node) {
      FreeRecord(r);
      return -1;
    }
    node->payload = r;
  } else if (has_text && r) {
    MenuSetRecordText(r, args.Text(a::kText));
  }
  if (!r) return 0;
  if (args.Has(a::kShown)) r->shown = static_cast<uint8_t>(args.Int(a::kShown));
  if (args.Has(a::kEnabled)) r->enabled = static_cast<uint16_t>(args.Int(a::kEnabled));
  if (args.Has(a::kChecked)) r->checked = static_cast<uint8_t>(args.Int(a::kChecked));
  if (args.Has(a::kId)) r->command_id = args.Int(a::kId);
  return 0;
}

int CmdMenuShow(const CmdArgs& args) {
  if (args.Decode(kSlotMenuShow)) return -1;
  namespace a = arg::menu_show;
  std::string full;
  ObjectNode* node = nullptr;
  if (ObjNormalizePath(&full, args.Text(a::kPath), gObjTrees.menu_base_path, 0) < 0) return -1;
  if (gObjTrees.menu_root) node = ObjFindByPath(gObjTrees.menu_root, full.c_str(), 2);
  if (!node || !args.Has(a::kShow) || args.Int(a::kShow) != 1) return 0;
  // A popup too deep for the set shows the part that was built.
  MenuBuildPopupSet(1, node);
  gMenu.popup_request = 1;
  MenuPopupAnchor(&gMenu.popup_x, &gMenu.popup_y);
  return 0;
}

int CmdMenuDelete(const CmdArgs& args) {
  if (args.Decode(kSlotMenuDelete)) return -1;
  std::string full;
  ObjectNode* node = nullptr;
  const int8_t form = Resolve(args.Text(arg::menu_delete::kPath), &full, &node);
  if (form < 0) return -1;
  // The tree's root stays.
  if (!node || !node->parent) return 0;
  if (form == 1) DeleteSubtree(node);
  else FreeMenuNode(node);
  return 0;
}

int CmdMenuItemGet(const CmdArgs& args) {
  if (args.Decode(kSlotMenuItemGet)) return -1;
  namespace a = arg::menu_item_get;
  uint32_t var = 0;
  int64_t element = 0;
  if (!args.Target(a::kResult, &var, &element)) return 0;
  std::string full;
  ObjectNode* node = nullptr;
  if (Resolve(args.Text(a::kPath), &full, &node) < 0) return -1;
  const MenuItemRecord* r = RecordOf(node);
  if (!node || !r) {
    WinStoreMissing(var, element);
    return 0;
  }
  if (args.Has(a::kExists)) return WinStoreAnswer(var, element, 1);
  if (args.Has(a::kShown)) return VarSetNumberElement(var, element, r->shown), 0;
  if (args.Has(a::kEnabled)) return VarSetNumberElement(var, element, static_cast<int16_t>(r->enabled)), 0;
  if (args.Has(a::kOrder)) return VarSetNumberElement(var, element, node->order), 0;
  if (args.Has(a::kChecked)) return VarSetNumberElement(var, element, r->checked), 0;
  if (args.Has(a::kId)) return VarSetNumberElement(var, element, r->command_id), 0;
  if (args.Has(a::kText)) {
    const VariableRecord* rec = VarRecord(var);
    if (rec && rec->type == kVarText) VarSetStringElement(var, element, r->text);
  }
  return 0;
}

namespace {
int CmdArgsOnly66(const CmdArgs& args) { return (args.Decode(kSlotMenu66)) ? -1 : 0; }
int CmdArgsOnly67(const CmdArgs& args) { return (args.Decode(kSlotMenu67)) ? -1 : 0; }
int CmdArgsOnly68(const CmdArgs& args) { return (args.Decode(kSlotMenu68)) ? -1 : 0; }
}  // namespace

void MenuRegisterCommands() {
  static const SlotBinding kBindings[] = {
      {kSlotMenuItemSet, CmdMenuItemSet}, {kSlotMenuShow, CmdMenuShow}, {kSlotMenuDelete, CmdMenuDelete},
      {kSlotMenuItemGet, CmdMenuItemGet}, {kSlotMenu66, CmdArgsOnly66}, {kSlotMenu67, CmdArgsOnly67},
      {kSlotMenu68, CmdArgsOnly68},
  };
  ScriptBindCommands(kBindings);
}
