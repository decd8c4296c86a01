// The named object trees: layers, tasks, sounds and menus.
#pragma once

struct ObjectNode;

extern ObjectNode* gLayerRoot;
extern ObjectNode* gTaskRoot;
extern ObjectNode* gSoundRoot;
extern ObjectNode* gMenuRoot;

// Creates the four roots (and their payload records).
void ObjCreateRoots();
