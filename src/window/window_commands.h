// The window commands of the scripts (screen settings, window layout, hiding
// and querying windows).
#pragma once

int CmdScreen();
int CmdWindowLayout();
int CmdWindowHide();
int CmdWindowGetRect();
void WinRegisterCommands();
