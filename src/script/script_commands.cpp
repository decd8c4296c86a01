// Command handlers of the script machine that are present and empty (they
// continue the task) until the control-flow, task and array commands are built.
#include "script/command_table.h"

int CmdJump() { return 0; }
int CmdCall() { return 0; }
int CmdReturn() { return 0; }
int CmdEndScript() { return 0; }
int CmdLabelExists() { return 0; }
int CmdScriptListQuery() { return 0; }
int CmdTaskCreate() { return 0; }
int CmdTaskDelete() { return 0; }
int CmdTaskQuery() { return 0; }
int CmdElseIf() { return 0; }
int CmdHalt() { return 0; }
int CmdIfBegin() { return 0; }
int CmdIfBranchEnd() { return 0; }
int CmdIfLeave() { return 0; }
int CmdIfRepeat() { return 0; }
int CmdIfEnd() { return 0; }
int CmdInputFlags() { return 0; }
int CmdLoopBegin() { return 0; }
int CmdLoopBreak() { return 0; }
int CmdLoopContinue() { return 0; }
int CmdLoopEnd() { return 0; }
int CmdWait() { return 0; }
