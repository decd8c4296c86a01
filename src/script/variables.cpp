// The variable table: one record per variable id, made when the script
// information is read.
#include "script/variables.h"

#include "script/var_store.h"

#include <cstdlib>
#include <new>

VariableTable gVars;

void VarFreeTable() {
  for (uint32_t i = 0; i < gVars.count; ++i) {
    VariableRecord* rec = gVars.table[i];
    // Most ids are never declared: their records hold nothing to free.
    if (rec->ints || rec->reals || rec->texts || rec->text_capacities) VarFreeElements(rec);
  }
  delete[] gVars.records;
  delete[] gVars.table;
  gVars.records = nullptr;
  gVars.table = nullptr;
  gVars.count = 0;
}

int VarAllocTable(uint32_t count) {
  VarFreeTable();
  // The records are one block: made one apiece, the table of a game that
  // declares ids up to 65,535 took as many allocations on every load, and as
  // many frees when it went.
  auto** table = new (std::nothrow) VariableRecord*[count]();
  auto* records = new (std::nothrow) VariableRecord[count]();
  if (!table || !records) {
    delete[] table;
    delete[] records;
    return -1;
  }
  for (uint32_t i = 0; i < count; ++i) table[i] = &records[i];
  gVars.table = table;
  gVars.records = records;
  gVars.count = count;
  return 0;
}
