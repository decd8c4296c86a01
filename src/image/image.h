// The layer model's entry points used by the frame.
#pragma once
#include <cstdint>

struct ObjectNode;

void LayerPropagateDirty(ObjectNode* first);
void LayerFrameTick(uint32_t frame);
void LayerResetDirtyBoxes(ObjectNode* first);
// The layer records of the layer tree's root and of "W0" (window 0's root layer),
// made when the trees are created.
void LayerAttachRootRecords(ObjectNode* root, ObjectNode* w0);
void LayerMarkGroupDirty(ObjectNode* group);
// The message text buffer and the font catalogue (one-time start-up tables).
void TextAppendBufferInit();
void FontInitCatalog();
// Shutdown: the text slots' drawing objects.
void TextFreeSlots();
