// Present but empty until menus land.
#include "window/menu.h"

int8_t gPopupRequest = 0;
int32_t gPopupX = 0, gPopupY = 0;
int gMenuHeight = 20;

bool MenuSetHasMenu(int) { return false; }
uint32_t MenuTrackPopup(int, int, int) { return 0; }
void MenuDestroyAll() {}
void MenuAttachRootRecords(ObjectNode*, ObjectNode*) {}
void MenuDestroySet(int) {}
void MenuStripShow(bool) {}
