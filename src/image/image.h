// The layer model's entry points used by the frame.
#pragma once
#include <cstdint>

struct ObjectNode;

void LayerPropagateDirty(ObjectNode* first);
void LayerFrameTick(uint32_t frame);
void LayerResetDirtyBoxes(ObjectNode* first);
// The message text buffer and the font catalogue (one-time start-up tables).
void TextAppendBufferInit();
void FontInitCatalog();
// Shutdown: the text slots' drawing objects.
void TextFreeSlots();
