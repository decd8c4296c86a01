// Entry points of the layer model, present but empty until layers, text and
// fonts land.
#include "image/image.h"

void LayerPropagateDirty(ObjectNode*) {}
void LayerFrameTick(uint32_t) {}
void LayerResetDirtyBoxes(ObjectNode*) {}
void LayerAttachRootRecords(ObjectNode*, ObjectNode*) {}
void LayerMarkGroupDirty(ObjectNode*) {}
void TextAppendBufferInit() {}
void FontInitCatalog() {}
void TextFreeSlots() {}
