// The commands that compute: assignment with compound operators, the three array
// declarations, the math command, the four-value computation, the frame rate,
// text information and printing a value into the message text.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/bytes.h"
#include "common/crc32.h"
#include "common/error_codes.h"
#include "common/sjis.h"
#include "core/run_state.h"
#include "core/error_report.h"
#include "core/frame_clock.h"
#include "core/input_state.h"
#include "core/window_context.h"
#include "script/cmd_args.h"
#include "script/text_buffer.h"
#include "platform/platform.h"
#include "script/calc.h"
#include "script/command_table.h"
#include "script/expr.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "script/system_vars.h"
#include "script/var_store.h"
#include "script/vm.h"

namespace {

// The three declarations share one argument layout.
static_assert(arg::var_dim::kVar == arg::var_declare::kVar && arg::var_dim::kVar == arg::var_declare_expr::kVar &&
              arg::var_dim::kDefault == arg::var_declare::kDefault &&
              arg::var_dim::kDefault == arg::var_declare_expr::kDefault);

// An argument record of the running command by id (the first with that id).
const uint8_t* ArgById(uint8_t id) {
  // Walks the records from index 0 until VmCurrentArg returns null, so a command that has no
  // record with that id gives nullptr. CmdAssign then falls back to the positional records.
  for (uint32_t i = 0;; ++i) {
    const uint8_t* a = VmCurrentArg(i);
    if (!a) return nullptr;
    if (a[kArgOffId] == id) return a;
  }
}

// One expression together with the value type that picks its evaluator and the operator byte from
// the same record. A null expr always comes with length 0.
struct ExprRef {
  const uint8_t* expr;
  uint32_t length;
  uint32_t type;
  uint32_t op;
};
// Reads type, operator, offset and length from the record. When VmCurrentExpr rejects the span,
// the length is zeroed too, so expr and length never disagree. A null record gives the default:
// integer type, op 0, no expression.
ExprRef RefOf(const uint8_t* a) {
  ExprRef r{nullptr, 0, kValueInt, 0};
  if (!a) return r;
  r.type = a[kArgOffType];
  r.op = a[kArgOffOp];
  uint32_t length = LoadU32(a + kArgOffLength);
  r.expr = VmCurrentExpr(LoadU32(a + kArgOffOffset), length);
  r.length = r.expr ? length : 0;
  return r;
}
// The raw expression of decoded argument id.
ExprRef RawArg(int id) {
  // Builds the same shape from the decoded argument tables instead of the raw record. An absent
  // argument (position 0) yields the empty integer reference.
  int p = VmArgPos(id);
  ExprRef r{nullptr, 0, kValueInt, 0};
  if (!p) return r;
  r.expr = gArgs.raw_expr[p];
  r.length = r.expr ? gArgs.lengths[p] : 0;
  r.type = gArgs.types[p];
  r.op = gArgs.ops[p];
  return r;
}
// Each evaluator is looked up from the reference's value type, so one expression can be read as a
// number, a real or a text.
int64_t EvalInt(const ExprRef& r) { return ExprNumberEvaluator(r.type)(r.expr, r.length); }
double EvalReal(const ExprRef& r) { return ExprRealEvaluator(r.type)(r.expr, r.length); }
// The buffer is cleared first, so an evaluator that writes nothing leaves empty text. Callers use
// the returned count as the text's byte length.
uint32_t EvalText(const ExprRef& r, char* buffer) {
  buffer[0] = '\0';
  return ExprTextEvaluator(r.type)(buffer, r.expr, r.length);
}

// A per-key frame counter only takes a value that fits the key's state: frames
// since release (negative) for a key that is up, frames held for one that is down.
void VarFlagHelper(int64_t* counter, int key, int64_t value) {
  // Example: a key that is down and given 5 stores 5, but given -3 it stores 0. A key that is up
  // and given -3 stores -3. A value of 0 stores 0 in both states.
  const bool down = gInput.key_state[key] != 0;
  if ((down && value > 0) || (!down && value < 0)) *counter = value;
  else *counter = 0;
}

// Writes a value into the engine state behind a numeric system variable.
int AssignSystem(uint32_t id, int64_t e, uint32_t op, int64_t value) {
  // Only the ids below and the key ranges in the default case take a value; any other id is
  // reported as not assignable. Ids 50 and 53 are the only ones that use op.
  switch (id) {
    case 15: {
      // The dropped-file list is only ever shortened, under the global lock. A negative value, or
      // one at or above its size, leaves the list alone, so assigning 0 empties a non-empty list.
      std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
      if (value >= 0 && static_cast<uint64_t>(value) < gWinRecords.dropped_files.size())
        gWinRecords.dropped_files.resize(static_cast<size_t>(value));
      return 0;
    }
    case 50: {
      // Applies the operator to the variable the expression code last recorded as indirect, and
      // only when that is an integer variable. An operator code of 9 or more changes nothing.
      const uint32_t v = gExpr.indirect_var;
      const VariableRecord* rec = VarRecord(v);
      if (!rec || rec->type != kVarInt) return ErrReportScript(kErrNotInteger, 1);
      if (op < 9) gVarOpTable[op](v, e, value, 0);
      return 0;
    }
    case 53: SysVarSetCallInt(e, op, value); return 0;
    case 117: gWinRecords.events.maximise_request = static_cast<uint8_t>(value); return 0;
    case 118: gWinRecords.events.move_request = static_cast<uint8_t>(value); return 0;
    case 119: gWinRecords.events.close_request = static_cast<uint8_t>(value); return 0;
    case 120: gWinRecords.events.caption_dblclick_request = static_cast<uint8_t>(value); return 0;
    case 132: gWinRecords.events.last_menu_command = value; return 0;
    case 144:
      // The element selects the key. Element 0, and any element at kKeyCount or above, changes
      // nothing.
      if (e >= 1 && e < kKeyCount) VarFlagHelper(&gInput.key_frames[e], static_cast<int>(e), value);
      return 0;
    case 145: gWinRecords.events.last_key = static_cast<uint32_t>(value); return 0;
    case 146: gWinRecords.events.mouse_button = static_cast<uint32_t>(value); return 0;
    default: {
      // The per-key frame counters and press counts, one key per id or grouped by
      // element; an element that names no key changes nothing.
      const int family = id >= 147 && id <= 414 ? SysVarKeyFamily(id) : -1;
      // Ids outside 147..414, and ids that SysVarKeyFamily maps below 0, are reported. Family 0
      // writes are filtered through VarFlagHelper; other families store the value unfiltered as a
      // press count.
      if (family < 0) return ErrReportScript(kErrSystemNotAssignable, 1);
      const int key = SysVarKeyNumber(id, e);
      if (key < 0 || key >= kKeyCount) return 0;
      if (family == 0) VarFlagHelper(&gInput.key_frames[key], key, value);
      else gInput.key_presses[key] = value;
      return 0;
    }
  }
}

int Declare(const CmdArgs& args, int slot, uint8_t type) {
  if (args.Decode(slot)) return -1;
  // The target is evaluated in reference-only mode, so the evaluator records the variable id and
  // its index list instead of reading an element. Those indexes become the new dimensions: indexes
  // 4 and 3 give count 2 and dimensions {4,3}.
  ExprRef target = RawArg(arg::var_dim::kVar);
  gExpr.reference_only = 1;
  gExpr.reference_made = 0;
  EvalInt(target);
  // The flag is cleared before the result is checked, so a failed evaluation does not leave it set
  // for the next expression.
  gExpr.reference_only = 0;
  if (gExpr.result != 0) return -1;
  // A target that names no variable leaves every variable alone.
  if (!gExpr.reference_made) return ErrReportScript(kErrVarIdRange, 1);
  const uint32_t id = gExpr.last_var_id;
  VariableRecord* rec = VarRecord(id);
  if (!rec) return ErrReportScript(kErrVarIdRange, 1);
  const uint32_t count = gExpr.index_count;
  // Between 1 and kMaxDimensions indexes are accepted. They are copied out before the default
  // value's own evaluation can change gExpr.
  if (count < 1 || count > static_cast<uint32_t>(kMaxDimensions)) return ErrReportScript(kErrBadElementCount, 1);
  int64_t indexes[kMaxDimensions];
  for (uint32_t j = 0; j < count; ++j) indexes[j] = gExpr.indexes[j];
  // A refused declaration leaves the variable as it was.
  const int8_t old_count = rec->dimension_count;
  uint32_t old_dims[kMaxDimensions];
  std::memcpy(old_dims, rec->dimensions, sizeof old_dims);
  // The record already carries the new shape when the VarAlloc call runs; the unused dimension
  // slots are zeroed.
  rec->dimension_count = static_cast<int8_t>(count);
  std::memset(rec->dimensions, 0, sizeof rec->dimensions);
  for (uint32_t j = 0; j < count; ++j) rec->dimensions[j] = static_cast<uint32_t>(indexes[j]);
  ExprRef def = RawArg(arg::var_dim::kDefault);
  int result;
  // The slot fixes the type: dim allocates reals, declare allocates integers, and the expression
  // form allocates text. The default is evaluated with the matching evaluator.
  if (type == kVarReal) {
    result = VarAllocFloat(id, EvalReal(def));
  } else if (type == kVarInt) {
    result = VarAllocInt(id, EvalInt(def));
  } else {
    // A static buffer holds the default text; every text declaration reuses it.
    static char text[kExprTextSize];
    uint32_t n = EvalText(def, text);
    result = VarAllocString(id, text, n);
  }
  // A failed allocation gets the old count and dimensions back, and the command returns -1 without
  // a report of its own.
  if (result != 0) {
    rec->dimension_count = old_count;
    std::memcpy(rec->dimensions, old_dims, sizeof old_dims);
    return -1;
  }
  return 0;
}

// ---- The integer text parser ---------------------------------------------------------------
struct CalcParser {
  // One global parse state: the source copied in (at most 1023 bytes), the read position, the
  // current token, and a number token's value. A nested ExprIntParse would overwrite it.
  char source[1024];
  size_t pos;
  char token[1024];
  bool number;
  int64_t value;
};
CalcParser gCalc;

// Skips spaces and tabs. It then reads either a run of digits as one number token or any other
// single byte as its own token. A NUL or newline gives the empty token. Digits accumulate unsigned
// and wrap modulo 2^64; "12" builds 1 and then 12.
void ExprIntReadToken() {
  CalcParser& c = gCalc;
  while (c.source[c.pos] == ' ' || c.source[c.pos] == '\t') ++c.pos;
  // The flag is cleared for every token, so ExprIntCharClass stops answering 1 once the number has
  // been consumed.
  c.number = false;
  const char ch = c.source[c.pos];
  if (ch == '\0' || ch == '\n') {
    c.token[0] = '\0';
    return;
  }
  if (ch >= '0' && ch <= '9') {
    size_t n = 0;
    uint64_t v = 0;
    while (c.source[c.pos] >= '0' && c.source[c.pos] <= '9') {
      v = v * 10 + static_cast<uint64_t>(c.source[c.pos] - '0');
      if (n + 1 < sizeof c.token) c.token[n++] = c.source[c.pos];
      ++c.pos;
    }
    c.token[n] = '\0';
    c.number = true;
    c.value = static_cast<int64_t>(v);
    return;
  }
  c.token[0] = ch;
  c.token[1] = '\0';
  ++c.pos;
}

// The class of the current token: 0 end, 1 number, else the byte itself.
int ExprIntCharClass() {
  // The empty token gives class 0 from its NUL byte, which matches no operator and ends every
  // loop.
  if (gCalc.number) return 1;
  return static_cast<uint8_t>(gCalc.token[0]);
}

int64_t ExprIntParseSum(int depth);

// Parses a number or a bracketed sum. Anything else, including a stray operator or a '(' at depth
// 512, gives 0 without being consumed. A missing closing bracket is tolerated.
int64_t ExprIntParseUnary(int depth) {
  if (ExprIntCharClass() == 1) {
    int64_t v = gCalc.value;
    ExprIntReadToken();
    return v;
  }
  if (ExprIntCharClass() == '(' && depth < 512) {
    ExprIntReadToken();
    int64_t v = ExprIntParseSum(depth + 1);
    if (ExprIntCharClass() == ')') ExprIntReadToken();
    return v;
  }
  return 0;
}

// Evaluates left to right. After a zero divisor, continue returns to the operator check, so 8 / 0
// * 2 gives 16.
int64_t ExprIntParseProduct(int depth) {
  int64_t v = ExprIntParseUnary(depth);
  for (;;) {
    const int c = ExprIntCharClass();
    if (c != '*' && c != '/' && c != '%') return v;
    ExprIntReadToken();
    const int64_t r = ExprIntParseUnary(depth);
    if (c == '*') v = WrapMul(v, r);
    else if (r == 0) continue;  // the left value stays
    else if (c == '/') v = WrapDiv(v, r);
    else v = WrapMod(v, r);
  }
}

// At most one leading sign is taken, and it applies to the first product only: -2 * 3 + 4 is
// -(2*3) + 4 = -2. A sign inside brackets works because each bracket starts a new sum.
int64_t ExprIntParseSum(int depth) {
  int sign = 1;
  if (ExprIntCharClass() == '+' || ExprIntCharClass() == '-') {
    if (ExprIntCharClass() == '-') sign = -1;
    ExprIntReadToken();
  }
  int64_t v = ExprIntParseProduct(depth);
  if (sign < 0) v = WrapSub(0, v);
  for (;;) {
    const int c = ExprIntCharClass();
    if (c != '+' && c != '-') return v;
    ExprIntReadToken();
    const int64_t r = ExprIntParseProduct(depth);
    v = c == '+' ? WrapAdd(v, r) : WrapSub(v, r);
  }
}

// Copies the text (truncated to fit) and loads the first token, so every parse function starts
// with a current token.
void CalcSetSource(const char* text) {
  std::snprintf(gCalc.source, sizeof gCalc.source, "%s", text);
  gCalc.pos = 0;
  ExprIntReadToken();
}

// ---- Printing into the message text ------------------------------------------------------------
int AppendMessage(const char* text, size_t n) {
  // Appends to the shared message buffer with a parallel kinds string: '2' per two-byte Shift-JIS
  // character and '1' per single byte. Control bytes, and bytes above 126 that start no pair,
  // become spaces, so "A\tB" appends "A B" with kinds "111".
  TextAppendBuffer& b = gTextAppend;
  // Both limits are checked before any byte is written, so a refused print leaves the buffer
  // unchanged.
  if (b.text_length + n > 8189) return ErrReportScript(kErrTextFull, 1);
  if (n > 1024) return ErrReportScript(kErrPrintTooLong, 1);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (SjisIsLead(c) && i + 1 < n) {
      b.text[b.text_length++] = static_cast<char>(c);
      b.text[b.text_length++] = text[++i];
      b.kinds[b.kind_count++] = '2';
      continue;
    }
    b.text[b.text_length++] = c < 32 || c > 126 ? ' ' : static_cast<char>(c);
    b.kinds[b.kind_count++] = '1';
  }
  b.text[b.text_length] = '\0';
  b.kinds[b.kind_count] = '\0';
  return 0;
}

// Stores a number into a variable element: -1 only after a report (wrong type);
// an element outside the array is left alone.
int StoreNumber(uint32_t id, int64_t e, int64_t v) {
  // A missing record stores nothing and returns 0. For integer and real variables the setter's
  // result is ignored; for any other type it is passed back.
  const VariableRecord* rec = VarRecord(id);
  if (!rec) return 0;
  if (rec->type != kVarInt && rec->type != kVarReal) return VarSetNumberElement(id, e, v);
  VarSetNumberElement(id, e, v);
  return 0;
}
int StoreReal(uint32_t id, int64_t e, double v) {
  // Follows the same pattern for a real value: only for a text variable is the setter's result
  // passed back.
  const VariableRecord* rec = VarRecord(id);
  if (!rec) return 0;
  if (rec->type == kVarText) return VarStoreX87(id, e, v);
  VarStoreX87(id, e, v);
  return 0;
}

int64_t TextCharCount(const char* s) {
  // A lead byte and its partner count as one character, and a lead byte just before the terminator
  // counts alone. For example, "A" followed by one two-byte character gives 2.
  int64_t n = 0;
  for (size_t i = 0; s[i] != '\0'; ++i, ++n)
    if (SjisIsLead(static_cast<uint8_t>(s[i])) && s[i + 1] != '\0') ++i;
  return n;
}

}  // namespace

// ---- Random numbers ------------------------------------------------------------------------------
uint32_t VmRandNext() { return static_cast<uint32_t>(gRandom()); }

int64_t ExprIntParse(const char* text) {
  // A null text parses as empty and gives 0. Trailing input the grammar does not take is ignored:
  // "3 x" gives 3.
  CalcSetSource(text ? text : "");
  return ExprIntParseSum(0);
}

int VmSetFrameRate(int64_t fps) {
  // The rate is range-checked to 1..INT32_MAX before the application call. The counters are copied
  // and cleared and the clock restamped only after the call succeeds, so a refused rate leaves the
  // clock untouched.
  if (fps < 1 || fps > INT32_MAX) return -1;
  if (AppSetFrameRate(static_cast<int32_t>(fps)) != 0) return -1;
  FrameClock& c = gFrameClock;
  c.fps_shown = c.limiter_calls;
  c.presented_shown = c.frame_counter;
  c.limiter_calls = 0;
  c.frame_counter = 0;
  c.reference_time = PlatTimeMs();
  return 0;
}

int VmComputeValue(uint32_t a, uint32_t b) {
  // A's integer elements are read on demand, while B's real elements 3..30 are copied into a local
  // array. Slots 0..2 and 31..34 stay 0, so earlier outputs are never read as inputs.
  auto A = [a](int k) { return static_cast<double>(VarGetIntElement(a, k)); };
  double B[35];
  for (int k = 0; k < 35; ++k) B[k] = k >= 3 && k <= 30 ? VarGetFloatElement(b, k) : 0.0;
  double x, y, sx, sy;
  // With A's element 7 set, B[13]=100, B[18]=50 and B[16]=200 give x = 100 - 50*200/100 = 0 and sx
  // = 200.
  if (VarGetIntElement(a, 7) != 0) {
    x = B[13] - B[18] * B[16] / 100;
    y = B[14] - B[19] * B[17] / 100;
    sx = B[16];
    sy = B[17];
  } else {
    const double z = B[5] + B[30], zx = B[20] / 100, zy = B[21] / 100;
    // The scale factors are powers of two in hundredths: an exponent sum of 0 gives 1, 100 doubles
    // the factor and -100 halves it.
    const double s1 = std::pow(2.0, (B[27] - B[8] + z) / 100);
    double s = std::pow(2.0, (B[27] - B[15] + z) / 100);
    x = ((B[6] - B[9]) - (B[3] + B[28]) * zx) * s1 + B[11] * zx + A(5) * 0.5;
    y = ((B[7] - B[10]) - (B[4] + B[29]) * zy) * s1 + B[12] * zy + A(6) * 0.5;
    // The extra offsets apply only when A's elements 1 and 2 differ. Element 4 then chooses
    // between the two forms, and the second recomputes s from B[24].
    if (VarGetIntElement(a, 1) != VarGetIntElement(a, 2)) {
      x += B[9] * s1;
      y += B[10] * s1;
      if (VarGetIntElement(a, 4) == 0) {
        x += (B[13] * zx - B[18]) * s;
        y += (B[14] * zy - B[19]) * s;
      } else {
        s = std::pow(2.0, (B[27] - B[24] + z) / 100);
        x += ((B[13] + B[22]) * zx - B[18] - B[25]) * s;
        y += ((B[14] + B[23]) * zy - B[19] - B[26]) * s;
      }
    }
    // These lines use s as it stands after the branch: the value from B[15], or the one from B[24]
    // when the second form ran.
    x += B[18] * (100 - B[16]) * s / 100;
    y += B[19] * (100 - B[17]) * s / 100;
    sx = B[16] * s;
    sy = B[17] * s;
  }
  // Results go to elements 31..34 only as far as the variable has elements. A text variable is
  // reported, and integer elements get each value rounded by nearbyint.
  const VariableRecord* rec = VarRecord(b);
  if (!rec) return 0;
  if (rec->type == kVarText) return ErrReportScript(kErrVarMismatch, 1);
  const double out[4] = {x, y, sx, sy};
  for (int k = 0; k < 4; ++k) {
    if (31 + k >= rec->element_count) break;
    if (rec->type == kVarInt) VarSetNumberElement(b, 31 + k, RealToInt(std::nearbyint(out[k])));
    else VarStoreX87(b, 31 + k, out[k]);
  }
  return 0;
}

// ---- Handlers --------------------------------------------------------------------------------------
namespace {
// The element an assignment writes, or the whole variable.
struct AssignTarget {
  bool found = false;  // false: the target names no variable (a damaged file) and nothing is written
  uint32_t id = 0;
  int64_t element = 0;
  bool whole = false;
};

// Finds the variable element the target names. A plain user variable is taken
// as it stands: evaluating it would only read the value that is about to be
// replaced. 0, or -1 when the target's evaluation failed (reported).
int FindAssignTarget(const ExprRef& target, AssignTarget* t) {
  // The shortcut matches only an expression that is exactly one variable-value item with a 5-byte
  // payload. Its id, read at offset 4, must be a user variable that has a record.
  if (target.length == kExprItemHeader + 5 && target.expr[0] == kExprVarValue && LoadU16(target.expr + 1) == 5 &&
      LoadU32(target.expr + 4) >= static_cast<uint32_t>(kFirstUserVariable) && VarRecord(LoadU32(target.expr + 4))) {
    t->found = true;
    t->id = LoadU32(target.expr + 4);
    t->element = 0;
    t->whole = false;
    // gExpr gets the id and element, as the evaluation path leaves them.
    gExpr.last_var_id = t->id;
    gExpr.last_element = 0;
    return 0;
  }
  gExpr.reference_made = 0;
  EvalInt(target);
  if (gExpr.result != 0) return -1;
  // An evaluation that made no reference returns with found still false, and the caller writes
  // nothing.
  if (!gExpr.reference_made) return 0;
  t->found = true;
  t->id = gExpr.last_var_id;
  t->element = gExpr.last_element;
  t->whole = gExpr.whole_variable != 0;
  return 0;
}

// The whole user variable made anew from the value, by the variable's type.
// A value whose evaluation failed (already reported) is stored nowhere.
int AssignWhole(uint32_t id, const VariableRecord& rec, const ExprRef& value, char* text) {
  // A whole-variable assignment ignores the operator and reallocates the variable from one value,
  // evaluated by the variable's type.
  switch (rec.type) {
    case kVarInt: {
      const int64_t v = EvalInt(value);
      if (gExpr.result != 0) return -1;
      return VarAllocInt(id, v) != 0 ? -1 : 0;
    }
    case kVarReal: {
      const double v = EvalReal(value);
      if (gExpr.result != 0) return -1;
      return VarAllocFloat(id, v) != 0 ? -1 : 0;
    }
    case kVarText: {
      uint32_t n = EvalText(value, text);
      if (gExpr.result != 0) return -1;
      return VarAllocString(id, text, n) != 0 ? -1 : 0;
    }
    default: return ErrReportScript(kErrVarMismatch, 1);
  }
}

// A text element set or appended to; an element outside the array and an
// appended text that would not fit leave it as it is.
int AssignTextElement(const VariableRecord& rec, const AssignTarget& t, uint32_t op, const ExprRef& value, char* text) {
  const int64_t e = t.element;
  // An element outside the array is dropped before the value is evaluated, so that expression is
  // not run.
  if (e < 0 || e >= rec.element_count) return 0;
  if (op == kOpSet) {
    EvalText(value, text);
    if (gExpr.result != 0) return -1;
    return VarSetStringElementChecked(t.id, e, text) != 0 ? -1 : 0;
  }
  if (op == kOpAdd) {
    uint32_t n = EvalText(value, text);
    if (gExpr.result != 0) return -1;
    const char* cur = VarStringElementPtr(t.id, e);
    if (!cur) return 0;
    size_t len = std::strlen(cur);
    // The joined text plus its terminator must fit in kExprTextSize bytes.
    if (len + n >= static_cast<size_t>(kExprTextSize)) return 0;
    static char joined[kExprTextSize];
    std::memcpy(joined, cur, len);
    std::memcpy(joined + len, text, n);
    joined[len + n] = '\0';
    return VarSetStringElementChecked(t.id, e, joined) != 0 ? -1 : 0;
  }
  // Operators other than set and append are refused for text elements.
  return ErrReportScript(kErrVarMismatch, 1);
}

// The operator applied to one element of a user variable with the value.
int AssignElement(const VariableRecord& rec, const AssignTarget& t, uint32_t op, const ExprRef& value, char* text) {
  switch (rec.type) {
    case kVarInt: {
      // Codes 0..8 index the integer row of gVarOpTable; the real row starts at 9, so real op k
      // uses entry 9 + k.
      if (op > 8) return ErrReportScript(kErrVarMismatch, 1);
      const int64_t v = EvalInt(value);
      if (gExpr.result != 0) return -1;
      gVarOpTable[op](t.id, t.element, v, 0);
      return 0;
    }
    case kVarReal: {
      if (op > 8) return ErrReportScript(kErrVarMismatch, 1);
      const double v = EvalReal(value);
      if (gExpr.result != 0) return -1;
      gVarOpTable[9 + op](t.id, t.element, 0, v);
      return 0;
    }
    case kVarText: return AssignTextElement(rec, t, op, value, text);
    default: return ErrReportScript(kErrVarMismatch, 1);
  }
}
}  // namespace

int CmdAssign(const CmdArgs& /*args*/) {
  // Records are looked up by id, with records 0 and 1 as the fallback; if either is still missing,
  // nothing happens. The operator comes from the target's record.
  const uint8_t* ta = ArgById(arg::assign::kTarget);
  const uint8_t* va = ArgById(arg::assign::kValue);
  if (!ta) ta = VmCurrentArg(0);
  if (!va) va = VmCurrentArg(1);
  if (!ta || !va) return 0;
  const ExprRef target = RefOf(ta);
  const ExprRef value = RefOf(va);
  AssignTarget t;
  if (FindAssignTarget(target, &t) != 0) return -1;
  if (!t.found) return 0;
  const uint32_t op = target.op;
  // System variables take only an integer value, written per element; a whole-variable target
  // among them is ignored.
  if (t.id < static_cast<uint32_t>(kFirstUserVariable)) {
    if (t.whole) return 0;
    const int64_t v = EvalInt(value);
    if (gExpr.result != 0) return -1;
    return AssignSystem(t.id, t.element, op, v) != 0 ? -1 : 0;
  }
  const VariableRecord* rec = VarRecord(t.id);
  if (!rec) return ErrReportScript(kErrVarMismatch, 1);
  // One static text buffer serves every text path of the assignment.
  static char text[kExprTextSize];
  return t.whole ? AssignWhole(t.id, *rec, value, text) : AssignElement(*rec, t, op, value, text);
}

int CmdVarDim(const CmdArgs& args) { return Declare(args, kSlotVarDim, kVarReal); }
int CmdVarDeclare(const CmdArgs& args) { return Declare(args, kSlotVarDeclare, kVarInt); }
int CmdVarDeclareExpr(const CmdArgs& args) { return Declare(args, kSlotVarDeclareExpr, kVarText); }

int CmdMath(const CmdArgs& args) {
  if (args.Decode(kSlotMath)) return -1;
  namespace m = arg::math;
  // The first function present in this order is the one computed.
  static const int kOrder[] = {m::kSin,   m::kCos,  m::kTan,    m::kAsin,  m::kAcos,    m::kSinh, m::kCosh,
                               m::kTanh,  m::kAtan, m::kAtan2,  m::kValue, m::kConvert, m::kExp,  m::kLog,
                               m::kLog10, m::kPow,  m::kRandom, m::kCrc,   m::kParse};
  int fn = 0;
  for (int id : kOrder)
    if (VmArgPos(id)) {
      fn = id;
      break;
    }
  uint32_t rid;
  int64_t re;
  // Nothing is stored when no function argument is present or when the result argument resolves to
  // no target.
  if (!fn || !VmArgTarget(m::kResult, &rid, &re)) return 0;
  const ExprRef a = RawArg(m::kA), b = RawArg(m::kB);
  // When the text argument is absent, an empty string is returned, so CRC and parse always receive
  // a string.
  auto text = []() -> const char* {
    int p = VmArgPos(m::kText);
    return p && gArgs.strings[p] ? gArgs.strings[p] : "";
  };
  double v = 0;
  switch (fn) {
    case m::kSin: v = std::sin(ExprEvalFloat(a.expr, a.length)); break;
    case m::kCos: v = std::cos(ExprEvalFloat(a.expr, a.length)); break;
    case m::kTan: v = std::tan(EvalReal(a)); break;
    case m::kAsin: v = std::asin(EvalReal(a)); break;
    case m::kAcos: v = std::acos(EvalReal(a)); break;
    case m::kSinh: v = std::sinh(EvalReal(a)); break;
    case m::kCosh: v = std::cosh(EvalReal(a)); break;
    case m::kTanh: v = std::tanh(EvalReal(a)); break;
    case m::kAtan: v = std::atan(EvalReal(a)); break;
    case m::kAtan2: {
      double y = EvalReal(a);
      v = std::atan2(y, EvalReal(b));
      break;
    }
    case m::kValue:
    case m::kConvert: v = EvalReal(a); break;
    case m::kExp: v = std::exp(EvalReal(a)); break;
    case m::kLog: v = std::log(EvalReal(a)); break;
    case m::kLog10: v = std::log10(EvalReal(a)); break;
    case m::kPow: {
      double x = EvalReal(a);
      v = std::pow(x, EvalReal(b));
      break;
    }
    case m::kRandom: {
      int64_t x = EvalInt(a), y = EvalInt(b);
      // The bounds are ordered first, so 5 and 1 give the range 1..5: the width is 5 and r % 5 is
      // added to 1. Over the full 64-bit range the width wraps to 0 and the raw draw is used.
      const int64_t lo = x < y ? x : y, hi = x < y ? y : x;
      // The width is counted unsigned, so a range of the whole 64 bits still works.
      const uint64_t width = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
      const uint64_t r = VmRandNext();
      const uint64_t pick = width == 0 ? r : r % width;
      return StoreNumber(rid, re, static_cast<int64_t>(static_cast<uint64_t>(lo) + pick));
    }
    case m::kCrc: {
      const char* t = text();
      // The CRC covers the text's bytes up to its terminator.
      return StoreNumber(rid, re, static_cast<int64_t>(ItemCrc32(t, std::strlen(t))));
    }
    case m::kParse: return StoreNumber(rid, re, ExprIntParse(text()));
  }
  // Every real-valued function ends here; value and convert store A as it was evaluated.
  return StoreReal(rid, re, v);
}

int CmdCalc(const CmdArgs& args) {
  if (args.Decode(kSlotCalc)) return -1;
  uint32_t va, vb;
  int64_t ea, eb;
  // Both targets must resolve, and only their variable ids are passed on; VmComputeValue chooses
  // the elements itself.
  if (!VmArgTarget(arg::calc::kA, &va, &ea) || !VmArgTarget(arg::calc::kB, &vb, &eb)) return 0;
  return VmComputeValue(va, vb) != 0 ? -1 : 0;
}

int CmdSetFrameRate(const CmdArgs& args) {
  if (args.Decode(kSlotFrameRate)) return -1;
  // A refused rate is ignored without a report, and the skip setting is applied either way.
  if (int p = VmArgPos(arg::frame_rate::kFps)) VmSetFrameRate(gArgs.ints[p]);
  if (int p = VmArgPos(arg::frame_rate::kSkip)) gFrameClock.frame_skip = static_cast<uint8_t>(gArgs.ints[p]);
  return 0;
}

int CmdStringInfo(const CmdArgs& args) {
  if (args.Decode(kSlotStringInfo)) return -1;
  namespace a = arg::string_info;
  uint32_t vid, rid;
  int64_t ve, re;
  if (!VmArgTarget(a::kVar, &vid, &ve) || !VmArgTarget(a::kResult, &rid, &re)) return 0;
  const VariableRecord* rec = VarRecord(vid);
  int query = 0;
  // The first query present, in id order, is answered.
  static_assert(a::kDim1 == a::kDims + 1 && a::kDim8 == a::kDim1 + 7 && a::kMeasure - a::kType == 14);
  for (int id = a::kType; id <= a::kMeasure; ++id)
    if (VmArgPos(id)) {
      query = id;
      break;
    }
  if (!query) return 0;
  const bool is_text = rec && rec->type == kVarText;
  auto store = [&](int64_t v) { return StoreNumber(rid, re, v); };
  auto arg_int = [](int id, int64_t def) {
    int p = VmArgPos(id);
    return p ? gArgs.ints[p] : def;
  };
  // size is the first dimension, not the element count; searches and comparisons stop at whichever
  // is smaller.
  const int64_t size = rec && rec->dimension_count >= 1 ? static_cast<int64_t>(rec->dimensions[0]) : 0;
  switch (query) {
    case a::kType: return store(rec ? rec->type : 0);
    case a::kCharlen: {
      if (!is_text) return ErrReportScript(kErrNotTextVariable, 1);
      const char* s = VarStringElementPtr(vid, ve);
      if (!s || !*s)
        return ErrReportScriptF(kErrEmptyText, 1,
                                {CommandName(kSlotStringInfo), CommandArgName(kSlotStringInfo, a::kCharlen)});
      // Stores the byte length of the first character: 2 for a Shift-JIS lead byte, otherwise 1.
      return store(SjisIsLead(static_cast<uint8_t>(s[0])) ? 2 : 1);
    }
    case a::kDims: return store(rec ? rec->dimension_count : 0);
    case a::kChars: {
      if (!is_text) return ErrReportScript(kErrNotTextVariable, 1);
      const char* s = VarStringElementPtr(vid, ve);
      return store(s ? TextCharCount(s) : 0);
    }
    case a::kSearch: {
      // Returns the first index at or after kFrom whose element equals the wanted value, or size
      // when none matches. For ints {4,7,7}, finding 7 from 0 gives 1; from 3 it gives 3.
      int64_t i = arg_int(a::kFrom, 0);
      if (i < 0) i = 0;
      if (!rec) return store(0);
      if (rec->type == kVarInt) {
        const int64_t want = arg_int(a::kFindint, 0);
        for (; i < size && i < rec->element_count; ++i)
          if (rec->ints[i] == want) return store(i);
      } else if (rec->type == kVarReal) {
        const ExprRef r = RefOf(ArgById(a::kFindreal));
        // Real elements are compared for exact equality with the evaluated value.
        const double want = r.expr ? EvalReal(r) : 0.0;
        for (; i < size && i < rec->element_count; ++i)
          if (rec->reals[i] == want) return store(i);
      } else if (rec->type == kVarText) {
        const int p = VmArgPos(a::kFindtext);
        const char* want = p && gArgs.strings[p] ? gArgs.strings[p] : "";
        for (; i < size && i < rec->element_count; ++i)
          if (std::strcmp(rec->texts[i], want) == 0) return store(i);
      }
      return store(size);
    }
    case a::kCompare: {
      if (!is_text) return ErrReportScript(kErrNotTextVariable, 1);
      const char* base = VarStringElementPtr(vid, ve);
      // Counts the elements in [from, to) whose text equals the selected element's text, and to
      // defaults to size; the selected element counts itself when it is in range.
      int64_t from = arg_int(a::kFrom, 0), to = arg_int(a::kTo, size), n = 0;
      if (from < 0) from = 0;
      for (int64_t i = from; i < to && i < size && i < rec->element_count; ++i)
        if (base && std::strcmp(rec->texts[i], base) == 0) ++n;
      return store(n);
    }
    case a::kMeasure: {
      if (!is_text) return ErrReportScript(kErrNotTextVariable, 1);
      const char* s = VarStringElementPtr(vid, ve);
      // Measure counts bytes, while chars counts characters, so a two-byte character adds 2 here
      // and 1 there.
      return store(s ? static_cast<int64_t>(std::strlen(s)) : 0);
    }
    default:
      if (query >= a::kDim1 && query <= a::kDim8) {
        // Gives the size of dimension k, or 0 for a dimension the variable does not have.
        const int k = query - a::kDim1;
        return store(rec && k < rec->dimension_count ? rec->dimensions[k] : 0);
      }
      return 0;
  }
}

int CmdPrintValue(const CmdArgs& args) {
  if (args.Decode(kSlotPrint)) return -1;
  const ExprRef r = RawArg(arg::print::kValue);
  if (!VmArgPos(arg::print::kValue)) return 0;
  static char text[kExprTextSize];
  size_t n = 0;
  // Integers are printed as signed decimal after narrowing to 32 bits, reals with six decimals,
  // and any other type as text. A failed evaluation is caught after formatting, so nothing is
  // appended then.
  switch (r.type) {
    case kValueInt: {
      int32_t v = static_cast<int32_t>(ExprEvalInt(r.expr, r.length));
      n = static_cast<size_t>(std::snprintf(text, sizeof text, "%d", v));
      break;
    }
    case kValueReal:
      n = static_cast<size_t>(std::snprintf(text, sizeof text, "%f", ExprEvalFloat(r.expr, r.length)));
      break;
    default: n = EvalText(r, text); break;
  }
  if (gExpr.result != 0) return -1;
  // snprintf returns the length it wanted, which can exceed the buffer; the clamp keeps n within
  // what was actually written.
  if (n >= sizeof text) n = sizeof text - 1;
  return AppendMessage(text, n) != 0 ? -1 : 0;
}
