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

// Handler-pair entry 0 of every command (the inactive pause wrapper).
int VmCommandStep();

// ---- Script machine ------------------------------------------------------------------
int CmdNop();
int CmdEmpty51();
int CmdArgsOnly99();
int CmdUnknown();
int CmdJump();
int CmdCall();
int CmdReturn();
int CmdEndScript();
int CmdLabelExists();
int CmdScriptListQuery();
int CmdTaskCreate();
int CmdTaskDelete();
int CmdTaskQuery();
int CmdElseIf();
int CmdHalt();
int CmdIfBegin();
int CmdIfBranchEnd();
int CmdIfLeave();
int CmdIfRepeat();
int CmdIfEnd();
int CmdInputFlags();
int CmdLoopBegin();
int CmdLoopBreak();
int CmdLoopContinue();
int CmdLoopEnd();
int CmdWait();
int CmdVarDim();
int CmdSetFrameRate();
int CmdVarDeclare();
int CmdAssign();
int CmdMath();
int CmdCalc();
int CmdVarDeclareExpr();
int CmdStringInfo();
int CmdPrintValue();
int CmdArrayEdit();
