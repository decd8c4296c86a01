// Structured control flow inside one task: IF blocks with their branches, leave
// and repeat; LOOP blocks with break and continue; waits; halt; the input flags.
// The compiler stores every block target (a command index) in the length field
// of an argument record, so no handler searches the script.
#include "common/bytes.h"
#include "common/error_codes.h"
#include "core/run_state.h"
#include "core/error_report.h"
#include "core/input_state.h"
#include "platform/platform.h"
#include "script/cmd_args.h"
#include "script/command_table.h"
#include "script/expr.h"
#include "script/flow.h"
#include "script/script_tables.h"
#include "script/vm.h"

namespace {

// Leave, repeat, break and continue share one argument layout.
static_assert(arg::if_leave::kLevels == arg::if_repeat::kLevels && arg::if_leave::kLevels == arg::loop_break::kLevels &&
              arg::if_leave::kLevels == arg::loop_continue::kLevels);

// The length field of the running command's argument record i (a block target).
uint32_t TargetOf(uint32_t i) {
  const uint8_t* a = VmCurrentArg(i);
  return a ? LoadU32(a + kArgOffLength) : 0;
}

// Evaluates the running command's argument record i with the number evaluator of
// its value type.
int64_t ConditionOf(uint32_t i) {
  const uint8_t* a = VmCurrentArg(i);
  if (!a) return 0;
  uint32_t length = LoadU32(a + kArgOffLength);
  const uint8_t* expr = VmCurrentExpr(LoadU32(a + kArgOffOffset), length);
  if (!expr) return 0;
  return ExprNumberEvaluator(a[kArgOffType])(expr, length);
}

void JumpTo(uint32_t index) { gVm.current_task->next_command = index; }

int NestingTooDeep(int slot) {
  return ErrReportScriptF(kErrNestTooDeep, 1, {CommandName(slot), CommandName(slot), kMaxBlockDepth});
}
int NoOpenBlock(int slot, int block_slot) {
  return ErrReportScriptF(kErrNoOpenBlock, 1, {CommandName(slot), CommandName(slot), CommandName(block_slot)});
}

// The level count N of leave, repeat, break and continue (1 when absent).
int64_t LevelsArg() {
  int pos = VmArgPos(arg::if_leave::kLevels);
  return pos ? gArgs.ints[pos] : 1;
}

}  // namespace

// ---- IF blocks -------------------------------------------------------------------------
int CmdIfBegin(const CmdArgs& /*args*/) {
  TaskRecord* t = gVm.current_task;
  int d = t->if_depth;
  // Refused before the frame is written: the 64th open block has no frame.
  if (d + 1 >= kMaxBlockDepth) return NestingTooDeep(kSlotIfBegin);
  IfFrame& f = t->if_frames[d];
  f.if_position = gVm.instruction;
  f.loop_depth = static_cast<uint8_t>(t->loop_depth);
  f.end_target = TargetOf(2);
  t->if_depth = static_cast<int8_t>(d + 1);
  if (ConditionOf(0) != 0) return 0;
  uint32_t next = TargetOf(1);
  JumpTo(next != 0 ? next : f.end_target);
  return 0;
}

int CmdElseIf(const CmdArgs& /*args*/) {
  TaskRecord* t = gVm.current_task;
  if (t->if_depth <= 0) return NoOpenBlock(kSlotElseIf, kSlotIfBegin);
  if (t->arg_counts[gVm.instruction] == 0) return 0;  // the last branch (else)
  if (ConditionOf(0) != 0) return 0;
  uint32_t next = TargetOf(1);
  JumpTo(next != 0 ? next : t->if_frames[t->if_depth - 1].end_target);
  return 0;
}

int CmdIfBranchEnd(const CmdArgs& /*args*/) {
  TaskRecord* t = gVm.current_task;
  if (t->if_depth <= 0) return NoOpenBlock(kSlotElseIf, kSlotIfBegin);
  JumpTo(t->if_frames[t->if_depth - 1].end_target);
  return 0;
}

namespace {
// Leave and repeat: the block N levels out, counted from the innermost (1).
int IfLevels(const CmdArgs& args, int slot, bool repeat) {
  if (args.Decode(slot)) return -1;
  TaskRecord* t = gVm.current_task;
  int64_t n = LevelsArg();
  if (n < 1) return 0;
  // A level count beyond the open blocks is refused rather than leaving a
  // negative depth behind.
  if (n > t->if_depth) return NoOpenBlock(slot, kSlotIfBegin);
  int target = t->if_depth - static_cast<int>(n) + 1;  // 1-based block number
  const IfFrame& f = t->if_frames[target - 1];
  t->loop_depth = static_cast<int8_t>(f.loop_depth);
  if (repeat) {
    t->if_depth = static_cast<int8_t>(target - 1);  // the IF command opens it again
    JumpTo(f.if_position);
  } else {
    t->if_depth = static_cast<int8_t>(target);  // its end command closes it
    JumpTo(f.end_target);
  }
  return 0;
}
}  // namespace

int CmdIfLeave(const CmdArgs& args) { return IfLevels(args, kSlotIfLeave, false); }
int CmdIfRepeat(const CmdArgs& args) { return IfLevels(args, kSlotIfRepeat, true); }

int CmdIfEnd(const CmdArgs& /*args*/) {
  TaskRecord* t = gVm.current_task;
  if (t->if_depth <= 0) return NoOpenBlock(kSlotIfEnd, kSlotIfBegin);
  t->if_depth = static_cast<int8_t>(t->if_depth - 1);
  t->if_frames[t->if_depth].end_target = 0;
  return 0;
}

// ---- LOOP blocks -----------------------------------------------------------------------
int CmdLoopBegin(const CmdArgs& args) {
  if (args.Decode(kSlotLoopBegin)) return -1;
  TaskRecord* t = gVm.current_task;
  int d = t->loop_depth;
  if (d + 1 >= kMaxBlockDepth) return NestingTooDeep(kSlotLoopBegin);
  int pos = VmArgPos(arg::loop_begin::kCount);
  LoopFrame& f = t->loop_frames[d];
  f.body_start = gVm.instruction + 1;
  f.if_depth = static_cast<uint8_t>(t->if_depth);
  f.end_target = TargetOf(1);
  f.counter = 1;
  f.count = pos ? gArgs.ints[pos] : -1;
  t->loop_depth = static_cast<int8_t>(d + 1);
  if (f.count == 0) {
    // The end command closes the loop without running the body.
    f.counter = 0;
    JumpTo(f.end_target);
  }
  return 0;
}

int CmdLoopEnd(const CmdArgs& /*args*/) {
  TaskRecord* t = gVm.current_task;
  if (t->loop_depth <= 0) return ErrReportScript(kErrLoopEndUnopened, 1);
  LoopFrame& f = t->loop_frames[t->loop_depth - 1];
  if (f.count == -1) {
    ++f.counter;
    JumpTo(f.body_start);
    return 0;
  }
  if (f.counter >= f.count) {
    t->loop_depth = static_cast<int8_t>(t->loop_depth - 1);
    f.counter = 0;
    f.count = 0;
    f.body_start = 0;
    return 0;
  }
  ++f.counter;
  JumpTo(f.body_start);
  t->if_depth = static_cast<int8_t>(f.if_depth);
  return 0;
}

namespace {
int LoopLevels(const CmdArgs& args, int slot, bool brk) {
  if (args.Decode(slot)) return -1;
  TaskRecord* t = gVm.current_task;
  int64_t n = LevelsArg();
  if (n < 1) return 0;
  if (n > t->loop_depth) return NoOpenBlock(slot, kSlotLoopBegin);
  int target = t->loop_depth - static_cast<int>(n) + 1;
  LoopFrame& f = t->loop_frames[target - 1];
  t->loop_depth = static_cast<int8_t>(target);
  t->if_depth = static_cast<int8_t>(f.if_depth);
  if (brk) {
    // Its end command then closes the loop.
    f.counter = 0;
    f.count = 0;
  }
  JumpTo(f.end_target);
  return 0;
}
}  // namespace

int CmdLoopBreak(const CmdArgs& args) { return LoopLevels(args, kSlotLoopBreak, true); }
int CmdLoopContinue(const CmdArgs& args) { return LoopLevels(args, kSlotLoopContinue, false); }

// ---- Waits, halt, input flags --------------------------------------------------------------
int CmdWait(const CmdArgs& args) {
  if (args.Decode(kSlotWait)) return -1;
  TaskRecord* t = gVm.current_task;
  int frames = VmArgPos(arg::wait::kFrames), ms = VmArgPos(arg::wait::kMs);
  if (frames && gArgs.ints[frames] != 0) {
    t->wait_frames = static_cast<uint32_t>(gArgs.ints[frames]);
    return -1;
  }
  if (ms && gArgs.ints[ms] != 0) {
    uint32_t wake = PlatTimeMs() + static_cast<uint32_t>(gArgs.ints[ms]);
    // 0 means "no wake time"; a sum that wraps onto it waits one millisecond longer.
    t->wake_time = wake != 0 ? wake : 1;
    return -1;
  }
  return 0;
}

int CmdHalt(const CmdArgs& args) {
  if (args.Decode(kSlotHalt)) return -1;
  int mode = VmArgPos(arg::halt::kMode);
  // A non-zero exit mode starts the executable again after shutdown.
  gRun.restart_request = mode && gArgs.ints[mode] != 0 ? 1 : 0;
  AppRequestQuit();
  return 0;
}

int CmdInputFlags(const CmdArgs& args) {
  if (args.Decode(kSlotInputFlags)) return -1;
  // The keys switch gates the per-key state machines of the poll: the mouse keys
  // and the keyboard keys alike.
  if (int p = VmArgPos(arg::input_flags::kKeys)) {
    gInput.switches.mouse = static_cast<uint8_t>(gArgs.ints[p]);
    gInput.switches.keyboard = static_cast<uint8_t>(gArgs.ints[p]);
  }
  if (int p = VmArgPos(arg::input_flags::kJoystick)) gInput.switches.joysticks = static_cast<uint8_t>(gArgs.ints[p]);
  if (int p = VmArgPos(arg::input_flags::kCursor)) {
    uint8_t shown = static_cast<uint8_t>(gArgs.ints[p]);
    if (gInput.cursor.shown == 1 && shown == 0) gInput.cursor.request = 2;
    if (gInput.cursor.shown == 0 && shown == 1) gInput.cursor.request = 1;
    gInput.cursor.shown = shown;
  }
  return 0;
}
