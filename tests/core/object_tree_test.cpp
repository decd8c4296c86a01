/*
 * Checks the object trees: path normalisation, the roots with their first children, and how
 * children are created, looked up and removed. Children keep a doubly linked sibling list ordered
 * by an order value. Each parent that has children also keeps a tag index, sorted by tag and split
 * into buckets by the tag's top byte. ExpectConsistent checks that the list and the index agree
 * after each change, and a seeded random series compares lookups with a plain model. The fixture
 * builds the roots, captures every report with its text, and destroys the roots afterwards.
 */
#include "core/object_tree.h"
#include "image/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "app/app.h"
#include "core/error_report.h"

namespace {
// Each report's code together with its formatted text, so tests can check the text as well as the
// code.
std::vector<std::pair<uint32_t, std::string>> gReports;
void Capture(uint32_t code, uint8_t, const char* text) { gReports.emplace_back(code, text); }

class ObjectTree : public ::testing::Test {
 protected:
  // The reporter is reset and the hook installed before the roots are built, so any report made
  // while building them is captured.
  void SetUp() override {
    ErrResetState();
    ErrSetReportHook(Capture);
    gReports.clear();
    gRun.quit_flag = 0;
    ObjCreateRoots();
    // Mode 1 looks for a group, and W0 is a group.
    w0 = ObjFindByPath(gObjTrees.layer_root, "W0", 1);
    ASSERT_NE(w0, nullptr);
  }
  void TearDown() override {
    ObjDestroyRoots();
    ErrResetState();
    gRun.quit_flag = 0;
  }
  ObjectNode* w0 = nullptr;
};

std::vector<ObjectNode*> Siblings(const ObjectNode* parent) {
  std::vector<ObjectNode*> out;
  for (ObjectNode* c = parent->first_child; c; c = c->next_sibling) out.push_back(c);
  return out;
}

// The child index and the sibling list agree with each other and with the
// index's own rules.
void ExpectConsistent(const ObjectNode* parent, const std::vector<ObjectNode*>& expected_order) {
  std::vector<ObjectNode*> forward = Siblings(parent);
  ASSERT_EQ(forward, expected_order);
  std::vector<ObjectNode*> backward;
  // Walking back from last_child checks the prev links separately from the next links.
  for (ObjectNode* c = parent->last_child; c; c = c->prev_sibling) backward.push_back(c);
  std::reverse(backward.begin(), backward.end());
  ASSERT_EQ(backward, expected_order);
  ASSERT_EQ(parent->child_count, expected_order.size());
  // Every child is indexed, so the indexed count equals the list length.
  ASSERT_EQ(parent->indexed_count, static_cast<int32_t>(expected_order.size()));
  // A parent that has never had children has no index arrays, so only the list checks apply to it.
  if (!parent->child_tags) return;
  // bucket_starts is a running sum of bucket_counts with one extra entry, so its last entry equals
  // the indexed count.
  ASSERT_EQ(parent->bucket_starts[0], 0);
  for (int b = 0; b < kObjBuckets; ++b)
    ASSERT_EQ(parent->bucket_starts[b + 1], parent->bucket_starts[b] + parent->bucket_counts[b]) << b;
  ASSERT_EQ(parent->bucket_starts[kObjBuckets], parent->indexed_count);
  std::vector<ObjectNode*> indexed;
  for (int i = 0; i < parent->indexed_count; ++i) {
    if (i > 0) {
      // Tags are in ascending order, and equal tags may sit side by side because one parent can
      // hold several children of the same name and kind.
      ASSERT_LE(parent->child_tags[i - 1], parent->child_tags[i]);
    }
    ASSERT_EQ(parent->child_tags[i], parent->child_nodes[i]->tag);
    // The top byte of a tag must name the bucket that holds position i. upper_bound finds the last
    // bucket that starts at or before i, skipping empty buckets. For example, with starts 0, 0, 3
    // and i = 1, it stops at index 2, which gives bucket 1.
    ASSERT_EQ(parent->child_tags[i] >> 24,
              static_cast<uint32_t>(std::upper_bound(parent->bucket_starts, parent->bucket_starts + 257, i) -
                                    parent->bucket_starts - 1));
    indexed.push_back(parent->child_nodes[i]);
  }
  // Sorting both lists by pointer compares them as sets, because the index is ordered by tag, not
  // by sibling order.
  std::vector<ObjectNode*> sorted_expected = expected_order;
  std::sort(indexed.begin(), indexed.end());
  std::sort(sorted_expected.begin(), sorted_expected.end());
  ASSERT_EQ(indexed, sorted_expected);
}

// A leading ":" resolves without the base, while a leading "/" is still relative to it. ".." above
// the top is clamped. A trailing "/" is removed and makes the result 1.
TEST(ObjectPath, Normalises) {
  struct Case {
    const char* path;
    const char* base;
    uint8_t allow_space;
    const char* out;
    int result;
  } cases[] = {
      {"x", "W0", 0, "W0/x", 0},
      {"/x", "W0", 0, "W0/x", 0},
      {":x", "W0", 0, "x", 0},
      {":/x", "W0", 0, "x", 0},
      {":W0/a/../b", "W0", 0, "W0/b", 0},
      {":W0/./b", "W0", 0, "W0/b", 0},
      {"../../x", "W0", 0, "x", 0},
      {"../../../x", "W0", 0, "x", 0},
      {"a/b", "W0", 0, "W0/a/b", 0},
      {"a/b/", "W0", 0, "W0/a/b", 1},
      {"a/", "W0", 0, "W0/a", 1},
      {"x", "", 0, "x", 0},
      {"a/x", "", 0, "a/x", 0},
      {".x", "W0", 0, "W0/.x", 0},        // a name that merely begins with "."
      {"a/..", "W0", 0, "W0/a/..", 0},    // ".." without a "/" after it stays
      {"a//b", "W0", 0, "W0/a//b", 0},    // runs of "/" are kept
      {"ev.12", "W0", 0, "W0/ev.12", 0},  // name, "." and number
      {"a b/c", "W0", 1, "W0/a b/c", 0},
      {"a b", "W0", 0, "W0/a b", 0},  // no path syntax at all: taken as it stands
      // Double-byte characters: 表 and ソ end in 0x5C, and a lead byte takes a "/" with it.
      {"表/../x"_sj, "W0", 0, "W0/x", 0},
      {"ソ/"_sj, "W0", 0, "W0/ソ"_sj, 1},
      {":a/ソ/../b"_sj, "W0", 0, "a/b", 0},
      {"\x81/", "W0", 0, "W0/\x81/", 0},
      {"\x81/x/..", "W0", 0, "W0/\x81/x/..", 0},
  };
  // out is preset so the test can see whether the function wrote to it.
  for (const Case& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(ObjNormalizePath(&out, c.path, c.base, c.allow_space), c.result) << c.path;
    EXPECT_EQ(out, c.out) << c.path;
  }
  std::string out = "untouched";
  // ":" alone resolves to nothing, so out is left unchanged and the result is 0.
  EXPECT_EQ(ObjNormalizePath(&out, ":", "W0", 0), 0);  // nothing to resolve
  EXPECT_EQ(out, "untouched");
}

// This test is not in the fixture, so it installs its own hook and clears the reporter state
// itself.
TEST(ObjectPath, BlankWhereNoneIsAllowed) {
  ErrResetState();
  ErrSetReportHook(Capture);
  gReports.clear();
  gRun.quit_flag = 0;
  std::string out = "untouched";
  // A path containing "/" may not hold a space when allow_space is 0, so the call returns -1,
  // reports, stops the run and leaves out unchanged.
  EXPECT_EQ(ObjNormalizePath(&out, "a b/c", "W0", 0), -1);
  EXPECT_EQ(out, "untouched");
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].first, kErrPathBlank);
  EXPECT_EQ(gRun.quit_flag, 1);
  ErrResetState();
  gRun.quit_flag = 0;
}

// Task paths have an empty base, while the layer, sound and menu trees use their first group as
// base.
TEST_F(ObjectTree, RootsAndTheirFirstChildren) {
  EXPECT_STREQ(gObjTrees.layer_base_path, "W0");
  EXPECT_STREQ(gObjTrees.task_base_path, "");
  EXPECT_STREQ(gObjTrees.sound_base_path, "S0");
  EXPECT_STREQ(gObjTrees.menu_base_path, "M0");
  EXPECT_EQ(w0->kind, kObjGroup);
  EXPECT_EQ(w0->order, 1);
  EXPECT_EQ(w0->tag, ObjNameTag("W0", 2, kObjGroup));
  EXPECT_EQ(w0->tag & kObjGroupBit, kObjGroupBit);
  std::vector<ObjectNode*> tasks = Siblings(gObjTrees.task_root);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_STREQ(tasks[0]->name, "");
  EXPECT_EQ(tasks[0]->kind, kObjGroup);
  EXPECT_STREQ(tasks[1]->name, "SYSTEM");
  EXPECT_EQ(tasks[1]->kind, kObjLeaf);
  EXPECT_EQ(ObjFindByPath(gObjTrees.task_root, "SYSTEM", 0), tasks[1]);
  // A leading "/" does not find a child in the task tree.
  EXPECT_EQ(ObjFindByPath(gObjTrees.task_root, "/x", 0), nullptr);
  EXPECT_NE(ObjFindByPath(gObjTrees.sound_root, "S0", 1), nullptr);
  ObjectNode* m0 = ObjFindByPath(gObjTrees.menu_root, "M0", 2);
  ASSERT_NE(m0, nullptr);
  EXPECT_EQ(m0->order, 0);
  // The roots themselves have no name and a zero tag.
  EXPECT_EQ(gObjTrees.layer_root->name, nullptr);
  EXPECT_EQ(gObjTrees.layer_root->tag, 0u);
  EXPECT_TRUE(gReports.empty());
}

// The root and a full path are passed, and every child lands under W0.
TEST_F(ObjectTree, OrderAndLookupRules) {
  // Equal order values keep creation order; a smaller value goes in front.
  ObjectNode* a = ObjCreateChild(gObjTrees.layer_root, "W0/a", kObjLeaf, 5);
  ObjectNode* b = ObjCreateChild(gObjTrees.layer_root, "W0/b", kObjLeaf, 1);
  ObjectNode* c = ObjCreateChild(gObjTrees.layer_root, "W0/c", kObjLeaf, 5);
  // The extreme order values still sort, so d goes first and e goes last.
  ObjectNode* d = ObjCreateChild(gObjTrees.layer_root, "W0/d", kObjLeaf, INT64_MIN);
  ObjectNode* e = ObjCreateChild(gObjTrees.layer_root, "W0/e", kObjLeaf, INT64_MAX);
  ObjectNode* f = ObjCreateChild(gObjTrees.layer_root, "W0/f", kObjLeaf, 1);
  ExpectConsistent(w0, {d, b, f, a, c, e});

  // Two leaves of one name: the index finds the newer, a sibling scan the first.
  ObjectNode* x1 = ObjCreateChild(gObjTrees.layer_root, "W0/x", kObjLeaf, 0);
  ObjectNode* x2 = ObjCreateChild(gObjTrees.layer_root, "W0/x", kObjLeaf, 0);
  ASSERT_NE(x1, x2);
  // Mode 0 uses the index and returns the newest leaf of the name; mode 2 scans siblings and
  // returns the first match.
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/x", 0), x2);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/x", 2), x1);

  // A leaf and a group of one name: each mode finds its own kind.
  ObjectNode* g = ObjCreateChild(gObjTrees.layer_root, "W0/x", kObjGroup, 0);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/x", 0), x2);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/x", 1), g);
  EXPECT_EQ(ObjFindChildByName(w0, "x", 1), g);
  // A trailing "/" in a lookup matches no child.
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/x/", 0), nullptr);
  EXPECT_EQ(g->child_tags, nullptr);  // no children, no index

  // A folder whose name holds a lead byte followed by "/" is one component.
  ObjectNode* odd = ObjCreateChild(gObjTrees.layer_root, "W0/x/\x81/", kObjGroup, 0);
  ASSERT_NE(odd, nullptr);
  EXPECT_STREQ(odd->name, "\x81/");
  // g builds its index when it gets its first child.
  EXPECT_NE(g->child_tags, nullptr);
  ObjectNode* deep = ObjCreateChild(gObjTrees.layer_root, "W0/x/\x81//leaf", kObjLeaf, 0);
  EXPECT_EQ(deep->parent, odd);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/x/\x81//leaf", 0), deep);
  // ObjWalkPath stops at the parent of the last component.
  EXPECT_EQ(ObjWalkPath("W0/x/\x81//leaf", gObjTrees.layer_root), odd);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(ObjectTree, FailuresReportAndLeaveTheTreeAsItWas) {
  // A text for this code is installed so the test can check that the report is filled with the
  // missing component.
  const ErrTextEntry texts[] = {{kErrPathFolderMissing, "folder [%s] missing"}};
  ErrSetTextTable(texts, 1);
  // The failed creation reports once, stops the run, and adds no child to W0.
  EXPECT_EQ(ObjCreateChild(gObjTrees.layer_root, "W0/nope/x", kObjLeaf, 0), nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].first, kErrPathFolderMissing);
  EXPECT_EQ(gReports[0].second, "folder [nope] missing");
  EXPECT_EQ(gRun.quit_flag, 1);
  EXPECT_EQ(w0->child_count, 0u);

  gReports.clear();
  // Lookups never report, even along a path whose folder is missing.
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/nope/x", 2), nullptr);  // silent
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/x", 0), nullptr);       // W0 has no index yet
  EXPECT_TRUE(gReports.empty());

  // A null path is reported with its own code.
  EXPECT_EQ(ObjCreateChild(gObjTrees.layer_root, nullptr, kObjLeaf, 0), nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].first, kErrNoPath);
}

// Orders 0 to 6 repeat, so many children share an order value, which checks the tie rule at full
// size.
TEST_F(ObjectTree, RefusesTheChildBeyondTheIndex) {
  std::vector<ObjectNode*> made;
  for (int i = 0; i < kObjMaxChildren; ++i) {
    made.push_back(ObjCreateChild(gObjTrees.layer_root, ("W0/n" + std::to_string(i)).c_str(), kObjLeaf, i % 7));
    ASSERT_NE(made.back(), nullptr);
  }
  EXPECT_TRUE(gReports.empty());
  // The child past kObjMaxChildren is refused and reported as out of memory, and the counts stay
  // at the limit.
  EXPECT_EQ(ObjCreateChild(gObjTrees.layer_root, "W0/one-too-many", kObjLeaf, 0), nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].first, kErrOutOfMemory);
  EXPECT_EQ(w0->indexed_count, kObjMaxChildren);
  EXPECT_EQ(w0->child_count, static_cast<uint32_t>(kObjMaxChildren));
  // made.back() is named "n" followed by kObjMaxChildren - 1, so this lookup finds it only when
  // kObjMaxChildren is 4096.
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0/n4095", 0), made.back());
  // After a removal there is room again.
  ObjIndexRemove(made[0]);
  ObjFreeNode(made[0]);
  EXPECT_NE(ObjCreateChild(gObjTrees.layer_root, "W0/room-again", kObjLeaf, 0), nullptr);
}

TEST_F(ObjectTree, RemovalAtRootLevelLeavesTheIndex) {
  ObjectNode* task = ObjCreateChild(gObjTrees.task_root, "T1", kObjLeaf, 100);
  ASSERT_EQ(ObjFindByPath(gObjTrees.task_root, "T1", 0), task);
  // ObjIndexRemove returns the parent the node was taken from.
  EXPECT_EQ(ObjIndexRemove(task), gObjTrees.task_root);
  ObjFreeNode(task);
  EXPECT_EQ(ObjFindByPath(gObjTrees.task_root, "T1", 0), nullptr);
  // Only the two children created with the roots remain.
  EXPECT_EQ(gObjTrees.task_root->indexed_count, 2);
  // A removed "W0" leaves the layer root empty.
  EXPECT_EQ(ObjIndexRemove(w0), gObjTrees.layer_root);
  EXPECT_EQ(ObjFindByPath(gObjTrees.layer_root, "W0", 1), nullptr);
  ExpectConsistent(gObjTrees.layer_root, {});
  // ObjFreeTree frees W0 together with everything below it.
  ObjFreeTree(w0);
}

// Random inserts and removals under a root and under a named group, checked
// after every step against a plain list of what should be there.
TEST_F(ObjectTree, RandomSeriesMatchesAReferenceModel) {
  // serial records the creation order, which is how the model picks the newest leaf of a name.
  struct Entry {
    ObjectNode* node;
    std::string name;
    uint8_t kind;
    int64_t order;
    int serial;
  };
  // The names include double-byte names and a lead-byte name containing "/", so that they pass
  // through path parsing as well.
  const std::vector<std::string> names = {
      "a", "b", "SYSTEM2", "layer.1", "layer.2", "表"_sj, "ソ"_sj, "\x81/", "x", "long-name-of-a-node", "W1", "q"};
  // root is where paths are resolved and parent is where the children land; for the task tree the
  // two are the same node.
  struct Tree {
    ObjectNode* root;
    ObjectNode* parent;
    std::string prefix;
    std::vector<Entry> model;
  };
  // The two children created with the roots are seeded into the model with order 100. Inserted
  // orders lie in -3..3, so new children always go in front of them.
  ObjectNode* anonymous = Siblings(gObjTrees.task_root)[0];
  ObjectNode* system = Siblings(gObjTrees.task_root)[1];
  std::vector<Tree> trees = {{gObjTrees.task_root,
                              gObjTrees.task_root,
                              "",
                              {{anonymous, "", kObjGroup, 100, 0}, {system, "SYSTEM", kObjLeaf, 100, 1}}},
                             {gObjTrees.layer_root, w0, "W0/", {}}};
  // The fixed seed makes every run repeat the same series.
  std::mt19937 rng(20240611);
  int serial = 10;
  for (int step = 0; step < 3000; ++step) {
    Tree& t = trees[rng() % trees.size()];
    // Below three entries the step always inserts, so a removal never leaves fewer than two.
    bool insert = t.model.size() < 3 || rng() % 100 < 55;
    if (insert) {
      Entry e;
      e.name = names[rng() % names.size()];
      e.kind = static_cast<uint8_t>(rng() % 2);
      // Only seven order values are used, so ties are frequent.
      e.order = static_cast<int64_t>(rng() % 7) - 3;
      e.serial = serial++;
      e.node = ObjCreateChild(t.root, (t.prefix + e.name).c_str(), e.kind, e.order);
      ASSERT_NE(e.node, nullptr);
      // The new entry goes before the first entry with a larger order, which is after all equal
      // ones: ties keep creation order.
      auto at = std::find_if(t.model.begin(), t.model.end(), [&](const Entry& m) { return m.order > e.order; });
      t.model.insert(at, e);
    } else {
      size_t k = rng() % t.model.size();
      ObjectNode* gone = t.model[k].node;
      // The removed node may be a group with children, so its whole subtree is freed.
      ASSERT_EQ(ObjIndexRemove(gone), t.parent);
      ObjFreeTree(gone);
      t.model.erase(t.model.begin() + static_cast<long>(k));
    }
    std::vector<ObjectNode*> order;
    for (const Entry& m : t.model) order.push_back(m.node);
    ASSERT_NO_FATAL_FAILURE(ExpectConsistent(t.parent, order)) << "step " << step;
    for (const std::string& name : names) {
      const Entry* newest_leaf = nullptr;
      const Entry* first_group = nullptr;
      const Entry* first_any = nullptr;
      for (const Entry& m : t.model) {
        if (m.name != name) continue;
        // Mode 0 expects the newest leaf by serial, mode 1 the first group in sibling order, and
        // mode 2 the first entry of either kind.
        if (m.kind == kObjLeaf && (!newest_leaf || m.serial > newest_leaf->serial)) newest_leaf = &m;
        if (m.kind == kObjGroup && !first_group) first_group = &m;
        if (!first_any) first_any = &m;
      }
      std::string path = t.prefix + name;
      ASSERT_EQ(ObjFindByPath(t.root, path.c_str(), 0), newest_leaf ? newest_leaf->node : nullptr) << step;
      ASSERT_EQ(ObjFindByPath(t.root, path.c_str(), 1), first_group ? first_group->node : nullptr) << step;
      ASSERT_EQ(ObjFindByPath(t.root, path.c_str(), 2), first_any ? first_any->node : nullptr) << step;
    }
  }
  EXPECT_TRUE(gReports.empty());
}
}  // namespace

// ObjAttachShared changes nothing unless both the node and the record are given.
// ObjShareLayerPayload returns null for a null node; otherwise it sets the payload and counts the
// node as one more holder, so ref_count goes from 1 to 2.
TEST(ObjectTreeShared, AttachSharedSetsThePayloadOnlyWithBoth) {
  ObjectNode node{};
  LayerRecord shared{};
  shared.ref_count = 1;
  auto* record = &shared;
  ObjAttachShared(nullptr, record);
  ObjAttachShared(&node, nullptr);
  EXPECT_EQ(node.payload, nullptr);
  EXPECT_EQ(ObjShareLayerPayload(nullptr, record), nullptr);
  EXPECT_EQ(ObjShareLayerPayload(&node, record), record);
  EXPECT_EQ(node.payload, record);
  EXPECT_EQ(shared.ref_count, 2);  // the new holder is counted
}
