// The variable table: one record per variable id, created zero-filled when the
// script information is read; the variable store fills them.
#pragma once
#include <cstdint>

#include "script/script_format.h"

struct VariableRecord {
  uint8_t flags;
  uint8_t type;  // 1 int64, 2 double, 3 text; 0 = not created
  int8_t dimension_count;
  uint32_t dimensions[kMaxDimensions];
  int64_t element_count;
  int64_t* ints;
  double* reals;
  char** texts;
  uint32_t* text_capacities;  // bytes of each text buffer, NUL included
};

// One record per variable id.
struct VariableTable {
  VariableRecord** table = nullptr;
  uint32_t count = 0;
  VariableRecord* records = nullptr;  // the records the table points at, in one block
};
extern VariableTable gVars;

// Highest variable id that a game may declare: definition entries carry 16-bit ids.
inline constexpr uint32_t kMaxVariableId = 0xFFFF;

// Replaces the table with count zero-filled records: 0, or -1 (nothing kept).
int VarAllocTable(uint32_t count);
void VarFreeTable();
// Creates the variables of one script (or with -1 the globals) from the
// definitions: 0, or -1 after a report (the variable store, var_store.h).
int VarAllocScope(int scope);
