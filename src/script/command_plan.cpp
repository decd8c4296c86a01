// Command plans: each command's argument records decoded once at load, simple
// operands answered without the item walk, and handlers made for the common
// command shapes. A plan leaves behind what the general path leaves (the
// evaluator's stack top and last reference, the decoded arguments, the
// variables, the reports); whatever it cannot answer goes the general way.
#include "script/cmd_args.h"
#include "script/command_plan.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "core/error_report.h"
#include "script/command_table.h"
#include "script/expr.h"
#include "script/system_vars.h"
#include "script/var_store.h"
#include "script/vm.h"

PlanOptions gPlanOptions;

void PlanResetOptions() { gPlanOptions = PlanOptions{}; }

namespace {

// ---- Reading expressions at load --------------------------------------------------------
struct Item {
  uint8_t op;
  uint16_t n;
  const uint8_t* p;
};

uint8_t ScopeOf(uint8_t byte) { return byte == kScopeByteGlobal ? 1 : byte == kScopeByteScript ? 2 : 0; }

// A literal or a plain variable item; false for anything else.
bool TermOf(const Item& it, PlanTerm* t) {
  *t = PlanTerm{};
  switch (it.op) {
    case kExprByte:
      if (it.n != 1) return false;
      t->value = static_cast<int8_t>(it.p[0]);
      return true;
    case kExprWord:
      if (it.n != 2) return false;
      t->value = static_cast<int16_t>(LoadU16(it.p));
      return true;
    case kExprInt:
      if (it.n != 4) return false;
      t->value = static_cast<int32_t>(LoadU32(it.p));
      return true;
    case kExprLong:
      if (it.n != 8) return false;
      std::memcpy(&t->value, it.p, 8);
      return true;
    case kExprFloat:
      if (it.n != 8) return false;
      std::memcpy(&t->real, it.p, 8);
      t->is_real = 1;
      return true;
    case kExprVarValue:
      if (it.n != 5) return false;
      t->is_var = 1;
      t->scope = ScopeOf(it.p[0]);
      t->var = LoadU32(it.p + 1);
      return true;
    default: return false;
  }
}

bool IsPlannedBinary(uint8_t op) {
  switch (op) {
    case kExprAdd:
    case kExprSub:
    case kExprMul:
    case kExprDiv:
    case kExprMod:
    case kExprEqual:
    case kExprNotEqual:
    case kExprGreater:
    case kExprLess:
    case kExprGreaterEqual:
    case kExprLessEqual:
    case kExprBitAnd:
    case kExprBitOr:
    case kExprBitXor:
    case kExprLogicalAnd:
    case kExprLogicalOr: return true;
    default: return false;
  }
}

// An index term is a literal or a user variable: reading either changes nothing,
// so a plan that gives up after reading it leaves no trace.
bool IndexTerm(const PlanTerm& t) { return !t.is_var || t.var >= static_cast<uint32_t>(kFirstUserVariable); }

PlanOperand OperandOf(const uint8_t* expr, uint32_t length, std::string* texts) {
  PlanOperand o{};
  if (!expr) return o;
  Item items[5];
  uint32_t count = 0;
  for (uint32_t i = 0; i < length;) {
    if (count == 5 || length - i < kExprItemHeader) return o;
    Item& it = items[count++];
    it.op = expr[i];
    it.n = LoadU16(expr + i + 1);
    it.p = expr + i + kExprItemHeader;
    if (length - i - kExprItemHeader < it.n) return o;
    i += static_cast<uint32_t>(kExprItemHeader) + it.n;
  }
  if (count == 1 && items[0].op == kExprString) {
    char text[kExprTextSize];
    const size_t n = ExprStringLiteral(items[0].p, items[0].n, text);
    o.text_at = static_cast<uint32_t>(texts->size());
    o.text_length = static_cast<uint32_t>(n);
    o.text_stored = static_cast<uint32_t>(strnlen(text, n));
    texts->append(text, n + 1);
    o.shape = kPlanText;
    return o;
  }
  if (count == 1 && TermOf(items[0], &o.a)) {
    o.shape = kPlanTerm;
  } else if (count == 3 && IsPlannedBinary(items[2].op) && TermOf(items[0], &o.a) && TermOf(items[1], &o.b)) {
    o.shape = kPlanBinary;
    o.op = items[2].op;
  } else if (count == 5 && IsPlannedBinary(items[2].op) && IsPlannedBinary(items[4].op) && TermOf(items[0], &o.a) &&
             TermOf(items[1], &o.b) && TermOf(items[3], &o.c)) {
    o.shape = kPlanChain;
    o.op = items[2].op;
    o.op2 = items[4].op;
  } else if ((count == 3 || count == 5) && items[0].op == kExprVarIndexed && items[0].n == 5 &&
             items[count - 1].op == kExprCloseIndex &&
             !IsIndirectSystemVar(static_cast<int>(LoadU32(items[0].p + 1)))) {
    o.scope = ScopeOf(items[0].p[0]);
    o.var = LoadU32(items[0].p + 1);
    if (count == 3 && TermOf(items[1], &o.a) && IndexTerm(o.a)) {
      o.shape = kPlanIndexed;
    } else if (count == 5 && IsPlannedBinary(items[3].op) && TermOf(items[1], &o.a) && TermOf(items[2], &o.b) &&
               IndexTerm(o.a) && IndexTerm(o.b)) {
      o.shape = kPlanIndexedBinary;
      o.op = items[3].op;
    }
  }
  if (o.shape == kPlanGeneral) o = PlanOperand{};
  return o;
}

// ---- Answering at run time --------------------------------------------------------------
// A variable term can be read as a number the way the walk reads it: not a text,
// not one of the variables that address another, and a user variable exists.
bool Readable(uint32_t id) {
  if (IsIndirectSystemVar(static_cast<int>(id))) return false;
  const VariableRecord* rec = VarRecord(id);
  if (!rec) return id < static_cast<uint32_t>(kFirstUserVariable);
  return rec->type != kVarText;
}

bool TermReadable(const PlanTerm& t) { return !t.is_var || Readable(t.var); }

int64_t IntOf(const PlanTerm& t) {
  if (!t.is_var) return t.is_real ? RealToInt(t.real) : t.value;
  const VariableRecord* rec = VarRecord(t.var);
  if (rec && rec->type == kVarInt && rec->ints && rec->element_count > 0 &&
      t.var >= static_cast<uint32_t>(kFirstUserVariable))
    return rec->ints[0];
  return VarGetIntElement(t.var, 0);
}

double RealOf(const PlanTerm& t) {
  if (!t.is_var) return t.is_real ? t.real : static_cast<double>(t.value);
  return VarGetFloatElement(t.var, 0);
}

int64_t IntBinary(uint8_t op, int64_t a, int64_t b) {
  switch (op) {
    case kExprAdd: return WrapAdd(a, b);
    case kExprSub: return WrapSub(a, b);
    case kExprMul: return WrapMul(a, b);
    case kExprDiv: return b == 0 ? 0 : WrapDiv(a, b);
    case kExprMod: return b == 0 ? 0 : WrapMod(a, b);
    case kExprEqual: return a == b;
    case kExprNotEqual: return a != b;
    case kExprGreater: return a > b;
    case kExprLess: return a < b;
    case kExprGreaterEqual: return a >= b;
    case kExprLessEqual: return a <= b;
    case kExprBitAnd: return a & b;
    case kExprBitOr: return a | b;
    case kExprBitXor: return a ^ b;
    case kExprLogicalAnd: return a != 0 && b != 0;
    case kExprLogicalOr: return a != 0 || b != 0;
    default: return a;
  }
}

double RealBinary(uint8_t op, double a, double b) {
  switch (op) {
    case kExprAdd: return a + b;
    case kExprSub: return a - b;
    case kExprMul: return a * b;
    case kExprDiv: return b == 0.0 ? 0.0 : a / b;
    case kExprEqual: return a == b ? 1.0 : 0.0;
    case kExprNotEqual: return a != b ? 1.0 : 0.0;
    case kExprGreater: return a > b ? 1.0 : 0.0;
    case kExprLess: return a < b ? 1.0 : 0.0;
    case kExprGreaterEqual: return a >= b ? 1.0 : 0.0;
    case kExprLessEqual: return a <= b ? 1.0 : 0.0;
    case kExprLogicalAnd: return a != 0.0 && b != 0.0 ? 1.0 : 0.0;
    case kExprLogicalOr: return a != 0.0 || b != 0.0 ? 1.0 : 0.0;
    default: return a;  // the remainder and the bitwise forms keep the left operand
  }
}

// What the walk leaves behind besides the value.
struct Trace {
  bool referenced = false;
  uint32_t var = 0;
  int64_t element = 0;
  uint8_t scope = 0;
  bool indexed = false;
  int64_t index = 0;
};

void NoteTerm(const PlanTerm& t, Trace* trace) {
  if (!t.is_var) return;
  trace->referenced = true;
  trace->var = t.var;
  trace->element = 0;
  trace->scope = t.scope;
}

// Evaluates with integer (int_arith) or real arithmetic; false (nothing read)
// when the walk would do anything the plan does not.
bool Evaluate(const PlanOperand& o, bool int_arith, int64_t* iv, double* dv, Trace* trace) {
  if (gExpr.reference_only || !gExpr.variables_on) return false;
  switch (o.shape) {
    case kPlanTerm:
      if (!TermReadable(o.a)) return false;
      if (int_arith) *iv = IntOf(o.a);
      else *dv = RealOf(o.a);
      NoteTerm(o.a, trace);
      return true;
    case kPlanBinary:
      if (!TermReadable(o.a) || !TermReadable(o.b)) return false;
      if (int_arith) {
        const int64_t a = IntOf(o.a);
        *iv = IntBinary(o.op, a, IntOf(o.b));
      } else {
        const double a = RealOf(o.a);
        *dv = RealBinary(o.op, a, RealOf(o.b));
      }
      NoteTerm(o.a, trace);
      NoteTerm(o.b, trace);
      return true;
    case kPlanChain:
      if (!TermReadable(o.a) || !TermReadable(o.b) || !TermReadable(o.c)) return false;
      if (int_arith) {
        const int64_t a = IntOf(o.a);
        const int64_t b = IntOf(o.b);
        *iv = IntBinary(o.op2, IntBinary(o.op, a, b), IntOf(o.c));
      } else {
        const double a = RealOf(o.a);
        const double b = RealOf(o.b);
        *dv = RealBinary(o.op2, RealBinary(o.op, a, b), RealOf(o.c));
      }
      NoteTerm(o.a, trace);
      NoteTerm(o.b, trace);
      NoteTerm(o.c, trace);
      return true;
    case kPlanIndexed:
    case kPlanIndexedBinary: {
      const VariableRecord* rec = VarRecord(o.var);
      if (!rec || rec->type == kVarText || !TermReadable(o.a)) return false;
      if (o.shape == kPlanIndexedBinary && !TermReadable(o.b)) return false;
      const int64_t index = o.shape == kPlanIndexed ? IntOf(o.a) : IntBinary(o.op, IntOf(o.a), IntOf(o.b));
      const int dims = rec->dimension_count < 0                ? 0
                       : rec->dimension_count > kMaxDimensions ? kMaxDimensions
                                                               : rec->dimension_count;
      const uint32_t first = dims > 0 ? rec->dimensions[0] : 0;
      if (static_cast<uint32_t>(index) >= first) return false;  // the walk reports it
      uint64_t after = 1;
      for (int k = 1; k < dims; ++k) after *= rec->dimensions[k];
      const int64_t element = static_cast<int64_t>(static_cast<uint32_t>(index) * after);
      if (int_arith) {
        if (rec->type == kVarInt && rec->ints && element < rec->element_count &&
            o.var >= static_cast<uint32_t>(kFirstUserVariable))
          *iv = rec->ints[element];
        else *iv = VarGetIntElement(o.var, element);
      } else {
        *dv = VarGetFloatElement(o.var, element);
      }
      trace->referenced = true;
      trace->var = o.var;
      trace->element = element;
      trace->scope = o.scope;
      trace->indexed = true;
      trace->index = index;
      return true;
    }
    default: return false;
  }
}

// Leaves the evaluator's record of the evaluation as the walk leaves it: the
// result, the last reference and the last index list. (Its stack, entries and
// text slots are scratch that every walk starts by resetting; nothing reads
// them after an evaluation.)
[[gnu::always_inline]] inline void Commit(const Trace& trace) {
  gExpr.result = 0;
  gExpr.whole_variable = 0;
  gExpr.index_count = trace.indexed ? 1 : 0;
  if (trace.indexed) gExpr.indexes[0] = trace.index;
  gExpr.scope = trace.scope;
  if (trace.referenced) {
    gExpr.reference_made = 1;
    gExpr.last_var_id = trace.var;
    gExpr.last_element = trace.element;
  }
}

// A user integer variable with a first element, or null.
[[gnu::always_inline]] inline VariableRecord* UserInt(uint32_t id) {
  if (id < static_cast<uint32_t>(kFirstUserVariable)) return nullptr;
  VariableRecord* rec = VarRecord(id);
  return rec && rec->type == kVarInt && rec->ints && rec->element_count > 0 ? rec : nullptr;
}

// The arithmetic of the number evaluators by value type (1..4, others as 1).
bool RealArithmetic(uint32_t type) { return type == kValueReal || type == kValueTextReal; }

}  // namespace

// ---- Building -----------------------------------------------------------------------------
namespace {
// What a script's plans are built from and into.
struct PlanInput {
  ScriptPlans* plans;
  const uint8_t* expr_block;
  uint32_t expr_size;
};

// The plan of one argument record of a command of slot; known: the tables
// describe the slot.
ArgPlan PlanArg(const PlanInput& in, uint8_t slot, bool known, const uint8_t* a) {
  ArgPlan p{};
  p.id = a[kArgOffId];
  p.type = a[kArgOffType];
  p.op = a[kArgOffOp];
  p.length = LoadU32(a + kArgOffLength);
  p.offset = LoadU32(a + kArgOffOffset);
  p.mode = kArgNotEvaluated;
  if (known && p.id < gTables.arg_counts[slot]) {
    p.mode = gTables.arg_modes[slot][p.id];
    p.check = gTables.arg_checks[slot][p.id];
  }
  const bool fits = static_cast<uint64_t>(p.offset) + p.length <= in.expr_size;
  p.expr = fits ? in.expr_block + p.offset : nullptr;
  if (fits) p.operand = OperandOf(p.expr, p.length, &in.plans->texts);
  const PlanOperand& o = p.operand;
  if (p.mode == kArgNumber && o.shape == kPlanTerm && !o.a.is_var && !o.a.is_real && !RealArithmetic(p.type))
    p.decode = kDecodeIntLiteral;
  else if (p.mode == kArgString && o.shape == kPlanText) p.decode = kDecodeText;
  return p;
}

// The plan of one command record and its arguments (appended to the script's
// argument plans; the command's pointer to them is set once all are made).
void PlanCommand(const PlanInput& in, const uint8_t* command, const uint8_t* args, CommandPlan& c) {
  const uint8_t slot = command[kCommandOffSlot];
  const uint8_t argc = command[kCommandOffArgCount];
  const bool known = static_cast<uint32_t>(slot) < gTables.command_count && gTables.arg_modes && gTables.arg_checks;
  c.slot = slot;
  c.count = argc;
  c.literals = 1;
  const uint16_t value = LoadU16(command + kCommandOffValue);
  c.value_ints = static_cast<uint8_t>(std::min<unsigned>(CallShapeInts(value), kCallMaxEach));
  c.value_reals = static_cast<uint8_t>(std::min<unsigned>(CallShapeReals(value), kCallMaxEach));
  c.value_texts = static_cast<uint8_t>(std::min<unsigned>(CallShapeTexts(value), kCallMaxEach));
  for (uint32_t j = 0; j < argc; ++j) {
    const ArgPlan p = PlanArg(in, slot, known, args + static_cast<size_t>(j) * kArgRecordSize);
    if (p.decode == kDecodeEvaluate || p.check != 0) c.literals = 0;
    // The label index the loader stored in a call's label argument (the
    // decoder's index names the last argument with that id).
    if (slot == kSlotCall && p.id == arg::call::kLabel) c.call_label = static_cast<uint16_t>(p.op * 256 + p.type);
    // The call command evaluates its text arguments again as texts in
    // integer arithmetic unless their value type already is one of those.
    if (slot == kSlotCall && p.mode == kArgString && (p.type < kValueInt || p.type > kValueText)) {
      const uint8_t need = p.operand.shape == kPlanText ? kCallTextsLiterals : kCallTextsEvaluate;
      if (need > c.call_texts) c.call_texts = need;
    }
    in.plans->args.push_back(p);
  }
}

// An assignment into a user variable, plain or indexed, goes through a handler
// made for its shape: a text literal into a plain text variable, an integer
// literal or another value into a plain variable, or the planned general form.
void PickAssignHandler(CommandPlan& c, CmdHandler* entry) {
  // The target and the value as the general handler finds them.
  int target = -1, value = -1;
  for (uint32_t j = 0; j < c.count; ++j) {
    if (target < 0 && c.args[j].id == arg::assign::kTarget) target = static_cast<int>(j);
    if (value < 0 && c.args[j].id == arg::assign::kValue) value = static_cast<int>(j);
  }
  if (target < 0 && c.count > 0) target = 0;
  if (value < 0 && c.count > 1) value = 1;
  if (target < 0 || value < 0) return;
  const PlanOperand& t = c.args[target].operand;
  const bool plain = t.shape == kPlanTerm && t.a.is_var && t.a.var >= static_cast<uint32_t>(kFirstUserVariable);
  const bool indexed =
      (t.shape == kPlanIndexed || t.shape == kPlanIndexedBinary) && t.var >= static_cast<uint32_t>(kFirstUserVariable);
  if (!plain && !indexed) return;
  c.target = static_cast<uint8_t>(target);
  c.value = static_cast<uint8_t>(value);
  *entry = CmdAssignPlanned;
  const ArgPlan& v = c.args[value];
  if (plain && v.operand.shape == kPlanText) {
    // A text literal stored into or appended to a plain text variable.
    *entry = CmdAssignText;
    return;
  }
  const uint8_t op = c.args[target].op;
  if (plain && v.operand.shape == kPlanTerm && !v.operand.a.is_var && !v.operand.a.is_real && v.type != kValueReal &&
      v.type != kValueTextReal && op <= 8) {
    c.var = t.a.var;
    c.op = op;
    c.literal = v.operand.a.value;
    *entry = CmdAssignLiteral;
  } else if (plain && op <= 8) {
    c.var = t.a.var;
    c.op = op;
    *entry = CmdAssignIntPlanned;
  }
}

// Replaces a command's bound handler by one made for its plan, where there is one.
void PickHandler(CommandPlan& c, CmdHandler* entry) {
  if (c.slot == kSlotIfBegin && *entry == CmdIfBegin && c.count >= 3) {
    *entry = CmdIfBeginPlanned;
  } else if (c.slot == kSlotReturn && *entry == CmdReturn && c.count == 0) {
    *entry = CmdReturnPlanned;
  } else if (c.slot == kSlotAssign && *entry == CmdAssign) {
    PickAssignHandler(c, entry);
  }
}
}  // namespace

void PlanBuild(ScriptPlans* plans, const uint8_t* commands, uint32_t count, uint8_t* const* arg_ptrs,
               const uint8_t* expr_block, uint32_t expr_size, CmdHandler* entry) {
  plans->commands.assign(count, CommandPlan{});
  plans->args.clear();
  plans->texts.clear();
  size_t total = 0;
  for (uint32_t k = 0; k < count; ++k) total += commands[k * kCommandRecordSize + kCommandOffArgCount];
  plans->args.reserve(total);
  const PlanInput in{plans, expr_block, expr_size};
  std::vector<size_t> first(count);
  for (uint32_t k = 0; k < count; ++k) {
    first[k] = plans->args.size();
    PlanCommand(in, commands + k * kCommandRecordSize, arg_ptrs[k], plans->commands[k]);
  }
  // The argument and text plans are complete: the pointers into them stay.
  for (uint32_t k = 0; k < count; ++k) {
    CommandPlan& c = plans->commands[k];
    c.args = plans->args.data() + first[k];
    for (uint32_t j = 0; j < c.count; ++j) {
      ArgPlan& p = plans->args[first[k] + j];
      if (p.operand.shape == kPlanText) p.operand.text = plans->texts.data() + p.operand.text_at;
    }
    if (entry) PickHandler(c, &entry[k]);
  }
}

namespace {
// Evaluates the operand in the arithmetic of the target's type and commits what
// it traced; false when the evaluation failed.
bool EvaluateFor(const PlanOperand& operand, uint32_t type, bool* int_arith, int64_t* iv, double* dv) {
  *int_arith = !RealArithmetic(type);
  Trace trace;
  if (!Evaluate(operand, *int_arith, iv, dv, &trace)) return false;
  Commit(trace);
  return true;
}
}  // namespace

bool PlanNumber(const PlanOperand& operand, uint32_t type, int64_t* value) {
  bool int_arith = true;
  int64_t iv = 0;
  double dv = 0;
  if (!EvaluateFor(operand, type, &int_arith, &iv, &dv)) return false;
  *value = int_arith ? iv : RealToInt(dv);
  return true;
}

bool PlanReal(const PlanOperand& operand, uint32_t type, double* value) {
  bool int_arith = true;
  int64_t iv = 0;
  double dv = 0;
  if (!EvaluateFor(operand, type, &int_arith, &iv, &dv)) return false;
  *value = int_arith ? static_cast<double>(iv) : dv;
  return true;
}

bool PlanText(const PlanOperand& operand, uint32_t, char* buffer) {
  if (operand.shape != kPlanText || !gExpr.variables_on) return false;
  std::memcpy(buffer, operand.text, operand.text_length + 1);
  Commit(Trace{});
  return true;
}

void PlanNoteLiteral() { Commit(Trace{}); }

namespace {
// A term read as an integer without the store's general readers: an integer
// literal or an integer user variable. Notes a variable in the trace.
inline bool FastTerm(const PlanTerm& t, int64_t* v, Trace* trace) {
  if (!t.is_var) {
    if (t.is_real) return false;
    *v = t.value;
    return true;
  }
  const VariableRecord* rec = UserInt(t.var);
  if (!rec) return false;
  *v = rec->ints[0];
  trace->referenced = true;
  trace->var = t.var;
  trace->element = 0;
  trace->scope = t.scope;
  return true;
}

// FastInt's further shapes, apart so that FastInt stays small enough to be
// inlined into the handlers: one literal index into a one-dimensional number
// variable, and (a op b) op c of integer literals and variables.
bool FastIntWider(const PlanOperand& o, uint32_t type, int64_t* v) {
  if (o.shape == kPlanIndexed && !o.a.is_var && !o.a.is_real) {
    // One literal index into a one-dimensional number variable: a user
    // integer array read in place, a system variable (the call's values)
    // through the store's reader.
    const VariableRecord* rec = VarRecord(o.var);
    const uint64_t index = static_cast<uint64_t>(o.a.value);
    if (rec && rec->type != kVarText && rec->dimension_count == 1 &&
        static_cast<uint32_t>(index) < rec->dimensions[0]) {
      const int64_t element = static_cast<uint32_t>(index);
      if (o.var >= static_cast<uint32_t>(kFirstUserVariable) && rec->type == kVarInt && rec->ints &&
          element < rec->element_count)
        *v = rec->ints[element];
      else if (o.var == kSysVarCallInt) *v = SysVarCallInt(element);
      else *v = VarGetIntElement(o.var, element);
      Trace trace;
      trace.referenced = true;
      trace.var = o.var;
      trace.element = element;
      trace.scope = o.scope;
      trace.indexed = true;
      trace.index = o.a.value;
      Commit(trace);
      return true;
    }
    return PlanNumber(o, type, v);
  }
  if (o.shape == kPlanChain) {
    Trace trace;
    int64_t a, b, c;
    if (FastTerm(o.a, &a, &trace) && FastTerm(o.b, &b, &trace) && FastTerm(o.c, &c, &trace)) {
      *v = IntBinary(o.op2, IntBinary(o.op, a, b), c);
      Commit(trace);
      return true;
    }
    return PlanNumber(o, type, v);
  }
  return PlanNumber(o, type, v);
}

// The commonest operands in integer arithmetic answered inline: an integer
// literal, and an integer user variable compared or combined with one; the
// further shapes through FastIntWider. Inlined into every handler that uses
// it: the call would cost as much as the answer.
[[gnu::always_inline]] inline bool FastInt(const PlanOperand& o, uint32_t type, int64_t* v) {
  if (!RealArithmetic(type) && !gExpr.reference_only && gExpr.variables_on) {
    if (o.shape == kPlanTerm && !o.a.is_var && !o.a.is_real) {
      *v = o.a.value;
      Commit(Trace{});
      return true;
    }
    if (o.shape == kPlanTerm && o.a.is_var) {
      if (const VariableRecord* rec = UserInt(o.a.var)) {
        *v = rec->ints[0];
        Trace trace;
        trace.referenced = true;
        trace.var = o.a.var;
        trace.scope = o.a.scope;
        Commit(trace);
        return true;
      }
    }
    if (o.shape == kPlanBinary && o.a.is_var && !o.b.is_var && !o.b.is_real) {
      if (const VariableRecord* rec = UserInt(o.a.var)) {
        *v = IntBinary(o.op, rec->ints[0], o.b.value);
        Trace trace;
        trace.referenced = true;
        trace.var = o.a.var;
        trace.scope = o.a.scope;
        Commit(trace);
        return true;
      }
    }
    if (o.shape == kPlanIndexed || o.shape == kPlanChain) return FastIntWider(o, type, v);
  }
  return PlanNumber(o, type, v);
}
}  // namespace

// ---- Specialised handlers ----------------------------------------------------------------
namespace {
// The element an indexed target names, with the walk's record of it, or false
// (nothing changed) when the walk would do more: a missing or text variable, an
// index out of range (the walk reports it).
inline bool TargetElement(const PlanOperand& o, VariableRecord* rec, int64_t* element) {
  if (gExpr.reference_only || !gExpr.variables_on || !TermReadable(o.a)) return false;
  if (o.shape == kPlanIndexedBinary && !TermReadable(o.b)) return false;
  const int64_t index = o.shape == kPlanIndexed ? IntOf(o.a) : IntBinary(o.op, IntOf(o.a), IntOf(o.b));
  const int dims = rec->dimension_count < 0                ? 0
                   : rec->dimension_count > kMaxDimensions ? kMaxDimensions
                                                           : rec->dimension_count;
  if (dims < 1 || static_cast<uint32_t>(index) >= rec->dimensions[0]) return false;
  uint64_t after = 1;
  for (int k = 1; k < dims; ++k) after *= rec->dimensions[k];
  *element = static_cast<int64_t>(static_cast<uint32_t>(index) * after);
  Trace trace;
  trace.referenced = true;
  trace.var = o.var;
  trace.element = *element;
  trace.scope = o.scope;
  trace.indexed = true;
  trace.index = index;
  Commit(trace);
  return true;
}

// Applies an integer operator to element e of an integer variable.
inline void StoreInt(uint32_t id, int64_t e, uint32_t op, int64_t v) {
  VariableRecord* rec = VarRecord(id);
  if (rec && rec->type == kVarInt && rec->ints && e >= 0 && e < rec->element_count && op <= kOpSub) {
    int64_t& slot = rec->ints[e];
    slot = op == kOpSet ? v : op == kOpAdd ? WrapAdd(slot, v) : WrapSub(slot, v);
    return;
  }
  gVarOpTable[op](id, e, v, 0);
}
}  // namespace

// Assignment into a user variable named plainly or by one index.
int CmdAssignPlanned(const CmdArgs& args) {
  const CommandPlan* c = PlanOfCurrent(kSlotAssign);
  if (!c) return CmdAssign(args);
  const ArgPlan& ta = c->args[c->target];
  const ArgPlan& va = c->args[c->value];
  uint32_t id;
  int64_t e = 0;
  VariableRecord* rec;
  if (ta.operand.shape == kPlanTerm) {
    id = ta.operand.a.var;
    rec = VarRecord(id);
    if (!rec || (rec->type != kVarInt && rec->type != kVarReal)) return CmdAssign(args);
    gExpr.last_var_id = id;
    gExpr.last_element = 0;
  } else {
    id = ta.operand.var;
    rec = VarRecord(id);
    if (!rec || (rec->type != kVarInt && rec->type != kVarReal)) return CmdAssign(args);
    gExpr.reference_made = 0;
    if (!TargetElement(ta.operand, rec, &e)) return CmdAssign(args);
  }
  const uint32_t op = ta.op;
  if (op > 8) return ErrReportScript(kErrVarMismatch, 1);
  const uint32_t value_length = va.expr ? va.length : 0;
  if (rec->type == kVarInt) {
    int64_t v;
    if (!FastInt(va.operand, va.type, &v)) {
      v = ExprNumberEvaluator(va.type)(va.expr, value_length);
      if (gExpr.result != 0) return -1;
    }
    StoreInt(id, e, op, v);
    return 0;
  }
  double v;
  if (!PlanReal(va.operand, va.type, &v)) {
    v = ExprRealEvaluator(va.type)(va.expr, value_length);
    if (gExpr.result != 0) return -1;
  }
  gVarOpTable[9 + op](id, e, 0, v);
  return 0;
}

// `let V op= operand` into a plain user variable: an integer one here, any
// other through CmdAssignPlanned.
int CmdAssignIntPlanned(const CmdArgs& args) {
  const CommandPlan* c = PlanOfCurrent(kSlotAssign);
  if (!c) return CmdAssign(args);
  const uint32_t id = c->var;
  const VariableRecord* rec = VarRecord(id);
  if (!rec || rec->type != kVarInt) return CmdAssignPlanned(args);
  gExpr.last_var_id = id;
  gExpr.last_element = 0;
  const ArgPlan& va = c->args[c->value];
  int64_t v;
  if (!FastInt(va.operand, va.type, &v)) {
    v = ExprNumberEvaluator(va.type)(va.expr, va.expr ? va.length : 0);
    if (gExpr.result != 0) return -1;
  }
  StoreInt(id, 0, c->op, v);
  return 0;
}

// `let V op= literal` into a plain integer user variable.
int CmdAssignLiteral(const CmdArgs& args) {
  const CommandPlan* c = PlanOfCurrent(kSlotAssign);
  if (!c) return CmdAssign(args);
  VariableRecord* rec = VarRecord(c->var);
  if (!rec || rec->type != kVarInt || !rec->ints || rec->element_count < 1 || gExpr.reference_only ||
      !gExpr.variables_on)
    return CmdAssignPlanned(args);
  // As the walk of the literal leaves the evaluator, after the target's record.
  gExpr.last_var_id = c->var;
  gExpr.last_element = 0;
  gExpr.result = 0;
  gExpr.whole_variable = 0;
  gExpr.index_count = 0;
  gExpr.scope = 0;
  int64_t& slot = rec->ints[0];
  switch (c->op) {
    case kOpSet: slot = c->literal; return 0;
    case kOpAdd: slot = WrapAdd(slot, c->literal); return 0;
    case kOpSub: slot = WrapSub(slot, c->literal); return 0;
    default: gVarOpTable[c->op](c->var, 0, c->literal, 0); return 0;
  }
}

// `let T = "text"` and `let T += "text"` into a plain text user variable. The
// general path evaluates the literal into a buffer, and for an append joins
// the element's text and the literal in another before storing the whole; here
// the literal is stored, or put after the element's text in place.
int CmdAssignText(const CmdArgs& args) {
  const CommandPlan* c = PlanOfCurrent(kSlotAssign);
  if (!c) return CmdAssign(args);
  const ArgPlan& ta = c->args[c->target];
  const PlanOperand& v = c->args[c->value].operand;
  const uint32_t id = ta.operand.a.var;
  VariableRecord* rec = VarRecord(id);
  if (!rec || rec->type != kVarText) return CmdAssignPlanned(args);
  if (rec->element_count < 1 || !rec->texts || !rec->texts[0] || !gExpr.variables_on ||
      (ta.op != kOpSet && ta.op != kOpAdd))
    return CmdAssign(args);
  // The target's record, then the literal's walk.
  gExpr.last_var_id = id;
  gExpr.last_element = 0;
  PlanNoteLiteral();
  if (ta.op == kOpSet) return VarSetStringArrayElement(id, 0, v.text, v.text_stored) != 0 ? -1 : 0;
  const size_t length = std::strlen(rec->texts[0]);
  // The joined text must stay below a text slot's size, or the element stays.
  if (length + v.text_length >= static_cast<size_t>(kExprTextSize)) return 0;
  return VarAppendStringElement(id, 0, length, v.text, v.text_stored) != 0 ? -1 : 0;
}

// IF with its condition answered by the plan when it can be.
int CmdIfBeginPlanned(const CmdArgs& args) {
  TaskRecord* t = gVm.current_task;
  const CommandPlan* c = PlanOfCurrent(kSlotIfBegin);
  const int d = t->if_depth;
  if (!c || d + 1 >= kMaxBlockDepth) return CmdIfBegin(args);
  IfFrame& f = t->if_frames[d];
  f.if_position = gVm.instruction;
  f.loop_depth = static_cast<uint8_t>(t->loop_depth);
  f.end_target = c->args[2].length;
  t->if_depth = static_cast<int8_t>(d + 1);
  const ArgPlan& cond = c->args[0];
  int64_t v = 0;
  if (cond.expr && !FastInt(cond.operand, cond.type, &v)) v = ExprNumberEvaluator(cond.type)(cond.expr, cond.length);
  if (v != 0) return 0;
  const uint32_t next = c->args[1].length;
  t->next_command = next != 0 ? next : f.end_target;
  return 0;
}
