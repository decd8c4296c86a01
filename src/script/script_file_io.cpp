// The one road by which the script machine reads its files: the resource
// store's file sources, in its order.
#include <cstdlib>

#include "common/error_codes.h"
#include "core/error_report.h"
#include "resource/source_locator.h"
#include "script/script_tables.h"

int ScriptReadFile(const char* name, std::vector<uint8_t>* out) {
  out->clear();
  SourceItem item;
  int found = SrcLocate(&item, name, 0);
  if (found == 0) return -1;
  if (found == -1) return -2;
  if (found == -2) return -3;
  if (found < 0) return -4;
  if (SrcLoadItem(&item, name) != 0) {
    std::free(item.data);
    return -4;  // the reader has reported why
  }
  out->assign(item.data, item.data + item.size);
  std::free(item.data);
  return 0;
}

void ScriptReportReadFailure(const char* name, int result) {
  switch (result) {
    case -1: ErrReportF(kErrFileMissing, 1, {name}); break;
    case -2: ErrReportF(kErrFileRead, 1, {name}); break;
    case -3: ErrReportF(kErrBadFile, 1, {name}); break;
    default: break;
  }
}
