// Menus: the three menu sets, the menu strip and popup requests.
#pragma once
#include <cstdint>

struct MenuState {
  int8_t popup_request = 0;  // menu set 1 or 2 to pop up at the end of the frame; 0 none
  int32_t popup_x = 0, popup_y = 0;
  int menu_height = 20;      // height of a menu bar
};
extern MenuState gMenu;
// The first menu of a set exists.
bool MenuSetHasMenu(int set);
// Shows the first submenu of a set's first menu; returns the chosen item id (0 none).
uint32_t MenuTrackPopup(int set, int x, int y);
void MenuDestroyAll();
struct ObjectNode;
// The menu records of the menu tree's root and of "M0", made when the trees are created.
void MenuAttachRootRecords(ObjectNode* root, ObjectNode* m0);
// Destroys every menu of a set.
void MenuDestroySet(int set);
void MenuStripShow(bool show);
