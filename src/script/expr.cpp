// The expression evaluator. An expression is a run of items (opcode byte, u16
// operand length, operand) executed in order on one value stack. Each entry is a
// number or a text held in a string slot; numbers live on the integer stack or on
// the double stack by the arithmetic in force when they were pushed: inside an
// index list always integer, otherwise the result kind's.
#include "script/expr.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "common/sjis.h"
#include "core/run_state.h"
#include "core/error_report.h"
#include "script/script_format.h"
#include "script/var_store.h"
#include "script/vm.h"

// Shared state of the evaluator: the value stack (entries 1..top, entry 0 unused), string slots,
// open index lists and the last variable reference. Every evaluation overwrites it.
ExprState gExpr{};
// Indexed by the item's opcode byte. ExprInitOpTable fills all 256 entries; ExprEvaluate calls
// that initialisation lazily while entry 0 is still null.
ExprOpHandler gExprOpTable[256] = {};
ExprEvaluatorSlots gExprEvaluators{};

namespace {

// Reports the error and returns its result, which ends the item walk.
int Fail(ErrCodeFor<> code) { return ErrReportCode(code, 1, true); }

// A malformed expression (the stack or a list outgrown or emptied): the compiler
// never writes one, so it is reported as a damaged script.
int Malformed() { return ErrReportScript(kErrBadSnapshot, 1); }

// Integer arithmetic applies when the result kind is odd, or at any depth inside an index list, so
// indexes are always integers.
bool IntArith() { return (gExpr.kind & 1) != 0 || gExpr.depth > 0; }

// Operand bytes of a fixed-width item, zero-padded when the operand is shorter.
template <typename T>
T ReadOperand(const uint8_t* p, uint16_t n) {
  // The buffer is zeroed first, so a 2-byte operand read as int32 keeps its upper bytes at 0.
  uint8_t b[sizeof(T)] = {};
  std::memcpy(b, p, n < sizeof(T) ? n : sizeof(T));
  T v;
  std::memcpy(&v, b, sizeof(T));
  return v;
}

// Slot number 0 marks an entry as a number; text slots are numbered from 1.
bool IsText(uint32_t entry) { return gExpr.slot_of[entry] != 0; }
char* TextOf(uint32_t entry) { return gExpr.slots[gExpr.slot_of[entry]]; }

// Stores a number into `entry` by the arithmetic in force.
void SetNumber(uint32_t entry, int64_t i, double d, bool is_real) {
  // Clears any text mark, then writes only the array of the current arithmetic: for example a real
  // 2.7 in integer arithmetic is stored through RealToInt.
  gExpr.slot_of[entry] = 0;
  if (IntArith()) gExpr.ints[entry] = is_real ? RealToInt(d) : i;
  else gExpr.reals[entry] = is_real ? d : static_cast<double>(i);
}

int PushNumber(int64_t i, double d, bool is_real) {
  // The stack holds entries 1..kExprStackSize, so a push at top == kExprStackSize has no room.
  if (gExpr.top >= static_cast<uint32_t>(kExprStackSize)) return Malformed();
  ++gExpr.top;
  SetNumber(gExpr.top, i, d, is_real);
  return 0;
}
int PushInt(int64_t v) { return PushNumber(v, 0, false); }
int PushReal(double v) { return PushNumber(0, v, true); }

// The next string slot's buffer, or null (after a report) when none is left.
char* TakeSlot(uint16_t* number) {
  // Slots are handed out in order from 1 and never freed within one evaluation. EvaluateItems
  // resets next_slot to 1, so the buffers are reused across evaluations.
  if (gExpr.next_slot > static_cast<uint32_t>(kExprMaxTextSlots)) {
    Malformed();
    return nullptr;
  }
  uint32_t s = gExpr.next_slot;
  if (!gExpr.slots[s]) {
    gExpr.slots[s] = static_cast<char*>(std::calloc(kExprTextSize, 1));
    if (!gExpr.slots[s]) {
      // An allocation failure sets the quit flag and returns null without an error report.
      gRun.quit_flag = 1;
      return nullptr;
    }
  }
  ++gExpr.next_slot;
  *number = static_cast<uint16_t>(s);
  return gExpr.slots[s];
}

int MakeText(uint32_t entry, const char* text, size_t length) {
  uint16_t s = 0;
  char* buf = TakeSlot(&s);
  if (!buf) return -1;
  // Longer text is cut to kExprTextSize - 1 bytes, leaving room for the terminator.
  if (length > static_cast<size_t>(kExprTextSize - 1)) length = kExprTextSize - 1;
  std::memmove(buf, text, length);
  buf[length] = '\0';
  gExpr.slot_length[s] = static_cast<uint32_t>(length);
  // Both number fields are zeroed, so a text used as a number counts as 0.
  gExpr.slot_of[entry] = s;
  gExpr.ints[entry] = 0;
  gExpr.reals[entry] = 0;
  return 0;
}

int PushText(const char* text, size_t length) {
  if (gExpr.top >= static_cast<uint32_t>(kExprStackSize)) return Malformed();
  // The text is built in entry top + 1 before top moves, so a failed slot leaves the stack
  // unchanged.
  if (MakeText(gExpr.top + 1, text, length) != 0) return -1;
  ++gExpr.top;
  return 0;
}

// Pops the right operand; *left is the entry that takes the result.
bool PopBinary(uint32_t* left) {
  // Needs two entries. The right one stays readable at left + 1 after top drops, because nothing
  // is erased.
  if (gExpr.top < 2) return false;
  --gExpr.top;
  *left = gExpr.top;
  return true;
}

// ---- Literals --------------------------------------------------------------------------
int OpByte(const uint8_t* p, uint16_t n) { return PushInt(ReadOperand<int8_t>(p, n)); }
int OpWord(const uint8_t* p, uint16_t n) { return PushInt(ReadOperand<int16_t>(p, n)); }
int OpInt(const uint8_t* p, uint16_t n) { return PushInt(ReadOperand<int32_t>(p, n)); }
int OpLong(const uint8_t* p, uint16_t n) { return PushInt(ReadOperand<int64_t>(p, n)); }
int OpFloat(const uint8_t* p, uint16_t n) { return PushReal(ReadOperand<double>(p, n)); }

// Checks the stack room before taking a slot, so an overflow does not use up a slot.
int OpString(const uint8_t* p, uint16_t n) {
  if (gExpr.top >= static_cast<uint32_t>(kExprStackSize)) return Malformed();
  uint16_t s = 0;
  char* buf = TakeSlot(&s);
  if (!buf) return -1;
  const size_t out = ExprStringLiteral(p, n, buf);
  gExpr.slot_length[s] = static_cast<uint32_t>(out);
  ++gExpr.top;
  gExpr.slot_of[gExpr.top] = s;
  gExpr.ints[gExpr.top] = 0;
  gExpr.reals[gExpr.top] = 0;
  return 0;
}

// ---- Arithmetic ------------------------------------------------------------------------
int OpNegate(const uint8_t*, uint16_t) {
  uint32_t t = gExpr.top;
  if (t == 0) return Malformed();
  // Negating a text leaves it unchanged.
  if (IsText(t)) return 0;
  if (IntArith()) gExpr.ints[t] = WrapSub(0, gExpr.ints[t]);
  else gExpr.reals[t] = -gExpr.reals[t];
  return 0;
}

int OpAdd(const uint8_t*, uint16_t) {
  uint32_t l;
  if (!PopBinary(&l)) return Malformed();
  uint32_t r = l + 1;
  // A text on the right makes this a concatenation, so a text on the left is required. When the
  // joined length would reach kExprTextSize, the left text stays as it is.
  if (IsText(r)) {
    if (!IsText(l)) return Fail(kErrTextNumberMix);
    uint16_t ls = gExpr.slot_of[l], rs = gExpr.slot_of[r];
    uint32_t ll = gExpr.slot_length[ls], rl = gExpr.slot_length[rs];
    if (ll + rl < static_cast<uint32_t>(kExprTextSize)) {
      std::memcpy(gExpr.slots[ls] + ll, gExpr.slots[rs], rl);
      gExpr.slots[ls][ll + rl] = '\0';
      gExpr.slot_length[ls] = ll + rl;
    }
    return 0;
  }
  // A number on the right with a text on the left is also a mix.
  if (IsText(l)) return Fail(kErrTextNumberMix);
  if (IntArith()) gExpr.ints[l] = WrapAdd(gExpr.ints[l], gExpr.ints[r]);
  else gExpr.reals[l] += gExpr.reals[r];
  return 0;
}

enum BinKind { kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kGt, kLt, kGe, kLe, kLogAnd, kLogOr };

template <BinKind K>
int OpBinary(const uint8_t*, uint16_t) {
  uint32_t l;
  if (!PopBinary(&l)) return Malformed();
  uint32_t r = l + 1;
  // Texts take part with the number they hold (0); the result is a number.
  gExpr.slot_of[l] = 0;
  if (IntArith()) {
    int64_t a = gExpr.ints[l], b = gExpr.ints[r], v = a;
    switch (K) {
      case kSub: v = WrapSub(a, b); break;
      case kMul: v = WrapMul(a, b); break;
      // Division and remainder by zero yield 0 instead of trapping; WrapDiv and WrapMod cover the
      // rest.
      case kDiv: v = b == 0 ? 0 : WrapDiv(a, b); break;
      case kMod: v = b == 0 ? 0 : WrapMod(a, b); break;
      case kAnd: v = a & b; break;
      case kOr: v = a | b; break;
      case kXor: v = a ^ b; break;
      case kGt: v = a > b; break;
      case kLt: v = a < b; break;
      case kGe: v = a >= b; break;
      case kLe: v = a <= b; break;
      case kLogAnd: v = a != 0 && b != 0; break;
      case kLogOr: v = a != 0 || b != 0; break;
    }
    gExpr.ints[l] = v;
  } else {
    double a = gExpr.reals[l], b = gExpr.reals[r], v = a;
    switch (K) {
      case kSub: v = a - b; break;
      case kMul: v = a * b; break;
      // Real division by zero also yields 0.0. The remainder and bit operators have no real form.
      case kDiv: v = b == 0.0 ? 0.0 : a / b; break;
      case kMod:
      case kAnd:
      case kOr:
      case kXor: v = a; break;  // the left operand stays
      case kGt: v = a > b ? 1.0 : 0.0; break;
      case kLt: v = a < b ? 1.0 : 0.0; break;
      case kGe: v = a >= b ? 1.0 : 0.0; break;
      case kLe: v = a <= b ? 1.0 : 0.0; break;
      case kLogAnd: v = a != 0.0 && b != 0.0 ? 1.0 : 0.0; break;
      case kLogOr: v = a != 0.0 || b != 0.0 ? 1.0 : 0.0; break;
    }
    gExpr.reals[l] = v;
  }
  return 0;
}

template <bool Equal>
int OpEquality(const uint8_t*, uint16_t) {
  uint32_t l;
  if (!PopBinary(&l)) return Malformed();
  uint32_t r = l + 1;
  bool same;
  // Texts compare only with texts, byte for byte through strcmp; a text against a number is an
  // error, not false.
  if (IsText(l) || IsText(r)) {
    if (!IsText(l) || !IsText(r)) return Fail(kErrTextNumberMix);
    same = std::strcmp(TextOf(l), TextOf(r)) == 0;
  } else if (IntArith()) {
    same = gExpr.ints[l] == gExpr.ints[r];
  } else {
    same = gExpr.reals[l] == gExpr.reals[r];
  }
  // The popped right entry is unmarked, so it does not look like text when reused.
  gExpr.slot_of[r] = 0;
  SetNumber(l, same == Equal ? 1 : 0, 0, false);
  return 0;
}

int OpToString(const uint8_t*, uint16_t) {
  uint32_t t = gExpr.top;
  if (t == 0) return Malformed();
  if (IsText(t)) return 0;
  char text[512];
  // Integers print plainly (42 gives "42"); reals print with six decimals (1.5 gives "1.500000").
  int n = IntArith() ? std::snprintf(text, sizeof text, "%" PRId64, gExpr.ints[t])
                     : std::snprintf(text, sizeof text, "%f", gExpr.reals[t]);
  if (n < 0) n = 0;
  if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
  return MakeText(t, text, static_cast<size_t>(n));
}

int OpToNumber(const uint8_t*, uint16_t) {
  uint32_t t = gExpr.top;
  if (t == 0) return Malformed();
  if (!IsText(t)) return 0;
  const char* s = TextOf(t);
  size_t len = std::strlen(s);
  // An empty text converts to integer 0.
  if (len == 0) {
    SetNumber(t, 0, 0, false);
    return 0;
  }
  // A lowercase "0x" prefix parses the rest as hex: "0x1F" gives 31, and invalid digits give -1.
  if (len >= 2 && s[0] == '0' && s[1] == 'x') {
    SetNumber(t, ExprParseHexDigits(s + 2, len - 2), 0, false);
    return 0;
  }
  bool dot = false;
  // Only digits, '-' and '.' pass, so "1e5" or " 3" is reported as not a number.
  for (size_t i = 0; i < len; ++i) {
    char c = s[i];
    if (c == '.') dot = true;
    else if (!(c >= '0' && c <= '9') && c != '-') return Fail(kErrNotNumber);
  }
  // A dot selects strtod ("12.5" gives 12.5); otherwise strtoll in base 10 ("-3" gives -3).
  if (dot) SetNumber(t, 0, std::strtod(s, nullptr), true);
  else SetNumber(t, std::strtoll(s, nullptr, 10), 0, false);
  return 0;
}

// ---- Variables -------------------------------------------------------------------------
struct VarOperand {
  uint8_t scope;
  uint32_t id;
};

VarOperand ReadVarOperand(const uint8_t* p, uint16_t n) {
  VarOperand v{0, 0};
  // Operand layout: a scope byte, then the variable id. The global byte maps to 1, the script byte
  // to 2, and any other byte to 0.
  if (n >= 1) v.scope = p[0] == kScopeByteGlobal ? 1 : p[0] == kScopeByteScript ? 2 : 0;
  if (n >= 2) v.id = static_cast<uint32_t>(ReadOperand<int32_t>(p + 1, static_cast<uint16_t>(n - 1)));
  return v;
}

// Records the reference; 0, or -1 after 108010.
int NoteReference(const VarOperand& v) {
  gExpr.reference_made = 1;
  gExpr.last_var_id = v.id;
  gExpr.last_element = 0;
  gExpr.scope = v.scope;
  // Only ids from kFirstUserVariable up must exist; lower ids are system variables and are not
  // checked here.
  if (v.id >= static_cast<uint32_t>(kFirstUserVariable) && !VarRecord(v.id)) return Fail(kErrNoVariable);
  return 0;
}

// Pushes element `element` of variable id by its type and the arithmetic in force.
int PushElement(uint32_t id, int64_t element) {
  const VariableRecord* rec = VarRecord(id);
  // Text variables push a text (a missing element becomes ""); other types push a number in the
  // current arithmetic.
  if (rec && rec->type == kVarText) {
    const char* s = VarStringElementPtr(id, element);
    if (!s) s = "";
    return PushText(s, std::strlen(s));
  }
  if (IntArith()) return PushInt(VarGetIntElement(id, element));
  return PushReal(VarGetFloatElement(id, element));
}

bool IsIndirect(uint32_t id) { return IsIndirectSystemVar(static_cast<int>(id)); }

// System variables 50, 51, 52 and 70 address an element of another variable: one
// index is the element itself, more name the variable first and then its element.
int PushIndirect(uint32_t id, const int64_t* idx, uint32_t count) {
  uint32_t v = 0;
  int64_t e = 0;
  // With one index v stays 0, so the element is taken but not the other variable.
  if (count == 1) {
    e = idx[0];
  } else if (count > 1) {
    v = static_cast<uint32_t>(idx[0]);
    const VariableRecord* rec = VarRecord(v);
    // Only type (70) and text (52) queries accept a missing variable; 50 and 51 report it below.
    if (v >= static_cast<uint32_t>(kFirstUserVariable) && !rec && (id == 70 || id == 52)) {
      // Asking for the type or the text of a variable that does not exist is an
      // answer in itself: type 0, the empty text.
      gExpr.last_var_id = id;
      gExpr.last_element = 0;
      gExpr.indirect_var = 0;
      return id == 70 ? PushInt(0) : PushText("", 0);
    }
    if (v >= static_cast<uint32_t>(kFirstUserVariable)) {
      if (!rec) return Fail(kErrNoVariable);
      // The index count after the variable id must equal its dimension count.
      if (static_cast<int>(count - 1) != rec->dimension_count) return Fail(kErrIndexForm);
      uint64_t flat = 0;
      for (uint32_t j = 1; j < count; ++j) {
        uint32_t dim = rec->dimensions[j - 1];
        if (static_cast<uint32_t>(idx[j]) >= dim) return Fail(kErrIndexRange);
        // Row-major flattening: with dimensions {3,4}, indexes [v,2,1] give 2*4+1 = 9.
        flat = flat * dim + static_cast<uint32_t>(idx[j]);
      }
      e = static_cast<int64_t>(flat);
    }
  }
  gExpr.last_var_id = id;
  gExpr.last_element = e;
  gExpr.indirect_var = v;
  const bool other = v >= static_cast<uint32_t>(kFirstUserVariable);
  // For 50, 51 and 52 the last reference becomes the addressed variable and element; for 70 it
  // stays on 70 itself.
  if (other && id != 70) {
    gExpr.last_var_id = v;
    gExpr.last_element = e;
  }
  switch (id) {
    // With no user variable named, these read 0, 0.0 or "".
    case 50: return PushInt(other ? VarGetIntElement(v, e) : 0);
    case 51: return PushReal(other ? VarGetFloatElement(v, e) : 0.0);
    case 52: {
      const char* s = other ? VarStringElementPtr(v, e) : nullptr;
      if (!s) s = "";
      return PushText(s, std::strlen(s));
    }
    default: {
      const VariableRecord* rec = other ? VarRecord(v) : nullptr;
      // Id 70 and any other indirect id push the variable's type, or 0 when no user variable is
      // named.
      return PushInt(rec ? rec->type : 0);
    }
  }
}

int OpVarValue(const uint8_t* p, uint16_t n) {
  VarOperand v = ReadVarOperand(p, n);
  if (NoteReference(v) != 0) return -1;
  // Reference-only mode at the top level records the reference and pushes 0 without reading the
  // variable.
  if (gExpr.reference_only && gExpr.depth == 0) {
    gExpr.index_count = 0;
    return PushInt(0);
  }
  if (IsIndirect(v.id)) return PushIndirect(v.id, nullptr, 0);
  return PushElement(v.id, 0);
}

int OpVarIndexed(const uint8_t* p, uint16_t n) {
  VarOperand v = ReadVarOperand(p, n);
  if (NoteReference(v) != 0) return -1;
  // Each indexed reference opens a list, nested up to kExprMaxDepth deep.
  if (gExpr.depth >= kExprMaxDepth) return Malformed();
  ExprOpenList& l = gExpr.lists[gExpr.depth];
  // mark is the stack top before the placeholder pushed below. The index values follow at mark +
  // 2.
  l.mark = gExpr.top;
  l.var_id = v.id;
  l.scope = v.scope;
  if (PushInt(0) != 0) return -1;
  ++gExpr.depth;
  return 0;
}

int OpVarRef(const uint8_t* p, uint16_t n) {
  VarOperand v = ReadVarOperand(p, n);
  if (NoteReference(v) != 0) return -1;
  // Marks a whole-variable reference; the value pushed is 0.
  gExpr.whole_variable = 1;
  return PushInt(0);
}

int OpCloseIndex(const uint8_t*, uint16_t) {
  if (gExpr.depth == 0) return Malformed();
  const ExprOpenList l = gExpr.lists[gExpr.depth - 1];
  // The placeholder at mark + 1 must still be on the stack.
  if (gExpr.top < l.mark + 1) return Malformed();
  --gExpr.depth;
  const uint32_t first = l.mark + 2;
  const uint32_t count = gExpr.top + 1 - first;
  // For example mark 3 and top 5 give first 5 and count 1.
  if (count > static_cast<uint32_t>(kExprMaxIndexes)) return Fail(kErrIndexForm);
  for (uint32_t j = 0; j < count; ++j) {
    if (IsText(first + j)) return Fail(kErrTextNumberMix);
    gExpr.indexes[j] = gExpr.ints[first + j];
  }
  gExpr.index_count = count;
  gExpr.last_var_id = l.var_id;
  gExpr.scope = l.scope;
  // Drops the placeholder and the indexes, so the element's value lands at mark + 1.
  gExpr.top = l.mark;
  if (gExpr.depth == 0 && gExpr.reference_only) return PushInt(0);
  if (IsIndirect(l.var_id)) return PushIndirect(l.var_id, gExpr.indexes, count);
  const VariableRecord* rec = VarRecord(l.var_id);
  uint64_t flat = 0;
  if (rec) {
    // The dimension count is clamped to 0..kMaxDimensions before indexing the dimensions array.
    const int dims = rec->dimension_count < 0                ? 0
                     : rec->dimension_count > kMaxDimensions ? kMaxDimensions
                                                             : rec->dimension_count;
    for (uint32_t j = 0; j < count; ++j) {
      uint32_t dim = j < static_cast<uint32_t>(dims) ? rec->dimensions[j] : 0;
      // An index past the declared dimensions meets dim 0 and always fails. A negative index
      // becomes a large unsigned value and fails too.
      if (static_cast<uint32_t>(gExpr.indexes[j]) >= dim) return Fail(kErrIndexRange);
      uint64_t after = 1;
      // after is the product of the later dimensions: with {3,4}, indexes [2,1] give 2*4 + 1*1 =
      // 9.
      for (int k = static_cast<int>(j) + 1; k < dims; ++k) after *= rec->dimensions[k];
      flat += static_cast<uint32_t>(gExpr.indexes[j]) * after;
    }
  }
  gExpr.last_element = static_cast<int64_t>(flat);
  return PushElement(l.var_id, gExpr.last_element);
}

int OpVarDisabled(const uint8_t*, uint16_t) {
  // Ends the walk with -1 and no error report; the flag tells the caller why.
  gExpr.vars_disabled = 1;
  return -1;
}

// A comma pushes nothing; its operands stay on the stack.
int OpComma(const uint8_t*, uint16_t) { return 0; }

int OpUnknown(const uint8_t*, uint16_t) { return Fail(kErrUnknownOperator); }

// Result kinds of the entry points.
int64_t EvalNumber(uint8_t kind, const uint8_t* expr, uint32_t length) {
  gExpr.kind = kind;
  ExprEvaluate(expr, length);
  // The result is read from entry 1, the bottom of the stack.
  return gExpr.ints[1];
}
double EvalReal(const uint8_t* expr, uint32_t length) {
  gExpr.kind = 2;
  ExprEvaluate(expr, length);
  return gExpr.reals[1];
}
uint32_t EvalText(uint8_t kind, char* buffer, const uint8_t* expr, uint32_t length) {
  gExpr.kind = kind;
  gExpr.output = buffer;
  gExpr.output_length = 0;
  ExprEvaluate(expr, length);
  // The buffer pointer is cleared after use, so a later evaluation writes no text into it.
  gExpr.output = nullptr;
  return gExpr.output_length;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void ExprInitOpTable(int variables_on) {
  gExpr.variables_on = variables_on ? 1 : 0;
  // Every opcode without a handler reports an unknown operator.
  for (ExprOpHandler& h : gExprOpTable) h = OpUnknown;
  gExprOpTable[kExprString] = OpString;
  // With variables off, all three variable opcodes stop the walk through OpVarDisabled.
  gExprOpTable[kExprVarValue] = variables_on ? OpVarValue : OpVarDisabled;
  gExprOpTable[kExprVarIndexed] = variables_on ? OpVarIndexed : OpVarDisabled;
  gExprOpTable[kExprVarRef] = variables_on ? OpVarRef : OpVarDisabled;
  gExprOpTable[kExprCloseIndex] = OpCloseIndex;
  gExprOpTable[kExprByte] = OpByte;
  gExprOpTable[kExprWord] = OpWord;
  gExprOpTable[kExprInt] = OpInt;
  gExprOpTable[kExprLong] = OpLong;
  gExprOpTable[kExprFloat] = OpFloat;
  gExprOpTable[kExprNegate] = OpNegate;
  gExprOpTable[kExprToString] = OpToString;
  gExprOpTable[kExprToNumber] = OpToNumber;
  gExprOpTable[kExprAdd] = OpAdd;
  gExprOpTable[kExprSub] = OpBinary<kSub>;
  gExprOpTable[kExprMul] = OpBinary<kMul>;
  gExprOpTable[kExprDiv] = OpBinary<kDiv>;
  gExprOpTable[kExprMod] = OpBinary<kMod>;
  gExprOpTable[kExprEqual] = OpEquality<true>;
  gExprOpTable[kExprNotEqual] = OpEquality<false>;
  gExprOpTable[kExprGreater] = OpBinary<kGt>;
  gExprOpTable[kExprLess] = OpBinary<kLt>;
  gExprOpTable[kExprGreaterEqual] = OpBinary<kGe>;
  gExprOpTable[kExprLessEqual] = OpBinary<kLe>;
  gExprOpTable[kExprBitAnd] = OpBinary<kAnd>;
  gExprOpTable[kExprBitOr] = OpBinary<kOr>;
  gExprOpTable[kExprBitXor] = OpBinary<kXor>;
  gExprOpTable[kExprLogicalAnd] = OpBinary<kLogAnd>;
  gExprOpTable[kExprLogicalOr] = OpBinary<kLogOr>;
  gExprOpTable[kExprComma] = OpComma;
}

namespace {
// The commonest expressions are one item: a number literal or a plain integer or
// real user variable. They are answered here without the item walk, leaving
// behind exactly what the walk would (the stack, the last reference). True
// when the expression was one of them.
bool EvaluateSingleItem(const uint8_t* expr, uint32_t length) {
  // Text kinds (3 and 4) always take the full walk.
  if (length < kExprItemHeader || gExpr.kind > 2) return false;
  const uint8_t op = expr[0];
  const uint16_t n = LoadU16(expr + 1);
  // The single item must fill the whole expression exactly.
  if (length != kExprItemHeader + n) return false;
  const uint8_t* p = expr + kExprItemHeader;
  int64_t v;
  switch (op) {
    case kExprByte:
      if (n != 1) return false;
      v = static_cast<int8_t>(p[0]);
      break;
    case kExprWord:
      if (n != 2) return false;
      v = static_cast<int16_t>(LoadU16(p));
      break;
    case kExprInt:
      if (n != 4) return false;
      v = static_cast<int32_t>(LoadU32(p));
      break;
    case kExprLong:
      if (n != 8) return false;
      std::memcpy(&v, p, 8);
      break;
    case kExprVarValue: {
      // The fast path needs a 5-byte operand, no reference-only mode, and variables switched on.
      if (n != 5 || gExpr.reference_only || gExprOpTable[kExprVarValue] != OpVarValue) return false;
      const uint32_t id = LoadU32(p + 1);
      const VariableRecord* rec = id >= static_cast<uint32_t>(kFirstUserVariable) ? VarRecord(id) : nullptr;
      // Only existing user variables of integer or real type with at least one element qualify;
      // anything else falls back to the walk.
      if (!rec || rec->element_count < 1 || (rec->type != kVarInt && rec->type != kVarReal)) return false;
      gExpr.reference_made = 1;
      gExpr.last_var_id = id;
      gExpr.last_element = 0;
      gExpr.scope = p[0] == kScopeByteGlobal ? 1 : p[0] == kScopeByteScript ? 2 : 0;
      gExpr.next_slot = 1;
      gExpr.top = 1;
      gExpr.depth = 0;
      gExpr.index_count = 0;
      gExpr.whole_variable = 0;
      gExpr.slot_of[1] = 0;
      gExpr.ints[1] = 0;
      gExpr.reals[1] = 0;
      // For an integer variable in integer kind, the first element is read straight from the
      // record.
      if (gExpr.kind == 1) gExpr.ints[1] = rec->type == kVarInt ? rec->ints[0] : VarGetIntElement(id, 0);
      else gExpr.reals[1] = VarGetFloatElement(id, 0);
      return true;
    }
    default: return false;
  }
  // Leaves the same state as the walk: one entry holding the value in the array of the kind's
  // arithmetic.
  gExpr.next_slot = 1;
  gExpr.top = 1;
  gExpr.depth = 0;
  gExpr.index_count = 0;
  gExpr.whole_variable = 0;
  gExpr.scope = 0;
  gExpr.slot_of[1] = 0;
  gExpr.ints[1] = 0;
  gExpr.reals[1] = 0;
  if (gExpr.kind == 1) gExpr.ints[1] = v;
  else gExpr.reals[1] = static_cast<double>(v);
  return true;
}

int EvaluateItems(const uint8_t* expr, uint32_t length) {
  if (EvaluateSingleItem(expr, length)) return 0;
  // Resets the shared state so that nothing from a previous evaluation leaks in.
  gExpr.next_slot = 1;
  gExpr.top = 0;
  gExpr.depth = 0;
  gExpr.index_count = 0;
  gExpr.whole_variable = 0;
  gExpr.scope = 0;
  gExpr.slot_of[1] = 0;
  gExpr.ints[1] = 0;
  gExpr.reals[1] = 0;
  uint32_t i = 0;
  while (i < length) {
    // Every item needs a full header, and its operand length must fit in the bytes left.
    if (length - i < kExprItemHeader) return Malformed();
    const uint8_t op = expr[i];
    const uint16_t n = LoadU16(expr + i + 1);
    if (length - i - kExprItemHeader < n) return Malformed();
    // A handler's non-zero result stops the walk at once; the partial stack stays as it is.
    if (gExprOpTable[op](expr + i + kExprItemHeader, n) != 0) return -1;
    i += static_cast<uint32_t>(kExprItemHeader) + n;
  }
  // For text kinds, a text left in entry 1 is copied to the caller's buffer, which must hold
  // kExprTextSize bytes.
  if ((gExpr.kind == 3 || gExpr.kind == 4) && gExpr.output && gExpr.top >= 1 && IsText(1)) {
    uint32_t len = gExpr.slot_length[gExpr.slot_of[1]];
    std::memcpy(gExpr.output, TextOf(1), len);
    gExpr.output[len] = '\0';
    gExpr.output_length = len;
  }
  return 0;
}
}  // namespace

int ExprEvaluate(const uint8_t* expr, uint32_t length) {
  if (!gExprOpTable[0]) ExprInitOpTable(1);
  // The result is kept as a signed byte in gExpr.result and also returned.
  gExpr.result = static_cast<int8_t>(EvaluateItems(expr, length));
  return gExpr.result;
}

int64_t ExprEvalInt(const uint8_t* expr, uint32_t length) { return EvalNumber(1, expr, length); }
double ExprEvalFloat(const uint8_t* expr, uint32_t length) { return EvalReal(expr, length); }
int64_t ExprEvalFloatTrunc(const uint8_t* expr, uint32_t length) { return RealToInt(EvalReal(expr, length)); }
double ExprEvalIntAsFloat(const uint8_t* expr, uint32_t length) {
  return static_cast<double>(EvalNumber(1, expr, length));
}
uint32_t ExprEvalStringInto(char* buffer, const uint8_t* expr, uint32_t length) {
  return EvalText(3, buffer, expr, length);
}
uint32_t ExprEvalStringRef(char* buffer, const uint8_t* expr, uint32_t length) {
  return EvalText(4, buffer, expr, length);
}

// Types 1 and 3 read integers, and types 2 and 4 reals: number evaluators truncate reals, real
// evaluators widen integers. Text types 1 to 3 evaluate with kind 3 and type 4 with kind 4.
void ExprFillEvaluatorSlots() {
  gExprEvaluators.number[0] = ExprEvalInt;
  gExprEvaluators.number[1] = ExprEvalFloatTrunc;
  gExprEvaluators.number[2] = ExprEvalInt;
  gExprEvaluators.number[3] = ExprEvalFloatTrunc;
  gExprEvaluators.real[0] = ExprEvalIntAsFloat;
  gExprEvaluators.real[1] = ExprEvalFloat;
  gExprEvaluators.real[2] = ExprEvalIntAsFloat;
  gExprEvaluators.real[3] = ExprEvalFloat;
  for (int i = 4; i < 9; ++i) gExprEvaluators.real[i] = ExprEvalFloat;
  gExprEvaluators.text[0] = ExprEvalStringInto;
  gExprEvaluators.text[1] = ExprEvalStringInto;
  gExprEvaluators.text[2] = ExprEvalStringInto;
  gExprEvaluators.text[3] = ExprEvalStringRef;
}

ExprNumberEval ExprNumberEvaluator(uint32_t type) {
  if (!gExprEvaluators.number[0]) ExprFillEvaluatorSlots();
  // A type outside 1..4 falls back to type 1's evaluator.
  return gExprEvaluators.number[type >= 1 && type <= 4 ? type - 1 : 0];
}
ExprRealEval ExprRealEvaluator(uint32_t type) {
  if (!gExprEvaluators.number[0]) ExprFillEvaluatorSlots();
  return gExprEvaluators.real[type >= 1 && type <= 4 ? type - 1 : 0];
}
ExprTextEval ExprTextEvaluator(uint32_t type) {
  if (!gExprEvaluators.number[0]) ExprFillEvaluatorSlots();
  return gExprEvaluators.text[type >= 1 && type <= 4 ? type - 1 : 0];
}

size_t ExprStringLiteral(const uint8_t* p, uint16_t n, char* buf) {
  size_t out = 0;
  const size_t limit = kExprTextSize - 1;
  if (n > 0) {
    // The first byte is the delimiter. Copying stops at its next unescaped occurrence or at
    // kExprTextSize - 1 bytes.
    const uint8_t delimiter = p[0];
    for (size_t i = 1; i < n && out < limit; ++i) {
      uint8_t c = p[i];
      if (c == delimiter) break;
      // A Shift-JIS lead byte is copied together with its trail byte, so a trail byte equal to the
      // delimiter or a backslash is not taken as one. A pair that would not fit ends the copy.
      if (SjisIsLead(c)) {
        if (i + 1 >= n || out + 2 > limit) break;
        buf[out++] = static_cast<char>(c);
        buf[out++] = static_cast<char>(p[++i]);
        continue;
      }
      if (c == '\\' && i + 1 < n) {
        uint8_t e = p[++i];
        // \n and \t become control characters, and any other escaped byte stands for itself: the
        // operand 'a\nb' gives a, newline, b.
        buf[out++] = e == 'n' ? '\n' : e == 't' ? '\t' : static_cast<char>(e);
        continue;
      }
      buf[out++] = static_cast<char>(c);
    }
  }
  buf[out] = '\0';
  return out;
}

int ExprPushString(uint32_t entry, const char* text, size_t length) {
  // Only entries 1..kExprStackSize are accepted.
  if (entry == 0 || entry > static_cast<uint32_t>(kExprStackSize)) return -1;
  return MakeText(entry, text, length);
}

int64_t ExprParseHexDigits(const char* text, size_t length) {
  // Up to 16 hex digits fit in 64 bits. An empty text or any bad digit gives -1.
  if (length == 0 || length > 16) return -1;
  uint64_t v = 0;
  for (size_t i = 0; i < length; ++i) {
    int d = HexValue(text[i]);
    if (d < 0) return -1;
    // For example "1A" gives 1*16 + 10 = 26.
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return static_cast<int64_t>(v);
}

int64_t ExprParseHexUpper(const char* text) {
  size_t n = std::strlen(text);
  // Lowercase a–f is rejected, so "1a" gives -1 while "1A" gives 26.
  for (size_t i = 0; i < n; ++i)
    if (text[i] >= 'a' && text[i] <= 'f') return -1;
  return ExprParseHexDigits(text, n);
}

void ExprHexToDecimalText(const char* hex, char* out, size_t out_size) {
  if (out_size == 0) return;
  // "1A" gives "26"; an invalid text prints "-1".
  std::snprintf(out, out_size, "%" PRId64, ExprParseHexDigits(hex, std::strlen(hex)));
}
