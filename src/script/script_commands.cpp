// Command handlers of the script machine. The trivial ones are complete; the
// others are present and empty (they continue the task) until the dispatcher,
// the argument decoder and the control-flow commands are built.
#include "common/error_codes.h"
#include "frame/error_report.h"
#include "script/command_table.h"

int CmdNop() { return 0; }
int CmdEmpty51() { return 0; }
int CmdUnknown() { return ErrReport(kErrNoHandler, 1); }

// Ends the turn until the pause wrapper lands.
int VmCommandStep() { return 1; }

int CmdArgsOnly99() { return 0; }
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
int CmdVarDim() { return 0; }
int CmdSetFrameRate() { return 0; }
int CmdVarDeclare() { return 0; }
int CmdAssign() { return 0; }
int CmdMath() { return 0; }
int CmdCalc() { return 0; }
int CmdVarDeclareExpr() { return 0; }
int CmdStringInfo() { return 0; }
int CmdPrintValue() { return 0; }
int CmdArrayEdit() { return 0; }
