// The window commands of the scripts (screen settings, window layout, hiding
// and querying windows).
#pragma once

class CmdArgs;

int CmdScreen(const CmdArgs& args);
int CmdWindowLayout(const CmdArgs& args);
int CmdWindowHide(const CmdArgs& args);
int CmdWindowGetRect(const CmdArgs& args);
void WinRegisterCommands();
