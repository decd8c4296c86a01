// The argument decoder's inline parts, shared by the decoder (vm_args.cpp) and
// the handlers made for command shapes, which decode their own arguments
// without a call when the plan says they are all literals.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/error_codes.h"
#include "core/error_report.h"
#include "script/cmd_args.h"
#include "script/command_plan.h"
#include "script/expr.h"
#include "script/vm.h"

// The variable id that names nothing: no record exists for it.
inline constexpr uint32_t kNoVariable = UINT32_MAX;

// Position i's record of a variable reference: none.
inline void VmArgsClearReference(int i) {
  gArgs.var_named[i] = 0;
  gArgs.var_id[i] = kNoVariable;
  gArgs.var_index[i] = 0;
  gArgs.var_ref_flag[i] = 0;
}

// Empties the decoded arguments. Only the decoder fills the id index, and only
// with the ids of the positions up to its count: clearing those empties it.
inline void VmArgsClearIndex() {
  for (int i = 1; i <= gArgs.count; ++i)
    if (gArgs.ids[i] < kArgIdSlots) gArgs.index_by_id[gArgs.ids[i]] = 0;
  gArgs.count = 0;
}

// Whether the plan's literals may be stored as they stand: while variables are
// read and not merely named, as the plan answers literals.
// Argument i's record from its plan: id, type, operator, expression span and
// the id's position.
inline void VmArgsStoreRecord(int i, const ArgPlan& a) {
  const uint8_t id = a.id;
  gArgs.ids[i] = id;
  gArgs.types[i] = a.type;
  gArgs.ops[i] = a.op;
  gArgs.lengths[i] = a.length;
  gArgs.offsets[i] = a.offset;
  if (id < kArgIdSlots) gArgs.index_by_id[id] = static_cast<uint8_t>(i);
}

inline bool VmLiteralsDecodable(const CommandPlan& c) {
  return c.literals && gExpr.variables_on && !gExpr.reference_only;
}

// The evaluator's record that the walk of a literal leaves (besides the
// reference it clears before it).
inline void VmNoteLiteralWalk() {
  gExpr.result = 0;
  gExpr.whole_variable = 0;
  gExpr.index_count = 0;
  gExpr.scope = 0;
}

// VmDecodeArgs for a command whose plan says every argument is a literal
// (PlanDecode) without a check, when VmLiteralsDecodable: the same arrays, and
// the evaluator's record of a literal's walk left at each. 0, or -1 after
// 100010.
inline int VmDecodeLiteralArgs(const CommandPlan& c) {
  VmArgsClearIndex();
  const uint8_t count = c.count;
  gArgs.count = count;
  if (count == 0) return 0;
  // Every literal's walk leaves the same record: written once for them all.
  gExpr.reference_made = 0;
  for (int i = 1; i <= count; ++i) {
    const ArgPlan& a = c.args[i - 1];
    VmArgsStoreRecord(i, a);
    VmArgsClearReference(i);
    if (a.decode == kDecodeIntLiteral) {
      gArgs.ints[i] = a.operand.a.value;
    } else {
      if (!gArgs.strings[i]) {
        gArgs.strings[i] = static_cast<char*>(std::calloc(kArgTextSize, 1));
        if (!gArgs.strings[i]) {
          if (i > 1) VmNoteLiteralWalk();  // the literals before it were walked
          return ErrReport(kErrOutOfMemory, 1);
        }
      }
      std::memcpy(gArgs.strings[i], a.operand.text, a.operand.text_length + 1);
    }
  }
  VmNoteLiteralWalk();
  return 0;
}

// Inline here, where the call command (whose literal arguments it decodes
// every time a routine is called) reaches it without a call of its own.
inline int CmdArgs::DecodeLiterals(const CommandPlan& plan) const { return given_ ? 0 : VmDecodeLiteralArgs(plan); }
