// The CSV and text-file readers: the input is a file's text, read as the CSV
// commands and the text-file command read it ("\r\n" appended): its fields,
// its field count and its lines, each stored into a text array as the
// commands store them. Fields and lines are pieces of the text, so their
// lengths can never add up to more than it. The same text also goes through
// the parameter splitter and the wildcard match of the file commands.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app.h"
#include "files/text_files.h"
#include "fuzz_support.h"
#include "script/var_store.h"

namespace {
constexpr uint32_t kArray = 1000;  // a text array of 3 x 4 elements

void Setup() {
  fuzz::Headless();
  AppResetState();
  fuzz::Headless();
  if (VarAllocTable(1001) != 0) std::abort();
  VarInitAssignOps();
  VariableRecord* r = gVars.table[kArray];
  r->flags = 1;
  r->dimension_count = 2;
  r->dimensions[0] = 3;
  r->dimensions[1] = 4;
  if (VarAllocString(kArray, "", 0) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  text += "\r\n";
  const int64_t room = gVars.table[kArray]->element_count;

  size_t total = 0;
  const std::vector<std::string> fields = CsvFields(text);
  for (size_t i = 0; i < fields.size(); ++i) {
    total += fields[i].size();
    if (static_cast<int64_t>(i) < room)
      VarSetStringArrayElement(kArray, static_cast<int64_t>(i), fields[i].data(), fields[i].size());
  }
  if (total > text.size()) std::abort();
  if (CsvCountFields(text) < 0) std::abort();

  total = 0;
  int64_t n = 0;
  for (std::string& line : TextLines(text)) {
    total += line.size();
    if (n >= 3) continue;
    line += '\r';
    VarSetStringArrayElement(kArray, n++, line.data(), line.size());
  }
  if (total > text.size()) std::abort();

  total = 0;
  for (const std::string& word : SplitParameters(std::string_view(text).substr(0, size))) total += word.size();
  if (total > size) std::abort();
  // A pattern and a name: the text before and after its first line feed.
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  const size_t cut = whole.find('\n');
  if (cut != std::string_view::npos) (void)WildcardMatch(whole.substr(0, cut), whole.substr(cut + 1));
  fuzz::DropBoxes();
  return 0;
}
