// Present but empty until the object tree lands.
#include "frame/object_tree.h"

ObjectNode* gLayerRoot = nullptr;
ObjectNode* gTaskRoot = nullptr;
ObjectNode* gSoundRoot = nullptr;
ObjectNode* gMenuRoot = nullptr;

void ObjCreateRoots() {}
