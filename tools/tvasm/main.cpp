// tvasm -o OUT SOURCE...: compiles script sources into OUT/tvbin/ (the compiled
// script files and the seven tables) and OUT/symbols.txt.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tvasm.h"

int main(int argc, char** argv) {
  std::string out;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "tvasm: unknown option %s\n", argv[i]);
      return 2;
    } else {
      sources.push_back(argv[i]);
    }
  }
  if (out.empty() || sources.empty()) {
    std::fprintf(stderr, "usage: tvasm -o OUTDIR SOURCE...\n");
    return 2;
  }
  return AsmCompile(sources, out);
}
