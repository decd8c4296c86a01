#include "core/object_tree.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/error_codes.h"
#include "common/hash.h"
#include "common/sjis.h"
#include "core/error_report.h"
#include "core/window_context.h"

ObjectTrees gObjTrees;

namespace {
inline bool IsLead(char c) { return SjisIsLead(static_cast<uint8_t>(c)); }

// Byte length of the character at p (2 for a lead byte with a byte after it).
inline size_t CharLength(const char* p) { return IsLead(p[0]) && p[1] ? 2 : 1; }

// Position of the last "/" outside double-byte characters, or null.
const char* LastSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; p += CharLength(p))
    if (*p == '/') last = p;
  return last;
}

bool HasPathSyntax(const char* path) {
  for (const char* p = path; *p; p += CharLength(p))
    if (*p == '.' || *p == '/' || *p == ':') return true;
  return false;
}

// Lower and upper end of the index range to scan for tag: the tag's bucket,
// starting one entry before it.
void BucketRange(const ObjectNode* parent, uint32_t tag, int* lo, int* hi) {
  uint32_t b = tag >> 24;
  *lo = parent->bucket_starts[b];
  *hi = *lo + parent->bucket_counts[b];
  if (*lo > 0) --*lo;
}

bool AllocateIndex(ObjectNode* node) {
  node->child_tags = static_cast<uint32_t*>(std::calloc(kObjMaxChildren, sizeof(uint32_t)));
  node->child_nodes = static_cast<ObjectNode**>(std::calloc(kObjMaxChildren, sizeof(ObjectNode*)));
  node->bucket_starts = static_cast<uint16_t*>(std::calloc(kObjBuckets + 1, sizeof(uint16_t)));
  node->bucket_counts = static_cast<uint16_t*>(std::calloc(kObjBuckets + 1, sizeof(uint16_t)));
  if (node->child_tags && node->child_nodes && node->bucket_starts && node->bucket_counts) {
    node->indexed_count = 0;
    return true;
  }
  std::free(node->child_tags);
  std::free(node->child_nodes);
  std::free(node->bucket_starts);
  std::free(node->bucket_counts);
  node->child_tags = nullptr;
  node->child_nodes = nullptr;
  node->bucket_starts = nullptr;
  node->bucket_counts = nullptr;
  return false;
}

// Cuts the last component of a path being built, with the "/" characters after
// it; the "/" that ended the component before it stays.
void RemoveLastComponent(std::string& out) {
  size_t start = 0;
  bool after_separator = true;
  for (size_t i = 0; i < out.size();) {
    if (out[i] == '/') {
      after_separator = true;
      ++i;
      continue;
    }
    if (after_separator) start = i;
    after_separator = false;
    i += IsLead(out[i]) && i + 1 < out.size() ? 2 : 1;
  }
  out.resize(start);
}

bool EndsWithSeparator(const std::string& text) {
  bool last_is_separator = false;
  for (size_t i = 0; i < text.size();) {
    last_is_separator = text[i] == '/';
    i += IsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
  }
  return last_is_separator;
}

ObjectNode* NewRoot() {
  auto* root = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
  if (!root) ErrReport(kErrOutOfMemory, 1);
  return root;
}

char* NewBasePath(const char* text) {
  auto* buffer = static_cast<char*>(std::calloc(kObjBasePathSize, 1));
  if (buffer) std::strncpy(buffer, text, kObjBasePathSize - 1);
  return buffer;
}
}  // namespace

uint32_t ObjNameTag(const char* name, size_t length, uint8_t kind) {
  return (static_cast<uint32_t>(kind & 1) << 31) | (MurmurHash2(name, length) & 0x7fffffffu);
}

// ---------------------------------------------------------------------------------
int8_t ObjNormalizePath(std::string* out, const char* path, const char* base, uint8_t allow_space) {
  if (!path) path = "";
  if (!base) base = "";
  if (!HasPathSyntax(path)) {
    *out = *base ? std::string(base) + "/" + path : std::string(path);
    return 0;
  }
  std::string work;
  if (path[0] == ':') {
    const char* rest = path + 1;
    if (*rest == '/') ++rest;
    work = rest;
  } else {
    work = base;
    if (!work.empty()) work += '/';
    work += path[0] == '/' ? path + 1 : path;
  }
  if (work.empty()) return 0;

  std::string result;
  const size_t n = work.size();
  for (size_t i = 0; i < n;) {
    while (i < n && work[i] == '/') result += work[i++];
    if (i >= n) break;
    size_t start = i;
    bool blank = false;
    while (i < n) {
      if (IsLead(work[i]) && i + 1 < n) {
        i += 2;
        continue;
      }
      char c = work[i++];
      if (c == '/') break;
      if (c == ' ') blank = true;
    }
    if (blank && !allow_space) {
      ErrReportScriptF(kErrPathBlank, 1, {work});
      return -1;
    }
    std::string_view component(work.data() + start, i - start);
    if (component == "../") {
      RemoveLastComponent(result);
    } else if (component != "./") {
      result.append(component);
    }
  }
  int8_t named_group = 0;
  if (!result.empty() && EndsWithSeparator(result)) {
    result.pop_back();
    named_group = 1;
  }
  *out = std::move(result);
  return named_group;
}

ObjectNode* ObjFindChildByName(ObjectNode* parent, const char* name, size_t length) {
  if (!parent) return nullptr;
  uint32_t tag = ObjNameTag(name, length, kObjGroup);
  for (ObjectNode* c = parent->first_child; c; c = c->next_sibling)
    if (c->tag == tag && c->name_length == length && std::memcmp(c->name, name, length) == 0) return c;
  return nullptr;
}

ObjectNode* ObjWalkPath(const char* path, ObjectNode* start) {
  ObjectNode* node = start;
  const char* component = path;
  for (const char* p = path; *p; p += CharLength(p)) {
    if (*p != '/') continue;
    size_t length = static_cast<size_t>(p - component);
    ObjectNode* next = ObjFindChildByName(node, component, length);
    if (!next) {
      ErrReportScriptF(kErrPathFolderMissing, 1, {std::string(component, length)});
      return nullptr;
    }
    node = next;
    component = p + 1;
  }
  return node;
}

ObjectNode* ObjFindByPath(ObjectNode* root, const char* path, uint8_t mode) {
  if (!root || !path) return nullptr;
  ObjectNode* folder = root;
  const char* component = path;
  for (const char* p = path; *p; p += CharLength(p)) {
    if (*p != '/') continue;
    folder = ObjFindChildByName(folder, component, static_cast<size_t>(p - component));
    if (!folder) return nullptr;
    component = p + 1;
  }
  size_t length = std::strlen(component);
  if (mode == 0) {
    if (folder->indexed_count < 1) return nullptr;
    uint32_t tag = ObjNameTag(component, length, kObjLeaf);
    int lo, hi;
    BucketRange(folder, tag, &lo, &hi);
    for (int i = lo; i < hi; ++i)
      if (folder->child_tags[i] == tag && std::strcmp(folder->child_nodes[i]->name, component) == 0)
        return folder->child_nodes[i];
    return nullptr;
  }
  uint32_t tag = ObjNameTag(component, length, kObjGroup);
  uint32_t mask = mode == 1 ? 0xffffffffu : 0x7fffffffu;
  for (ObjectNode* c = folder->first_child; c; c = c->next_sibling)
    if ((c->tag & mask) == (tag & mask) && std::strcmp(c->name, component) == 0) return c;
  return nullptr;
}

// ---------------------------------------------------------------------------------
void LayerUnlink(ObjectNode* parent, ObjectNode* node) {
  if (parent->child_count == 0) return;
  if (parent->child_count == 1) {
    parent->first_child = nullptr;
    parent->last_child = nullptr;
  } else {
    if (parent->first_child == node) parent->first_child = node->next_sibling;
    if (parent->last_child == node) parent->last_child = node->prev_sibling;
    if (node->prev_sibling) node->prev_sibling->next_sibling = node->next_sibling;
    if (node->next_sibling) node->next_sibling->prev_sibling = node->prev_sibling;
  }
  --parent->child_count;
}

void LayerInsertByPriority(ObjectNode* parent, ObjectNode* node, int64_t priority) {
  node->parent = parent;
  ObjectNode* after = parent->first_child;
  while (after && after->order <= priority) after = after->next_sibling;
  node->next_sibling = after;
  if (after) {
    node->prev_sibling = after->prev_sibling;
    after->prev_sibling = node;
  } else {
    node->prev_sibling = parent->last_child;
    parent->last_child = node;
  }
  if (node->prev_sibling) {
    node->prev_sibling->next_sibling = node;
  } else {
    parent->first_child = node;
  }
  node->order = priority;
  ++parent->child_count;
}

void ObjIndexInsert(ObjectNode* parent, ObjectNode* child) {
  if (!parent->child_tags || parent->indexed_count >= kObjMaxChildren) return;
  const uint32_t tag = child->tag;
  const uint32_t b = tag >> 24;
  int lo = 0, hi = 0;
  if (parent->indexed_count > 0) BucketRange(parent, tag, &lo, &hi);
  int pos = lo;
  while (pos < hi && tag > parent->child_tags[pos]) ++pos;
  for (uint32_t k = b + 1; k <= kObjBuckets; ++k) ++parent->bucket_starts[k];
  ++parent->bucket_counts[b];
  int n = parent->indexed_count;
  std::memmove(parent->child_tags + pos + 1, parent->child_tags + pos, sizeof(uint32_t) * static_cast<size_t>(n - pos));
  std::memmove(parent->child_nodes + pos + 1, parent->child_nodes + pos,
               sizeof(ObjectNode*) * static_cast<size_t>(n - pos));
  parent->child_tags[pos] = tag;
  parent->child_nodes[pos] = child;
  ++parent->indexed_count;
}

void ObjIndexUnlink(ObjectNode* parent, ObjectNode* child) {
  if (!parent->child_tags || parent->indexed_count < 1) return;
  const uint32_t tag = child->tag;
  const uint32_t b = tag >> 24;
  int lo, hi;
  BucketRange(parent, tag, &lo, &hi);
  int pos = lo;
  while (pos < hi && !(parent->child_tags[pos] == tag && parent->child_nodes[pos] == child)) ++pos;
  if (pos >= hi) return;
  for (uint32_t k = b + 1; k <= kObjBuckets; ++k) --parent->bucket_starts[k];
  --parent->bucket_counts[b];
  int n = parent->indexed_count;
  std::memmove(parent->child_tags + pos, parent->child_tags + pos + 1,
               sizeof(uint32_t) * static_cast<size_t>(n - pos - 1));
  std::memmove(parent->child_nodes + pos, parent->child_nodes + pos + 1,
               sizeof(ObjectNode*) * static_cast<size_t>(n - pos - 1));
  parent->child_tags[n - 1] = 0;
  parent->child_nodes[n - 1] = nullptr;
  --parent->indexed_count;
}

ObjectNode* ObjIndexRemove(ObjectNode* child) {
  if (!child || !child->parent) return nullptr;
  ObjectNode* parent = child->parent;
  // A root's index too: a child left there would stay findable after it is freed.
  ObjIndexUnlink(parent, child);
  LayerUnlink(parent, child);
  return parent;
}

ObjectNode* ObjCreateChild(ObjectNode* root, const char* path, uint8_t kind, int64_t order) {
  if (!path) {
    ErrReport(kErrNoPath, 1);
    return nullptr;
  }
  if (!root) return nullptr;
  ObjectNode* parent = ObjWalkPath(path, root);
  if (!parent) return nullptr;
  // The index has room for kObjMaxChildren: refuse before anything is written.
  if (parent->indexed_count >= kObjMaxChildren) {
    ErrReport(kErrOutOfMemory, 1);
    return nullptr;
  }
  const char* separator = LastSeparator(path);
  const char* name = separator ? separator + 1 : path;
  size_t length = std::strlen(name);

  auto* node = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!node || !copy) {
    std::free(node);
    std::free(copy);
    ErrReport(kErrOutOfMemory, 1);
    return nullptr;
  }
  std::memcpy(copy, name, length + 1);
  node->name = copy;
  node->name_length = static_cast<uint32_t>(length);
  node->kind = kind;
  node->tag = ObjNameTag(name, length, kind);
  node->order = order;
  if (!parent->child_tags && !AllocateIndex(parent)) {
    ObjFreeNode(node);
    ErrReport(kErrOutOfMemory, 1);
    return nullptr;
  }
  ObjIndexInsert(parent, node);
  LayerInsertByPriority(parent, node, order);
  return node;
}

void ObjFreeNode(ObjectNode* node) {
  if (!node) return;
  std::free(node->name);
  std::free(node->child_tags);
  std::free(node->child_nodes);
  std::free(node->bucket_starts);
  std::free(node->bucket_counts);
  std::free(node);
}

void ObjFreeTree(ObjectNode* node) {
  if (!node) return;
  // Without recursion: a script can nest groups deeply.
  std::vector<ObjectNode*> pending{node};
  while (!pending.empty()) {
    ObjectNode* n = pending.back();
    pending.pop_back();
    for (ObjectNode* c = n->first_child; c; c = c->next_sibling) pending.push_back(c);
    ObjFreeNode(n);
  }
}

// ---------------------------------------------------------------------------------
void ObjCreateRoots(ObjRootNodes* nodes) {
  gObjTrees.layer_root = NewRoot();
  gObjTrees.task_root = NewRoot();
  gObjTrees.sound_root = NewRoot();
  gObjTrees.menu_root = NewRoot();
  gObjTrees.layer_base_path = NewBasePath("W0");
  gObjTrees.task_base_path = NewBasePath("");
  gObjTrees.sound_base_path = NewBasePath("S0");
  gObjTrees.menu_base_path = NewBasePath("M0");
  if (!gObjTrees.layer_base_path || !gObjTrees.task_base_path || !gObjTrees.sound_base_path ||
      !gObjTrees.menu_base_path)
    ErrReport(kErrOutOfMemory, 1);

  ObjectNode* w0 = ObjCreateChild(gObjTrees.layer_root, "W0", kObjGroup, 1);
  ObjectNode* main_group = ObjCreateChild(gObjTrees.task_root, "", kObjGroup, 100);
  ObjectNode* system = ObjCreateChild(gObjTrees.task_root, "SYSTEM", kObjLeaf, 100);
  ObjectNode* s0 = ObjCreateChild(gObjTrees.sound_root, "S0", kObjGroup, 1);
  ObjectNode* m0 = ObjCreateChild(gObjTrees.menu_root, "M0", kObjGroup, 0);

  if (nodes) *nodes = ObjRootNodes{w0, main_group, system, s0, m0};
  if (gWinRecords.windows[0]) gWinRecords.windows[0]->root = ObjFindByPath(gObjTrees.layer_root, "W0", 1);
}

void ObjDestroyRoots() {
  for (ObjectNode** root : {&gObjTrees.layer_root, &gObjTrees.task_root, &gObjTrees.sound_root, &gObjTrees.menu_root}) {
    ObjFreeTree(*root);
    *root = nullptr;
  }
  for (char** base :
       {&gObjTrees.layer_base_path, &gObjTrees.task_base_path, &gObjTrees.sound_base_path, &gObjTrees.menu_base_path}) {
    std::free(*base);
    *base = nullptr;
  }
  if (gWinRecords.windows[0]) gWinRecords.windows[0]->root = nullptr;
}
