// The command table: the handler of each of the 121 slots. Handlers take no
// parameters; only the low byte of the result matters (0 continues the task,
// anything else ends its turn).
//
// The script machine owns the table; the subsystems fill in their commands once
// at start-up, before the first script loads (a loaded script keeps the handlers
// it copied). A slot that no subsystem binds keeps its default: the slots
// without a command have CmdUnknown, every command slot has the not-available
// handler of its slot, so a command that is not built yet never passes silently.
#pragma once
#include <array>
#include <span>

#include "script/script_format.h"
#include "script/script_tables.h"

class CmdArgs;

extern std::array<CmdHandler, kCommandSlotCount> gCommandHandlers;

struct SlotBinding {
  uint8_t slot;
  CmdHandler handler;
};
// Binds handlers into the table (a subsystem's start-up registration).
void ScriptBindCommands(std::span<const SlotBinding> bindings);
// Binds the script machine's own commands; the command-table loader calls it,
// so they are in place whenever a game's table is.
void ScriptRegisterCommands();

// The handler every command slot has until its command is built: it decodes the
// command's arguments (their checks still report), and the first time each slot
// runs it writes a trace line and tells the not-available hook; then it returns
// 0, so the task goes on as with a command that does nothing.
CmdHandler CmdNotAvailableHandler(int slot);
// Told of a command that is not available yet, once per slot per loaded command
// table: its slot and its name. The test runner prints it; null: nobody is told.
using NotAvailableHook = void (*)(int slot, const char* name);
void ScriptSetNotAvailableHook(NotAvailableHook hook);
// Every slot reports again (a newly loaded command table is a new game).
void ScriptForgetNotAvailable();
// Puts every slot back on the handler it starts with; the bindings are made
// again with the other one-time tables after a reset.
void ScriptResetCommandHandlers();

// Handler-pair entry 0 of every command (the inactive pause wrapper).
int VmCommandStep(const CmdArgs& args);

// ---- Script machine ------------------------------------------------------------------
int CmdNop(const CmdArgs& args);
int CmdEmpty51(const CmdArgs& args);
int CmdArgsOnly99(const CmdArgs& args);
int CmdUnknown(const CmdArgs& args);
int CmdJump(const CmdArgs& args);
int CmdCall(const CmdArgs& args);
int CmdReturn(const CmdArgs& args);
int CmdEndScript(const CmdArgs& args);
int CmdLabelExists(const CmdArgs& args);
int CmdScriptListQuery(const CmdArgs& args);
int CmdTaskCreate(const CmdArgs& args);
int CmdTaskDelete(const CmdArgs& args);
int CmdTaskQuery(const CmdArgs& args);
int CmdElseIf(const CmdArgs& args);
int CmdHalt(const CmdArgs& args);
int CmdIfBegin(const CmdArgs& args);
int CmdIfBranchEnd(const CmdArgs& args);
int CmdIfLeave(const CmdArgs& args);
int CmdIfRepeat(const CmdArgs& args);
int CmdIfEnd(const CmdArgs& args);
int CmdInputFlags(const CmdArgs& args);
int CmdLoopBegin(const CmdArgs& args);
int CmdLoopBreak(const CmdArgs& args);
int CmdLoopContinue(const CmdArgs& args);
int CmdLoopEnd(const CmdArgs& args);
int CmdWait(const CmdArgs& args);
int CmdVarDim(const CmdArgs& args);
int CmdSetFrameRate(const CmdArgs& args);
int CmdVarDeclare(const CmdArgs& args);
int CmdAssign(const CmdArgs& args);
int CmdMath(const CmdArgs& args);
int CmdCalc(const CmdArgs& args);
int CmdVarDeclareExpr(const CmdArgs& args);
int CmdStringInfo(const CmdArgs& args);
int CmdPrintValue(const CmdArgs& args);
int CmdArrayEdit(const CmdArgs& args);
