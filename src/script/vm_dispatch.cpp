// The task dispatcher: every frame it walks the task tree and gives each runnable
// task a turn, running its commands through their handlers until one ends the
// turn. Also the pause while the main window is inactive and the debug guard that
// offers a forced quit when the mouse has visited the four screen corners.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/error_codes.h"
#include "platform/message_box.h"
#include "common/sjis_text.h"
#include "core/run_state.h"
#include "core/error_report.h"
#include "core/frame_clock.h"
#include "core/object_tree.h"
#include "core/settings.h"
#include "core/window_context.h"
#include "script/cmd_args.h"
#include "script/text_buffer.h"
#include "platform/messages.h"
#include "platform/plat_window.h"
#include "platform/platform.h"
#include "script/command_table.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "script/vm.h"

VmState gVm{};
ScriptPause gPause;

namespace {

// The records of the task tree's root, its unnamed group and "SYSTEM" live for the
// whole run, so the trees may be made and dropped again without freeing them.
TaskRecord gRootTasks[3];

void ResetTask(TaskRecord* t) {
  VmFreeTaskFrames(t);
  std::memset(t, 0, sizeof *t);
  t->enable_a = 1;
  t->enable_b = 1;
}

void GuardStep() {
  if (++gVm.guard_commands % 1024 != 0) return;
  int x = 0, y = 0;
  PlatGetCursorPos(&x, &y);
  const int w = gCaps.desktop_width, h = gCaps.desktop_height;
  if (x <= 8 && y <= 8) gVm.guard_corners |= 1;
  else if (x <= 8 && y >= h - 9) gVm.guard_corners |= 2;
  else if (x >= w - 9 && y <= 8) gVm.guard_corners |= 4;
  else if (x >= w - 9 && y >= h - 9) gVm.guard_corners |= 8;
  if (gVm.guard_corners != 15) return;
  gVm.guard_corners = 0;
  int answer = PlatMessageBox("[デバッグ機能]"_sj,
                              "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？"_sj,
                              kMbYesNo | kMbIconInfo);
  if (answer == kIdYes) gRun.quit_flag = 1;
}

// One task's turn: its commands run until a handler ends the turn.
void RunTurn(TaskRecord* t) {
  gVm.turn_result = 0;
  CmdArgs args(&gArgs);
  if (gRun.quit_flag) return;
  for (;;) {
    const uint32_t i = t->next_command;
    // Past the script's last command there is nothing to run: the turn ends.
    if (!t->handlers || i >= t->command_count) return;
    t->next_command = i + 1;
    gVm.instruction = i;
    const int e = (gVm.keep_running || gPause.flag == 0) ? 1 : 0;
    gVm.turn_result = static_cast<uint8_t>(t->handlers->entry[e][i](args) & 0xFF);
    if (gGameConfig.debug) GuardStep();
    // A command that removed the running task clears gVm.current_task.
    if (gRun.quit_flag || gVm.turn_result != 0 || gVm.current_task != t) return;
  }
}

}  // namespace

int ObjAttachTaskPayload(ObjectNode* node) {
  auto* t = static_cast<TaskRecord*>(std::calloc(1, sizeof(TaskRecord)));
  if (!t) return ErrReport(kErrOutOfMemory, 1);
  ResetTask(t);
  node->payload = t;
  return 0;
}

void VmAttachRootTasks(ObjectNode* root, ObjectNode* main_group, ObjectNode* system) {
  ObjectNode* nodes[3] = {root, main_group, system};
  for (int i = 0; i < 3; ++i) {
    ResetTask(&gRootTasks[i]);
    if (nodes[i]) nodes[i]->payload = &gRootTasks[i];
  }
  gRootTasks[2].system_task = 1;
  ErrSetLocationSource(VmErrLocation);
}

int VmTaskEnterScript(TaskRecord* task, uint32_t script, uint32_t position) {
  const uint32_t n = script & 0xFFFF;
  // A script already loaded is entered straight away; the loader sees the rest.
  const ScriptRecord* rec = gTables.script_records && n < gTables.list_count ? gTables.script_records[n] : nullptr;
  if (!rec || rec->state != 1) {
    if (ScriptLoad(n) != 1 || !gTables.script_records || !gTables.script_records[n]) return -1;
    rec = gTables.script_records[n];
  }
  task->handlers = rec->handlers;
  task->values = rec->values;
  task->arg_counts = rec->arg_counts;
  task->arg_ptrs = rec->arg_ptrs;
  task->expr_block = rec->expr_block;
  task->line_block = rec->line_block;
  task->command_count = rec->command_count;
  task->script_record = rec;
  task->plans = rec->plans;
  task->script = static_cast<uint16_t>(n);
  task->next_command = position;
  return 0;
}

int VmStartSystemTask() {
  if (!gTables.system_start.valid) return -1;
  ObjectNode* node = ObjFindByPath(gObjTrees.task_root, "SYSTEM", 0);
  if (!node || !node->payload) return -1;
  auto* t = static_cast<TaskRecord*>(node->payload);
  if (VmTaskEnterScript(t, gTables.system_start.script, gTables.system_start.position) != 0) return -1;
  t->if_depth = static_cast<int8_t>(gTables.system_start.if_depth);
  t->loop_depth = static_cast<int8_t>(gTables.system_start.loop_depth);
  return 0;
}

bool VmErrLocation(ErrScriptLocation* where) {
  const TaskRecord* t = gVm.current_task;
  if (!t || !t->script_record) return false;
  where->file = (gTables.script_names && t->script < gTables.list_count && gTables.script_names[t->script])
                    ? gTables.script_names[t->script]
                    : "";
  where->line = static_cast<int32_t>(ScriptLineOf(t->script_record, gVm.instruction));
  return true;
}

void VmResetState() {
  gVm = VmState{};
  gPause = ScriptPause{};
}

int VmTaskResetPending(TaskRecord* task) {
  if (task->text_reset) {
    task->text_reset = 0;
    TextResetBuffer();
  }
  return 0;
}

int VmRunTaskGroup(ObjectNode* group) {
  if (!group) return 0;
  // The rerun mark is used by the first pass after the one that set it; when that
  // pass ends without a new one, the mark goes, whether or not a task at or below
  // it was still there to clear it.
  const bool top = gVm.pass_depth == 0;
  const bool mark_in_use = top && gFrameState.task_rerun == 0 && gVm.rerun_mark != 0;
  ++gVm.pass_depth;
  ObjectNode* child = group->last_child;
  while (child) {
    ObjectNode* prev = child->prev_sibling;
    auto* t = static_cast<TaskRecord*>(child->payload);
    if (gFrameState.task_rerun == 0 && gVm.rerun_mark != 0) {
      if (child->order > gVm.rerun_mark) {
        child = prev;
        continue;
      }
      gVm.rerun_mark = 0;
    }
    if (!t || (t->enable_a & t->enable_b) == 0) {
      child = prev;
      continue;
    }
    if (child->kind == kObjGroup) {
      VmRunTaskGroup(child);
      child = prev;
      continue;
    }
    gVm.current_task = t;
    gVm.current_node = child;
    t->last_run_step = gFrameState.script_passes;
    VmTaskResetPending(t);
    if (t->wait_frames != 0) --t->wait_frames;
    // The clock wraps: the wake time is reached when now - wake is not negative.
    if (t->wake_time != 0 && static_cast<int32_t>(PlatTimeMs() - t->wake_time) >= 0) t->wake_time = 0;
    if (t->wait_frames == 0 && t->wake_time == 0) RunTurn(t);
    child = prev;
  }
  --gVm.pass_depth;
  if (top) {
    if (mark_in_use && gFrameState.task_rerun == 0) gVm.rerun_mark = 0;
    gVm.current_task = nullptr;
    gVm.current_node = nullptr;
    // No pass holds a task any more: the tasks deleted in it can go.
    VmFreeDeletedTasks();
  }
  return 0;
}

// ---- The inactive pause -------------------------------------------------------------------
void VmPauseBegin() {
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  if (gPause.flag == 0) {
    gPause.flag = 1;
    gVm.pause_start = PlatTimeMs();
  }
}

void VmPauseEnd() {
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  if (gPause.flag == 0) return;
  gPause.flag = 0;
  const uint32_t d = PlatTimeMs() - gVm.pause_start;
  for (ScriptTimer& t : gPause.timers)
    if (t.running) t.start += d;
  gVm.pause_start = 0;
}

void VmPauseOnInactive() {
  if (gVm.keep_running) {
    // The pause flag is written under the lock: the sound thread reads it.
    if (gPause.flag != 0) {
      std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
      gPause.flag = 0;
    }
    return;
  }
  const WindowContext* w = gWinRecords.windows[0];
  // A main window not yet shown is not inactive: it is shown at the end of the
  // first frame, which a pause begun now would never let end.
  if (!w || !w->ever_shown) return;
  if (w->active == 0 && gPause.flag == 0) VmPauseBegin();
  else if (w->active == 1 && gPause.flag != 0) VmPauseEnd();
}

int VmCommandStep(const CmdArgs& args) {
  while (gPause.flag == 1) {
    VmPauseOnInactive();
    // On the frame thread the messages (and the desktop's events behind them)
    // are the main thread's: the pause lets go of the frame gate while it
    // sleeps, as the limiter does, so that the main thread handles them (the
    // window becoming active again ends the pause) and takes a quit signal.
    const bool on_frame_thread = gGameConfig.script_thread && gRun.frame_thread_state == 0 && !PlatOnMainThread();
    if (!on_frame_thread) {
      if (PlatTakeQuitSignal()) AppRequestQuit();
      while (PlatPeekMessage()) {
        PlatMessage msg;
        if (!PlatGetMessage(&msg)) {
          gRun.run_flag = 0;
          break;
        }
        PlatDispatchMessage(msg);
      }
    }
    if (!gRun.run_flag || gRun.quit_flag) return 1;
    if (on_frame_thread) gFrameGate.unlock();
    PlatSleepMs(10);
    if (on_frame_thread) gFrameGate.lock();
  }
  TaskRecord* t = gVm.current_task;
  if (!t || !t->handlers || gVm.instruction >= t->command_count) return 1;
  return t->handlers->entry[1][gVm.instruction](args);
}

// ---- The trivial handlers -------------------------------------------------------------------
int CmdNop(const CmdArgs& /*args*/) { return 0; }
int CmdEmpty51(const CmdArgs& /*args*/) { return 0; }
int CmdUnknown(const CmdArgs& /*args*/) { return ErrReport(kErrNoHandler, 1); }
int CmdArgsOnly99(const CmdArgs& args) { return args.Decode(99) ? -1 : 0; }
