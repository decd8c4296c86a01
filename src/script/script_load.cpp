// Loading of one compiled script: the file image is unscrambled, checked against
// its own size, its commands are bound to their handlers, and jumps and calls
// with a constant label name get the label's index once, at load.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "common/sjis.h"
#include "core/error_report.h"
#include "resource/resource.h"
#include "script/command_plan.h"
#include "script/command_table.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "script/variables.h"

namespace {
// A loaded script: its record and everything the record points into.
struct ScriptStorage {
  ScriptRecord record{};
  std::vector<uint8_t> image;
  std::vector<CmdHandler> handlers[2];
  HandlerPair pair{};
  std::vector<uint16_t> values;
  std::vector<uint8_t> counts;
  std::vector<uint8_t*> args;
  ScriptPlans plans;
};

std::vector<ScriptRecord*> gRecordTable;
std::vector<std::unique_ptr<ScriptStorage>> gStorage;

// Outcome of reading a label name at load.
enum ConstText { kTextConstant, kTextVariable, kTextOther };

// A text of at most 4095 bytes, as the evaluator's string slots hold.
constexpr size_t kTextMax = 4095;

// The text of an 'M' item: delimiter, text, delimiter, with backslash escapes.
std::string StringItemText(const uint8_t* operand, size_t n) {
  std::string text;
  if (n == 0) return text;
  uint8_t delimiter = operand[0];
  for (size_t i = 1; i < n && text.size() < kTextMax; ++i) {
    uint8_t c = operand[i];
    if (c == delimiter) break;
    if (SjisIsLead(c) && i + 1 < n) {
      text += static_cast<char>(c);
      text += static_cast<char>(operand[++i]);
      continue;
    }
    if (c == '\\' && i + 1 < n) {
      uint8_t e = operand[++i];
      text += e == 'n' ? '\n' : e == 't' ? '\t' : static_cast<char>(e);
      continue;
    }
    text += static_cast<char>(c);
  }
  if (text.size() > kTextMax) text.resize(kTextMax);
  return text;
}

// Evaluates a label-name expression with the variables switched off. Texts and
// their concatenation are constant; a variable reference stops the evaluation;
// any other item leaves the name to be evaluated when the command runs, which
// finds the same label.
ConstText EvalConstText(const uint8_t* expr, uint32_t length, std::string* out) {
  std::vector<std::string> stack;
  for (uint32_t i = 0; i < length;) {
    uint8_t op = expr[i];
    uint16_t n = LoadU16(expr + i + 1);
    const uint8_t* operand = expr + i + kExprItemHeader;
    i += static_cast<uint32_t>(kExprItemHeader) + n;
    switch (op) {
      case kExprString: stack.push_back(StringItemText(operand, n)); break;
      case kExprAdd:
        if (stack.size() < 2) return kTextOther;
        if (stack[stack.size() - 2].size() + stack.back().size() <= kTextMax) stack[stack.size() - 2] += stack.back();
        stack.pop_back();
        break;
      case kExprComma: break;
      case kExprVarValue:
      case kExprVarIndexed:
      case kExprVarRef: return kTextVariable;
      default: return kTextOther;
    }
  }
  if (stack.empty()) return kTextOther;
  *out = std::move(stack.front());
  return kTextConstant;
}

int32_t FindConstLabel(const uint8_t* expr_block, const uint8_t* arg) {
  std::string name;
  if (EvalConstText(expr_block + LoadU32(arg + kArgOffOffset), LoadU32(arg + kArgOffLength), &name) != kTextConstant)
    return -1;
  return LabelFind(name.c_str(), static_cast<uint32_t>(std::strlen(name.c_str())));
}

void Unscramble(uint8_t* block, uint32_t size) {
  if (static_cast<int32_t>(size) <= 0) return;
  for (uint32_t i = 0; i < size; ++i) block[i] ^= gScriptKey[i % kScriptKeySize];
}

// Records that a handler reads by position rather than through the decoder.
bool PositionalExpression(uint8_t slot, uint32_t position, uint8_t id) {
  return (slot == kSlotJump && position == 0) || (slot == kSlotCall && id == arg::call::kLabel) ||
         ((slot == kSlotIfBegin || slot == kSlotElseIf) && position == 0);
}
bool PositionalTarget(uint8_t slot, uint32_t position) {
  return (slot == kSlotIfBegin && (position == 1 || position == 2)) || (slot == kSlotElseIf && position == 1) ||
         (slot == kSlotLoopBegin && position == 1);
}
// The IF and further-branch commands read their records directly; every other
// command goes through the decoder, which evaluates modes 0 to 2.
bool DecodedByMode(uint8_t slot) { return slot != kSlotIfBegin && slot != kSlotElseIf; }

// Checks every command and argument record of an unscrambled image: 0, or -1.
int CheckCommands(const uint8_t* commands, uint32_t count, const uint8_t* args, uint64_t arg_bytes, const uint8_t* expr,
                  uint32_t expr_size) {
  uint64_t used = 0;
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t slot = commands[k * kCommandRecordSize + kCommandOffSlot];
    uint8_t argc = commands[k * kCommandRecordSize + kCommandOffArgCount];
    if (slot >= kCommandSlotCount || slot >= gTables.command_count) return -1;
    if ((slot == kSlotJump && argc < 1) || (slot == kSlotIfBegin && argc < 3) || (slot == kSlotElseIf && argc == 1) ||
        (slot == kSlotLoopBegin && argc < 2))
      return -1;
    if ((used + argc) * kArgRecordSize > arg_bytes) return -1;
    for (uint32_t j = 0; j < argc; ++j) {
      const uint8_t* a = args + (used + j) * kArgRecordSize;
      uint8_t id = a[kArgOffId];
      if (id > kMaxArgId || id >= gTables.arg_counts[slot]) return -1;
      uint32_t length = LoadU32(a + kArgOffLength);
      uint32_t offset = LoadU32(a + kArgOffOffset);
      uint8_t mode = gTables.arg_modes[slot][id];
      bool by_mode = DecodedByMode(slot);
      if (PositionalExpression(slot, j, id) || (by_mode && mode <= kArgRaw)) {
        if (static_cast<uint64_t>(offset) + length > expr_size) return -1;
        if (!ScriptExprItemsFit(expr + offset, length)) return -1;
      }
      if (PositionalTarget(slot, j) && length >= count) return -1;
    }
    used += argc;
  }
  return 0;
}

void ReportScript(ErrCodeFor<const char*> code, uint32_t script) {
  char name[32];
  std::snprintf(name, sizeof name, kScriptFileFormat, static_cast<int>(script));
  ErrReportCode(code, 1, false, name);
}
}  // namespace

bool ScriptExprItemsFit(const uint8_t* expr, uint64_t length) {
  uint64_t i = 0;
  while (i < length) {
    if (length - i < kExprItemHeader) return false;
    i += kExprItemHeader + LoadU16(expr + i + 1);
  }
  return i == length;
}

void ScriptFreeRecords() {
  gStorage.clear();
  gRecordTable.clear();
  gTables.script_records = nullptr;
}

int ScriptAllocFileTable() {
  try {
    gStorage.clear();
    gStorage.resize(gTables.list_count);
    gRecordTable.assign(gTables.list_count, nullptr);
  } catch (const std::bad_alloc&) {
    ScriptFreeRecords();
    return ErrReport(kErrOutOfMemory, 1);
  }
  gTables.script_records = gRecordTable.data();
  return 0;
}

namespace {
// The four blocks of an unscrambled image: commands, argument records,
// expressions and lines.
struct ScriptBlocks {
  uint32_t count = 0;  // commands
  uint32_t sizes[4] = {};
  uint8_t* blocks[4] = {};
};

// Reads script n's file into its storage. False after a report.
bool ReadScriptImage(ScriptStorage& s, uint32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, kScriptFileFormat, static_cast<int>(n));
  int r = ScriptReadFile(name, &s.image);
  if (r != 0) {
    ScriptReportReadFailure(name, r);
    return false;
  }
  return true;
}

// Finds the blocks inside the image (checked against its size), unscrambles
// them and checks every command and argument record. False after a report.
bool OpenBlocks(ScriptStorage& s, uint32_t n, ScriptBlocks* b) {
  ByteReader h(s.image.data(), s.image.size());
  h.Seek(kScriptOffCommandCount);
  b->count = h.U32();
  for (uint32_t& size : b->sizes) size = h.U32();
  uint64_t total = kScriptHeaderSize;
  for (uint32_t size : b->sizes) total += size;
  if (h.failed || total > s.image.size() || static_cast<uint64_t>(b->count) * kCommandRecordSize > b->sizes[0] ||
      static_cast<uint64_t>(b->count) * kLineRecordSize > b->sizes[3]) {
    ReportScript(kErrBadFile, n);
    return false;
  }
  b->blocks[0] = s.image.data() + kScriptHeaderSize;
  for (int k = 1; k < 4; ++k) b->blocks[k] = b->blocks[k - 1] + b->sizes[k - 1];
  for (int k = 0; k < 4; ++k) Unscramble(b->blocks[k], b->sizes[k]);
  if (CheckCommands(b->blocks[0], b->count, b->blocks[1], b->sizes[1], b->blocks[2], b->sizes[2]) != 0) {
    ReportScript(kErrBadFile, n);
    return false;
  }
  return true;
}

// Points the record at the storage's tables (every command first stepping
// through the general entry) and each command at its argument records.
void AttachTables(ScriptStorage& s, const ScriptBlocks& b) {
  const uint32_t count = b.count;
  s.handlers[0].assign(count, VmCommandStep);
  s.handlers[1].assign(count, nullptr);
  s.values.assign(count, 0);
  s.counts.assign(count, 0);
  s.args.assign(count, nullptr);
  s.pair.entry[0] = s.handlers[0].data();
  s.pair.entry[1] = s.handlers[1].data();
  ScriptRecord& rec = s.record;
  rec.command_count = count;
  rec.handlers = &s.pair;
  rec.values = s.values.data();
  rec.arg_counts = s.counts.data();
  rec.arg_ptrs = s.args.data();
  rec.expr_block = b.blocks[2];
  rec.expr_size = b.sizes[2];
  rec.line_block = b.blocks[3];
  const uint8_t* commands = b.blocks[0];
  size_t sum = 0;
  for (uint32_t k = 0; k < count; ++k) {
    s.args[k] = b.blocks[1] + kArgRecordSize * sum;
    sum += commands[k * kCommandRecordSize + kCommandOffArgCount];
  }
}

// A jump to a constant label name stores the label's index in place of the
// name's length.
void ResolveJumpLabel(const uint8_t* expr, uint8_t* a) {
  int32_t label = FindConstLabel(expr, a);
  if (label >= 0) {
    uint32_t stored = static_cast<uint32_t>(label) + kResolvedLabelBase;
    std::memcpy(a + kArgOffLength, &stored, 4);
  }
}

// A call's label arguments keep a constant label's index in their type and
// operator bytes, which are cleared first.
void ResolveCallLabels(const uint8_t* expr, uint8_t* args, uint8_t argc) {
  for (uint32_t j = 0; j < argc; ++j) {
    uint8_t* a = args + j * kArgRecordSize;
    if (a[kArgOffId] != arg::call::kLabel) continue;
    a[kArgOffType] = 0;
    a[kArgOffOp] = 0;
    // The index is stored in 16 bits; a label beyond them is looked up when
    // the call runs.
    int32_t label = FindConstLabel(expr, a);
    if (label > 0 && label <= 0xFFFF) {
      uint16_t stored = static_cast<uint16_t>(label);
      std::memcpy(a + kArgOffType, &stored, 2);
    }
  }
}

// Binds every command to its handler and resolves constant label names.
// Variable references cannot be read while a script loads: its variables do
// not exist yet.
void BindCommands(ScriptStorage& s, const ScriptBlocks& b) {
  const uint8_t* expr = b.blocks[2];
  ExprInitOpTable(0);
  for (uint32_t k = 0; k < b.count; ++k) {
    const uint8_t* c = b.blocks[0] + k * kCommandRecordSize;
    uint8_t slot = c[kCommandOffSlot];
    uint8_t argc = c[kCommandOffArgCount];
    s.handlers[1][k] = gCommandHandlers[slot];
    s.counts[k] = argc;
    s.values[k] = LoadU16(c + kCommandOffValue);
    if (slot == kSlotJump) ResolveJumpLabel(expr, s.args[k]);
    else if (slot == kSlotCall) ResolveCallLabels(expr, s.args[k], argc);
  }
  ExprInitOpTable(1);
}
}  // namespace

int ScriptLoad(uint32_t script) {
  uint32_t n = script & 0xFFFF;
  if (!gTables.script_records || n >= gTables.list_count) {
    ReportScript(kErrFileMissing, n);
    return 0;
  }
  if (gTables.script_records[n]) return gTables.script_records[n]->state == 1 ? 1 : 0;

  // A record whose file cannot be used stays marked, so it is neither read again
  // nor entered.
  gStorage[n] = std::make_unique<ScriptStorage>();
  ScriptStorage& s = *gStorage[n];
  ScriptRecord& rec = s.record;
  rec.state = 2;
  gTables.script_records[n] = &rec;

  ScriptBlocks b;
  if (!ReadScriptImage(s, n) || !OpenBlocks(s, n, &b)) return 0;
  AttachTables(s, b);
  BindCommands(s, b);
  if (gPlanOptions.enabled) {
    PlanBuild(&s.plans, b.blocks[0], b.count, s.args.data(), b.blocks[2], b.sizes[2], s.handlers[1].data());
    rec.plans = s.plans.commands.data();
  }
  rec.state = 1;
  VarAllocScope(static_cast<int>(n));
  return 1;
}
