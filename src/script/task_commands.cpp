// How control moves inside a task and between tasks: jumps, calls with typed
// arguments and returns with typed values, the end of a text block, the label
// query, and the commands that create, delete and query tasks.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/frame_clock.h"
#include "core/object_tree.h"
#include "script/cmd_args.h"
#include "script/text_buffer.h"
#include "script/command_plan.h"
#include "script/command_table.h"
#include "script/expr.h"
#include "script/flow.h"
#include "script/script_tables.h"
#include "script/var_store.h"
#include "script/vm.h"
#include "script/vm_decode.h"

namespace {

std::vector<ObjectNode*> gDeletedTasks;

const char* TextArg(int id) {
  int pos = VmArgPos(id);
  return pos && gArgs.strings[pos] ? gArgs.strings[pos] : "";
}

int LabelNotFound(const char* name) { return ErrReportScriptF(kErrLabelNotFound, 1, {name}); }

// The label named by a text, or -1 after 108180.
int32_t FindLabelReported(const char* name) {
  int32_t label = LabelFind(name, static_cast<uint32_t>(std::strlen(name)));
  if (label < 0 || static_cast<uint32_t>(label) >= gTables.label_count) return LabelNotFound(name);
  return label;
}

inline uint32_t LineOf(const TaskRecord* t, uint32_t k) { return ScriptLineOf(t->script_record, k); }

// Sets the counts of one set of call values from the command's shape (at most
// 16 of each kind). The values and present flags stay: a call of the label
// alone, or a return without values, fills nothing, and leaves those of the
// last call made at that depth for the routine (or the caller) to read.
inline void SetCounts(CallValueSet* set, unsigned ints, unsigned reals, unsigned texts) {
  set->int_count = static_cast<uint8_t>(ints);
  set->real_count = static_cast<uint8_t>(reals);
  set->text_count = static_cast<uint8_t>(texts);
}
inline void SetCounts(CallValueSet* set, uint16_t shape) {
  SetCounts(set, std::min<unsigned>(CallShapeInts(shape), kCallValues),
            std::min<unsigned>(CallShapeReals(shape), kCallValues),
            std::min<unsigned>(CallShapeTexts(shape), kCallValues));
}
// The same with the counts the command's plan has taken from its value word.
inline void SetCounts(CallValueSet* set, const CommandPlan& plan) {
  SetCounts(set, plan.value_ints, plan.value_reals, plan.value_texts);
}

// The reals and texts of FillValues, apart from the integers: most calls and
// returns pass integers alone and leave no real or text to clear.
int FillRealsAndTexts(CallValueSet* set, int real_id, int text_id) {
  const unsigned reals = set->real_count, texts = set->text_count;
  for (unsigned k = 0; k < reals; ++k) {
    const int pos = VmArgPos(real_id + static_cast<int>(k));
    set->reals[k] =
        pos && gArgs.raw_expr[pos] ? ExprRealEvaluator(gArgs.types[pos])(gArgs.raw_expr[pos], gArgs.lengths[pos]) : 0.0;
    set->real_present[k] = pos ? 1 : 0;
  }
  for (unsigned k = reals; k < set->real_held; ++k) {
    set->reals[k] = 0.0;
    set->real_present[k] = 0;
  }
  set->real_held = static_cast<uint8_t>(reals);
  // Raised first: a copy that fails (out of memory) leaves every text it
  // wrote below the mark.
  if (set->text_held < texts) set->text_held = static_cast<uint8_t>(texts);
  for (unsigned k = 0; k < texts; ++k) {
    const int pos = VmArgPos(text_id + static_cast<int>(k));
    if (VmCopyCallArgs(&set->texts[k], &set->text_capacity[k], pos ? gArgs.strings[pos] : nullptr) != 0) return -1;
    set->text_present[k] = pos ? 1 : 0;
  }
  for (unsigned k = texts; k < set->text_held; ++k) {
    if (set->texts[k]) set->texts[k][0] = 0;
    set->text_present[k] = 0;
  }
  set->text_held = static_cast<uint8_t>(texts);
  return 0;
}

// Fills one set of call values from the decoded arguments, after SetCounts:
// all 16 of each kind. A value within the command's count of its kind comes
// from its argument id, or is 0 / 0.0 / "" with its present flag clear when
// the command leaves it out; every value beyond the count is so cleared, so a
// call or return with values leaves nothing of an earlier one that gave more.
// Beyond the count only the values below the kind's held mark can hold
// anything: those are cleared, and the mark comes down to the count.
[[gnu::always_inline]] inline int FillValues(CallValueSet* set, int int_id, int real_id, int text_id) {
  const unsigned ints = set->int_count;
  for (unsigned k = 0; k < ints; ++k) {
    const int pos = VmArgPos(int_id + static_cast<int>(k));
    set->ints[k] = pos ? gArgs.ints[pos] : 0;
    set->int_present[k] = pos ? 1 : 0;
  }
  for (unsigned k = ints; k < set->int_held; ++k) {
    set->ints[k] = 0;
    set->int_present[k] = 0;
  }
  set->int_held = static_cast<uint8_t>(ints);
  if ((set->real_count | set->text_count | set->real_held | set->text_held) == 0) return 0;
  return FillRealsAndTexts(set, real_id, text_id);
}

// The end of a return made at call depth d + 1 into the caller's side of the
// call (frame d): one call level up, back after the call, with the IF and LOOP
// depths the caller had when it called. A routine that returns from inside its
// own blocks leaves them behind: kept open, the caller's next block end would
// close the routine's frame (a branch end or a loop end jumping to the
// routine's targets), and every early return from an IF would leave one more
// level open until the 64th stopped the game.
inline int ReturnTo(TaskRecord* t, const CallFrame* caller) {
  t->call_depth = static_cast<int8_t>(t->call_depth - 1);
  t->if_depth = static_cast<int8_t>(caller->caller_if_depth);
  t->loop_depth = static_cast<int8_t>(caller->caller_loop_depth);
  return VmTaskMoveTo(t, caller->caller_script, caller->return_position) != 0 ? -1 : 0;
}

// Call frame d of a task, allocated on first use: null after 100010.
inline CallFrame* FrameOf(TaskRecord* t, int d) {
  if (d < 0 || d >= kMaxBlockDepth) return nullptr;
  CallFrame* f = t->call_frames[d];
  return f ? f : VmCallFrame(t, d);
}

// The call command's decoding (VmDecodeCallArgs) with the command's plan, or
// null for none.
int DecodeCall(const CmdArgs& args, const CommandPlan* plan) {
  if (plan) {
    if (args.DecodePlanned(kSlotCall, *plan) != 0) return -1;
    // The plan knows which texts are evaluated again: none, or only literals,
    // which the decoder has just put into their buffers as they would be again.
    if (plan->call_texts == kCallTextsNone) return 0;
    if (plan->call_texts == kCallTextsLiterals && gExpr.variables_on) {
      PlanNoteLiteral();
      return 0;
    }
  } else if (args.Decode(kSlotCall)) {
    return -1;
  }
  const bool known = gTables.arg_modes && gTables.arg_counts && kSlotCall < gTables.command_count;
  for (int i = 1; known && i <= gArgs.count; ++i) {
    const uint8_t id = gArgs.ids[i];
    if (id >= gTables.arg_counts[kSlotCall] || gTables.arg_modes[kSlotCall][id] != kArgString || !gArgs.strings[i])
      continue;
    if (gArgs.types[i] >= kValueInt && gArgs.types[i] <= kValueText) continue;  // already so evaluated
    if (plan && PlanText(plan->args[i - 1].operand, kValueText, gArgs.strings[i])) continue;
    const uint8_t* expr = VmCurrentExpr(gArgs.offsets[i], gArgs.lengths[i]);
    ExprEvalStringInto(gArgs.strings[i], expr, expr ? gArgs.lengths[i] : 0);
  }
  return 0;
}

// Resolves a task path argument. An empty path is the running task. 0 with *node
// set (null when no task has that path), or -1 after a report.
int ResolveTask(int slot, const char* path, bool folder_is_error, ObjectNode** node) {
  *node = nullptr;
  if (!*path) {
    *node = gVm.current_node;
    return 0;
  }
  std::string full;
  int8_t r = ObjNormalizePath(&full, path, gObjTrees.task_base_path, 0);
  if (r < 0) return -1;
  if (r == 1) {
    if (folder_is_error) return ErrReportScriptF(kErrTaskPath, 1, {CommandName(slot), path});
    return 0;
  }
  ObjectNode* found = ObjFindByPath(gObjTrees.task_root, full.c_str(), 0);
  if (found && found->payload) *node = found;
  return 0;
}

TaskRecord* TaskOf(ObjectNode* node) { return node ? static_cast<TaskRecord*>(node->payload) : nullptr; }

const char* ScriptName(uint32_t script) {
  return gTables.script_names && script < gTables.list_count && gTables.script_names[script]
             ? gTables.script_names[script]
             : "";
}

}  // namespace

// ---- Frames ---------------------------------------------------------------------------
CallFrame* VmCallFrame(TaskRecord* task, int d) {
  if (d < 0 || d >= kMaxBlockDepth) return nullptr;
  if (!task->call_frames[d]) {
    task->call_frames[d] = static_cast<CallFrame*>(std::calloc(1, sizeof(CallFrame)));
    if (!task->call_frames[d]) {
      ErrReport(kErrOutOfMemory, 1);
      return nullptr;
    }
  }
  return task->call_frames[d];
}

void VmFreeTaskFrames(TaskRecord* task) {
  for (CallFrame*& f : task->call_frames) {
    if (!f) continue;
    for (int k = 0; k < kCallValues; ++k) {
      std::free(f->args.texts[k]);
      std::free(f->returns.texts[k]);
    }
    std::free(f);
    f = nullptr;
  }
  for (char*& text : task->param_text) {
    std::free(text);
    text = nullptr;
  }
}

void VmFreeTaskRecord(TaskRecord* task) {
  if (!task) return;
  VmFreeTaskFrames(task);
  std::free(task);
}

int VmCopyCallArgs(char** slot, uint32_t* capacity, const char* text) {
  if (!text) {
    if (*slot) (*slot)[0] = 0;
    return 0;
  }
  size_t n = std::strlen(text);
  if (!*slot || *capacity < n + 1) {
    char* grown = static_cast<char*>(std::realloc(*slot, n + 1));
    if (!grown) return ErrReport(kErrOutOfMemory, 1);
    *slot = grown;
    *capacity = static_cast<uint32_t>(n + 1);
  }
  std::memcpy(*slot, text, n + 1);
  return 0;
}

// ---- Deletion ----------------------------------------------------------------------------
void VmTaskDelete(ObjectNode* node) {
  if (!node || std::find(gDeletedTasks.begin(), gDeletedTasks.end(), node) != gDeletedTasks.end()) return;
  // It can no longer be found, and a pass that still reaches it skips it.
  if (TaskRecord* t = TaskOf(node)) {
    t->enable_a = 0;
    t->enable_b = 0;
  }
  ObjIndexRemove(node);
  gDeletedTasks.push_back(node);
}

void VmFreeDeletedTasks() {
  for (ObjectNode* node : gDeletedTasks) {
    if (gVm.current_node == node) {
      gVm.current_node = nullptr;
      gVm.current_task = nullptr;
    }
    VmFreeTaskRecord(TaskOf(node));
    node->payload = nullptr;
    ObjFreeNode(node);
  }
  gDeletedTasks.clear();
}

// ---- Jumps, calls, returns ------------------------------------------------------------------
int VmDecodeCallArgs() {
  const CmdArgs args(&gArgs);
  return DecodeCall(args, PlanOfCurrent(kSlotCall));
}

int CmdJump(const CmdArgs& /*args*/) {
  TaskRecord* t = gVm.current_task;
  const uint8_t* a = VmCurrentArg(0);
  if (!a) return LabelNotFound("");
  uint32_t length = LoadU32(a + kArgOffLength);
  int64_t label;
  if (length >= kResolvedLabelBase) {
    label = length - kResolvedLabelBase;
    if (label >= gTables.label_count) return LabelNotFound("");
  } else {
    static char name[kExprTextSize];
    name[0] = 0;
    const uint8_t* expr = VmCurrentExpr(LoadU32(a + kArgOffOffset), length);
    uint32_t n = expr ? ExprTextEvaluator(a[kArgOffType])(name, expr, length) : 0;
    name[std::min<uint32_t>(n, kExprTextSize - 1)] = 0;
    label = FindLabelReported(name);
    if (label < 0) return -1;
  }
  const LabelRecord& l = gTables.labels[label];
  // Label depths inside a called routine count from the call site.
  int if_depth = l.if_depth, loop_depth = l.loop_depth;
  if (t->call_depth > 0) {
    if (const CallFrame* caller = t->call_frames[t->call_depth - 1]) {
      if_depth += caller->caller_if_depth;
      loop_depth += caller->caller_loop_depth;
    }
  }
  if (if_depth >= kMaxBlockDepth)
    return ErrReportScriptF(kErrNestTooDeep, 1, {CommandName(kSlotIfBegin), CommandName(kSlotIfBegin), kMaxBlockDepth});
  if (loop_depth >= kMaxBlockDepth)
    return ErrReportScriptF(kErrNestTooDeep, 1,
                            {CommandName(kSlotLoopBegin), CommandName(kSlotLoopBegin), kMaxBlockDepth});
  if (VmTaskMoveTo(t, l.script, l.position) != 0) return -1;
  t->if_depth = static_cast<int8_t>(if_depth);
  t->loop_depth = static_cast<int8_t>(loop_depth);
  return 0;
}

int CmdCall(const CmdArgs& args) {
  const CommandPlan* plan = PlanOfCurrent(kSlotCall);
  if (plan && VmLiteralsDecodable(*plan)) {
    // Texts evaluated again would be literals again: the same text, the same
    // record of the walk.
    if (args.DecodeLiterals(*plan) != 0) return -1;
  } else if (DecodeCall(args, plan) != 0) {
    return -1;
  }
  TaskRecord* t = gVm.current_task;
  const int d = t->call_depth;
  if (d >= kMaxBlockDepth - 1)
    return ErrReportScriptF(kErrNestTooDeep, 1, {CommandName(kSlotCall), CommandName(kSlotCall), kMaxBlockDepth});
  CallFrame* callee = FrameOf(t, d + 1);
  CallFrame* caller = callee ? FrameOf(t, d) : nullptr;
  if (!caller) return -1;
  const uint32_t here = gVm.instruction;
  const bool only_label = gArgs.count == 1 && gArgs.ids[1] == arg::call::kLabel;
  if (plan) SetCounts(&callee->args, *plan);
  else SetCounts(&callee->args, t->values[here]);
  if (!only_label && FillValues(&callee->args, arg::call::kInt1, arg::call::kReal1, arg::call::kText1) != 0) return -1;

  // The label index stored at load (0 = look the name up now).
  int32_t label = -1;
  uint32_t stored;
  if (plan) {
    stored = plan->call_label;
  } else {
    const int lp = VmArgPos(arg::call::kLabel);
    stored = lp ? gArgs.ops[lp] * 256 + gArgs.types[lp] : 0;
  }
  if (stored != 0 && stored < gTables.label_count) {
    label = static_cast<int32_t>(stored);
  } else {
    label = FindLabelReported(TextArg(arg::call::kLabel));
    if (label < 0) return -1;
  }
  const LabelRecord& l = gTables.labels[label];
  caller->return_position = here + 1;
  caller->caller_script = t->script;
  caller->caller_line = LineOf(t, here);
  caller->caller_if_depth = static_cast<uint8_t>(t->if_depth);
  caller->caller_loop_depth = static_cast<uint8_t>(t->loop_depth);
  if (VmTaskMoveTo(t, l.script, l.position) != 0) return -1;
  t->call_depth = static_cast<int8_t>(d + 1);
  return 0;
}

int CmdReturn(const CmdArgs& args) {
  if (args.Decode(kSlotReturn)) return -1;
  TaskRecord* t = gVm.current_task;
  const int d = t->call_depth;
  if (d > 0) {
    CallFrame* caller = FrameOf(t, d - 1);
    if (!caller) return -1;
    SetCounts(&caller->returns, t->values[gVm.instruction]);
    if (gArgs.count > 0 &&
        FillValues(&caller->returns, arg::return_::kInt1, arg::return_::kReal1, arg::return_::kText1) != 0)
      return -1;
    return ReturnTo(t, caller);
  }
  if (t->system_task)
    return ErrReportScriptF(kErrNoOpenBlock, 1,
                            {CommandName(kSlotReturn), CommandName(kSlotReturn), CommandName(kSlotCall)});
  // A task that returns from its outermost level ends, silently.
  VmTaskDelete(gVm.current_node);
  return -1;
}

// A return without values: as CmdReturn, with the plan's word that there is
// nothing to decode and the caller's frame taken as it stands.
int CmdReturnPlanned(const CmdArgs& args) {
  const CommandPlan* c = PlanOfCurrent(kSlotReturn);
  TaskRecord* t = gVm.current_task;
  const int d = t->call_depth;
  if (!c || c->count != 0 || d <= 0 || d > kMaxBlockDepth || !t->call_frames[d - 1]) return CmdReturn(args);
  VmArgsClearIndex();  // the decoding of a command without arguments
  CallFrame* caller = t->call_frames[d - 1];
  SetCounts(&caller->returns, *c);
  return ReturnTo(t, caller);
}

int CmdEndScript(const CmdArgs& /*args*/) {
  TaskRecord* t = gVm.current_task;
  const uint8_t* a = VmCurrentArg(0);
  t->end_word = a ? LoadU32(a) : 0;
  t->end_length = a ? LoadU32(a + kArgOffLength) : 0;
  gTextAppend.reset_pending = 1;
  if (gTextAppend.text_length + 1 < kTextBufferSize) {
    gTextAppend.text[gTextAppend.text_length++] = 'E';
    gTextAppend.text[gTextAppend.text_length] = 0;
  }
  t->text_reset = 1;
  return -1;
}

int CmdLabelExists(const CmdArgs& args) {
  if (args.Decode(kSlotLabelExists)) return -1;
  namespace a = arg::label_exists;
  if (!VmArgPos(a::kQuery)) return 0;
  const char* name = TextArg(a::kLabel);
  const int64_t found = LabelFind(name, static_cast<uint32_t>(std::strlen(name))) >= 0 ? 1 : 0;
  uint32_t var;
  int64_t element;
  if (VmArgTarget(a::kResult, &var, &element)) VarSetNumberElement(var, element, found);
  return 0;
}

int CmdScriptListQuery(const CmdArgs& args) {
  if (args.Decode(kSlotScriptList)) return -1;
  namespace a = arg::script_list;
  const int name_pos = VmArgPos(a::kName), count_pos = VmArgPos(a::kCount), value_pos = VmArgPos(a::kValues),
            index_pos = VmArgPos(a::kIndex);
  const int64_t n = index_pos ? gArgs.ints[index_pos] : 0;
  const bool in_list = n >= 1 && n <= static_cast<int64_t>(gTables.list_count);
  uint32_t var;
  int64_t element;
  if (name_pos && !count_pos && !value_pos && VmArgTarget(a::kName, &var, &element))
    VarSetStringElement(var, element, in_list ? ScriptName(static_cast<uint32_t>(n - 1)) : "");
  if (VmArgTarget(a::kCount, &var, &element)) VarSetNumberElement(var, element, gTables.list_count);
  if (VmArgTarget(a::kValues, &var, &element))
    VarSetNumberElement(var, element, in_list && gTables.list_values ? gTables.list_values[n - 1] : 0);
  return 0;
}

// ---- Tasks ----------------------------------------------------------------------------------
int CmdTaskCreate(const CmdArgs& args) {
  if (args.Decode(kSlotTaskCreate)) return -1;
  namespace a = arg::task_create;
  const char* path = TextArg(a::kPath);
  ObjectNode* node = nullptr;
  if (ResolveTask(kSlotTaskCreate, path, true, &node) != 0) return -1;

  const int order_pos = VmArgPos(a::kOrder), now_pos = VmArgPos(a::kNow), label_pos = VmArgPos(a::kLabel),
            snap_pos = VmArgPos(a::kSnapshot);
  int64_t order = -1;
  if (order_pos && !now_pos) {
    const int64_t current = TaskOf(node) ? node->order : 1;
    order = VmApplyOpFloor(gArgs.ops[order_pos], current, gArgs.ints[order_pos], 1);
    if (node && node->parent && node->order != order) {
      ObjectNode* parent = node->parent;
      LayerUnlink(parent, node);
      LayerInsertByPriority(parent, node, order);
    }
  }
  if (!node && !label_pos) return ErrReportScriptF(kErrTaskNotFound, 1, {CommandName(kSlotTaskCreate), path});

  TaskRecord* t = TaskOf(node);
  if (label_pos) {
    const int32_t label = FindLabelReported(TextArg(a::kLabel));
    if (label < 0) return -1;
    if (!node) {
      std::string full;
      if (ObjNormalizePath(&full, path, gObjTrees.task_base_path, 0) < 0) return -1;
      node = ObjCreateChild(gObjTrees.task_root, full.c_str(), kObjLeaf, order);
      if (!node) return -1;
      if (ObjAttachTaskPayload(node) != 0) {
        ObjIndexRemove(node);
        ObjFreeNode(node);
        return -1;
      }
      t = TaskOf(node);
    }
    const LabelRecord& l = gTables.labels[label];
    if (VmTaskEnterScript(t, l.script, l.position) != 0) return -1;
    for (int k = 0; k < kTaskParams; ++k) {
      t->param_int[k] = 0;
      t->param_real[k] = 0;
      if (t->param_text[k]) t->param_text[k][0] = 0;
    }
    static_assert(a::kInt10 - a::kInt1 == 9 && a::kReal10 - a::kReal1 == 9);
    for (int k = 0; k < 10; ++k) {
      if (int p = VmArgPos(a::kInt1 + k)) t->param_int[k] = gArgs.ints[p];
      if (int p = VmArgPos(a::kReal1 + k)) t->param_real[k] = static_cast<double>(gArgs.ints[p]);
    }
  }
  if (int p = VmArgPos(a::kEnablea)) t->enable_a = static_cast<uint8_t>(gArgs.ints[p]);
  if (int p = VmArgPos(a::kEnableb)) t->enable_b = static_cast<uint8_t>(gArgs.ints[p]);
  if (snap_pos && VmParseTaskParams(gArgs.strings[snap_pos], t) < 0) return -1;
  if (now_pos) {
    gFrameState.task_rerun = 1;
    if (order_pos) gVm.rerun_mark = gArgs.ints[order_pos];
  }
  return 0;
}

int CmdTaskDelete(const CmdArgs& args) {
  if (args.Decode(kSlotTaskDelete)) return -1;
  const char* path = TextArg(arg::task_delete::kPath);
  if (!*path) {
    if (gVm.current_task->system_task) return ErrReportScriptF(kErrSystemTask, 1, {CommandName(kSlotTaskDelete)});
    VmTaskDelete(gVm.current_node);
    return -1;
  }
  std::string full;
  int8_t r = ObjNormalizePath(&full, path, gObjTrees.task_base_path, 0);
  if (r < 0) return -1;
  if (full == "SYSTEM") return ErrReportScriptF(kErrSystemTask, 1, {CommandName(kSlotTaskDelete)});
  ObjectNode* node = r == 0 ? ObjFindByPath(gObjTrees.task_root, full.c_str(), 0) : nullptr;
  TaskRecord* t = TaskOf(node);
  if (!t) return ErrReportScriptF(kErrTaskNotFound, 1, {CommandName(kSlotTaskDelete), path});
  if (t->system_task) return ErrReportScriptF(kErrSystemTask, 1, {CommandName(kSlotTaskDelete)});
  const bool self = node == gVm.current_node;
  VmTaskDelete(node);
  return self ? -1 : 0;
}

int CmdTaskQuery(const CmdArgs& args) {
  if (args.Decode(kSlotTaskQuery)) return -1;
  ObjectNode* node = nullptr;
  namespace a = arg::task_query;
  if (ResolveTask(kSlotTaskQuery, TextArg(a::kPath), false, &node) != 0) return -1;
  uint32_t var;
  int64_t element;
  if (!VmArgTarget(a::kResult, &var, &element)) return 0;
  const VariableRecord* rec = VarRecord(var);
  const bool text_var = rec && rec->type == kVarText;
  const TaskRecord* t = TaskOf(node);
  if (!t) {
    if (text_var) VarSetStringElement(var, element, "");
    else VarSetNumberElement(var, element, 0);
    return 0;
  }
  const CallFrame* outer = t->call_depth > 0 ? t->call_frames[0] : nullptr;
  const uint32_t current = t == gVm.current_task ? gVm.instruction : (t->next_command ? t->next_command - 1 : 0);
  // The first of the asked-for properties present in this order is answered.
  static const int kQueryOrder[] = {a::kExists,    a::kEnablea,    a::kEnableb,      a::kOrder,
                                    a::kFile,      a::kCallerfile, a::kLine,         a::kCallerline,
                                    a::kEndword,   a::kEndlength,  a::kIfdepth,      a::kCalldepth,
                                    a::kLoopdepth, a::kScript,     a::kCallerscript, a::kSnapshot};
  for (int id : kQueryOrder) {
    if (!VmArgPos(id)) continue;
    int64_t v = 0;
    switch (id) {
      case a::kExists: v = 1; break;
      case a::kEnablea: v = t->enable_a; break;
      case a::kEnableb: v = t->enable_b; break;
      case a::kOrder: v = node->order; break;
      case a::kFile: VarSetStringElement(var, element, ScriptName(t->script)); return 0;
      case a::kCallerfile:
        VarSetStringElement(var, element, ScriptName(outer ? outer->caller_script : t->script));
        return 0;
      case a::kLine: v = LineOf(t, current); break;
      case a::kCallerline: v = outer ? outer->caller_line : LineOf(t, current); break;
      case a::kEndword: v = t->end_word; break;
      case a::kEndlength: v = t->end_length; break;
      case a::kIfdepth: v = t->if_depth; break;
      case a::kCalldepth: v = t->call_depth; break;
      case a::kLoopdepth: v = t->loop_depth; break;
      case a::kScript: v = t->script; break;
      case a::kCallerscript: v = outer ? outer->caller_script : t->script; break;
      case a::kSnapshot: VarSetStringElement(var, element, VmTaskQueryHelper(t).c_str()); return 0;
    }
    VarSetNumberElement(var, element, v);
    return 0;
  }
  return 0;
}
