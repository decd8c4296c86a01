// Loaders of the table files the script compiler writes into tvbin\, the label
// lookup, and the start of the scripts at "SYSTEM_START".
//
// Every count, length and index in these files is checked against the file's own
// size before it directs a read; a file that does not fit is refused with its
// name (901040), never read past its end.
#include <cstring>
#include <new>
#include <string>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "common/hash.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "script/command_table.h"
#include "script/script_tables.h"
#include "script/variables.h"
#include "script/vm.h"

ScriptTables gTables;

const char* CommandName(int slot) {
  return gTables.command_names && slot >= 0 && static_cast<uint32_t>(slot) < gTables.command_count &&
                 gTables.command_names[slot]
             ? gTables.command_names[slot]
             : "";
}
const char* CommandArgName(int slot, int id) {
  if (!gTables.arg_names || slot < 0 || static_cast<uint32_t>(slot) >= gTables.command_count || id < 0 ||
      id >= gTables.arg_counts[slot])
    return "";
  return gTables.arg_names[slot][id] ? gTables.arg_names[slot][id] : "";
}

void ScriptFreeRecords();  // script_load.cpp

namespace {
// The storage behind the tables above. Texts and names point into the kept file
// images; nothing here is freed before the end of the run (or ScriptFreeAll).
struct TableStore {
  std::vector<uint8_t> error_image;
  std::vector<uint8_t> command_image;
  std::vector<const char*> command_names;
  std::vector<uint8_t> arg_counts;
  // Every command's arguments, one command after another (a vector per
  // command took three allocations for each of some two hundred commands on
  // every load); the pointers below point at each command's first.
  std::vector<const char*> arg_names;
  std::vector<uint8_t> arg_modes, arg_checks;
  std::vector<const char**> arg_name_ptrs;
  std::vector<const uint8_t*> arg_mode_ptrs, arg_check_ptrs;
  std::vector<std::string> script_names;
  std::vector<char*> script_name_ptrs;
  std::vector<uint32_t> script_values;
  std::vector<uint8_t> vardef_image;
  std::vector<LabelRecord> labels;
  std::vector<char> label_names;
};
TableStore* gStore = nullptr;

TableStore& Store() {
  if (!gStore) gStore = new TableStore;
  return *gStore;
}

// Reads a table file; a missing or unreadable one is reported with its name.
bool ReadTable(const char* name, std::vector<uint8_t>* out) {
  int r = ScriptReadFile(name, out);
  if (r == 0) return true;
  ScriptReportReadFailure(name, r);
  return false;
}

int BadFile(const char* name) {
  ErrReportF(kErrBadFile, 1, {name});
  return -1;
}

// A NUL-terminated text at the reader's position, or null when no NUL is left.
const char* TakeText(ByteReader& r) {
  if (r.failed || r.pos >= r.size) {
    r.Fail();
    return nullptr;
  }
  const void* nul = std::memchr(r.data + r.pos, 0, r.size - r.pos);
  if (!nul) {
    r.Fail();
    return nullptr;
  }
  const char* text = reinterpret_cast<const char*>(r.data + r.pos);
  r.pos = static_cast<size_t>(static_cast<const uint8_t*>(nul) - r.data) + 1;
  return text;
}

int OutOfMemory() { return ErrReport(kErrOutOfMemory, 1); }
}  // namespace

int ScriptLoadErrorTexts() {
  ErrSetTextTable(nullptr, 0);
  std::vector<uint8_t> image;
  if (!ReadTable(kErrorTextFile, &image)) return -1;
  ByteReader r(image.data(), image.size());
  r.Seek(kErrTextOffCount);
  uint32_t count = r.U32();
  r.Seek(kErrTextOffEntries);
  if (r.failed) return BadFile(kErrorTextFile);
  // The table holds 256 texts; entries beyond them are not read.
  if (count > static_cast<uint32_t>(kErrTextMax)) count = kErrTextMax;
  ErrTextEntry entries[kErrTextMax];
  for (uint32_t i = 0; i < count; ++i) {
    entries[i].code = r.U32();
    entries[i].text = TakeText(r);
    if (r.failed) return BadFile(kErrorTextFile);
  }
  ErrSetTextTable(entries, static_cast<int>(count));
  return 0;
}

int ScriptLoadCommandTable() {
  std::vector<uint8_t> image;
  if (!ReadTable(kCommandTableFile, &image)) return -1;
  ByteReader r(image.data(), image.size());
  r.Seek(kCmdTableOffCount);
  uint32_t count = r.U32();
  r.Seek(kCmdTableOffEntries);
  // Each entry takes at least a NUL and a count byte.
  if (r.failed || count > r.Remaining() / 2) return BadFile(kCommandTableFile);

  TableStore fresh;
  fresh.command_names.resize(count);
  fresh.arg_counts.resize(count);
  std::vector<size_t> first(count);  // each command's first argument in the flat arrays
  for (uint32_t i = 0; i < count; ++i) {
    fresh.command_names[i] = TakeText(r);
    uint8_t args = r.U8();
    if (r.failed) return BadFile(kCommandTableFile);
    fresh.arg_counts[i] = args;
    first[i] = fresh.arg_names.size();
    for (uint8_t j = 0; j < args; ++j) {
      fresh.arg_names.push_back(TakeText(r));
      fresh.arg_modes.push_back(r.U8());
      fresh.arg_checks.push_back(r.U8());
      // The decoder indexes its table of check kinds with this byte.
      if (r.failed || fresh.arg_checks.back() >= kCheckKindCount) return BadFile(kCommandTableFile);
    }
  }
  const char* runtime_texts[kRuntimeErrorTextCount];
  for (const char*& text : runtime_texts) text = TakeText(r);
  const uint8_t* block = r.Take(kCmdTableTailBlock);
  if (r.failed) return BadFile(kCommandTableFile);

  TableStore& s = Store();
  s.command_image = std::move(image);
  s.command_names = std::move(fresh.command_names);
  s.arg_counts = std::move(fresh.arg_counts);
  s.arg_names = std::move(fresh.arg_names);
  s.arg_modes = std::move(fresh.arg_modes);
  s.arg_checks = std::move(fresh.arg_checks);
  s.arg_name_ptrs.assign(count, nullptr);
  s.arg_mode_ptrs.assign(count, nullptr);
  s.arg_check_ptrs.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    s.arg_name_ptrs[i] = s.arg_names.data() + first[i];
    s.arg_mode_ptrs[i] = s.arg_modes.data() + first[i];
    s.arg_check_ptrs[i] = s.arg_checks.data() + first[i];
  }
  gTables.command_count = count;
  gTables.command_names = s.command_names.data();
  gTables.arg_counts = s.arg_counts.data();
  gTables.arg_names = s.arg_name_ptrs.data();
  gTables.arg_modes = s.arg_mode_ptrs.data();
  gTables.arg_checks = s.arg_check_ptrs.data();
  std::memcpy(gTables.runtime_error_texts, runtime_texts, sizeof runtime_texts);
  std::memcpy(gTables.command_table_block, block, kCmdTableTailBlock);
  ScriptRegisterCommands();
  ScriptForgetNotAvailable();
  return 0;
}

int ScriptLoadInfo() {
  std::vector<uint8_t> image;
  if (!ReadTable(kScriptInfoFile, &image)) return -1;
  ByteReader r(image.data(), image.size());
  r.Seek(kInfoOffVersion);
  uint32_t version = r.U32();
  uint32_t highest = r.U32();
  uint32_t value = r.U32();
  if (r.failed) return BadFile(kScriptInfoFile);
  if (version != kScriptInfoVersion) return ErrReport(kErrScriptVersion, 1);
  // Definitions carry 16-bit ids; a larger table could never be filled and is
  // refused as the memory it would take.
  if (highest > kMaxVariableId || VarAllocTable(highest + 1) != 0) return OutOfMemory();
  gTables.info_value = value;
  return 0;
}

int ScriptLoadList() {
  std::vector<uint8_t> image;
  if (!ReadTable(kScriptListFile, &image)) return -1;
  ByteReader r(image.data(), image.size());
  r.Seek(kListOffCount);
  uint32_t count = r.U32();
  r.Seek(kListOffEntries);
  constexpr size_t kMinEntry = 4 + 4 + kListEntrySkip + 4;
  if (r.failed || count > r.Remaining() / kMinEntry) return BadFile(kScriptListFile);

  TableStore& s = Store();
  gTables.script_names = nullptr;
  gTables.list_values = nullptr;
  ScriptFreeRecords();
  gTables.list_count = count;
  if (ScriptAllocFileTable() != 0) return -1;
  s.script_names.assign(count, std::string());
  s.script_name_ptrs.assign(count, nullptr);
  s.script_values.assign(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t number = r.U32();
    uint32_t length = r.U32();
    const uint8_t* name = r.Take(length);
    r.Skip(kListEntrySkip);
    uint32_t value = r.U32();
    if (r.failed) return BadFile(kScriptListFile);
    if (number >= count) return ErrReport(kErrScriptNumber, 1);
    s.script_names[number].assign(reinterpret_cast<const char*>(name), length);
    s.script_values[i] = value;
  }
  // Scripts the list leaves out get an empty name, so that a report never
  // formats a null name.
  for (uint32_t i = 0; i < count; ++i) s.script_name_ptrs[i] = s.script_names[i].data();
  gTables.script_names = s.script_name_ptrs.data();
  gTables.list_values = s.script_values.data();
  return 0;
}

int ScriptLoadVarDefs() {
  std::vector<uint8_t> image;
  if (!ReadTable(kVarDefFile, &image)) return -1;
  ByteReader r(image.data(), image.size());
  r.Seek(kVarDefOffCount);
  uint16_t count = r.U16();
  for (uint32_t i = 0; i < count && !r.failed; ++i) {
    r.Skip(6);  // scope kind, flags, script, id
    uint8_t type = r.U8();
    uint8_t dims = r.U8();
    if (dims > kMaxDimensions) return BadFile(kVarDefFile);
    r.Skip(4u * dims);
    if (type == kVarInt || type == kVarReal) {
      r.Skip(8);
    } else if (type == kVarText) {
      uint16_t n = r.U16();
      const uint8_t* expr = r.Take(n);
      if (expr && !ScriptExprItemsFit(expr, n)) return BadFile(kVarDefFile);
    }
  }
  if (r.failed) return BadFile(kVarDefFile);
  TableStore& s = Store();
  s.vardef_image = std::move(image);
  gTables.var_defs = s.vardef_image.data();
  gTables.var_defs_size = s.vardef_image.size();
  return 0;
}

int ScriptLoadLabels() {
  std::vector<uint8_t> image;
  if (!ReadTable(kLabelFile, &image)) return -1;
  ByteReader r(image.data(), image.size());
  r.Seek(kLabelOffCount);
  uint32_t count = r.U32();
  uint32_t buckets[kLabelBucketCount];
  for (uint32_t& b : buckets) b = r.U32();
  if (r.failed || count > r.Remaining() / kLabelEntryFixed) return BadFile(kLabelFile);

  std::vector<LabelRecord> labels(count);
  std::vector<char> names;
  std::vector<size_t> name_at(count);
  names.reserve(r.Remaining());
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t length = r.U8();
    const uint8_t* name = r.Take(length);
    LabelRecord& l = labels[i];
    l.hash = r.U32();
    l.position = r.U32();
    l.script = r.U16();
    l.if_depth = r.U8();
    l.loop_depth = r.U8();
    if (r.failed) return BadFile(kLabelFile);
    // Every user of a label's depths indexes the task's 64 block frames with them.
    if (l.if_depth >= kMaxBlockDepth || l.loop_depth >= kMaxBlockDepth) return BadFile(kLabelFile);
    name_at[i] = names.size();
    names.insert(names.end(), name, name + length);
    names.push_back('\0');
  }
  TableStore& s = Store();
  s.labels = std::move(labels);
  s.label_names = std::move(names);
  for (uint32_t i = 0; i < count; ++i) s.labels[i].name = s.label_names.data() + name_at[i];
  gTables.labels = s.labels.data();
  gTables.label_count = count;
  std::memcpy(gTables.label_buckets, buckets, sizeof buckets);
  gTables.label_buckets[0] = 0;
  return 0;
}

int32_t LabelFind(const char* name, uint32_t length) {
  if (!gTables.labels) return -1;
  uint32_t h = MurmurHash2(static_cast<const void*>(name), length, 0);
  uint32_t i = gTables.label_buckets[h >> 24];
  // The labels are sorted by hash, but the scan does not stop at the bucket's
  // end: it runs on to the end of the table.
  for (; i < gTables.label_count; ++i) {
    const LabelRecord& l = gTables.labels[i];
    if (l.hash == h && std::strcmp(l.name, name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int ScriptStart() {
  gTables.system_start = SystemTaskStart{};
  if (ScriptLoadErrorTexts() != 0 || ScriptLoadCommandTable() != 0 || ScriptLoadInfo() != 0 || ScriptLoadList() != 0 ||
      ScriptLoadVarDefs() != 0 || VarAllocScope(-1) != 0 || ScriptLoadLabels() != 0)
    return 1;
  static const char kStartLabel[] = "SYSTEM_START";
  int32_t i = LabelFind(kStartLabel, sizeof kStartLabel - 1);
  if (i < 0) {
    ErrReportF(kErrLabelNotFound, 1, {kStartLabel});
    return 1;
  }
  const LabelRecord& l = gTables.labels[i];
  if (ScriptLoad(l.script) != 1) return 1;
  // The label must name a command of its script.
  if (l.position >= gTables.script_records[l.script]->command_count) {
    BadFile(kLabelFile);
    return 1;
  }
  gTables.system_start.valid = 1;
  gTables.system_start.script = l.script;
  gTables.system_start.position = l.position;
  gTables.system_start.if_depth = l.if_depth;
  gTables.system_start.loop_depth = l.loop_depth;
  gTables.system_start.label = i;
  // The "SYSTEM" task starts there (once the task tree exists).
  if (gObjTrees.task_root && VmStartSystemTask() != 0) return -1;
  return 0;
}

void ScriptFreeAll() {
  ScriptFreeRecords();
  delete gStore;
  gStore = nullptr;
  VarFreeTable();
  ErrSetTextTable(nullptr, 0);
  gTables = ScriptTables{};
}
