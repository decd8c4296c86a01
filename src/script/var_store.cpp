// The variable store. Every variable is an array of one type; its records exist
// from start-up and get their elements when the definitions (or a declaration
// command) create them. Texts live in per-element buffers that grow and never
// shrink.
#include "script/var_store.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "common/sjis.h"
#include "core/error_report.h"
#include "script/expr.h"
#include "script/script_format.h"
#include "script/script_tables.h"
#include "script/system_vars.h"
#include "script/vm.h"

// Filled by VarInitAssignOps; every entry is null until that runs, so the table must be set up
// before any operator is dispatched through it.
VarElementOp gVarOpTable[kVarOpCount] = {};

namespace {

// A null record or a negative element fails; a record never created or already freed has
// element_count 0, so every index is out of range for it.
bool InRange(const VariableRecord* rec, int64_t element) { return rec && element >= 0 && element < rec->element_count; }

// ---- Element operators -------------------------------------------------------------------
int64_t* IntSlot(uint32_t id, int64_t element) {
  // The slot exists only when the id has a record, the element is in range and the variable holds
  // integers; on a real or text variable an integer operator finds null and does nothing.
  VariableRecord* rec = VarRecord(id);
  if (!InRange(rec, element) || rec->type != kVarInt || !rec->ints) return nullptr;
  return &rec->ints[element];
}
double* RealSlot(uint32_t id, int64_t element) {
  // Same rule for double elements: an integer or text variable gives null.
  VariableRecord* rec = VarRecord(id);
  if (!InRange(rec, element) || rec->type != kVarReal || !rec->reals) return nullptr;
  return &rec->reals[element];
}

// Op is a template parameter, so each table entry is its own function and its switch keeps one
// case. The real operand is ignored. Example: a=7, b=2 with kOpDiv stores 3; with b=0 it stores 7
// unchanged.
template <int Op>
void IntOp(uint32_t id, int64_t element, int64_t b, double) {
  int64_t* p = IntSlot(id, element);
  if (!p) return;
  int64_t a = *p;
  switch (Op) {
    case kOpSet: a = b; break;
    case kOpAdd: a = WrapAdd(a, b); break;
    case kOpSub: a = WrapSub(a, b); break;
    case kOpMul: a = WrapMul(a, b); break;
    // A zero divisor keeps the old value; WrapDiv also turns INT64_MIN / -1 into INT64_MIN instead
    // of trapping.
    case kOpDiv:
      if (b != 0) a = WrapDiv(a, b);
      break;
    case kOpMod:
      if (b != 0) a = WrapMod(a, b);
      break;
    case kOpAnd: a &= b; break;
    case kOpOr: a |= b; break;
    case kOpXor: a ^= b; break;
  }
  *p = a;
}

// The double counterpart of IntOp: the integer operand is ignored and a missing or non-real slot
// changes nothing.
template <int Op>
void RealOp(uint32_t id, int64_t element, int64_t, double b) {
  double* p = RealSlot(id, element);
  if (!p) return;
  double a = *p;
  switch (Op) {
    case kOpSet: a = b; break;
    case kOpAdd: a += b; break;
    case kOpSub: a -= b; break;
    case kOpMul: a *= b; break;
    case kOpDiv:
      if (b != 0.0) a /= b;
      break;
    default: {
      // The bitwise forms work on the truncated values and store a double.
      int64_t x = RealToInt(a), y = RealToInt(b);
      // Example: a=7.9, b=3.2 truncate to 7 and 3; kOpMod gives 1, stored as 1.0. With b=0.5 the
      // divisor truncates to 0 and nothing is written.
      if (Op == kOpMod) {
        if (y == 0) return;
        x = WrapMod(x, y);
      } else if (Op == kOpAnd) {
        x &= y;
      } else if (Op == kOpOr) {
        x |= y;
      } else {
        x ^= y;
      }
      a = static_cast<double>(x);
    }
  }
  *p = a;
}

// Reads element_count to free each text, so it must run before the count is cleared, as
// VarFreeElements does.
void FreeTexts(VariableRecord* rec) {
  if (rec->texts) {
    for (int64_t i = 0; i < rec->element_count; ++i) std::free(rec->texts[i]);
  }
  std::free(rec->texts);
  std::free(rec->text_capacities);
  rec->texts = nullptr;
  rec->text_capacities = nullptr;
}

// Element count of the record's dimensions: reports and gives -1 when invalid.
int64_t CountOf(const VariableRecord* rec) {
  // No dimensions is one element (the empty product); more than nine are refused.
  if (rec->dimension_count < 0 || rec->dimension_count > kMaxDimensions) {
    ErrReportScript(kErrBadElementCount, 1);
    return -1;
  }
  // Example: dimensions {10, 20} give 200 elements.
  int64_t n = 1;
  bool too_many = false;
  for (int i = 0; i < rec->dimension_count; ++i) {
    uint32_t d = rec->dimensions[i];
    if (d == 0) {
      ErrReportScript(kErrBadElementCount, 1);
      return -1;
    }
    // Checked product: stop growing once past the limit.
    if (!too_many) {
      // Once past the limit the product stops growing, but the remaining dimensions are still
      // scanned, so a later zero dimension is reported as a bad count rather than as the limit.
      n *= d;
      if (n > kMaxElements) too_many = true;
    }
  }
  if (too_many) {
    ErrReportScriptF(kErrElementLimit, 1, {static_cast<long long>(kMaxElements)});
    return -1;
  }
  return n;
}

// Replaces the record's storage with count fresh elements of type; the old
// storage goes only when the new one stands.
template <typename Fill>
int Allocate(uint32_t id, uint8_t type, Fill fill) {
  VariableRecord* rec = VarRecord(id);
  if (!rec) return ErrReportScript(kErrVarIdRange, 1);
  int64_t count = CountOf(rec);
  if (count < 0) return -1;
  // fresh keeps the record's flags and dimensions but none of its storage, so a failed fill frees
  // only the new allocations and the record itself is untouched.
  VariableRecord fresh = *rec;
  fresh.ints = nullptr;
  fresh.reals = nullptr;
  fresh.texts = nullptr;
  fresh.text_capacities = nullptr;
  fresh.element_count = count;
  fresh.type = type;
  // Text arrays come from calloc, so slots a failed fill never reached are null and freeing them
  // is harmless.
  if (fill(&fresh) != 0) {
    VarFreeElements(&fresh);
    return ErrReport(kErrOutOfMemory, 1);
  }
  // Type, count and storage are replaced together only after the fill succeeded.
  VarFreeElements(rec);
  *rec = fresh;
  return 0;
}

// ---- Definitions -------------------------------------------------------------------------
// Walks the definition entries: select(kind, script, flags, type) says whether an
// entry is (re-)created.
template <typename Select>
int WalkDefinitions(Select select) {
  if (!gTables.var_defs) return 0;
  ByteReader r(gTables.var_defs, gTables.var_defs_size);
  r.Seek(kVarDefOffCount);
  const uint16_t entries = r.U16();
  static char scratch[kExprTextSize];
  // A short or corrupt table stops the walk with a 0 result, leaving the entries already processed
  // created.
  for (uint32_t k = 0; k < entries && !r.failed; ++k) {
    const uint8_t kind = r.U8();
    const uint8_t flags = r.U8();
    const uint16_t script = r.U16();
    const uint16_t id = r.U16();
    const uint8_t type = r.U8();
    const uint8_t dims = r.U8();
    if (r.failed) break;
    // An id beyond the table aborts the whole walk with a report, even for an entry select would
    // skip.
    if (id >= gVars.count) return ErrReport(kErrVarIdRange, 1);
    uint32_t d[256];
    // Every dimension is read even for skipped entries so the reader stays aligned on the next
    // entry; dims is a byte, so d always has room.
    for (int i = 0; i < dims; ++i) d[i] = r.U32();
    int64_t def_int = 0;
    double def_real = 0;
    const uint8_t* def_expr = nullptr;
    uint16_t def_len = 0;
    if (type == kVarInt) {
      def_int = r.I64();
    } else if (type == kVarReal) {
      def_real = r.F64();
    } else if (type == kVarText) {
      def_len = r.U16();
      // The default text is used only when it lies wholly inside the table; Skip then moves past
      // it either way.
      if (!r.failed && r.Remaining() >= def_len) def_expr = gTables.var_defs + r.pos;
      r.Skip(def_len);
    }
    if (r.failed) break;
    if (!select(kind, script, flags, type)) continue;
    VariableRecord* rec = gVars.table[id];
    // Checked only for selected entries; unselected ones with too many dimensions pass unnoticed.
    if (dims > kMaxDimensions) return ErrReport(kErrBadElementCount, 1);
    if (type < kVarInt || type > kVarText) continue;
    // Flags and dimensions are written before allocating, so on a failed allocation the record has
    // the new shape but its old storage.
    rec->flags = flags;
    rec->dimension_count = static_cast<int8_t>(dims);
    std::memset(rec->dimensions, 0, sizeof rec->dimensions);
    for (int i = 0; i < dims; ++i) rec->dimensions[i] = d[i];
    int result;
    if (type == kVarInt) {
      result = VarAllocInt(id, def_int);
    } else if (type == kVarReal) {
      result = VarAllocFloat(id, def_real);
    } else {
      // scratch is static and shared by every walk; the evaluated default's n bytes are copied
      // into each text element.
      scratch[0] = '\0';
      uint32_t n = def_expr ? ExprEvalStringInto(scratch, def_expr, def_len) : 0;
      result = VarAllocString(id, scratch, n);
    }
    // The first failed allocation ends the walk; its report is already made.
    if (result != 0) return -1;
  }
  return 0;
}

}  // namespace

// Type, flags and dimensions stay; only storage goes, and the zero count makes every later access
// out of range.
void VarFreeElements(VariableRecord* rec) {
  FreeTexts(rec);
  std::free(rec->ints);
  std::free(rec->reals);
  rec->ints = nullptr;
  rec->reals = nullptr;
  rec->element_count = 0;
}

// Both halves use the same operator order, so a real operator's index is its integer one plus 9.
void VarInitAssignOps() {
  gVarOpTable[0] = IntOp<kOpSet>;
  gVarOpTable[1] = IntOp<kOpAdd>;
  gVarOpTable[2] = IntOp<kOpSub>;
  gVarOpTable[3] = IntOp<kOpMul>;
  gVarOpTable[4] = IntOp<kOpDiv>;
  gVarOpTable[5] = IntOp<kOpMod>;
  gVarOpTable[6] = IntOp<kOpAnd>;
  gVarOpTable[7] = IntOp<kOpOr>;
  gVarOpTable[8] = IntOp<kOpXor>;
  gVarOpTable[9] = RealOp<kOpSet>;
  gVarOpTable[10] = RealOp<kOpAdd>;
  gVarOpTable[11] = RealOp<kOpSub>;
  gVarOpTable[12] = RealOp<kOpMul>;
  gVarOpTable[13] = RealOp<kOpDiv>;
  gVarOpTable[14] = RealOp<kOpMod>;
  gVarOpTable[15] = RealOp<kOpAnd>;
  gVarOpTable[16] = RealOp<kOpOr>;
  gVarOpTable[17] = RealOp<kOpXor>;
}

int64_t VarElementCount(uint32_t id) {
  VariableRecord* rec = VarRecord(id);
  if (!rec) return ErrReportScript(kErrVarIdRange, 1);
  // Recomputed from the dimensions, not read from element_count.
  return CountOf(rec);
}

int VarAllocInt(uint32_t id, int64_t value) {
  // Example: dimensions {3, 4} give 12 integers, each set to value.
  return Allocate(id, kVarInt, [&](VariableRecord* r) {
    r->ints = static_cast<int64_t*>(std::malloc(sizeof(int64_t) * static_cast<size_t>(r->element_count)));
    if (!r->ints) return -1;
    for (int64_t i = 0; i < r->element_count; ++i) r->ints[i] = value;
    return 0;
  });
}

int VarAllocFloat(uint32_t id, double value) {
  return Allocate(id, kVarReal, [&](VariableRecord* r) {
    r->reals = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(r->element_count)));
    if (!r->reals) return -1;
    for (int64_t i = 0; i < r->element_count; ++i) r->reals[i] = value;
    return 0;
  });
}

int VarAllocString(uint32_t id, const char* text, size_t length) {
  // Each element gets its own buffer of length+1 bytes holding exactly length bytes and a NUL.
  // Example: "ab" with length 2 gives 3-byte buffers.
  return Allocate(id, kVarText, [&](VariableRecord* r) {
    const size_t n = static_cast<size_t>(r->element_count);
    r->texts = static_cast<char**>(std::calloc(n, sizeof(char*)));
    r->text_capacities = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
    if (!r->texts || !r->text_capacities) return -1;
    for (size_t i = 0; i < n; ++i) {
      char* t = static_cast<char*>(std::malloc(length + 1));
      if (!t) return -1;
      std::memcpy(t, text, length);
      t[length] = '\0';
      r->texts[i] = t;
      r->text_capacities[i] = static_cast<uint32_t>(length + 1);
    }
    return 0;
  });
}

int VarAllocScope(int scope) {
  // Scope -1 selects both global kinds; any other scope selects script entries whose 16-bit script
  // number equals it, so other negative values select nothing.
  return WalkDefinitions([scope](uint8_t kind, uint16_t script, uint8_t, uint8_t) {
    if (scope == -1) return kind == kScopeGlobal || kind == kScopeGlobalKept;
    return kind == kScopeScript && script == static_cast<uint32_t>(scope);
  });
}

int VarReinitScope(int scope, uint32_t int_mask, uint32_t real_mask, uint32_t text_mask) {
  // Only the global pass re-creates anything. Flags 1..4 choose bit flags-1 of the mask for the
  // entry's type; other flags always re-create. Example: flags 3 on a real entry re-creates when
  // real_mask has bit 2 (value 4) set.
  if (scope != -1) return 0;
  return WalkDefinitions([=](uint8_t kind, uint16_t, uint8_t flags, uint8_t type) {
    if (kind != kScopeGlobal) return false;
    if (flags < 1 || flags > 4) return true;
    const uint32_t bit = 1u << (flags - 1);
    const uint32_t mask = type == kVarInt ? int_mask : type == kVarReal ? real_mask : type == kVarText ? text_mask : 0;
    return (mask & bit) != 0;
  });
}

// ---- Readers ---------------------------------------------------------------------------
int64_t VarGetIntElement(uint32_t id, int64_t element) {
  // User variables convert between kinds: a real -2.7 reads as -2; a text variable reads as 0.
  if (id < static_cast<uint32_t>(kFirstUserVariable)) return VarGetSystemValue(id, element);
  const VariableRecord* rec = VarRecord(id);
  if (!InRange(rec, element)) return 0;
  if (rec->type == kVarInt && rec->ints) return rec->ints[element];
  if (rec->type == kVarReal && rec->reals) return RealToInt(rec->reals[element]);
  return 0;
}

double VarGetFloatElement(uint32_t id, int64_t element) {
  // The indirect case in VmFetchOperand comes back here only with ids at or above
  // kFirstUserVariable, so the recursion ends.
  if (id < static_cast<uint32_t>(kFirstUserVariable)) return VmFetchOperand(id, element);
  const VariableRecord* rec = VarRecord(id);
  if (!InRange(rec, element)) return 0.0;
  if (rec->type == kVarReal && rec->reals) return rec->reals[element];
  if (rec->type == kVarInt && rec->ints) return static_cast<double>(rec->ints[element]);
  return 0.0;
}

const char* VarStringElementPtr(uint32_t id, int64_t element) {
  VariableRecord* rec = VarRecord(id);
  // Range and type are checked first, so even a system id needs a created text record.
  if (!InRange(rec, element) || rec->type != kVarText || !rec->texts) return nullptr;
  // A system id's text is refreshed on every call through a static buffer cut to kExprTextSize-1
  // bytes, then the stored copy is returned; a later write may reallocate and move that buffer.
  if (id < static_cast<uint32_t>(kFirstUserVariable)) {
    static char text[kExprTextSize];
    text[0] = '\0';
    VarGetSystemString(id, text, element);
    text[kExprTextSize - 1] = '\0';
    VarSetStringElement(id, element, text);
  }
  return rec->texts[element];
}

// ---- Writers -----------------------------------------------------------------------------
namespace {
// Stores length bytes of text and a NUL from byte `at` of a text element, whose
// first `at` bytes stay; the buffer grows to at + length + 1 bytes when smaller.
int StoreText(uint32_t id, int64_t element, size_t at, const char* text, size_t length) {
  VariableRecord* rec = VarRecord(id);
  if (!rec) return -1;
  // A missing record or bad element gives -1 without a report; only a wrong type is reported.
  if (rec->type != kVarText) return ErrReportScript(kErrVarMismatch, 1);
  if (!InRange(rec, element) || !rec->texts) return -1;
  const size_t total = at + length;
  // total+1 must fit the 32-bit capacity.
  if (total >= UINT32_MAX) return ErrReport(kErrOutOfMemory, 1);
  // Buffers only grow. Example: capacity 3 holding "ab", at 2 with "cd" gives total 4, grows to 5
  // bytes and holds "abcd".
  if (rec->text_capacities[element] < total + 1) {
    char* grown = static_cast<char*>(std::realloc(rec->texts[element], total + 1));
    if (!grown) return ErrReport(kErrOutOfMemory, 1);
    rec->texts[element] = grown;
    rec->text_capacities[element] = static_cast<uint32_t>(total + 1);
  }
  std::memmove(rec->texts[element] + at, text, length);
  // The NUL at total cuts off any longer text the buffer held before.
  rec->texts[element][total] = '\0';
  return 0;
}
}  // namespace

int VarSetStringArrayElement(uint32_t id, int64_t element, const char* text, size_t length) {
  return StoreText(id, element, 0, text, length);
}

int VarAppendStringElement(uint32_t id, int64_t element, size_t at, const char* text, size_t length) {
  return StoreText(id, element, at, text, length);
}

int VarSetStringElement(uint32_t id, int64_t element, const char* text) {
  // strlen stops at the first NUL, so the stored length is that prefix.
  return VarSetStringArrayElement(id, element, text, std::strlen(text));
}

int VarSetStringElementChecked(uint32_t id, int64_t element, const char* text) {
  return VarSetStringElement(id, element, text);
}

// An integer variable takes value as is; a real one stores it widened to double.
int VarSetNumberElement(uint32_t id, int64_t element, int64_t value) {
  VariableRecord* rec = VarRecord(id);
  if (!rec) return -1;
  if (rec->type != kVarInt && rec->type != kVarReal) return ErrReportScript(kErrVarMismatch, 1);
  if (!InRange(rec, element)) return -1;
  if (rec->type == kVarInt) rec->ints[element] = value;
  else rec->reals[element] = static_cast<double>(value);
  return 0;
}

int VarStoreX87(uint32_t id, int64_t element, double value) {
  VariableRecord* rec = VarRecord(id);
  if (!rec) return -1;
  if (rec->type == kVarText) return ErrReportScript(kErrVarMismatch, 1);
  // An uncreated record has count 0, so it gives -1 here before the type test.
  if (!InRange(rec, element)) return -1;
  // Truncated toward zero by RealToInt; NaN stores 0 and out-of-range values saturate.
  if (rec->type == kVarInt) rec->ints[element] = RealToInt(value);
  else if (rec->type == kVarReal) rec->reals[element] = value;
  else return -1;
  return 0;
}

void VarUpperSjis(char* text) {
  // A lead byte skips the byte after it, so a trail byte in the a-z range is not changed; a lead
  // byte at the very end stops the loop.
  for (size_t i = 0; text[i] != '\0'; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (SjisIsLead(c)) {
      if (text[i + 1] == '\0') break;
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 'a' + 'A');
  }
}

// ---- System variables read as doubles ------------------------------------------------------
double VmFetchOperand(uint32_t id, int64_t element) {
  // Id 10 gives the constant written; the other listed ids have their own readers, and every other
  // id is the integer system value widened.
  switch (id) {
    case 10: return 3.141592653589793;
    case 51: {
      uint32_t v = gExpr.indirect_var;
      // An indirect id below the user range reads 0.0 and records no reference; otherwise the
      // reference is noted for the caller before reading.
      if (v < static_cast<uint32_t>(kFirstUserVariable)) return 0.0;
      gExpr.last_var_id = v;
      gExpr.last_element = element;
      return VarGetFloatElement(v, element);
    }
    case 68:
      // Elements are 1-based: element 1 reads param_real[0]; 0 or beyond kTaskParams, or no
      // current task, gives 0.0.
      if (gVm.current_task && element >= 1 && element <= kTaskParams) return gVm.current_task->param_real[element - 1];
      return 0.0;
    case 54:
    case 61: return SysVarTaskReal(id, element);
    default: return static_cast<double>(VarGetSystemValue(id, element));
  }
}
