// Writes src/script/command_ids.h: the slot of every command and the id of every
// named argument, from the command schema. Run it whenever the schema changes:
//
//     build/tools/tvcmdgen > src/script/command_ids.h
//
// Handlers then read their arguments as VmArgPos(arg::task_create::kLabel), so a
// renamed or moved argument is a compile error instead of a wrong number. A test
// checks that the checked-in file is what this program writes.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "script/command_schema.h"

namespace {

// "TaskCreate" -> "task_create", "Nop9" -> "nop9"; a C++ keyword gets a '_'.
std::string Snake(const std::string& ident) {
  std::string out;
  for (size_t i = 0; i < ident.size(); ++i) {
    const char c = ident[i];
    if (std::isupper(static_cast<unsigned char>(c))) {
      if (i > 0) out += '_';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  static const std::set<std::string> kKeywords = {"return", "if", "break", "continue", "default", "delete"};
  if (kKeywords.count(out)) out += '_';
  return out;
}

// "findtext" -> "kFindtext".
std::string Constant(const std::string& name) {
  std::string out = "k" + name;
  out[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[1])));
  return out;
}

// An id left without a use is named argN by the schema; it gets no constant.
bool Unused(const CommandSchema& c, size_t id) { return c.args[id].name == "arg" + std::to_string(id); }

}  // namespace

int main(int argc, char** argv) {
  // It takes no arguments; any but the help is a command line it does not understand.
  if (argc > 1) {
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::fputs(
        "usage: tvcmdgen > src/script/command_ids.h\n"
        "Prints the command slots and argument ids of the command schema as C++.\n"
        "  -h, --help  print this help and exit\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  std::set<std::string> idents;
  for (int slot = 0; slot < kCommandSlotCount; ++slot) {
    const CommandSchema& c = SchemaCommand(slot);
    if (c.ident.empty()) continue;
    if (!idents.insert(c.ident).second) {
      std::fprintf(stderr, "tvcmdgen: identifier %s used twice\n", c.ident.c_str());
      return 1;
    }
    std::set<std::string> names;
    for (const ArgSchema& a : c.args) {
      if (!names.insert(a.name).second) {
        std::fprintf(stderr, "tvcmdgen: %s has two arguments named %s\n", c.name.c_str(), a.name.c_str());
        return 1;
      }
    }
  }

  std::printf(
      "// Written by tools/tvcmdgen from the command schema (script/command_schema.cpp);\n"
      "// do not edit: change the schema and run the generator again.\n"
      "//\n"
      "// The slot of every command, and per command the ids of its named arguments\n"
      "// (what a handler gives VmArgPos).\n"
      "#pragma once\n"
      "#include <cstdint>\n"
      "\n"
      "enum CommandSlot : uint8_t {\n");
  for (int slot = 0; slot < kCommandSlotCount; ++slot) {
    const CommandSchema& c = SchemaCommand(slot);
    if (!c.ident.empty()) std::printf("  kSlot%s = %d,  // %s\n", c.ident.c_str(), slot, c.name.c_str());
  }
  std::printf("};\n\n// 1 for each slot that has a command, by slot.\ninline constexpr uint8_t kSlotHasCommand[] = {");
  for (int slot = 0; slot < kCommandSlotCount; ++slot)
    std::printf("%s%s%d", slot ? "," : "", slot % 30 == 0 ? "\n    " : " ", SchemaCommand(slot).ident.empty() ? 0 : 1);
  std::printf(",\n};\n\nnamespace arg {\n");
  for (int slot = 0; slot < kCommandSlotCount; ++slot) {
    const CommandSchema& c = SchemaCommand(slot);
    if (c.ident.empty()) continue;
    size_t named = 0;
    for (size_t id = 0; id < c.args.size(); ++id) named += !Unused(c, id);
    if (named == 0) continue;
    // Plain int constants: commands that share a layout compare their ids.
    std::printf("namespace %s {  // %s\n", Snake(c.ident).c_str(), c.name.c_str());
    for (size_t id = 0; id < c.args.size(); ++id)
      if (!Unused(c, id)) std::printf("inline constexpr int %s = %zu;\n", Constant(c.args[id].name).c_str(), id);
    std::printf("}  // namespace %s\n", Snake(c.ident).c_str());
  }
  std::printf("}  // namespace arg\n");
  return 0;
}
