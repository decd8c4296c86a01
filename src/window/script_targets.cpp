/*
 * Looks up the named variable's record and writes one element: an answer, or zero for "nothing
 * found", stored as a double in floating elements. Unknown variables, elements outside the count
 * and records without storage are left alone.
 */
#include "window/script_targets.h"

#include "common/error_codes.h"
#include "core/error_report.h"
#include "script/script_format.h"
#include "script/var_store.h"
#include "script/variables.h"

int WinStoreAnswer(uint32_t var, int64_t element, int64_t value) {
  VariableRecord* rec = VarRecord(var);
  if (!rec) return 0;
  // A text variable is refused before the range check, so an element outside still reports.
  if (rec->type == kVarText) return ErrReportScript(kErrVarMismatch, 1);
  if (element < 0 || element >= rec->element_count) return 0;
  if (rec->type == kVarInt && rec->ints) rec->ints[element] = value;
  else if (rec->type == kVarReal && rec->reals) rec->reals[element] = static_cast<double>(value);
  return 0;
}

void WinStoreMissing(uint32_t var, int64_t element) {
  VariableRecord* rec = VarRecord(var);
  if (!rec) return;
  if (rec->type == kVarText) {
    VarSetStringElement(var, element, "");
    return;
  }
  if (element < 0 || element >= rec->element_count) return;
  if (rec->type == kVarInt && rec->ints) rec->ints[element] = 0;
  else if (rec->type == kVarReal && rec->reals) rec->reals[element] = 0.0;
}
