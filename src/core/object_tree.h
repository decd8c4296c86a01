// The named object trees: layers, script tasks, sounds and menus. A node has a
// name, a kind (leaf or group), an order value that places it among its siblings
// and one payload record owned by the subsystem of its tree. Scripts address
// nodes by "/"-separated Shift-JIS paths, relative to a per-tree base path or
// absolute (leading ":") from the tree's root.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int kObjMaxChildren = 4096;  // indexed children of one node
inline constexpr int kObjBuckets = 256;       // buckets on the tag's top byte
inline constexpr uint32_t kObjGroupBit = 0x80000000u;
inline constexpr size_t kObjBasePathSize = 256;

enum : uint8_t { kObjLeaf = 0, kObjGroup = 1 };

struct ObjectNode {
  ObjectNode* first_child;
  ObjectNode* last_child;
  ObjectNode* prev_sibling;
  ObjectNode* next_sibling;
  ObjectNode* parent;    // null for a root
  char* name;            // heap copy, NUL-ended; null for a root
  uint32_t name_length;  // bytes, without the NUL
  uint32_t tag;          // name hash (low 31 bits) with the kind in bit 31
  // Child index: every child's tag, ascending (unsigned), with its node; the
  // bucket arrays locate the run of tags sharing a top byte. Allocated together
  // when the node gets its first child.
  uint32_t* child_tags;      // kObjMaxChildren
  ObjectNode** child_nodes;  // kObjMaxChildren
  uint16_t* bucket_starts;   // kObjBuckets + 1; [256] = indexed count
  uint16_t* bucket_counts;   // kObjBuckets + 1
  int32_t indexed_count;
  uint32_t child_count;  // children in the sibling list
  int64_t order;         // sibling order key (layers call it priority)
  uint8_t kind;          // kObjLeaf or kObjGroup
  void* payload;         // the owning subsystem's record
};

// ---- The four trees (filled once at start-up) ------------------------------------
struct ObjectTrees {
  ObjectNode* layer_root = nullptr;
  ObjectNode* task_root = nullptr;
  ObjectNode* sound_root = nullptr;
  ObjectNode* menu_root = nullptr;
  // Base paths (kObjBasePathSize-byte buffers) against which relative paths resolve.
  char* layer_base_path = nullptr;  // "W0"
  char* task_base_path = nullptr;   // ""
  char* sound_base_path = nullptr;  // "S0"
  char* menu_base_path = nullptr;   // "M0"
};
extern ObjectTrees gObjTrees;

// The first children the trees are made with; their owners attach the payload
// records (layers, tasks, sounds, menus) after the roots exist.
struct ObjRootNodes {
  ObjectNode* w0;          // layers: window 0's root group
  ObjectNode* main_group;  // tasks: the unnamed group
  ObjectNode* system;      // tasks: "SYSTEM"
  ObjectNode* s0;          // sounds
  ObjectNode* m0;          // menus
};
// Builds the roots, their first children and the base paths, and makes "W0"
// window 0's root node; *nodes (when given) receives the first children.
void ObjCreateRoots(ObjRootNodes* nodes = nullptr);
// Frees the four trees (nodes only; payloads are their owners') and the base
// paths, leaving the trees at their start values (shutdown and tests).
void ObjDestroyRoots();

// ---- Names ----------------------------------------------------------------------
// MurmurHash2 (seed 0) of the name's bytes with the kind in bit 31.
uint32_t ObjNameTag(const char* name, size_t length, uint8_t kind);

// ---- Paths ----------------------------------------------------------------------
// Writes the full path (from the tree's root, no leading ":") into *out. Result 1:
// the path named a group (its trailing "/" is removed); 0: it named a node; -1:
// a blank in a component while allow_space is 0 (error 100242 reported).
int8_t ObjNormalizePath(std::string* out, const char* path, const char* base, uint8_t allow_space);
// Resolves a full path. mode 0: the last component is a leaf, looked up in the
// child index; 1: a group, by a sibling scan; any other: any kind. Null when a
// component is missing; reports nothing.
ObjectNode* ObjFindByPath(ObjectNode* root, const char* path, uint8_t mode);
// The group child of parent named by the length bytes at name, or null.
ObjectNode* ObjFindChildByName(ObjectNode* parent, const char* name, size_t length);
// The group named by the folder part of path below start (start itself when the
// path has no "/"); null after reporting 100230 when a component is missing.
ObjectNode* ObjWalkPath(const char* path, ObjectNode* start);

// ---- Creation and removal -------------------------------------------------------------
// Creates a node named by the text after the last "/" under the group that the
// folder part names below root. Null after a report on failure; the tree is then
// as it was. Does not look for an existing sibling of the same name.
ObjectNode* ObjCreateChild(ObjectNode* root, const char* path, uint8_t kind, int64_t order);
// Enters child's tag into parent's child index (the index must exist and have room).
void ObjIndexInsert(ObjectNode* parent, ObjectNode* child);
// Removes child from parent's child index (nothing when it is not there).
void ObjIndexUnlink(ObjectNode* parent, ObjectNode* child);
// Removes child from its parent's index and sibling list; returns the parent.
// Freeing the node (ObjFreeNode) is the caller's.
ObjectNode* ObjIndexRemove(ObjectNode* child);
// Frees one node: its name, its child-index arrays and the node (not its payload
// nor its children).
void ObjFreeNode(ObjectNode* node);
// Frees a node and every node below it (payloads are their owners').
void ObjFreeTree(ObjectNode* node);

// ---- Sibling list (shared with the layer tree operations) -------------------------------
// Takes node out of parent's sibling list; the node's own links stay as they are.
void LayerUnlink(ObjectNode* parent, ObjectNode* node);
// Puts node into parent's sibling list before the first sibling of a strictly
// greater order value (so it goes behind siblings of equal order).
void LayerInsertByPriority(ObjectNode* parent, ObjectNode* node, int64_t priority);
