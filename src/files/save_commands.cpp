// The save, load and save-free commands: argument decoding around save_data.cpp.
#include <algorithm>
#include <string>

#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "files/files.h"
#include "script/cmd_args.h"
#include "script/command_ids.h"
#include "script/command_table.h"
#include "script/vm.h"

namespace {
const char* TextArg(int id) {
  int pos = VmArgPos(id);
  return pos && gArgs.strings[pos] ? gArgs.strings[pos] : "";
}

// The layer named by a path argument and an optional number argument: 0 with
// *node (null when no path was given), or -1 after 101250.
int FindLayerArg(int slot, int path_id, int number_id, ObjectNode** node) {
  *node = nullptr;
  if (!VmArgPos(path_id)) return 0;
  std::string path = TextArg(path_id);
  if (int p = VmArgPos(number_id)) path += "." + std::to_string(gArgs.ints[p]);
  std::string full;
  const int8_t form = ObjNormalizePath(&full, path.c_str(), gObjTrees.layer_base_path, 0);
  if (form >= 0) *node = ObjFindByPath(gObjTrees.layer_root, full.c_str(), static_cast<uint8_t>(form));
  if (!*node || !(*node)->payload) {
    ErrReportScriptF(kErrLayerNotFound, 1, {CommandName(slot), path});
    return -1;
  }
  return 0;
}
}  // namespace

int CmdSaveData(const CmdArgs& args) {
  namespace a = arg::save_data;
  if (args.Decode(kSlotSaveData)) return -1;
  ObjectNode* layer = nullptr;
  if (FindLayerArg(kSlotSaveData, a::kLayer, a::kLayernum, &layer) != 0) return -1;
  const int block_pos = VmArgPos(a::kBlock);
  if (block_pos && gArgs.ints[block_pos] == 99999) return SavePackMemStore() == 0 ? 0 : -1;
  if (int p = VmArgPos(a::kDno)) {
    const int64_t dno = gArgs.ints[p];
    if (dno < 1 || dno > kSaveSlotCount) return SaveReportOutOfRange(kSlotSaveData, a::kDno, dno, 1, kSaveSlotCount);
    const uint32_t d = static_cast<uint32_t>(dno);
    // The class flags: the highest scope and the highest type given win.
    int scope = 0, type = 0;
    for (int id = a::kClass1; id <= a::kClass12; ++id) {
      if (!VmArgPos(id)) continue;
      scope = std::max(scope, 1 + (id - a::kClass1) % 4);
      type = std::max(type, 1 + (id - a::kClass1) / 4);
    }
    int r;
    if (scope) r = SaveStageClass(d, static_cast<uint8_t>(scope), static_cast<uint8_t>(type));
    else if (layer) r = SaveStageLayer(d, layer);
    else {
      const int vp = VmArgPos(a::kVar);
      if (!vp || !gArgs.var_named[vp]) {
        ErrReportScript(kErrNoVariable, 1);
        return -1;
      }
      r = SaveStageVariable(d, gArgs.var_id[vp], gArgs.var_ref_flag[vp] != 0, gArgs.var_index[vp]);
    }
    if (r != 0) return -1;
  }
  if (block_pos) return SaveWriteMemBlock(gArgs.ints[block_pos]);
  if (VmArgPos(a::kFile)) return SaveWriteFile(TextArg(a::kFile));
  return 0;
}

int CmdLoadData(const CmdArgs& args) {
  namespace a = arg::load_data;
  if (args.Decode(kSlotLoadData)) return -1;
  SaveLoadTarget target;
  if (FindLayerArg(kSlotLoadData, a::kLayer, a::kLayernum, &target.layer) != 0) return -1;
  if (int vp = VmArgPos(a::kVar); vp && gArgs.var_named[vp]) {
    target.has_var = true;
    target.var_id = gArgs.var_id[vp];
    target.whole = gArgs.var_ref_flag[vp] != 0;
    target.element = gArgs.var_index[vp];
  }
  const int dp = VmArgPos(a::kDno);
  const int64_t dno = dp ? gArgs.ints[dp] : 0;
  if (dno < 1 || dno > kSaveSlotCount) return SaveReportOutOfRange(kSlotLoadData, a::kDno, dno, 1, kSaveSlotCount);
  const uint32_t d = static_cast<uint32_t>(dno);
  if (int bp = VmArgPos(a::kBlock)) return SaveLoad(nullptr, gArgs.ints[bp], d, target);
  return SaveLoad(TextArg(a::kFile), 0, d, target);
}

int CmdSaveDataFree(const CmdArgs& args) {
  if (args.Decode(kSlotSaveDataFree)) return -1;
  SaveFreeBuffers(-1);
  return 0;
}

void FilesResetState() {
  SaveResetState();
  gFiles = FilesState{};
}

void FilesRegisterCommands() {
  static const SlotBinding kBindings[] = {
      {kSlotLoadData, CmdLoadData},
      {kSlotSaveData, CmdSaveData},
      {kSlotSaveDataFree, CmdSaveDataFree},
  };
  ScriptBindCommands(kBindings);
  FilesRegisterFileCommands();
}
