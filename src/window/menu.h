// Menus: the menu tree's item records, the menu sets built from it (each
// window's menu bar, the script's popup, the notification icon's menu), the
// menu commands and the popup requests of the frame step.
//
// A built menu is a flat copy of what the tree said when it was built (text,
// id, state, the slot of its submenu), never a pointer into the tree: a script
// deleting items cannot leave a shown menu reading freed records.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_context.h"

class CmdArgs;

struct ObjectNode;

inline constexpr size_t kMenuTextSize = 261;  // text bytes with the NUL
// 0 window 0's bar, 1 script popup, 2 notification icon, 3..5 the bars of windows 1..3.
inline constexpr int kMenuSetCount = 3 + kWindowCount - 1;
inline constexpr int kMenuSetSlots = 128;  // slot 0 is the set's top menu
inline constexpr uint16_t kMenuEnabledStart = 256;

// The payload of a menu node. Records are owned by the menu state (a list of
// every live record), so that no teardown order can leak one.
// What a build reads comes first, so that the state and the start of the text
// share a cache line: building a menu walks records scattered over the heap.
struct MenuItemRecord {
  uint8_t shown;             // 0: left out of built menus
  uint8_t checked;           // 1: with a check mark
  uint16_t enabled;          // 0: disabled and greyed
  int64_t command_id;        // low 32 bits: the id delivered when chosen
  char text[kMenuTextSize];  // an empty text makes a separator
  MenuItemRecord* prev_live;
  MenuItemRecord* next_live;
};

// The texts of a built set, each followed by a NUL, in blocks that never move
// while the set stands. A build reuses the blocks of the one before, so that
// building a menu allocates nothing per item.
class MenuTextStore {
 public:
  // A copy of a record's text (up to its NUL, at most kMenuTextSize - 1 bytes)
  // that lives until Clear.
  std::string_view Add(const char (&text)[kMenuTextSize]);
  void Clear() {
    block_ = 0;
    used_ = 0;
  }

 private:
  static constexpr size_t kBlockSize = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_ = 0;  // the block being filled
  size_t used_ = 0;   // bytes used in it
};

struct BuiltMenuItem {
  std::string_view text;  // Shift-JIS, in the set's text store; empty for a separator
  uint32_t id = 0;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  int submenu = -1;  // slot of the submenu in the same set, or -1
};
struct BuiltMenu {
  bool exists = false;
  std::vector<BuiltMenuItem> items;  // keeps its room from build to build
};
struct MenuSet {
  std::array<BuiltMenu, kMenuSetSlots> menus;
  MenuTextStore texts;
};

// What a popup showed (headless and tests): its items, flattened with the
// depth of their submenu, each with its own copy of the text.
struct MenuShownItem {
  std::string text;
  uint32_t id = 0;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  int submenu = -1;
};
struct MenuShown {
  int set = 0;
  int x = 0, y = 0;
  std::vector<std::pair<int, MenuShownItem>> items;
};

struct MenuState {
  int8_t popup_request = 0;  // menu set 1 or 2 to pop up at the end of the frame; 0 none
  int32_t popup_x = 0, popup_y = 0;
  int menu_height = 20;  // height of a menu bar
  MenuSet sets[kMenuSetCount];
  int build_counter = 0;                 // menus used by the build in progress
  bool bar_attached[kWindowCount] = {};  // the window shows its bar set (MenuBarSet)
  MenuItemRecord* live = nullptr;        // every record, newest first
  // Headless popups: the ids chosen in turn (0 = closed without a choice) and
  // what was shown.
  std::deque<uint32_t> queued_choices;
  std::vector<MenuShown> shown;
};
extern MenuState gMenu;

// ---- Records -----------------------------------------------------------------------
// Makes the node's record (text cut on a character boundary to the record's
// field, shown 1, enabled 256); null after error 100010 with the node untouched.
MenuItemRecord* ObjAttachMenuPayload(ObjectNode* node, const char* text);
// Copies text into a record's field, cut on a character boundary.
void MenuSetRecordText(MenuItemRecord* record, const char* text);
// The records of the menu tree's root and of "M0", made when the trees are created.
void MenuAttachRootRecords(ObjectNode* root, ObjectNode* m0);
// Frees every record and returns the menu state to its start values.
void MenuResetState();

// The set that holds a window's menu bar.
inline int MenuBarSet(int window) { return window <= 0 ? 0 : 2 + window; }
inline bool MenuSetIsBar(int set) { return set == 0 || (set >= 3 && set < kMenuSetCount); }
// The window whose picture a set's menus open over: a bar's own window, else window 0.
inline int MenuSetWindow(int set) { return set >= 3 ? set - 2 : 0; }

// ---- Builders ------------------------------------------------------------------------
// Builds the group's children into the set's slot at the counter: 0, or -1
// when the set ran out of slots.
int MenuBuildItems(int set, ObjectNode* group);
// Builds the set's top menu with one item "MENUSET" (id 1) opening the group's
// children (the popup and notification-icon menus): 0, or -1 when the set ran
// out of slots, with the menus built until then kept for showing.
int MenuBuildPopupSet(int set, ObjectNode* group);
// The bar of the window (0..3) from the menu node at path (relative to the
// menu base path); an empty path removes the bar. 0, or -1 after error 101250
// (missing node).
int MenuSetBarFromObject(const char* path, int window);
void MenuDestroySet(int set);
void MenuDestroyAll();
// The first menu of a set exists.
bool MenuSetHasMenu(int set);
// Shows the first submenu of a set's first menu; returns the chosen item id (0 none).
uint32_t MenuTrackPopup(int set, int x, int y);
// Shows the menu in a set's slot (headless: answered from the queue).
uint32_t MenuTrackSubmenu(int set, int slot, int x, int y);
void MenuStripShow(bool show);

// ---- Commands --------------------------------------------------------------------------
int CmdMenuItemSet(const CmdArgs& args);
int CmdMenuShow(const CmdArgs& args);
int CmdMenuDelete(const CmdArgs& args);
int CmdMenuItemGet(const CmdArgs& args);
void MenuRegisterCommands();
