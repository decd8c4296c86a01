// The variable table: one record per variable id, made when the script
// information is read.
#include "script/variables.h"

#include "script/var_store.h"

#include <cstdlib>
#include <new>

VariableTable gVars;

void VarFreeTable() {
  for (uint32_t i = 0; i < gVars.count; ++i) {
    VarFreeElements(gVars.table[i]);
    delete gVars.table[i];
  }
  delete[] gVars.table;
  gVars.table = nullptr;
  gVars.count = 0;
}

int VarAllocTable(uint32_t count) {
  VarFreeTable();
  auto** table = new (std::nothrow) VariableRecord*[count]();
  if (!table) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    table[i] = new (std::nothrow) VariableRecord{};
    if (!table[i]) {
      for (uint32_t j = 0; j < i; ++j) delete table[j];
      delete[] table;
      return -1;
    }
  }
  gVars.table = table;
  gVars.count = count;
  return 0;
}
