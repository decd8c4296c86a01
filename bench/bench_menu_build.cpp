// Building a popup of 4,095 items: the engine's one walk along the sibling
// list, beside finding each item by its position (LayerNthChild), which walks
// the earlier siblings again for every item, and beside the bare walk that
// only reads each item's state (what any build of this tree pays: the nodes
// and records lie scattered over the heap, one dependent load after another).
#include <benchmark/benchmark.h>

#include <string>

#include "app/app.h"
#include "core/object_tree.h"
#include "image/picture.h"
#include "platform/platform.h"
#include "window/menu.h"

namespace {
struct BigMenu {
  ObjectNode* group = nullptr;
  BigMenu() {
    PlatSetBackend(PlatBackend::kHeadless);
    AppResetState();
    AppCreateObjectTrees();
    group = ObjCreateChild(gObjTrees.menu_root, "M0/big", kObjGroup, 1);
    ObjAttachMenuPayload(group, "big");
    for (int i = 0; i < 4095; ++i) {
      const std::string path = "M0/big/i" + std::to_string(i);
      ObjectNode* n = ObjCreateChild(gObjTrees.menu_root, path.c_str(), kObjLeaf, i + 1);
      ObjAttachMenuPayload(n, ("Item " + std::to_string(i)).c_str())->command_id = i + 1;
    }
  }
  ~BigMenu() { AppResetState(); }
};

void BM_MenuBuildOneWalk(benchmark::State& state) {
  BigMenu m;
  for (auto _ : state) {
    MenuBuildPopupSet(1, m.group);
    benchmark::DoNotOptimize(gMenu.sets[1].menus[1].items.size());
  }
  state.counters["items"] = static_cast<double>(gMenu.sets[1].menus[1].items.size());
}
BENCHMARK(BM_MenuBuildOneWalk)->Unit(benchmark::kMicrosecond);

void BM_MenuSiblingWalkOnly(benchmark::State& state) {
  BigMenu m;
  for (auto _ : state) {
    uint32_t shown = 0;
    for (ObjectNode* child = m.group->first_child; child; child = child->next_sibling)
      shown += static_cast<const MenuItemRecord*>(child->payload)->shown;
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_MenuSiblingWalkOnly)->Unit(benchmark::kMicrosecond);

void BM_MenuFindEachByPosition(benchmark::State& state) {
  BigMenu m;
  for (auto _ : state) {
    std::vector<BuiltMenuItem> items;
    for (uint32_t i = 1; i <= m.group->child_count; ++i) {
      ObjectNode* child = LayerNthChild(m.group, i);
      const auto* r = static_cast<const MenuItemRecord*>(child->payload);
      BuiltMenuItem item;
      item.text = r->text;
      item.id = static_cast<uint32_t>(r->command_id);
      items.push_back(std::move(item));
    }
    benchmark::DoNotOptimize(items.size());
  }
}
BENCHMARK(BM_MenuFindEachByPosition)->Unit(benchmark::kMicrosecond);
}  // namespace
