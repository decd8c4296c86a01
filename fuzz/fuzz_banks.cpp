// Fuzz harness over the picture-bank reader: the input is one bank file,
// attached to a fresh layer as the bank command would, then a few entries
// (the first, the last, one past each end) are shown. A refused file leaves no
// bank; every table value and part is read under the sanitizers. The object
// tree is made once; each input's layer is removed with its bank and picture.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "fuzz_support.h"
#include "image/layer.h"
#include "image/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fuzz::Headless(), AppCreateObjectTrees(), true);
  (void)ready;
  ObjectNode* node = ObjCreateChild(gObjTrees.layer_root, "W0/bank", kObjLeaf, 1);
  if (!node || !ObjAttachNewLayer(node)) std::abort();
  // The bank takes over a heap block of exactly the input's size.
  auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!bytes) return 0;
  if (size) std::memcpy(bytes, data, size);
  if (BankAttach(node, bytes, size, "fuzz") != 0) {
    std::free(bytes);
  } else {
    for (int64_t index : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{3}, INT64_MAX}) BankShowEntry(node, index);
    const LayerRecord* r = static_cast<const LayerRecord*>(node->payload);
    if (r->pixels && (r->width < 1 || r->height < 1 || r->width > 8192 || r->height > 8192)) std::abort();
  }
  LayerRemove(node);
  gRun.quit_flag = 0;
  fuzz::DropBoxes();
  return 0;
}
