// The layer model's entry points used by the frame.
#pragma once
#include <cstdint>

#include "image/layer.h"

struct ObjectNode;

// The frame's step over a sibling chain (the tree root's first child and its
// siblings, recursing into groups): pending visibility and opacity take effect,
// and a layer they change is marked dirty.
void LayerPropagateDirty(ObjectNode* first);
// Records the count of drawn frames.
void LayerFrameTick(uint32_t frame);
// End of a presented frame: the boxes of every group of the chain (recursing)
// and of the window layers start empty again.
void LayerResetDirtyBoxes(ObjectNode* first);
// The layer records of the layer tree's root and of "W0" (window 0's root layer),
// made when the trees are created.
void LayerAttachRootRecords(ObjectNode* root, ObjectNode* w0);
// A group's children's rectangles into its box, then its box up to the root.
int LayerMarkGroupDirty(ObjectNode* group);
struct LayerRecord;
// Counts one more holder of a shared layer record.
void LayerRecordAddRef(LayerRecord* record);
// Makes record (an existing layer record) the node's payload and counts the new
// holder; nothing when either is null.
void ObjAttachShared(ObjectNode* node, LayerRecord* record);
// The same, returning record (null for a null node).
LayerRecord* ObjShareLayerPayload(ObjectNode* node, LayerRecord* record);
// The layer that holds a window's composed picture: 0, or 1 after a report (the
// window keeps the layer it had).
int WinCreateLayer(int window, int width, int height);
// Marks a layer wholly dirty (its whole picture in its own box, flagged as a
// whole change, and in its ancestors').
void LayerMarkWholeDirty(ObjectNode* node);
// The pixel of a layer under a point of its window (the layer's position summed
// over its named ancestors): false when the point lies outside the picture.
bool LayerPixelAt(ObjectNode* node, const LayerRecord* record, int64_t x, int64_t y, uint32_t* bgr);
// A layer record's pixels (32-bit blue, green, red, alpha, rows top-down).
bool LayerRecordPixels(const LayerRecord* record, const uint8_t** pixels, int* width, int* height, int* stride);
// The message text buffer and the font catalogue (one-time start-up tables).
void TextAppendBufferInit();
void FontInitCatalog();
// Shutdown: the text slots' drawing objects.
void TextFreeSlots();
