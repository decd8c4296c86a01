// System variables that read the engine's state. Every element index is checked
// against what the variable offers before it selects anything.
#include "script/system_vars.h"

#include <cstring>
#include <mutex>

#include "common/chosen_values.h"
#include "common/sjis.h"
#include "core/run_state.h"
#include "core/frame_clock.h"
#include "core/input_state.h"
#include "core/object_tree.h"
#include "core/settings.h"
#include "core/dev_support.h"
#include "core/window_context.h"
#include "script/text_buffer.h"
#include "script/expr.h"
#include "script/flow.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "script/var_store.h"
#include "script/vm.h"

namespace {

// First ids of the key-state families and of their grouped forms.
constexpr uint32_t kFramesFirst = 147, kFramesGrouped = 276;
constexpr uint32_t kPressesFirst = 281, kPressesGrouped = 410;
constexpr uint32_t kCodesFirst = 415, kCodesGrouped = 543;
constexpr int kJoystickCount = 16;

int TableKey(uint32_t offset) {
  return offset < static_cast<uint32_t>(kSysVarKeyTableSize) ? kSysVarKeyCodes[offset] : -1;
}

// Grouped form f (0..4) with element e = 32 x joystick + button.
int GroupedKey(uint32_t form, int64_t e) {
  if (e < 0 || e >= kJoystickCount * 32) return -1;
  int joystick = static_cast<int>(e / 32);
  int entry = form < 4 ? static_cast<int>(form) : 4 + static_cast<int>(e % 32);
  return kJoystickKeyBase + kJoystickKeys * joystick + entry;
}

int WindowCursor(int window, bool y) {
  const WindowContext* c = window >= 0 && window < kWindowCount ? gWinRecords.windows[window] : nullptr;
  if (!c) return 0;
  return y ? c->cursor_y : c->cursor_x;
}

// Script timer k (0..3), with any pause already left out of its start.
int64_t SysScriptTimerElapsed(int k) {
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  const ScriptTimer& t = gPause.timers[k];
  return SysTimerElapsed(t.start, t.running, t.stop, PlatTimeMs());
}

// The value the script information keeps for the scripts.
int64_t SysScriptInfoValue() { return gTables.info_value; }

void Assign(std::string* text, const std::string& value) {
  text->assign(value, 0, SjisClampLength(value, kSysTextSize - 1));
}

// The game folder as scripts see it: lower-cased (the engine keeps its case for
// opening files below it).
std::string Lowered(std::string folder) {
  SjisToLower(folder);
  return folder;
}

}  // namespace

int SysVarKeyFamily(uint32_t id) {
  if (id >= 144 && id <= 280 && id != 145 && id != 146) return 0;
  if (id >= kPressesFirst && id <= 414) return 1;
  if (id >= kCodesFirst && id <= 547) return 2;
  return -1;
}

int SysVarKeyNumber(uint32_t id, int64_t e) {
  if (id == 144) return e >= 0 && e < kKeyCount ? static_cast<int>(e) : -1;
  if (id >= kFramesFirst && id < kFramesGrouped) return TableKey(id - kFramesFirst);
  if (id >= kFramesGrouped && id < kPressesFirst) return GroupedKey(id - kFramesGrouped, e);
  if (id >= kPressesFirst && id < kPressesGrouped) return TableKey(id - kPressesFirst);
  if (id >= kPressesGrouped && id < kCodesFirst) return GroupedKey(id - kPressesGrouped, e);
  if (id >= kCodesFirst && id < kCodesGrouped) return TableKey(id - kCodesFirst);
  if (id >= kCodesGrouped && id <= 547) return GroupedKey(id - kCodesGrouped, e);
  return -1;
}

int64_t SysLocalTimeField(const PlatLocalTime& t, int64_t field) {
  switch (field) {
    case 0: return t.year;
    case 1: return t.month;
    case 2: return t.day;
    case 3: return t.day_of_week;
    case 4: return t.hour;
    case 5: return t.minute;
    case 6: return t.second;
    case 7: return t.milliseconds;
    default: return 0;
  }
}

int64_t SysTimerElapsed(uint32_t start, uint8_t running, uint32_t stop, uint32_t now) {
  return static_cast<uint32_t>((running ? now : stop) - start);
}

bool SysVarEngineValue(uint32_t id, int64_t e, int64_t* value) {
  int64_t v = 0;
  switch (id) {
    case 0:
      if (e >= 0 && e < 8) v = SysLocalTimeField(PlatGetLocalTime(), e);
      else if (e >= 8 && e < 16) v = SysLocalTimeField(gRun.start_time, e - 8);
      break;
    case 1:
      if (e == 0) v = PlatTimeMs();
      else if (e >= 1 && e <= 4) v = SysScriptTimerElapsed(static_cast<int>(e) - 1);
      break;
    case 2: v = gCaps.os_version; break;
    case 3: v = gRun.direct_x_version; break;
    case 4: v = gGameConfig.sound_on ? 1 : 0; break;
    case 5: v = static_cast<int64_t>(PlatGetMemoryStatus().total); break;
    case 6: v = PlatGetMemoryStatus().load; break;
    case 7: v = static_cast<int64_t>(PlatGetMemoryStatus().available); break;
    case 8: break;
    case 9: v = gCaps.read_only_folder; break;
    case 11: v = gGameConfig.debug; break;
    case 13: v = gRun.command_word_count; break;
    case 15: {
      std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
      v = static_cast<int64_t>(gWinRecords.dropped_files.size());
      break;
    }
    case 49: v = 999; break;
    case 108: v = 555; break;
    case 109: v = static_cast<int64_t>(gFrameState.step_counter); break;
    case 110: v = static_cast<int64_t>(gFrameState.script_passes); break;
    case 111: v = SysScriptTimerElapsed(0); break;
    case 112: v = gSettings.save_folder_mode; break;
    case 113: v = gDrawing.gpu_drawing; break;
    case 114: v = gCaps.desktop_depth; break;
    case 115: v = gCaps.desktop_width; break;
    case 116: v = gCaps.desktop_height; break;
    case 117: v = gWinRecords.events.maximise_request; break;
    case 118: v = gWinRecords.events.move_request; break;
    case 119: v = gWinRecords.events.close_request; break;
    case 120: v = gWinRecords.events.caption_dblclick_request; break;
    case 121: v = gSettings.script_flag; break;
    case 124: v = SysScriptInfoValue(); break;
    case 126: v = gObjTrees.task_root ? gObjTrees.task_root->child_count : 0; break;
    case 132: v = gWinRecords.events.last_menu_command; break;
    case 133:
    case 134: v = WindowCursor(0, false); break;
    case 135:
    case 136:
    case 137: v = WindowCursor(static_cast<int>(id) - 134, false); break;
    case 138:
    case 139: v = WindowCursor(0, true); break;
    case 140:
    case 141:
    case 142: v = WindowCursor(static_cast<int>(id) - 139, true); break;
    case 143: v = gDrawing.draw_mode; break;
    case 145: v = gWinRecords.events.last_key; break;
    case 146: v = gWinRecords.events.mouse_button; break;
    default: {
      int family = SysVarKeyFamily(id);
      if (family < 0) {
        // Ids of the running task and its variables are read elsewhere; every
        // other id reads 0.
        switch (id) {
          case 48:
          case 50:
          case 53:
          case 56:
          case 57:
          case 58:
          case 59:
          case 60:
          case 63:
          case 64:
          case 65:
          case 66:
          case 67:
          case 70: return false;
          default: break;
        }
        break;
      }
      int key = SysVarKeyNumber(id, e);
      if (key < 0) break;
      v = family == 0 ? gInput.key_frames[key] : family == 1 ? gInput.key_presses[key] : key;
      break;
    }
  }
  *value = v;
  return true;
}

bool SysVarEngineText(uint32_t id, int64_t e, std::string* text) {
  text->clear();
  switch (id) {
    case 12:
      if (e >= 0 && e < 9) Assign(text, gRun.command_words[e]);
      return true;
    case 14: {
      std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
      if (e >= 0 && static_cast<uint64_t>(e) < gWinRecords.dropped_files.size())
        Assign(text, gWinRecords.dropped_files[e]);
      return true;
    }
    case 103: Assign(text, Lowered(gPaths.exe_dir)); return true;
    // A packaged run's project folder is the game folder; a development run's
    // is the compiler's answer as it gave it.
    case 104: Assign(text, gPackage.packaged_mode ? Lowered(gPaths.project_dir) : gPaths.project_dir); return true;
    case 105: Assign(text, gSettings.save_folder); return true;
    case 106: Assign(text, gPaths.app_data_dir); return true;
    case 107: Assign(text, gPaths.documents_dir); return true;
    case 127:
      if (e > 0 && e < 256) text->push_back(static_cast<char>(e));
      return true;
    case 128:
      if (gObjTrees.layer_base_path) Assign(text, gObjTrees.layer_base_path);
      return true;
    case 129:
      if (gObjTrees.sound_base_path) Assign(text, gObjTrees.sound_base_path);
      return true;
    case 130:
      if (gObjTrees.task_base_path) Assign(text, gObjTrees.task_base_path);
      return true;
    case 131:
      if (gObjTrees.menu_base_path) Assign(text, gObjTrees.menu_base_path);
      return true;
    case 52:
    case 55:
    case 62:
    case 69:
    case 122:
    case 123:
    case 125: return false;
    default: return true;
  }
}

// ---- The running task's loop and call values ----------------------------------------------
namespace {
// Frame d of a task holds the callee's side of a call made at depth d - 1 (its
// arguments) and the returns of the last call made from depth d.
const CallValueSet* TaskCallValues(bool arguments) {
  const TaskRecord* t = gVm.current_task;
  if (!t || t->call_depth < (arguments ? 1 : 0) || t->call_depth >= kMaxBlockDepth) return nullptr;
  const CallFrame* f = t->call_frames[t->call_depth];
  if (!f) return nullptr;
  return arguments ? &f->args : &f->returns;
}

// Slot e - 1 of a set's 16 values, or -1 when e names none.
int CallSlot(const CallValueSet* s, int64_t e) {
  return s && e >= 1 && e <= kCallValues ? static_cast<int>(e - 1) : -1;
}

// The slot of integer value e only within the set's integer count: the count
// bounds the integers alone. The present flags, reals and texts read what the
// last fill left, so a call of the label alone (or a return without values)
// still shows those of the call before it.
int CallIntSlot(const CallValueSet* s, int64_t e) {
  const int i = CallSlot(s, e);
  return i >= 0 && i < s->int_count ? i : -1;
}

bool CallPresent(const CallValueSet* s, int kind, int64_t e) {
  int i = CallSlot(s, e);
  if (i < 0) return false;
  const uint8_t* flags = kind == 0 ? s->int_present : kind == 1 ? s->real_present : s->text_present;
  return flags[i] != 0;
}
}  // namespace

int64_t SysVarTaskValue(uint32_t id, int64_t e) {
  if (id == 48) {
    const TaskRecord* t = gVm.current_task;
    return t && t->loop_depth > 0 ? t->loop_frames[t->loop_depth - 1].counter : 0;
  }
  if (id < 53 || id > 66) return 0;
  const CallValueSet* s = TaskCallValues(id <= 59);
  switch (id <= 59 ? id - 53 : id - 60) {
    case 0: {
      int i = CallIntSlot(s, e);
      return i < 0 ? 0 : s->ints[i];
    }
    case 3: return CallPresent(s, 0, e) || CallPresent(s, 1, e) || CallPresent(s, 2, e);
    case 4: return CallPresent(s, 0, e);
    case 5: return CallPresent(s, 1, e);
    case 6: return CallPresent(s, 2, e);
    default: return 0;
  }
}

void SysVarSetCallInt(int64_t e, uint32_t op, int64_t value) {
  const CallValueSet* s = TaskCallValues(true);
  const int i = CallIntSlot(s, e);
  if (i < 0) return;
  auto* set = const_cast<CallValueSet*>(s);
  // The value is held now (the count may have come without a fill): a later
  // fill with fewer values clears it.
  if (set->int_held <= i) set->int_held = static_cast<uint8_t>(i + 1);
  int64_t& v = set->ints[i];
  switch (op) {
    case 0: v = value; break;
    case 1: v = WrapAdd(v, value); break;
    case 2: v = WrapSub(v, value); break;
    case 3: v = WrapMul(v, value); break;
    case 4:
      if (value != 0) v = WrapDiv(v, value);
      break;
    case 5:
      if (value != 0) v = WrapMod(v, value);
      break;
    case 6: v &= value; break;
    case 7: v |= value; break;
    case 8: v ^= value; break;
    default: break;
  }
}

double SysVarTaskReal(uint32_t id, int64_t e) {
  if (id != 54 && id != 61) return 0.0;
  const CallValueSet* s = TaskCallValues(id == 54);
  int i = CallSlot(s, e);
  return i < 0 ? 0.0 : s->reals[i];
}

const char* SysVarTaskText(uint32_t id, int64_t e) {
  if (id != 55 && id != 62) return "";
  const CallValueSet* s = TaskCallValues(id == 55);
  int i = CallSlot(s, e);
  return i < 0 || !s->texts[i] ? "" : s->texts[i];
}

// ---- The readers of the variable store ----------------------------------------------------
namespace {

// The other variable of ids 50, 52 and 70, given with the reference.
uint32_t OtherVariable() {
  uint32_t v = gExpr.indirect_var;
  return v >= static_cast<uint32_t>(kFirstUserVariable) ? v : 0;
}

bool TaskParamIndex(int64_t e) { return gVm.current_task && e >= 1 && e <= kTaskParams; }

}  // namespace

int64_t VarGetSystemValue(uint32_t id, int64_t element) {
  // The running task's loop round and call values, read in every routine,
  // go straight to their reader (the engine's values know none of these ids).
  switch (id) {
    case kSysVarCallInt: return SysVarCallInt(element);
    case 48:
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
    case 63:
    case 64:
    case 65:
    case 66: return SysVarTaskValue(id, element);
    default: break;
  }
  int64_t value = 0;
  if (SysVarEngineValue(id, element, &value)) return value;
  switch (id) {
    case 50: {
      uint32_t v = OtherVariable();
      if (!v) return 0;
      gExpr.last_var_id = v;
      gExpr.last_element = element;
      return VarGetIntElement(v, element);
    }
    case 67: return TaskParamIndex(element) ? gVm.current_task->param_int[element - 1] : 0;
    case 70: {
      const VariableRecord* rec = OtherVariable() ? VarRecord(OtherVariable()) : nullptr;
      return rec ? rec->type : 0;
    }
    default: return SysVarTaskValue(id, element);
  }
}

void VarGetSystemString(uint32_t id, char* buffer, int64_t element) {
  std::string text;
  if (!SysVarEngineText(id, element, &text)) {
    switch (id) {
      case 52: {
        uint32_t v = OtherVariable();
        const char* s = v ? VarStringElementPtr(v, element) : nullptr;
        if (s) text = s;
        break;
      }
      case 55:
      case 62: text = SysVarTaskText(id, element); break;
      case 69:
        if (TaskParamIndex(element) && gVm.current_task->param_text[element - 1])
          text = gVm.current_task->param_text[element - 1];
        break;
      case 122: text.assign(gTextAppend.text, strnlen(gTextAppend.text, kTextBufferSize)); break;
      case 123: text.assign(gTextAppend.kinds, strnlen(gTextAppend.kinds, kTextBufferSize)); break;
      case 125:
        if (gVm.current_node && gVm.current_node->name) text = gVm.current_node->name;
        break;
      default: break;
    }
  }
  size_t n = SjisClampLength(text, kSysTextSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}
