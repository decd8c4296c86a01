// A small world for the save data tests: a variable table, a layer tree, a save
// folder in a temporary folder and collected error codes.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "files/files.h"
#include "image/layer.h"
#include "platform/platform.h"
#include "script/var_store.h"
#include "test_support.h"

namespace savet {

// Each error code the report hook receives, oldest first; SetUp empties it and LastCode reads its
// newest entry, 0 when it is empty.
inline std::vector<uint32_t> gCodes;
inline void Collect(uint32_t code, uint8_t, const char*) { gCodes.push_back(code); }

class SaveTest : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    AppResetState();
    ErrSetReportHook(Collect);
    gCodes.clear();
    // The table must be allocated before Declare touches gVars.table; 1100 records leave room for
    // the ids from 1000 upward that the tests declare.
    ASSERT_EQ(VarAllocTable(1100), 0);
    VarInitAssignOps();
    gSettings.save_folder = PlatEnginePath(dir.str()) + "\\a\\b\\save\\";
    ObjCreateRoots();
  }
  void TearDown() override {
    AppResetState();
    VarFreeTable();
    ErrResetState();
    gRun.quit_flag = 0;
  }
  // Sets flags, the dimension count and up to nine dimensions, zeroing the rest, then allocates by
  // type: 1 integers, 2 reals, any other value texts. The allocator's result is returned, so 0
  // means success.
  static int Declare(uint32_t id, std::vector<uint32_t> dims, int type = 1, uint8_t flags = 1) {
    VariableRecord* r = gVars.table[id];
    r->flags = flags;
    r->dimension_count = static_cast<int8_t>(dims.size());
    std::memset(r->dimensions, 0, sizeof r->dimensions);
    for (size_t i = 0; i < dims.size() && i < 9; ++i) r->dimensions[i] = dims[i];
    if (type == 1) return VarAllocInt(id, 0);
    if (type == 2) return VarAllocFloat(id, 0);
    return VarAllocString(id, "", 0);
  }
  static ObjectNode* NewLayer(const char* path, int w, int h, uint32_t seed) {
    ObjectNode* n = ObjCreateChild(gObjTrees.layer_root, path, kObjLeaf, 0);
    LayerRecord* r = ObjAttachNewLayer(n);
    // Returns nullptr when no layer record could be attached or the resize failed, so callers can
    // assert on it.
    if (!r || CgResize(r, w, h, "t") != 0) return nullptr;
    // Byte i gets seed*31 + i*7, truncated to a byte, so different seeds give different pictures.
    // With seed 5, byte 0 is 155 and byte 1 is 162.
    for (int i = 0; i < w * h * 4; ++i) r->pixels[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    return n;
  }
  static std::vector<uint8_t> Pixels(ObjectNode* n) {
    auto* r = static_cast<LayerRecord*>(n->payload);
    // The copy covers width*height*4 bytes, four per pixel.
    return std::vector<uint8_t>(r->pixels, r->pixels + size_t(r->width) * r->height * 4);
  }
  std::string SavePath(const char* name) const { return dir.str() + "/a/b/save/" + name; }
  static uint32_t LastCode() { return gCodes.empty() ? 0 : gCodes.back(); }
};

}  // namespace savet
