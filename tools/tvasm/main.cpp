// tvasm -o OUT SOURCE...: compiles script sources into OUT/tvbin/ (the compiled
// script files and the seven tables) and OUT/symbols.txt.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tvasm.h"

namespace {
// Printed to standard output for help, and to standard error after each command-line error
// message.
constexpr char kUsage[] =
    "usage: tvasm -o OUTDIR SOURCE...\n"
    "Compiles the script sources (one script each, numbered in the given order)\n"
    "into OUTDIR/tvbin/ and OUTDIR/symbols.txt (docs/script-source.md).\n"
    "\n"
    "  -o OUTDIR   the game folder to write\n"
    "  -h, --help  print this help and exit\n"
    "\n"
    "Exit status: 0 compiled (warnings may have been printed), 1 for an error in\n"
    "a source or a file that cannot be written, 2 for a command line that tvasm\n"
    "does not understand.\n";

// Returns 2, the exit status for a command line tvasm does not understand.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "tvasm: %s\n%s", what.c_str(), kUsage);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string out;
  std::vector<std::string> sources;
  // Options and sources may be interleaved; a later -o replaces an earlier one.
  for (int i = 1; i < argc; ++i) {
    // Help exits at once with 0, so any arguments after it are never checked.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) return UsageError("-o needs a folder: -o OUTDIR");
      // The next argument becomes the folder even if it begins with '-'.
      out = argv[++i];
    } else if (argv[i][0] == '-') {
      // A lone "-" is also refused as an unknown option.
      return UsageError(std::string("unknown option ") + argv[i]);
    } else {
      sources.push_back(argv[i]);
    }
  }
  if (out.empty()) return UsageError("no output folder: -o OUTDIR");
  if (sources.empty()) return UsageError("no source files");
  // Passes on AsmCompile's 0 or 1 as the exit status.
  return AsmCompile(sources, out);
}
