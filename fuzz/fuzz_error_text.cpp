// Texts of the error-text file serve as formats, and object paths come from
// scripts: neither may do anything but produce a text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error_report.h"
#include "core/object_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // the file's texts end at their NUL
  const ErrTextEntry entry{200000, text.c_str()};
  ErrSetTextTable(&entry, 1);
  ErrReportUnchecked(200000, 0, false, {7, "arg", 2.5});
  ErrReportUnchecked(200000, 0, true, {text});
  ErrReportUnchecked(200000, 0, false, {});
  std::string out;
  ObjNormalizePath(&out, text.c_str(), "W0", 0);
  ObjNormalizePath(&out, text.c_str(), "", 1);
  return 0;
}
