// The argument decoder: evaluates every argument of the running command by the
// mode the command table gives it, checks it against its check kind and leaves the
// results in the decoded-argument arrays by position. And the three operator
// functions that apply a script's assignment operator to a current value.
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/window_context.h"
#include "script/cmd_args.h"
#include "script/command_plan.h"
#include "script/expr.h"
#include "script/script_tables.h"
#include "script/vm.h"
#include "script/vm_decode.h"

DecodedArgs gArgs{};

namespace {

// Each branch of CheckValue reports its own code with that code's arguments; the
// table of check kinds must name the same codes.
constexpr uint32_t BranchCode(int kind) {
  if (kind <= 2) return kErrArgBelowMinimum;
  if (kind == 24) return kErrArgColourOrNone;
  if (kind == 25) return kErrArgColour;
  if (kind == 28) return kErrArgNegative;
  return kErrArgOutOfRange;
}
constexpr bool TableNamesTheBranchCodes() {
  for (int k = 1; k < kCheckKindCount; ++k)
    if (kCheckRanges[k].error != BranchCode(k)) return false;
  return true;
}
static_assert(TableNamesTheBranchCodes());

// Checks value by check kind: 0, or -1 after the report.
int CheckValue(int slot, uint8_t id, uint8_t kind, int64_t value) {
  if (kind == 0 || kind >= kCheckKindCount) return 0;
  const CheckRange& r = kCheckRanges[kind];
  const char* cmd = CommandName(slot);
  const char* arg = CommandArgName(slot, id);
  const long long v = value;
  if (kind <= 2) {
    if (value >= r.min) return 0;
    return ErrReportScriptF(kErrArgBelowMinimum, 1, {cmd, arg, v, static_cast<long long>(r.min)});
  }
  // Every other kind compares the low 32 bits as an unsigned number.
  const uint32_t low = static_cast<uint32_t>(value);
  switch (kind) {
    case 24:
      if (low == 0xFFFFFFFFu || low <= 0xFFFFFFu) return 0;
      return ErrReportScriptF(kErrArgColourOrNone, 1, {cmd, arg, v});
    case 25:
      if (low <= 0xFFFFFFu) return 0;
      return ErrReportScriptF(kErrArgColour, 1, {cmd, arg, v});
    case 28:
      if (static_cast<int32_t>(low) < 0) return ErrReportScriptF(kErrArgNegative, 1, {cmd, arg, v});
      if (low > 3) return ErrReportScriptF(kErrArgAboveThree, 1, {cmd, arg, v, 3LL});
      return 0;
    default: break;
  }
  int64_t lo = r.min, hi = r.max;
  if (kind == 26 || kind == 27) {
    const WindowContext* w = gWinRecords.windows[0];
    const int32_t size = w ? (kind == 26 ? w->client_width : w->client_height) : 0;
    hi = static_cast<int64_t>(size) - 1;
  }
  if (hi >= lo && low >= static_cast<uint64_t>(lo) && low <= static_cast<uint64_t>(hi)) return 0;
  return ErrReportScriptF(kErrArgOutOfRange, 1, {cmd, arg, v, static_cast<long long>(lo), static_cast<long long>(hi)});
}

// Only a reference made by this argument's own expression counts: the
// evaluator's last reference may belong to an earlier argument or command.
void CopyReference(int i) {
  const bool named = gExpr.reference_made != 0;
  gArgs.var_named[i] = named ? 1 : 0;
  gArgs.var_id[i] = named ? gExpr.last_var_id : kNoVariable;
  gArgs.var_index[i] = named ? gExpr.last_element : 0;
  gArgs.var_ref_flag[i] = named ? gExpr.whole_variable : 0;
}

// The decoder over the command's plan: the records as decoded at load, simple
// operands answered without the walk; the same arrays filled as below.
int DecodePlanned(int slot, const CommandPlan& c) {
  const uint8_t count = c.count;
  gArgs.count = count;
  for (int i = 1; i <= count; ++i) {
    const ArgPlan& a = c.args[i - 1];
    VmArgsStoreRecord(i, a);
    const uint32_t length = a.expr ? a.length : 0;
    gExpr.reference_made = 0;
    // A literal names no variable and leaves the evaluator's record as the
    // walk of one item does.
    const bool literal_ok = gExpr.variables_on && !gExpr.reference_only;
    if (a.decode == kDecodeIntLiteral && literal_ok) {
      gArgs.ints[i] = a.operand.a.value;
      PlanNoteLiteral();
      VmArgsClearReference(i);
    } else if (a.mode == kArgNumber) {
      if (!PlanNumber(a.operand, a.type, &gArgs.ints[i])) gArgs.ints[i] = ExprNumberEvaluator(a.type)(a.expr, length);
      CopyReference(i);
    } else if (a.mode == kArgString) {
      if (!gArgs.strings[i]) {
        VmArgsClearReference(i);
        gArgs.strings[i] = static_cast<char*>(std::calloc(kArgTextSize, 1));
        if (!gArgs.strings[i]) return ErrReport(kErrOutOfMemory, 1);
      }
      if (a.decode != kDecodeText || !PlanText(a.operand, a.type, gArgs.strings[i]))
        ExprTextEvaluator(a.type)(gArgs.strings[i], a.expr, length);
      CopyReference(i);
    } else {
      VmArgsClearReference(i);
      if (a.mode == kArgRaw) gArgs.raw_expr[i] = a.expr;
    }
    if (a.check != 0 && CheckValue(slot, a.id, a.check, gArgs.ints[i]) != 0) return -1;
  }
  return 0;
}

}  // namespace

const uint8_t* VmCurrentArg(uint32_t i) {
  const TaskRecord* t = gVm.current_task;
  if (!t || !t->arg_ptrs || gVm.instruction >= t->command_count) return nullptr;
  if (i >= t->arg_counts[gVm.instruction]) return nullptr;
  return t->arg_ptrs[gVm.instruction] + static_cast<size_t>(i) * kArgRecordSize;
}

const uint8_t* VmCurrentExpr(uint32_t offset, uint32_t length) {
  const TaskRecord* t = gVm.current_task;
  if (!t || !t->expr_block || !t->script_record) return nullptr;
  const uint64_t size = t->script_record->expr_size;
  if (static_cast<uint64_t>(offset) + length > size) return nullptr;
  return t->expr_block + offset;
}

int VmDecodeArgsPlanned(int slot, const CommandPlan& plan) {
  // Arguments that are all literals are stored without looking at each.
  if (VmLiteralsDecodable(plan)) return VmDecodeLiteralArgs(plan);
  VmArgsClearIndex();
  return plan.count == 0 ? 0 : DecodePlanned(slot, plan);
}

int CmdArgs::DecodePlanned(int slot, const CommandPlan& plan) const {
  return given_ ? 0 : VmDecodeArgsPlanned(slot, plan);
}

int VmDecodeArgs(int slot) {
  if (const CommandPlan* c = PlanOfCurrent(slot)) return VmDecodeArgsPlanned(slot, *c);
  VmArgsClearIndex();
  const TaskRecord* t = gVm.current_task;
  if (!t || !t->arg_counts || gVm.instruction >= t->command_count) return 0;
  const uint8_t count = t->arg_counts[gVm.instruction];
  const uint8_t* args = t->arg_ptrs[gVm.instruction];
  gArgs.count = count;
  const bool known =
      slot >= 0 && static_cast<uint32_t>(slot) < gTables.command_count && gTables.arg_modes && gTables.arg_checks;
  for (int i = 1; i <= count; ++i) {
    const uint8_t* a = args + static_cast<size_t>(i - 1) * kArgRecordSize;
    const uint8_t id = a[kArgOffId];
    gArgs.ids[i] = id;
    gArgs.types[i] = a[kArgOffType];
    gArgs.ops[i] = a[kArgOffOp];
    gArgs.lengths[i] = LoadU32(a + kArgOffLength);
    gArgs.offsets[i] = LoadU32(a + kArgOffOffset);
    if (id < kArgIdSlots) gArgs.index_by_id[id] = static_cast<uint8_t>(i);
    uint8_t mode = kArgNotEvaluated, check = 0;
    if (known && id < gTables.arg_counts[slot]) {
      mode = gTables.arg_modes[slot][id];
      check = gTables.arg_checks[slot][id];
    }
    const uint8_t* expr = VmCurrentExpr(gArgs.offsets[i], gArgs.lengths[i]);
    const uint32_t length = expr ? gArgs.lengths[i] : 0;
    gExpr.reference_made = 0;
    VmArgsClearReference(i);
    if (mode == kArgNumber) {
      gArgs.ints[i] = ExprNumberEvaluator(gArgs.types[i])(expr, length);
      CopyReference(i);
    } else if (mode == kArgString) {
      if (!gArgs.strings[i]) {
        gArgs.strings[i] = static_cast<char*>(std::calloc(kArgTextSize, 1));
        if (!gArgs.strings[i]) return ErrReport(kErrOutOfMemory, 1);
      }
      ExprTextEvaluator(gArgs.types[i])(gArgs.strings[i], expr, length);
      CopyReference(i);
    } else if (mode == kArgRaw) {
      gArgs.raw_expr[i] = expr;
    }
    if (CheckValue(slot, id, check, gArgs.ints[i]) != 0) return -1;
  }
  return 0;
}

bool VmArgTarget(int id, uint32_t* var, int64_t* element) {
  const int p = VmArgPos(id);
  if (!p || !gArgs.var_named[p]) return false;
  *var = gArgs.var_id[p];
  *element = gArgs.var_index[p];
  return true;
}

// ---- Operator functions --------------------------------------------------------------------
int64_t VmApplyOp(uint32_t op, int64_t current, int64_t operand) {
  switch (op) {
    case 0: return operand;
    case 1: return WrapAdd(current, operand);
    case 2: return WrapSub(current, operand);
    case 3: return WrapMul(current, operand);
    case 4: return operand == 0 ? current : WrapDiv(current, operand);
    default: return current;
  }
}

int64_t VmApplyOpClamp(uint32_t op, int64_t current, int64_t operand, int64_t minimum, int64_t maximum) {
  int64_t v = VmApplyOp(op, current, operand);
  switch (op) {
    case 1: return v > maximum ? maximum : v;
    case 2: return v < minimum ? minimum : v;
    case 3:
    case 4:
      if (op == 4 && operand == 0) return current;
      if (v > maximum) v = maximum;
      if (v < minimum) v = minimum;
      return v;
    default: return v;
  }
}

int64_t VmApplyOpFloor(uint32_t op, int64_t current, int64_t operand, int64_t minimum) {
  if (op == 4 && operand == 0) return current;
  int64_t v = VmApplyOp(op, current, operand);
  if ((op == 2 || op == 3 || op == 4) && v < minimum) v = minimum;
  return v;
}
