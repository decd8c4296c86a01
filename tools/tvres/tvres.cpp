// tvres: finds and reads files exactly as the engine does, with its own locator
// and readers. See docs/tvres.md.
//   tvres --game DIR [--exe FILE] locate NAME
//   tvres --game DIR [--exe FILE] cat NAME
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/sjis.h"
#include "app/app.h"
#include "core/error_report.h"
#include "core/siblings.h"
#include "platform/platform.h"
#include "resource/pack_archive.h"
#include "resource/resource.h"
#include "resource/source_locator.h"
#include "script/script.h"

namespace {
void PrintReport(uint32_t code, uint8_t stop, const char* text) {
  std::fprintf(stderr, "tvres: error %u%s: %s\n", code, stop ? " (stop)" : "", PlatSjisToUtf8(text).c_str());
}

constexpr char kUsage[] =
    "usage: tvres --game DIR [--exe FILE] locate|cat NAME\n"
    "  -h, --help  print this help and exit\n";

[[noreturn]] void Usage() {
  std::fputs(kUsage, stderr);
  std::exit(2);
}

// Looks a name up as the engine's commands do: as it stands (the file
// commands), else as a picture (the layer command: the configured picture
// extensions, in their order), else as a sound (the configured sound
// extensions). 0 found, 1 not found, -1 an error was reported.
int LocateAsTheEngine(SourceItem* item, std::string* path, const std::string& name) {
  for (int media_class : {kMediaAny, kMediaImage, kMediaSound}) {
    *item = SourceItem();
    const int r = SrcLocateDefaultExt(item, path, name.c_str(), media_class);
    if (r != 1) return r;
  }
  *path = SrcNormalizeName(name.c_str());
  return 1;
}

const char* KindWord(uint8_t kind) {
  switch (kind) {
    case kSrcDisk: return "disk";
    case kSrcArchive: return "archive";
    case kSrcLinked: return "linked";
    case kSrcCache: return "cache";
    default: return "none";
  }
}
}  // namespace

int main(int argc, char** argv) {
  std::string game, exe, command, name;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--help" || a == "-h") && command.empty()) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--game" && i + 1 < argc) {
      game = argv[++i];
    } else if (a == "--exe" && i + 1 < argc) {
      exe = argv[++i];
    } else if (command.empty()) {
      command = a;
    } else if (name.empty()) {
      name = a;
    } else {
      Usage();
    }
  }
  if ((command != "locate" && command != "cat") || name.empty()) Usage();

  // No window and no dialogs: every report goes to standard error.
  PlatSetBackend(PlatBackend::kHeadless);
  PlatInit();
  ErrSetReportHook(&PrintReport);
  gRun.launch.game_dir_host = game;
  AppSetupPaths();
  if (!exe.empty()) {
    // Taken from the folder tvres started in, before it enters the game folder.
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(exe, ec);
    std::FILE* f = ec ? nullptr : std::fopen(abs.c_str(), "rb");
    if (!f || !std::filesystem::is_regular_file(abs, ec)) {
      const int err = errno;
      if (f) std::fclose(f);
      std::fprintf(stderr, "tvres: cannot read %s: %s\n", exe.c_str(),
                   f ? "not a file" : std::strerror(err ? err : ENOENT));
      return 2;
    }
    std::fclose(f);
    gPaths.exe_path_host = abs.string();
    gPaths.exe_path = PlatEnginePath(gPaths.exe_path_host);
    SysStrToLowerSjis(gPaths.exe_path.data());
  }
  if (!PlatSetCurrentDirHost(gPaths.exe_dir_host)) {
    std::fprintf(stderr, "tvres: cannot enter %s\n", gPaths.exe_dir_host.c_str());
    return 2;
  }
  if (AppCheckAppendedPackage() < 0) return 2;
  AppInitScrambleTables();
  SysLoadSibling(kLibDeflate, nullptr, nullptr);
  if (PackBuildIndex() != 0) return 2;
  // The game's own source order and default extensions; without a readable
  // configuration, the archives first and no extension added.
  ScriptLoadLocatorConfig();

  // UTF-8, or Shift-JIS bytes as a name copied from a listing of such a game.
  std::string sjis;
  if (!PlatHostNameToEngine(name, &sjis)) {
    std::fprintf(stderr, "tvres: the name has no Shift-JIS form\n");
    return 2;
  }
  SourceItem item;
  std::string path;
  int r = LocateAsTheEngine(&item, &path, sjis);
  if (r < 0) return 2;
  if (command == "locate") {
    std::printf("%u %s %u %s\n", item.kind, KindWord(item.kind), item.type_code, PlatSjisToUtf8(path).c_str());
    return r == 0 ? 0 : 1;
  }
  if (r != 0) {
    std::fprintf(stderr, "tvres: not found: %s\n", name.c_str());
    return 1;
  }
  if (SrcLoadItem(&item, path.c_str()) != 0) return 2;
  size_t written = std::fwrite(item.data, 1, item.size, stdout);
  std::free(item.data);
  std::fflush(stdout);
  return written == item.size ? 0 : 2;
}
