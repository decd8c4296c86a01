// Where the tasks stand, for a run that a quit signal ended.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VmTaskPlace {
  std::string path;  // the task's names below the task root, "/" between them (Shift-JIS)
  std::string file;  // its script file (Shift-JIS)
  uint32_t line = 0;
};
// Every task of the task tree, in tree order. Only on the thread that runs the
// frames, or after it ended.
std::vector<VmTaskPlace> VmTaskPlaces();
