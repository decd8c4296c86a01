// The task machine: task records, the dispatcher's state, the decoded-argument
// arrays that every command handler reads, and the operator functions that apply
// a script's assignment operator to a current value.
#pragma once
#include <array>
#include <cstdint>

#include "script/flow.h"
#include "script/script_format.h"
#include "script/script_tables.h"

struct ObjectNode;

// ---- TaskRecord ----------------------------------------------------------------
inline constexpr int kTaskParams = 16;

// The IF and LOOP frames live in the record (a jump into a deeper block always
// finds one); the larger call frames are allocated on first use.
struct TaskRecord {
  uint64_t last_run_step;
  uint8_t system_task;  // 1 for "SYSTEM": it cannot delete itself
  uint8_t text_reset;   // reset the message text before the next turn
  uint32_t end_word;    // the last end-of-text command's first argument
  uint32_t end_length;
  uint8_t enable_a, enable_b;  // runs only when (a & b) != 0
  uint32_t wait_frames;
  uint32_t wake_time;  // PlatTimeMs value; 0 = none
  uint32_t next_command;
  // The view of the script the task is in, copied whenever it enters one.
  HandlerPair* handlers;
  uint16_t* values;
  uint8_t* arg_counts;
  uint8_t** arg_ptrs;
  uint8_t* expr_block;
  const uint8_t* line_block;
  uint32_t command_count;  // kept beside the view: the next index is checked against it
  const ScriptRecord* script_record;
  const CommandPlan* plans;  // the script's command plans, or null
  uint16_t script;
  int8_t if_depth;
  IfFrame if_frames[kMaxBlockDepth];
  int8_t call_depth;
  CallFrame* call_frames[kMaxBlockDepth];
  int8_t loop_depth;
  LoopFrame loop_frames[kMaxBlockDepth];
  int64_t param_int[kTaskParams];
  double param_real[kTaskParams];
  char* param_text[kTaskParams];
};

// Allocates a zero-filled task record with both enable bytes 1 and attaches it to
// the node: 0, or -1 after 100010.
int ObjAttachTaskPayload(ObjectNode* node);
// Points a task at command `position` of script `script` (loading it): 0, or -1
// when the script cannot be entered (the loader has reported why).
int VmTaskEnterScript(TaskRecord* task, uint32_t script, uint32_t position);
// The same for a move that mostly stays in the script the task is in (calls,
// returns and jumps): then only the position changes.
inline int VmTaskMoveTo(TaskRecord* task, uint32_t script, uint32_t position) {
  const uint32_t n = script & 0xFFFF;
  const ScriptRecord* rec = task->script_record;
  if (rec && n == task->script && n < gTables.list_count && gTables.script_records &&
      gTables.script_records[n] == rec && rec->state == 1) {
    task->next_command = position;
    return 0;
  }
  return VmTaskEnterScript(task, script, position);
}
// Points the "SYSTEM" task at "SYSTEM_START" (after ScriptStart): 0, or -1.
int VmStartSystemTask();

// ---- VmState -------------------------------------------------------------------------
inline constexpr size_t kOptionByteCount = 121;
struct VmState {
  int64_t rerun_mark;        // order below which the next pass runs tasks again; 0 = none
  TaskRecord* current_task;  // the task being run
  ObjectNode* current_node;  // and its node
  uint32_t instruction;      // index of the command being executed
  uint8_t turn_result;
  uint8_t keep_running;  // never pause
  uint32_t pause_start;
  uint64_t guard_commands;
  uint8_t guard_corners;
  int32_t pass_depth;  // task-tree passes nested inside one another
  // The command option table (121 bytes, every byte 1 at start) that the option
  // command sets and other commands consult.
  std::array<uint8_t, kOptionByteCount> option_bytes = [] {
    std::array<uint8_t, kOptionByteCount> a{};
    a.fill(1);
    return a;
  }();
};
extern VmState gVm;

// The script location for error reports (the running task's file and line).
bool VmErrLocation(struct ErrScriptLocation* where);
// Clears the dispatcher's state and the pause (start-up and tests).
void VmResetState();

// ---- Decoded arguments ------------------------------------------------------------------
// Positions are 1-based in the order of the command's compiled arguments; ids run
// up to kMaxArgId. A command carries at most 255 arguments.
inline constexpr int kArgIdSlots = kMaxArgId + 1;
inline constexpr int kArgPositions = 256;
inline constexpr int kArgTextSize = 4096;

// What the argument decoder fills for the running command and every handler
// reads, by position (index_by_id gives the position of an id, 0 = absent).
struct DecodedArgs {
  uint8_t index_by_id[kArgIdSlots];
  uint8_t count;
  uint8_t ids[kArgPositions];
  uint32_t types[kArgPositions];
  uint32_t ops[kArgPositions];
  uint32_t lengths[kArgPositions];
  uint32_t offsets[kArgPositions];
  int64_t ints[kArgPositions];
  char* strings[kArgPositions];  // kArgTextSize-byte buffers, made on first use and kept
  const uint8_t* raw_expr[kArgPositions];
  uint32_t var_id[kArgPositions];
  int64_t var_index[kArgPositions];
  uint8_t var_ref_flag[kArgPositions];
  uint8_t var_named[kArgPositions];  // 1 when this argument's expression named a variable
};
extern DecodedArgs gArgs;

// Decodes the running command's arguments by slot's modes and check kinds: 0, or
// -1 after reporting the first failed check.
int VmDecodeArgs(int slot);
// Position of argument id (0 when absent).
inline int VmArgPos(int id) { return id >= 0 && id < kArgIdSlots ? gArgs.index_by_id[id] : 0; }
// The variable element that argument id named in this decode, for commands that
// write a result there: false when the argument is absent or its expression made
// no variable reference (a literal), so nothing may be written.
bool VmArgTarget(int id, uint32_t* var, int64_t* element);
// The running command's i-th (0-based) argument record, or null.
const uint8_t* VmCurrentArg(uint32_t i);
// The running command's expression at offset/length, or null when it does not fit.
const uint8_t* VmCurrentExpr(uint32_t offset, uint32_t length);

// op 0 set, 1 add, 2 subtract, 3 multiply, 4 divide (a zero divisor keeps the
// value); other ops keep it. Arithmetic wraps.
int64_t VmApplyOp(uint32_t op, int64_t current, int64_t operand);
int64_t VmApplyOpClamp(uint32_t op, int64_t current, int64_t operand, int64_t minimum, int64_t maximum);
int64_t VmApplyOpFloor(uint32_t op, int64_t current, int64_t operand, int64_t minimum);

// ---- Wrapping arithmetic ------------------------------------------------------------------
inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Truncating division; INT64_MIN / -1 wraps to INT64_MIN. b must not be 0.
inline int64_t WrapDiv(int64_t a, int64_t b) { return b == -1 ? WrapSub(0, a) : a / b; }
// Remainder with the dividend's sign; % -1 is 0. b must not be 0.
inline int64_t WrapMod(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
// A real truncated toward zero: NaN gives 0, values beyond the range saturate.
inline int64_t RealToInt(double v) {
  if (v != v) return 0;
  if (v >= 9223372036854775808.0) return INT64_MAX;
  if (v < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}
