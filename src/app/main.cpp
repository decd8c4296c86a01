// talven [--game DIR] [WORD ...]
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"

// Sanitizer builds: the desktop's message bus library keeps a block for the life
// of the process, which is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  AppLaunch launch;
  launch.words.push_back(argc > 0 ? argv[0] : "talven");
  for (int i = 0; i < argc; ++i) launch.restart_argv.push_back(argv[i]);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc) {
      launch.game_dir_host = argv[++i];
      continue;
    }
    launch.words.push_back(argv[i]);
  }
  // The restart runs the exact executable, not whatever argv[0] names.
  if (!launch.restart_argv.empty()) launch.restart_argv[0] = PlatExecutablePathHost();
  return AppMain(launch);
}
