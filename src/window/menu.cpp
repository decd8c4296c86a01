// Present but empty until menus land.
#include "window/menu.h"

MenuState gMenu;

bool MenuSetHasMenu(int) { return false; }
uint32_t MenuTrackPopup(int, int, int) { return 0; }
void MenuDestroyAll() {}
void MenuAttachRootRecords(ObjectNode*, ObjectNode*) {}
void MenuDestroySet(int) {}
void MenuStripShow(bool) {}
