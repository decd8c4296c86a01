// tvreg: writes values into the player's registry file that games read with
// the registry command.
//   tvreg set KEY NAME sz TEXT       a text value ("@" names the key's default value)
//   tvreg set KEY NAME dword NUMBER  a 32-bit number
//   tvreg get KEY [NAME]             prints a value: a text, or a dword's number
//   tvreg remove KEY NAME            removes a value
//   tvreg path                       prints the file's path
// KEY starts with a root such as HKEY_CURRENT_USER; '/' and '\' both separate.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/registry.h"

namespace {
constexpr char kUsage[] =
    "usage: tvreg set KEY NAME sz|dword VALUE | tvreg get KEY [NAME] | tvreg remove KEY NAME | tvreg path\n"
    "  -h, --help  print this help and exit\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  std::string error;
  if ((cmd == "--help" || cmd == "-h") && argc == 2) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "path" && argc == 2) {
    std::printf("%s\n", SysRegistryFilePath().c_str());
    return 0;
  }
  if (cmd == "set" && argc == 6) {
    if (SysRegistrySet(argv[2], argv[3], argv[4], argv[5], &error) != 0) {
      std::fprintf(stderr, "tvreg: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (cmd == "remove" && argc == 4) {
    const int r = SysRegistryRemove(argv[2], argv[3], &error);
    if (r < 0) std::fprintf(stderr, "tvreg: %s\n", error.c_str());
    return r < 0 ? 1 : 0;
  }
  if (cmd == "get" && (argc == 3 || argc == 4)) {
    std::string type, text;
    if (SysRegistryGet(argv[2], argc == 4 ? argv[3] : "", &type, &text) != 0) {
      std::fprintf(stderr, "tvreg: no such value\n");
      return 1;
    }
    std::printf("%s\n", text.c_str());
    return 0;
  }
  return Usage();
}
