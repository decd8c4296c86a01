// The whole program: "/info" shows the library notices and ends; the notices
// cover every library the executable names as needed in its dynamic section
// and every library it loads on demand; the movie libraries come in only on
// demand.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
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

// A 64-bit little-endian ELF file's bytes, or none when it is not one.
std::vector<char> ElfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  std::vector<char> f(size > 0 ? static_cast<size_t>(size) : 0);
  in.seekg(0);
  if (!in.read(f.data(), static_cast<std::streamsize>(f.size()))) return {};
  Elf64_Ehdr eh;
  if (f.size() < sizeof eh) return {};
  std::memcpy(&eh, f.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return {};
  return f;
}

// The DT_NEEDED names of a 64-bit little-endian ELF file, read from its
// dynamic section and the string table that section links to: the libraries
// the link recorded, which depend on the link flags (with --as-needed, the
// default of GCC builds without sanitizers, only those whose symbols the file
// itself uses).
std::vector<std::string> NeededLibraries(const std::string& path) {
  const std::vector<char> f = ElfFile(path);
  std::vector<std::string> names;
  if (f.empty()) return names;
  Elf64_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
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

// The program interpreter an executable names (its PT_INTERP segment), or "".
std::string Interpreter(const std::string& path) {
  const std::vector<char> f = ElfFile(path);
  if (f.empty()) return "";
  Elf64_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
  for (size_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph{};
    const size_t at = eh.e_phoff + i * eh.e_phentsize;
    if (at + sizeof ph > f.size()) break;
    std::memcpy(&ph, f.data() + at, sizeof ph);
    if (ph.p_type != PT_INTERP || ph.p_offset >= f.size()) continue;
    const size_t n = std::min<size_t>(ph.p_filesz, f.size() - ph.p_offset);
    return std::string(f.data() + ph.p_offset, strnlen(f.data() + ph.p_offset, n));
  }
  return "";
}

// Every shared object that comes in with a file, as the dynamic loader maps
// them (its list mode): what the file names as needed and all that those
// need in turn, by the names they are needed by, whatever the link flags left
// in the file's own list. A library the link dropped from talven because only
// another library calls it (libogg, through libvorbisfile) is still here.
std::set<std::string> LoadedWith(const std::string& path) {
  std::set<std::string> loaded;
  const std::string loader = Interpreter(TV_BINARY_DIR "/talven");
  EXPECT_FALSE(loader.empty()) << "talven names no program interpreter";
  if (loader.empty()) return loaded;
  std::string out, err;
  EXPECT_EQ(RunProgram({loader, "--list", path}, &out, &err), 0) << path << ": " << err;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    EXPECT_EQ(line.find("not found"), std::string::npos) << path << ": " << line;
    std::string name = line.substr(first, line.find(' ', first) - first);
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    loaded.insert(name);
  }
  return loaded;
}

bool Prefixed(const std::string& file, const char* prefix) { return file.rfind(prefix, 0) == 0; }

// One list of notices, held against what the executable really needs: every
// library it names as needed or loads on demand has a notice (or is the C
// library or the compiler's runtime), /info shows that notice, and every notice
// stands for a library that comes in with talven or is loaded on demand. The
// libraries that come in are the loader's, not the file's own list, so the
// test holds whatever the link flags dropped from that list.
TEST(InfoWord, NoticesCoverEveryLibraryTheProgramNeeds) {
  std::vector<std::string> named = NeededLibraries(TV_BINARY_DIR "/talven");
  ASSERT_GE(named.size(), 10u) << "no dynamic section read";
  for (const char* f : LibrariesLoadedOnDemand()) named.emplace_back(f);
  const std::string info = Info();
  for (const std::string& file : named) {
    bool runtime = false;
    for (const char* r : LibrariesWithoutNotice()) runtime = runtime || Prefixed(file, r);
    if (runtime) continue;
    const LibraryNotice* notice = LibraryNoticeFor(file);
    ASSERT_NE(notice, nullptr) << file << " has no notice";
    EXPECT_NE(info.find(std::string(notice->name) + "\n" + notice->copyright), std::string::npos) << file;
  }
  std::set<const LibraryNotice*> used;
  std::set<std::string> loaded = LoadedWith(TV_BINARY_DIR "/talven");
  ASSERT_GE(loaded.size(), 10u) << "the loader listed too little";
  for (const char* f : LibrariesLoadedOnDemand()) loaded.insert(f);
  for (const std::string& file : loaded)
    if (const LibraryNotice* notice = LibraryNoticeFor(file)) used.insert(notice);
  for (const LibraryNotice& lib : LibraryNotices()) EXPECT_EQ(used.count(&lib), 1u) << lib.name << " is not used";
}

bool Runtime(const std::string& file) {
  for (const char* r : LibrariesWithoutNotice())
    if (Prefixed(file, r)) return true;
  return false;
}

// The movie libraries are loaded when a movie first plays: nothing that comes
// in with talven is FFmpeg or libtheora, the two shared objects it loads
// bring them, and what those name as needed comes in with talven already, is
// the runtime or is a library declared as loaded on demand (so its notice is
// checked above); every declared one comes in with a movie library. What comes
// in is the loader's list, so the test holds whatever the link flags left in
// each file's own list.
TEST(InfoWord, MovieLibrariesComeOnlyWithTheMovieModules) {
  const std::set<std::string> talven = LoadedWith(TV_BINARY_DIR "/talven");
  ASSERT_GE(talven.size(), 10u) << "the loader listed too little";
  auto declared = [](const std::string& file) -> const char* {
    for (const char* p : LibrariesLoadedOnDemand())
      if (Prefixed(file, p)) return p;
    return nullptr;
  };
  for (const std::string& file : talven) EXPECT_EQ(declared(file), nullptr) << "talven brings " << file;
  std::set<std::string> used;
  for (const char* module : {kMovieModuleFile, kTheoraModuleFile}) {
    const std::string path = std::string(TV_BINARY_DIR) + "/" + module;
    const std::vector<std::string> needed = NeededLibraries(path);
    ASSERT_FALSE(needed.empty()) << module << ": no dynamic section read";
    for (const std::string& file : needed) {
      if (Runtime(file) || talven.count(file)) continue;
      EXPECT_NE(declared(file), nullptr) << module << " needs " << file
                                         << ", which is not declared as loaded on demand";
    }
    for (const std::string& file : LoadedWith(path))
      if (const char* p = declared(file); p && !talven.count(file)) used.insert(p);
  }
  for (const char* p : LibrariesLoadedOnDemand()) EXPECT_EQ(used.count(p), 1u) << p << " is declared but not needed";
}
}  // namespace
