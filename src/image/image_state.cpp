// Entry points of the layer model, present but empty until layers, text and
// fonts land.
#include "image/image.h"

#include "core/object_tree.h"

void LayerPropagateDirty(ObjectNode*) {}
void LayerFrameTick(uint32_t) {}
void LayerResetDirtyBoxes(ObjectNode*) {}
void LayerAttachRootRecords(ObjectNode*, ObjectNode*) {}
void LayerMarkGroupDirty(ObjectNode*) {}
int WinCreateLayer(int, int, int) { return 0; }
void LayerMarkWholeDirty(ObjectNode*) {}
bool LayerPixelAt(ObjectNode*, const LayerRecord*, int64_t, int64_t, uint32_t*) { return false; }
bool LayerRecordPixels(const LayerRecord*, const uint8_t**, int*, int*, int*) { return false; }

void FontInitCatalog() {}
void TextFreeSlots() {}
void LayerRecordAddRef(LayerRecord*) {}

void ObjAttachShared(ObjectNode* node, LayerRecord* record) {
  if (!node || !record) return;
  node->payload = record;
  LayerRecordAddRef(record);
}

LayerRecord* ObjShareLayerPayload(ObjectNode* node, LayerRecord* record) {
  if (!node) return nullptr;
  ObjAttachShared(node, record);
  return record;
}
