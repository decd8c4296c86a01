// Command plans: what a loaded script's commands need at run time, worked out
// once when the script loads. Every argument record is decoded (id, type,
// operator, expression, mode and check kind), simple operands are kept as
// constants and variable numbers, and the commonest commands get handlers made
// for their shape. Everything a plan answers leaves the same decoded arguments,
// variables, reports and evaluator result and last reference behind as the
// general path (the evaluator's stack is scratch that every evaluation starts
// by resetting; nothing reads it afterwards); anything a plan does
// not cover at run time (a variable that changed type, an index out of range,
// an evaluation that would fail) goes through the general path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/script_format.h"
#include "script/script_tables.h"
#include "script/vm.h"

class CmdArgs;

// One term of a simple operand: a number literal or a variable read whole.
struct PlanTerm {
  uint8_t is_var;   // 1 variable, 0 literal
  uint8_t is_real;  // a real literal
  uint8_t scope;    // the variable's scope byte as the evaluator records it
  uint32_t var;
  int64_t value;  // integer literal
  double real;    // real literal
};

// Operand shapes the plans evaluate without the item walk.
enum PlanShape : uint8_t {
  kPlanGeneral = 0,    // the evaluator
  kPlanTerm,           // a
  kPlanBinary,         // a op b
  kPlanIndexed,        // var[a]
  kPlanIndexedBinary,  // var[a op b]
  kPlanText,           // one text literal
  kPlanChain,          // (a op b) op2 c, as "X % 100 == 0"
};

struct PlanOperand {
  uint8_t shape;
  uint8_t op;     // expression opcode of a binary
  uint8_t op2;    // and of the second operator of a chain
  uint8_t scope;  // of the indexed variable
  uint32_t var;   // the indexed variable
  PlanTerm a, b, c;
  uint32_t text_at;  // a text literal: its place in the script's text pool
  uint32_t text_length;
  uint32_t text_stored;  // its bytes before the first NUL (what a variable keeps)
  const char* text;      // and the text itself (NUL-terminated)
};

// How the decoder fills an argument from its plan without evaluating.
enum PlanDecode : uint8_t {
  kDecodeEvaluate = 0,  // the operand is answered by the plan or by the evaluator
  kDecodeIntLiteral,    // a number argument with an integer literal, in integer arithmetic
  kDecodeText,          // a text argument with one text literal
};

// One argument record, decoded.
struct ArgPlan {
  uint8_t id, type, op, mode, check;
  uint8_t decode;  // PlanDecode
  uint32_t length, offset;
  const uint8_t* expr;  // null when it does not fit the expression block
  PlanOperand operand;
};

// What the call command evaluates again after decoding (its text arguments
// whose value type is not 1 to 3 are evaluated as texts in integer arithmetic).
enum PlanCallTexts : uint8_t {
  kCallTextsNone = 0,  // nothing
  kCallTextsLiterals,  // only text literals, which give the same text again
  kCallTextsEvaluate,  // something the evaluator has to walk
};

// One command.
struct CommandPlan {
  uint8_t slot;
  uint8_t count;
  uint8_t target, value;  // assignment: the positions of its target and value
  uint8_t call_texts;     // call: PlanCallTexts
  uint8_t literals;       // every argument decodes as a literal (PlanDecode) without a check
  // Call and return: the counts of integer, real and text values that the
  // command's value word gives, at most 16 each.
  uint8_t value_ints, value_reals, value_texts;
  // Call: the label index stored at load in its label argument (the last one
  // with that id; 0 = none, looked up by name).
  uint16_t call_label;
  const ArgPlan* args;
  // An assignment into a plain user variable: the variable, the operator and,
  // for an integer literal, the literal.
  uint32_t var;
  uint8_t op;
  int64_t literal;
};

// A script's plans and what they point into.
struct ScriptPlans {
  std::vector<CommandPlan> commands;
  std::vector<ArgPlan> args;
  std::string texts;
};

// Whether scripts loaded from now on get plans. Tests load the same game both
// ways and compare.
struct PlanOptions {
  uint8_t enabled = 1;
};
extern PlanOptions gPlanOptions;
void PlanResetOptions();

// Builds the plans of a checked script image and installs the specialised
// handlers into entry (the script's handler list, already bound). The
// variables need not exist yet: everything about them is checked when a
// command runs.
void PlanBuild(ScriptPlans* plans, const uint8_t* commands, uint32_t count, uint8_t* const* arg_ptrs,
               const uint8_t* expr_block, uint32_t expr_size, CmdHandler* entry);

// The running command's plan when it was made for slot, or null.
inline const CommandPlan* PlanOfCurrent(int slot) {
  const TaskRecord* t = gVm.current_task;
  if (!t || !t->plans || gVm.instruction >= t->command_count) return nullptr;
  const CommandPlan* p = &t->plans[gVm.instruction];
  return p->slot == slot ? p : nullptr;
}

// VmDecodeArgs for a command whose plan the caller has found already.
int VmDecodeArgsPlanned(int slot, const CommandPlan& plan);

// Numbers of an operand as the evaluator of value type `type` would give them
// (ExprNumberEvaluator / ExprRealEvaluator), leaving the evaluator's result and
// last reference as the item walk would. False when the plan cannot answer now
// (nothing read, nothing changed).
bool PlanNumber(const PlanOperand& operand, uint32_t type, int64_t* value);
bool PlanReal(const PlanOperand& operand, uint32_t type, double* value);
// A text literal into buffer (kExprTextSize bytes) as ExprTextEvaluator(type)
// would; false when the plan cannot answer.
bool PlanText(const PlanOperand& operand, uint32_t type, char* buffer);
// Leaves the evaluator's record as the walk of a text literal does (the text
// itself already stands where it goes): for a text evaluated again.
void PlanNoteLiteral();

// The specialised handlers.
int CmdAssignPlanned(const CmdArgs& args);
int CmdAssignLiteral(const CmdArgs& args);
int CmdAssignIntPlanned(const CmdArgs& args);
int CmdAssignText(const CmdArgs& args);
int CmdIfBeginPlanned(const CmdArgs& args);
int CmdReturnPlanned(const CmdArgs& args);
