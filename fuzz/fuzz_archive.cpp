// Fuzz harness over archive files: the input is one ".tpf" file in an otherwise
// empty game folder. The index is built, and every entry (up to a bound) is
// looked up and read, so that directories, repair blocks and deflate data from
// outside all pass through the engine's checks.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "core/error_report.h"
#include "core/siblings.h"
#include "platform/platform.h"
#include "resource/pack_archive.h"
#include "resource/resource.h"
#include "resource/source_locator.h"

namespace {
void Quiet(uint32_t, uint8_t, const char*) {}

struct Folder {
  std::string path;
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::string& GameFolder() {
  static const Folder folder{[] {
    PlatSetBackend(PlatBackend::kHeadless);
    ErrSetReportHook(&Quiet);
    AppInitScrambleTables();
    SysLoadSibling(kLibZiduz, nullptr, nullptr);
    std::string tmpl = (std::filesystem::temp_directory_path() / "talven-fuzz-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    std::string dir = made ? made : tmpl;
    PlatSetCurrentDirHost(dir);
    return dir;
  }()};
  return folder.path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = GameFolder();
  {
    std::ofstream out(dir + "/data.tpf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  PlatHostPathForget();
  gPackage.packaged_mode = 0;
  gRun.quit_flag = 0;
  if (PackBuildIndex() == 0) {
    uint32_t limit = gPack.entry_total < 64 ? gPack.entry_total : 64;
    for (uint32_t i = 0; i < limit; ++i) {
      PackStream s;
      if (PackStreamAttach(&s, gPack.archive_of[i]) != 0) continue;
      PackStreamSeek(&s, gPack.entry_offsets[i]);
      uint8_t stored_length;
      uint8_t stored[255];
      if (!PackStreamReadU8(&s, &stored_length)) continue;
      uint8_t length = PackStoredLengthToTrue(stored_length);
      if (!PackStreamRead(&s, stored, length)) continue;
      char name[256];
      PackRecoverName(stored, length, name);
      SourceItem item;
      if (PackLookup(&item, name) == 2 && SrcLoadItem(&item, name) == 0) std::free(item.data);
    }
  }
  PackReset();
  return 0;
}
