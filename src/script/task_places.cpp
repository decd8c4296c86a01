// Where each task of the task tree stands: its path and the script file and
// line of the command it ran last. Read by whoever holds the frames' thread
// still (tvrun, after a quit signal ended the run), never while a pass runs.
#include "script/task_places.h"

#include "core/object_tree.h"
#include "script/script_tables.h"
#include "script/vm.h"

namespace {
void Collect(const ObjectNode* node, const std::string& path, std::vector<VmTaskPlace>* out) {
  for (const ObjectNode* child = node->first_child; child; child = child->next_sibling) {
    std::string name = path;
    if (!name.empty()) name += '/';
    name.append(child->name ? child->name : "", child->name_length);
    const auto* t = static_cast<const TaskRecord*>(child->payload);
    if (t && t->script_record) {
      VmTaskPlace place;
      place.path = name;
      place.file = gTables.script_names && t->script < gTables.list_count && gTables.script_names[t->script]
                       ? gTables.script_names[t->script]
                       : "";
      // The command it ran last (the next one, before it ran any).
      const uint32_t last = t->next_command > 0 ? t->next_command - 1 : 0;
      place.line = ScriptLineOf(t->script_record, last);
      out->push_back(std::move(place));
    }
    // A group's tasks, and a task's own (tasks may hold tasks).
    if (child->first_child) Collect(child, name, out);
  }
}
}  // namespace

std::vector<VmTaskPlace> VmTaskPlaces() {
  std::vector<VmTaskPlace> out;
  if (gObjTrees.task_root) Collect(gObjTrees.task_root, "", &out);
  return out;
}
