// Command handlers of the image and layer model: present and empty until their
// commands are built.
#include "script/command_table.h"

int CmdLoadCg() { return 0; }
int CmdEditCg() { return 0; }
int CmdReleaseCg() { return 0; }
int CmdQueryLayer() { return 0; }
int CmdTextStyle() { return 0; }
int CmdTextQuery() { return 0; }
