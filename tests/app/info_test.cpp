// The whole program: "/info" shows the library notices and ends; the notices
// cover every library the executable names as needed in its dynamic section
// and every library it loads on demand; the movie libraries come in only on
// demand.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/movie_library.h"
#include "common/theora_codec.h"
#include "core/library_notices.h"
#include "test_support.h"

namespace {
const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string Info() {
  TempDir game, run;
  std::string out, err;
  int rc = RunProgram({TV_BINARY_DIR "/talven", "--game", game.str(), "/info"}, &out, &err,
                      {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()});
  EXPECT_EQ(rc, 0) << err;
  EXPECT_TRUE(out.empty());
  return err;
}

TEST(InfoWord, PrintsTheLibraryNoticeAndEnds) {
  const std::string err = Info();
  EXPECT_EQ(err.rfind("[License Information]\n", 0), 0u) << err;
  for (const char* part : {Utf8(u8"このソフトウェアは次のライブラリを使用しています。"),
                           "zlib",
                           "Jean-loup Gailly and Mark Adler",
                           "SDL2",
                           "Sam Lantinga",
                           "snappy",
                           "Google Inc.",
                           "EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.",
                           "libpng",
                           "PNG Reference Library License version 2",
                           "libjpeg",
                           "based in part on the work of the Independent JPEG Group",
                           "libwebp",
                           "Portions of this software are copyright (C) 2022 The FreeType Project",
                           "fontconfig",
                           "Keith Packard",
                           "D-Bus",
                           "Academic Free License",
                           "libX11",
                           "The Open Group"})
    EXPECT_NE(err.find(part), std::string::npos) << part;
  EXPECT_EQ(err.find("GoogleTest"), std::string::npos);
}

// The DT_NEEDED names of a 64-bit little-endian ELF file, read from its
// dynamic section and the string table that section links to.
std::vector<std::string> NeededLibraries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  Elf64_Ehdr eh;
  if (f.size() < sizeof eh) return names;
  std::memcpy(&eh, f.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return names;
  auto section = [&](size_t i) {
    Elf64_Shdr sh{};
    const size_t at = eh.e_shoff + i * eh.e_shentsize;
    if (at + sizeof sh <= f.size()) std::memcpy(&sh, f.data() + at, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr dyn = section(i);
    if (dyn.sh_type != SHT_DYNAMIC) continue;
    const Elf64_Shdr str = section(dyn.sh_link);
    const size_t end = std::min<size_t>(dyn.sh_offset + dyn.sh_size, f.size());
    for (size_t at = dyn.sh_offset; at + sizeof(Elf64_Dyn) <= end; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      std::memcpy(&d, f.data() + at, sizeof d);
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag != DT_NEEDED || str.sh_offset + d.d_un.d_val >= f.size()) continue;
      names.emplace_back(f.data() + str.sh_offset + d.d_un.d_val);
    }
  }
  return names;
}

bool Prefixed(const std::string& file, const char* prefix) { return file.rfind(prefix, 0) == 0; }

// One list of notices, held against what the executable really needs: every
// library it names as needed or loads on demand has a notice (or is the C
// library or the compiler's runtime), /info shows that notice, and no notice
// stands for a library that is no longer used.
TEST(InfoWord, NoticesCoverEveryLibraryTheProgramNeeds) {
  std::vector<std::string> used = NeededLibraries(TV_BINARY_DIR "/talven");
  ASSERT_GE(used.size(), 10u) << "no dynamic section read";
  for (const char* f : LibrariesLoadedOnDemand()) used.emplace_back(f);
  const std::string info = Info();
  std::set<const LibraryNotice*> covered;
  for (const std::string& file : used) {
    bool runtime = false;
    for (const char* r : LibrariesWithoutNotice()) runtime = runtime || Prefixed(file, r);
    if (runtime) continue;
    const LibraryNotice* notice = LibraryNoticeFor(file);
    ASSERT_NE(notice, nullptr) << file << " has no notice";
    covered.insert(notice);
    EXPECT_NE(info.find(std::string(notice->name) + "\n" + notice->copyright), std::string::npos) << file;
  }
  for (const LibraryNotice& lib : LibraryNotices()) EXPECT_EQ(covered.count(&lib), 1u) << lib.name << " is not used";
}

bool Runtime(const std::string& file) {
  for (const char* r : LibrariesWithoutNotice())
    if (Prefixed(file, r)) return true;
  return false;
}

// The movie libraries are loaded when a movie first plays: talven does not name
// FFmpeg or libtheora as needed, the two shared objects it loads do, and what
// those name is talven's own need, the runtime or a library declared as loaded
// on demand (so its notice is checked above); every declared one is in use.
TEST(InfoWord, MovieLibrariesComeOnlyWithTheMovieModules) {
  const std::vector<std::string> talven = NeededLibraries(TV_BINARY_DIR "/talven");
  ASSERT_GE(talven.size(), 10u) << "no dynamic section read";
  auto declared = [](const std::string& file) -> const char* {
    for (const char* p : LibrariesLoadedOnDemand())
      if (Prefixed(file, p)) return p;
    return nullptr;
  };
  for (const std::string& file : talven) EXPECT_EQ(declared(file), nullptr) << "talven names " << file << " as needed";
  std::set<std::string> used;
  for (const char* module : {kMovieModuleFile, kTheoraModuleFile}) {
    const std::vector<std::string> needed = NeededLibraries(std::string(TV_BINARY_DIR) + "/" + module);
    ASSERT_FALSE(needed.empty()) << module << ": no dynamic section read";
    for (const std::string& file : needed) {
      if (Runtime(file) || std::find(talven.begin(), talven.end(), file) != talven.end()) continue;
      const char* p = declared(file);
      EXPECT_NE(p, nullptr) << module << " needs " << file << ", which is not declared as loaded on demand";
      if (p) used.insert(p);
    }
  }
  for (const char* p : LibrariesLoadedOnDemand()) EXPECT_EQ(used.count(p), 1u) << p << " is declared but not needed";
}
}  // namespace
