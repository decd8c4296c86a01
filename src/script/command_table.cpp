// The handlers of the 121 command slots. The table starts with every command
// slot on the not-available handler of its slot and every other slot on
// CmdUnknown; the subsystems bind what they have built at start-up.
#include "script/cmd_args.h"
#include "script/command_table.h"

#include <array>
#include <utility>

#include "common/trace.h"
#include "script/command_schema.h"
#include "script/vm.h"

// Holds the handler of each command slot and the not-available fallback. The table starts with a
// command slot (marked in kSlotHasCommand) on its own CmdNotAvailable<Slot> instance and any other
// slot on CmdUnknown. ScriptBindCommands then overwrites entries, and ScriptRegisterCommands binds
// the script machine's own commands. gNotAvailableTold limits the trace line and hook to one
// report per slot, until ScriptForgetNotAvailable or ScriptResetCommandHandlers clears it. The
// assert stops the build when the generated slot flags no longer cover exactly kCommandSlotCount
// slots.
static_assert(sizeof kSlotHasCommand == kCommandSlotCount, "command_ids.h is out of date: run tvcmdgen");

namespace {

NotAvailableHook gNotAvailableHook = nullptr;
// One flag per slot; it is set on the first not-available run of that slot and cleared only by
// ScriptForgetNotAvailable.
bool gNotAvailableTold[kCommandSlotCount] = {};

int NotAvailable(const CmdArgs& args, int slot) {
  // Decoding comes first so argument checks still report; a failed decode returns -1, whose
  // non-zero low byte ends the task's turn.
  if (args.Decode(slot)) return -1;
  if (!gNotAvailableTold[slot]) {
    gNotAvailableTold[slot] = true;
    const char* name = CommandName(slot);
    // Falls back to the schema's name when CommandName gives an empty one.
    if (!*name) name = SchemaCommand(slot).name.c_str();
    LogTrace(0, "not available: %s (slot %d)", name, slot);
    if (gNotAvailableHook) gNotAvailableHook(slot, name);
  }
  return 0;
}

// A handler is told only its arguments, so each slot gets its own instance.
template <int Slot>
int CmdNotAvailable(const CmdArgs& args) {
  return NotAvailable(args, Slot);
}

template <size_t... S>
constexpr std::array<CmdHandler, kCommandSlotCount> NotAvailableHandlers(std::index_sequence<S...>) {
  // Each index S yields a distinct template instance, so a handler knows its slot without being
  // told it.
  return {&CmdNotAvailable<static_cast<int>(S)>...};
}
constexpr std::array<CmdHandler, kCommandSlotCount> kNotAvailable =
    NotAvailableHandlers(std::make_index_sequence<kCommandSlotCount>());

template <size_t... S>
constexpr std::array<CmdHandler, kCommandSlotCount> DefaultHandlers(std::index_sequence<S...>) {
  // Chosen per slot at compile time, so the table needs no start-up code before bindings are made.
  return {(kSlotHasCommand[S] ? kNotAvailable[S] : &CmdUnknown)...};
}

// The script machine's own commands.
constexpr SlotBinding kScriptCommands[] = {
    {kSlotNop, CmdNop},
    {kSlotNop9, CmdNop},
    {kSlotNop77, CmdNop},
    {kSlotNop80, CmdNop},
    {kSlotNop82, CmdNop},
    {kSlotNop83, CmdNop},
    {kSlotNop84, CmdNop},
    {kSlotEmpty51, CmdEmpty51},
    {kSlotArgs99, CmdArgsOnly99},
    {kSlotElseIf, CmdElseIf},
    {kSlotHalt, CmdHalt},
    {kSlotVarDim, CmdVarDim},
    {kSlotFrameRate, CmdSetFrameRate},
    {kSlotJump, CmdJump},
    {kSlotCall, CmdCall},
    {kSlotIfBegin, CmdIfBegin},
    {kSlotIfBranchEnd, CmdIfBranchEnd},
    {kSlotIfLeave, CmdIfLeave},
    {kSlotIfRepeat, CmdIfRepeat},
    {kSlotIfEnd, CmdIfEnd},
    {kSlotInputFlags, CmdInputFlags},
    {kSlotVarDeclare, CmdVarDeclare},
    {kSlotLabelExists, CmdLabelExists},
    {kSlotAssign, CmdAssign},
    {kSlotLoopBegin, CmdLoopBegin},
    {kSlotLoopBreak, CmdLoopBreak},
    {kSlotLoopContinue, CmdLoopContinue},
    {kSlotLoopEnd, CmdLoopEnd},
    {kSlotMath, CmdMath},
    {kSlotCalc, CmdCalc},
    {kSlotReturn, CmdReturn},
    {kSlotEndScript, CmdEndScript},
    {kSlotVarDeclareExpr, CmdVarDeclareExpr},
    {kSlotScriptList, CmdScriptListQuery},
    {kSlotTaskCreate, CmdTaskCreate},
    {kSlotTaskDelete, CmdTaskDelete},
    {kSlotTaskQuery, CmdTaskQuery},
    {kSlotArrayEdit, CmdArrayEdit},
    {kSlotStringInfo, CmdStringInfo},
    {kSlotWait, CmdWait},
    {kSlotPrint, CmdPrintValue},
};

}  // namespace

// constinit requires the default table to exist before any dynamic initialisation, so a subsystem
// binding during start-up never meets an unfilled table.
constinit std::array<CmdHandler, kCommandSlotCount> gCommandHandlers =
    DefaultHandlers(std::make_index_sequence<kCommandSlotCount>());

void ScriptBindCommands(std::span<const SlotBinding> bindings) {
  // Entries with an out-of-range slot or a null handler are skipped; when two bindings name the
  // same slot, the later one wins.
  for (const SlotBinding& b : bindings)
    if (b.slot < kCommandSlotCount && b.handler) gCommandHandlers[b.slot] = b.handler;
}

void ScriptRegisterCommands() { ScriptBindCommands(kScriptCommands); }

CmdHandler CmdNotAvailableHandler(int slot) {
  // A slot outside 0..kCommandSlotCount-1 yields null rather than reading past the array.
  return slot >= 0 && slot < kCommandSlotCount ? kNotAvailable[static_cast<size_t>(slot)] : nullptr;
}

void ScriptSetNotAvailableHook(NotAvailableHook hook) { gNotAvailableHook = hook; }

void ScriptForgetNotAvailable() {
  for (bool& told : gNotAvailableTold) told = false;
}

void ScriptResetCommandHandlers() {
  gCommandHandlers = DefaultHandlers(std::make_index_sequence<kCommandSlotCount>());
  // A reset also clears the told flags, so every not-available slot reports again.
  ScriptForgetNotAvailable();
}
