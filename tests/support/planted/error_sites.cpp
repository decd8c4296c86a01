// Report sites for the check of report arguments against their codes' texts
// (core/error_report.h): PLANT=0 holds sites that fit their texts and must
// compile; every other PLANT holds one site that must not.
#include <cstdint>
#include <string>

#include "common/error_codes.h"
#include "core/error_report.h"

int Sites(const char* command, const std::string& path, long long value) {
#if PLANT == 0
  ErrReportScriptF(kErrWindowValue, 1, {command, value});
  ErrReportScriptF(kErrLayerNotFound, 1, {command, path});
  ErrReportScriptF(kErrMovieNoFile, 0, {});
  ErrReport(kErrOutOfMemory, 1);
  const ErrCodeFor<const char*, const char*> refused = kErrEditSwapRect;
  ErrReportCode(refused, 1, true, command, "swap");
  return ErrReportF(kErrFileMissing, 1, {path});
#elif PLANT == 1  // the command, the argument and the value where the text takes the command and the value
  return ErrReportScriptF(kErrWindowValue, 1, {command, "zorder", value});
#elif PLANT == 2  // the path alone where the text takes the command's name and the path
  return ErrReportScriptF(kErrLayerNotFound, 1, {path});
#elif PLANT == 3  // a number where the text takes a name
  return ErrReportF(kErrFileMissing, 1, {value});
#elif PLANT == 4  // nothing for a text that takes a name
  return ErrReport(kErrFileMissing, 1);
#elif PLANT == 5  // a name for a text that takes nothing
  return ErrReportF(kErrOutOfMemory, 1, {path});
#elif PLANT == 6  // a code handed to a helper that passes other arguments
  const ErrCodeFor<const char*> code = kErrWindowValue;
  return ErrReportCode(code, 1, true, command);
#elif PLANT == 7  // a code without a text
  return ErrReport(static_cast<ErrCode>(123456), 1);
#elif PLANT == 8  // a code known only while running
  const uint32_t code = value > 0 ? kErrOutOfMemory : kErrLoadNoMemory;
  return ErrReport(code, 1);
#elif PLANT == 9  // a real number: no text takes one
  return ErrReportF(kErrSaveDnoStaged, 1, {2.5});
#endif
}
