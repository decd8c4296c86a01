// The save reader: any image as memory save block 0, every kind of entry loaded
// from it into variables of each type, a layer and the memory blocks.
#include <cstddef>
#include <cstdint>

#include "app/app.h"
#include "core/error_report.h"
#include "fuzz_support.h"
#include "core/object_tree.h"
#include "files/files.h"
#include "image/layer.h"
#include "script/var_store.h"

namespace {
ObjectNode* gLayer = nullptr;

void Declare(uint32_t id, uint32_t size, int type) {
  VariableRecord* r = gVars.table[id];
  r->flags = 1;
  r->dimension_count = 1;
  r->dimensions[0] = size;
  if (type == 1) VarAllocInt(id, 0);
  else if (type == 2) VarAllocFloat(id, 0);
  else VarAllocString(id, "", 0);
}

void Setup() {
  AppResetState();
  fuzz::Headless();
  VarAllocTable(1010);
  VarInitAssignOps();
  Declare(1000, 4, 1);
  Declare(1001, 4, 2);
  Declare(1002, 3, 3);
  ObjCreateRoots();
  gLayer = ObjCreateChild(gObjTrees.layer_root, "W0/p", kObjLeaf, 0);
  ObjAttachNewLayer(gLayer);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  ErrQuietScope quiet;
  for (uint32_t dno = 1; dno <= 8; ++dno) {
    gSave.mem_blocks[0].data.assign(data, data + size);
    SaveLoadTarget t;
    if (dno <= 4) {
      t.has_var = true;
      t.var_id = 1000 + (dno - 1) % 3;
      t.whole = dno != 4;
      t.element = 1;
    } else if (dno == 5) {
      t.layer = gLayer;
    }
    SaveLoad(nullptr, 0, dno == 8 ? kSaveMemStoreDno : dno, t);
  }
  SaveClearMemBlocks();
  fuzz::DropBoxes();
  return 0;
}
