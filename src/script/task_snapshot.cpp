// The task snapshot: a task's execution state as text, so that a script can keep
// it in a text variable (and in save data) and start a task again from it. Every
// value is written as hexadecimal nibbles, most significant first, each nibble as
// a letter 'a' + nibble: a byte takes 2 letters, every other value 8.
#include <cstring>
#include <string>

#include "common/error_codes.h"
#include "core/error_report.h"
#include "script/command_table.h"
#include "script/flow.h"
#include "script/script_tables.h"
#include "script/vm.h"

namespace {

constexpr char kSnapshotMagic[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t kSnapshotNameMax = 262;

void PutValue(std::string* out, uint32_t value, int letters) {
  for (int i = letters - 1; i >= 0; --i) out->push_back(static_cast<char>('a' + ((value >> (4 * i)) & 0xF)));
}
void PutByte(std::string* out, uint32_t v) { PutValue(out, v & 0xFF, 2); }
void PutWord(std::string* out, uint32_t v) { PutValue(out, v, 8); }

// Reads letters from a NUL-ended text; any byte outside 'a'..'p' (the end of the
// text included) fails the whole snapshot.
struct LetterReader {
  const char* text;
  size_t pos = 0;
  bool failed = false;

  uint32_t Value(int letters) {
    uint32_t v = 0;
    for (int i = 0; i < letters; ++i) {
      char c = failed ? 0 : text[pos];
      if (c < 'a' || c > 'p') {
        failed = true;
        return 0;
      }
      ++pos;
      v = (v << 4) | static_cast<uint32_t>(c - 'a');
    }
    return v;
  }
  uint32_t Byte() { return Value(2); }
  uint32_t Word() { return Value(8); }
};

// The command count of a script, loading it: -1 when it cannot be loaded.
int64_t CommandCountOf(uint32_t script) {
  if (script >= gTables.list_count || !ScriptLoad(script)) return -1;
  return gTables.script_records[script]->command_count;
}

struct SavedCall {
  uint8_t if_depth, loop_depth;
  uint32_t return_position, script;
};

int Damaged() { return ErrReportScript(kErrBadSnapshot, 1); }

}  // namespace

std::string VmTaskQueryHelper(const TaskRecord* t) {
  std::string out(kSnapshotMagic, sizeof kSnapshotMagic);
  PutByte(&out, static_cast<uint8_t>(t->if_depth));
  for (int i = 0; i < t->if_depth; ++i) {
    const IfFrame& f = t->if_frames[i];
    PutByte(&out, f.loop_depth);
    PutWord(&out, f.if_position);
    PutWord(&out, f.end_target);
  }
  PutByte(&out, static_cast<uint8_t>(t->call_depth));
  for (int i = 0; i < t->call_depth; ++i) {
    const CallFrame* f = t->call_frames[i];
    PutByte(&out, f ? f->caller_if_depth : 0);
    PutByte(&out, f ? f->caller_loop_depth : 0);
    PutWord(&out, f ? f->return_position : 0);
    PutWord(&out, f ? f->caller_script : 0);
  }
  PutByte(&out, static_cast<uint8_t>(t->loop_depth));
  for (int i = 0; i < t->loop_depth; ++i) {
    const LoopFrame& f = t->loop_frames[i];
    PutByte(&out, f.if_depth);
    PutWord(&out, f.body_start);
    PutWord(&out, f.end_target);
    PutWord(&out, static_cast<uint32_t>(f.counter));
    PutWord(&out, static_cast<uint32_t>(f.count));
  }
  PutWord(&out, t->end_word);
  PutWord(&out, t->next_command);
  const char* name = t->script < gTables.list_count && gTables.script_names ? gTables.script_names[t->script] : "";
  uint32_t n = static_cast<uint32_t>(std::strlen(name));
  if (n > kSnapshotNameMax) n = kSnapshotNameMax;
  PutWord(&out, n);
  for (uint32_t i = 0; i < n; ++i) PutByte(&out, static_cast<uint8_t>(name[i]));
  return out;
}

int VmParseTaskParams(const char* text, TaskRecord* task) {
  if (!text || std::strlen(text) < sizeof kSnapshotMagic || std::memcmp(text, kSnapshotMagic, sizeof kSnapshotMagic))
    return Damaged();
  LetterReader r{text + sizeof kSnapshotMagic};

  // Everything is read and checked first; the task changes only when the whole
  // text holds.
  IfFrame ifs[kMaxBlockDepth] = {};
  SavedCall calls[kMaxBlockDepth] = {};
  LoopFrame loops[kMaxBlockDepth] = {};
  uint32_t if_depth = r.Byte();
  if (r.failed || if_depth > kMaxBlockDepth) return Damaged();
  for (uint32_t i = 0; i < if_depth; ++i) {
    ifs[i].loop_depth = static_cast<uint8_t>(r.Byte());
    ifs[i].if_position = r.Word();
    ifs[i].end_target = r.Word();
  }
  // The callee's side of the innermost call needs a frame of its own.
  uint32_t call_depth = r.Byte();
  if (r.failed || call_depth >= kMaxBlockDepth) return Damaged();
  for (uint32_t i = 0; i < call_depth; ++i) {
    calls[i].if_depth = static_cast<uint8_t>(r.Byte());
    calls[i].loop_depth = static_cast<uint8_t>(r.Byte());
    calls[i].return_position = r.Word();
    calls[i].script = r.Word();
  }
  uint32_t loop_depth = r.Byte();
  if (r.failed || loop_depth > kMaxBlockDepth) return Damaged();
  for (uint32_t i = 0; i < loop_depth; ++i) {
    loops[i].if_depth = static_cast<uint8_t>(r.Byte());
    loops[i].body_start = r.Word();
    loops[i].end_target = r.Word();
    loops[i].counter = static_cast<int32_t>(r.Word());
    loops[i].count = static_cast<int32_t>(r.Word());
  }
  uint32_t end_word = r.Word();
  uint32_t next = r.Word();
  uint32_t n = r.Word();
  if (r.failed || n > kSnapshotNameMax) return Damaged();
  char name[kSnapshotNameMax + 1];
  for (uint32_t i = 0; i < n; ++i) name[i] = static_cast<char>(r.Byte());
  name[n] = 0;
  if (r.failed) return Damaged();
  // Depths recorded in the frames must be depths a task can have.
  for (uint32_t i = 0; i < if_depth; ++i)
    if (ifs[i].loop_depth > kMaxBlockDepth) return Damaged();
  for (uint32_t i = 0; i < loop_depth; ++i)
    if (loops[i].if_depth > kMaxBlockDepth) return Damaged();
  for (uint32_t i = 0; i < call_depth; ++i)
    if (calls[i].if_depth > kMaxBlockDepth || calls[i].loop_depth > kMaxBlockDepth) return Damaged();

  // The script by its file name; a name that names no script is its own error.
  uint32_t script = gTables.list_count;
  for (uint32_t i = 0; i < gTables.list_count && gTables.script_names; ++i)
    if (gTables.script_names[i] && std::strlen(gTables.script_names[i]) == n &&
        std::memcmp(gTables.script_names[i], name, n) == 0) {
      script = i;
      break;
    }
  if (script == gTables.list_count)
    return ErrReportScriptF(kErrSnapshotScript, 1, {CommandName(kSlotTaskCreate), name});

  // Positions lie within the scripts they belong to.
  int64_t count = CommandCountOf(script);
  if (count < 0) return -1;
  if (next > count) return Damaged();
  for (uint32_t i = 0; i < if_depth; ++i)
    if (ifs[i].if_position >= count || ifs[i].end_target >= count) return Damaged();
  for (uint32_t i = 0; i < loop_depth; ++i)
    if (loops[i].body_start > count || loops[i].end_target >= count) return Damaged();
  for (uint32_t i = 0; i < call_depth; ++i) {
    if (calls[i].script > 0xFFFF) return Damaged();
    int64_t c = CommandCountOf(calls[i].script);
    if (c < 0) return Damaged();
    if (calls[i].return_position > c) return Damaged();
  }
  // Frames 0..call depth (the callee's side included) must exist before anything changes.
  for (uint32_t i = 0; i <= call_depth; ++i)
    if (!VmCallFrame(task, static_cast<int>(i))) return -1;

  if (VmTaskEnterScript(task, script, next) != 0) return -1;
  task->if_depth = static_cast<int8_t>(if_depth);
  for (uint32_t i = 0; i < if_depth; ++i) task->if_frames[i] = ifs[i];
  task->call_depth = static_cast<int8_t>(call_depth);
  for (uint32_t i = 0; i < call_depth; ++i) {
    CallFrame* f = task->call_frames[i];
    f->caller_if_depth = calls[i].if_depth;
    f->caller_loop_depth = calls[i].loop_depth;
    f->return_position = calls[i].return_position;
    f->caller_script = static_cast<uint16_t>(calls[i].script);
  }
  task->loop_depth = static_cast<int8_t>(loop_depth);
  for (uint32_t i = 0; i < loop_depth; ++i) task->loop_frames[i] = loops[i];
  task->end_word = end_word;
  return static_cast<int>(sizeof kSnapshotMagic + r.pos);
}
