// The texts of tve.tbn: one per error code the engine reports, with the
// conversions each report fills (common/error_texts.h).
#include <algorithm>

#include "common/error_texts.h"
#include "tvasm.h"

namespace {
std::vector<ErrorTextEntry> AllTexts() {
  std::vector<ErrorTextEntry> texts;
  for (const ErrTextDef& t : kErrWrittenTexts) texts.push_back({t.code, t.text});
  // The engine's own texts for the codes it carries itself.
  for (const ErrTextDef& t : kErrBuiltInTexts) texts.push_back({t.code, t.text});
  std::sort(texts.begin(), texts.end(),
            [](const ErrorTextEntry& a, const ErrorTextEntry& b) { return a.code < b.code; });
  return texts;
}
}  // namespace

const std::vector<ErrorTextEntry>& AsmErrorTexts() {
  static const std::vector<ErrorTextEntry> texts = AllTexts();
  return texts;
}

// The C runtime's texts for its error numbers 0..36.
const char* const kRuntimeErrorTexts[37] = {
    "No error",
    "Operation not permitted",
    "No such file or directory",
    "No such process",
    "Interrupted function call",
    "Input/output error",
    "No such device or address",
    "Arg list too long",
    "Exec format error",
    "Bad file descriptor",
    "No child processes",
    "Resource temporarily unavailable",
    "Not enough space",
    "Permission denied",
    "Bad address",
    "Unknown error",
    "Resource device",
    "File exists",
    "Improper link",
    "No such device",
    "Not a directory",
    "Is a directory",
    "Invalid argument",
    "Too many open files in system",
    "Too many open files",
    "Inappropriate I/O control operation",
    "Unknown error",
    "File too large",
    "No space left on device",
    "Invalid seek",
    "Read-only file system",
    "Too many links",
    "Broken pipe",
    "Domain error",
    "Result too large",
    "Unknown error",
    "Resource deadlock avoided",
};
