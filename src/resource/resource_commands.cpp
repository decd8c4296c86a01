// Command handlers of the resource store (files, CSV, text files, save data):
// present and empty until their commands are built.
#include "script/command_table.h"

int CmdCsvStrings() { return 0; }
int CmdCsvCount() { return 0; }
int CmdFile() { return 0; }
int CmdFileQuery() { return 0; }
int CmdReadTextFile() { return 0; }
int CmdLoadData() { return 0; }
int CmdSaveData() { return 0; }
int CmdSaveDataFree() { return 0; }
