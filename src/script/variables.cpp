// The variable table. Creation of the variables from their definitions comes
// with the variable store.
#include "script/variables.h"

#include <cstdlib>
#include <new>

VariableRecord** gVariableTable = nullptr;
uint32_t gVariableCount = 0;

void VarFreeTable() {
  for (uint32_t i = 0; i < gVariableCount; ++i) delete gVariableTable[i];
  delete[] gVariableTable;
  gVariableTable = nullptr;
  gVariableCount = 0;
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
  gVariableTable = table;
  gVariableCount = count;
  return 0;
}

int VarAllocScope(int) { return 0; }
