// Command handlers of the engine frame (windows, menus, clipboard, dialogs,
// registry, screen, picture banks, the system command): present and empty, so
// that a script continues past them, until their commands are built.
#include "script/command_table.h"

int CmdClipboardSet() { return 0; }
int CmdClipboardGet() { return 0; }
int CmdInputDialog() { return 0; }
int CmdSetOptionBytes() { return 0; }
int CmdArgsOnly15() { return 0; }
int CmdCursor() { return 0; }
int CmdRegistryRead() { return 0; }
int CmdTrayIcon() { return 0; }
int CmdArgsOnly101() { return 0; }
int CmdMenuItemSet() { return 0; }
int CmdMenuShow() { return 0; }
int CmdMenuDelete() { return 0; }
int CmdMenuItemGet() { return 0; }
int CmdArgsOnly66() { return 0; }
int CmdArgsOnly67() { return 0; }
int CmdArgsOnly68() { return 0; }
int CmdScreen() { return 0; }
int CmdWindowHide() { return 0; }
int CmdWindowGetRect() { return 0; }
int CmdWindowLayout() { return 0; }
int CmdTextAppend() { return 0; }
int CmdLoadFileToObject() { return 0; }
int CmdObjectOp() { return 0; }
int CmdObjectGetProps() { return 0; }
int CmdSystem() { return 0; }
