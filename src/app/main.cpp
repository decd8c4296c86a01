// talven [--game DIR] [--] [WORD ...]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/version.h"
#include "app/app.h"

namespace {
// Printed whole to stdout by -h and --help, and to stderr after the one-line message of every
// command-line error.
constexpr char kUsage[] =
    "usage: talven [--game DIR] [--] [WORD ...]\n"
    "Runs the game in DIR (default: the executable's folder when a game is packed\n"
    "into it, else the current folder). The WORDs go to the game; as the first\n"
    "word, /info shows the library notices and /tvcfg starts the settings program.\n"
    "\n"
    "  --game DIR  the game folder\n"
    "  --          every argument after it is a WORD, even when it starts with --\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when the game ran and ended (or a word such as /info did its\n"
    "work, or the game already runs and was brought to the front), 1 when start-up\n"
    "failed, the display went away or a quit signal had to end the game at once,\n"
    "2 for a command line that talven does not understand.\n";

// Returns kExitUsage so each caller can end main with it at once; for example, "--game" as the
// last argument prints "talven: missing folder after --game" followed by the usage.
int UsageError(const char* what, const char* arg) {
  std::fprintf(stderr, "talven: %s %s\n%s", what, arg, kUsage);
  return kExitUsage;
}
}  // namespace

int main(int argc, char** argv) {
  AppLaunch launch;
  // The game's word list always starts with a program name, even when the system passes no
  // arguments at all.
  launch.words.push_back(argc > 0 ? argv[0] : "talven");
  // Every argument, options and "--" included, is kept as given so the restart can repeat the same
  // command line.
  for (int i = 0; i < argc; ++i) launch.restart_argv.push_back(argv[i]);
  bool words_only = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Options start with "--" (and -h); any other argument, "-x" and "/info"
    // included, is a word for the game.
    if (!words_only && (std::strncmp(a, "--", 2) == 0 || std::strcmp(a, "-h") == 0)) {
      // Once "--" is seen the option test is skipped, so "talven -- --game x" passes "--game" and
      // "x" to the game as words.
      if (std::strcmp(a, "--") == 0) {
        words_only = true;
        continue;
      }
      if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return kExitOk;
      }
      if (std::strcmp(a, "--version") == 0) {
        std::printf("talven %s\n", kTalvenVersion);
        return kExitOk;
      }
      // Matching is exact, so "--game=DIR" falls to the unknown-option error; a later --game
      // replaces an earlier one.
      if (std::strcmp(a, "--game") == 0) {
        if (i + 1 >= argc) return UsageError("missing folder after", a);
        launch.game_dir_host = argv[++i];
        continue;
      }
      return UsageError("unknown option", a);
    }
    launch.words.push_back(a);
  }
  if (!launch.game_dir_host.empty()) {
    // The error_code overloads never throw: a folder that cannot be examined counts as no folder,
    // and the run ends with kExitFailure rather than the usage status.
    std::error_code ec;
    if (!std::filesystem::is_directory(launch.game_dir_host, ec)) {
      std::fprintf(stderr, "talven: %s: %s\n", launch.game_dir_host.c_str(),
                   std::filesystem::exists(launch.game_dir_host, ec) ? "not a folder" : "no such folder");
      return kExitFailure;
    }
  }
  // The restart runs the exact executable, not whatever argv[0] names.
  if (!launch.restart_argv.empty()) launch.restart_argv[0] = PlatExecutablePathHost();
  return AppMain(launch);
}
