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
// The layer named by a path argument and an optional number argument: 0 with
// *node (null when no path was given), or -1 after 101250.
int FindLayerArg(const CmdArgs& args, int slot, int path_id, int number_id, ObjectNode** node) {
  *node = nullptr;
  // No path argument leaves *node null and is not an error: the save and load paths then fall back
  // to a variable.
  if (!args.Has(path_id)) return 0;
  std::string path = args.Text(path_id);
  // A number argument is appended after a dot, so path bg with number 3 names bg.3.
  if (args.Has(number_id)) path += "." + std::to_string(args.Int(number_id));
  std::string full;
  // A negative form means the path could not be normalized. *node then stays null, and the error
  // below is reported.
  const int8_t form = ObjNormalizePath(&full, path.c_str(), gObjTrees.layer_base_path, 0);
  if (form >= 0) *node = ObjFindByPath(gObjTrees.layer_root, full.c_str(), static_cast<uint8_t>(form));
  // A node without a payload has no layer record to save or restore, so it counts as not found
  // too.
  if (!*node || !(*node)->payload) {
    ErrReportScriptF(kErrLayerNotFound, 1, {CommandName(slot), path});
    return -1;
  }
  return 0;
}
}  // namespace

int CmdSaveData(const CmdArgs& args) {
  namespace a = arg::save_data;
  // Any nonzero result from decoding the arguments ends the command.
  if (args.Decode(kSlotSaveData)) return -1;
  ObjectNode* layer = nullptr;
  if (FindLayerArg(args, kSlotSaveData, a::kLayer, a::kLayernum, &layer) != 0) return -1;
  const bool block = args.Has(a::kBlock);
  // Block 99999 only packs the memory blocks into the memory-store DNO and returns. Nothing else
  // is staged and nothing is written.
  if (block && args.Int(a::kBlock) == 99999) return SavePackMemStore() == 0 ? 0 : -1;
  if (args.Has(a::kDno)) {
    const int64_t dno = args.Int(a::kDno);
    if (dno < 1 || dno > kSaveSlotCount) return SaveReportOutOfRange(kSlotSaveData, a::kDno, dno, 1, kSaveSlotCount);
    const uint32_t d = static_cast<uint32_t>(dno);
    // The class flags: the highest scope and the highest type given win.
    int scope = 0, type = 0;
    // The class flags form a grid of 4 scopes by types. Offset 6 from kClass1 gives scope 1 + 6 %
    // 4 = 3 and type 1 + 6 / 4 = 2. Scope and type are maximized separately, so offsets 3 and 4
    // together give scope 4 and type 2.
    for (int id = a::kClass1; id <= a::kClass12; ++id) {
      if (!args.Has(id)) continue;
      scope = std::max(scope, 1 + (id - a::kClass1) % 4);
      type = std::max(type, 1 + (id - a::kClass1) / 4);
    }
    int r;
    // Class flags take precedence over a layer, and a layer over a variable.
    if (scope) r = SaveStageClass(d, static_cast<uint8_t>(scope), static_cast<uint8_t>(type));
    else if (layer) r = SaveStageLayer(d, layer);
    else {
      const int vp = args.Pos(a::kVar);
      // Without a named variable argument there is nothing to stage.
      if (!vp || !args.VarNamedAt(vp)) {
        ErrReportScript(kErrNoVariable, 1);
        return -1;
      }
      r = SaveStageVariable(d, args.VarIdAt(vp), args.VarRefFlagAt(vp) != 0, args.VarIndexAt(vp));
    }
    // The staging failure has already been reported, and nothing is written.
    if (r != 0) return -1;
  }
  // A block argument takes precedence over a file. With neither, the staged entries stay staged
  // for a later command. With no DNO, this writes whatever earlier commands staged.
  if (block) return SaveWriteMemBlock(args.Int(a::kBlock));
  if (args.Has(a::kFile)) return SaveWriteFile(args.Text(a::kFile));
  return 0;
}

int CmdLoadData(const CmdArgs& args) {
  namespace a = arg::load_data;
  if (args.Decode(kSlotLoadData)) return -1;
  SaveLoadTarget target;
  if (FindLayerArg(args, kSlotLoadData, a::kLayer, a::kLayernum, &target.layer) != 0) return -1;
  // The variable is recorded even when a layer was named, but SaveLoad uses the layer first.
  if (int vp = args.Pos(a::kVar); vp && args.VarNamedAt(vp)) {
    target.has_var = true;
    target.var_id = args.VarIdAt(vp);
    target.whole = args.VarRefFlagAt(vp) != 0;
    target.element = args.VarIndexAt(vp);
  }
  const int64_t dno = args.Int(a::kDno);
  if (dno < 1 || dno > kSaveSlotCount) return SaveReportOutOfRange(kSlotLoadData, a::kDno, dno, 1, kSaveSlotCount);
  const uint32_t d = static_cast<uint32_t>(dno);
  // A block argument selects a memory block, and any file argument is then ignored.
  if (args.Has(a::kBlock)) return SaveLoad(nullptr, args.Int(a::kBlock), d, target);
  return SaveLoad(args.Text(a::kFile), 0, d, target);
}

int CmdSaveDataFree(const CmdArgs& args) {
  if (args.Decode(kSlotSaveDataFree)) return -1;
  // -1 releases every staged entry but leaves the memory blocks alone.
  SaveFreeBuffers(-1);
  return 0;
}

// Save buffers are released first, then the files state returns to its defaults.
void FilesResetState() {
  SaveResetState();
  gFiles = FilesState{};
}

// Binds the load, save and save-free commands, then registers the other file commands.
void FilesRegisterCommands() {
  static const SlotBinding kBindings[] = {
      {kSlotLoadData, CmdLoadData},
      {kSlotSaveData, CmdSaveData},
      {kSlotSaveDataFree, CmdSaveDataFree},
  };
  ScriptBindCommands(kBindings);
  FilesRegisterFileCommands();
}
