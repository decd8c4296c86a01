// tvpack and tvres end to end: what tvpack writes, the engine's own locator and
// readers give back byte for byte, also after damage to a stored item.
#include <gtest/gtest.h>

#include <sstream>

#include "test_support.h"

namespace {
const std::string kTools = TV_TOOLS_DIR;

std::string Bytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

struct Listed {
  uint64_t data_pos;
  size_t stored, unpacked;
  int method;
  std::string name;
};

std::vector<Listed> ParseListing(const std::string& text) {
  std::vector<Listed> out;
  std::istringstream in(text);
  Listed l;
  while (in >> l.data_pos >> l.stored >> l.unpacked >> l.method >> l.name) out.push_back(l);
  return out;
}

class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = {
        {"tvbin/tvcfg.tbn", Bytes(300, 1)},
        {"img/Title.PNG", Bytes(5000, 2)},  // stored: random bytes do not deflate
        {"text/story.txt", std::string(4000, 'a') + "end"},
        {reinterpret_cast<const char*>(u8"音声/ボイス01.ogg"), Bytes(2100, 3)},
        {"empty.dat", ""},
    };
    for (const auto& [name, bytes] : files_) WriteFile(src_.path / name, bytes);
  }
  int Res(const std::vector<std::string>& args, std::string* out, std::string* err = nullptr) {
    std::vector<std::string> argv = {kTools + "/tvres", "--game", game_.str()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, out, err, {"TALVEN_PLATFORM=headless"});
  }
  void ExpectEveryFileBack() {
    for (const auto& [name, bytes] : files_) {
      std::string out;
      EXPECT_EQ(Res({"cat", name}, &out), 0) << name;
      EXPECT_TRUE(out == bytes) << name;
    }
  }
  std::string Archive() const { return (game_.path / "data.tpf").string(); }

  TempDir src_, game_;
  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(Tools, PackThenCatGivesEveryFileBackAlsoAfterDamage) {
  std::string listing;
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "--list", "-o", Archive(), src_.str()}, &listing), 0);
  std::vector<Listed> entries = ParseListing(listing);
  ASSERT_EQ(entries.size(), files_.size());
  ExpectEveryFileBack();

  std::string out;
  EXPECT_EQ(Res({"locate", "IMG/Title.png"}, &out), 0);
  EXPECT_EQ(out, "2 archive 2 img\\title.png\n");
  EXPECT_EQ(Res({"locate", "img/none.png"}, &out), 1);

  const Listed* title = nullptr;
  for (const auto& e : entries)
    if (e.name == "img\\title.png") title = &e;
  ASSERT_NE(title, nullptr);
  ASSERT_EQ(title->method, 0);
  std::string archive = ReadFile(Archive());
  archive[title->data_pos + 3000] ^= 0x01;
  WriteFile(Archive(), archive);
  ExpectEveryFileBack();

  // A second damaged block cannot be rebuilt.
  archive[title->data_pos + 10] ^= 0x01;
  WriteFile(Archive(), archive);
  std::string err;
  EXPECT_EQ(Res({"cat", "img/title.png"}, &out, &err), 2);
  EXPECT_NE(err.find("error 104100"), std::string::npos) << err;
}

// locate and cat look a name up as the engine's commands do: as it stands, then
// as a picture and as a sound through the game's configured extension orders,
// in the game's source order; and loose files also under names stored as
// Shift-JIS bytes, asked for in UTF-8 or in those bytes.
TEST_F(Tools, LocateLooksUpAsTheEngineDoes) {
  std::string err;
  WriteFile(src_.path / "main.tvs", "config images=jpg,png sounds=wav,ogg disk_first=1\nlabel SYSTEM_START\nhalt\n");
  ASSERT_EQ(RunProgram({kTools + "/tvasm", "-o", game_.str(), (src_.path / "main.tvs").string()}, nullptr, &err), 0)
      << err;
  for (const char* name : {"img/title.png", "img/title.jpg", "bgm/theme.ogg", "bgm/theme.wav", "notes", "both.txt"})
    WriteFile(game_.path / name, name);
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "--entry", "both.txt=" + (game_.path / "notes").string(), "-o", Archive()},
                       nullptr, &err),
            0)
      << err;
  const std::string story = "\x95\xb6\x8f\x91/\x95\xa8\x8c\xea.txt";  // 文書/物語.txt
  ASSERT_TRUE(WriteRawNamedFiles(game_.path, {{story, "once"}}));
  const std::string story_utf8 = reinterpret_cast<const char*>(u8"文書\\物語.txt");
  struct Case {
    std::string name, line;
    int status;
  } cases[] = {
      {"img/title", "1 disk 3 img\\title.jpg", 0},  // the configured picture order
      {"IMG/Title.png", "1 disk 2 img\\title.png", 0},
      {"bgm/theme", "1 disk 5 bgm\\theme.wav", 0},  // the configured sound order
      {"notes", "1 disk 0 notes", 0},
      {"both.txt", "1 disk 0 both.txt", 0},  // loose files first, as configured
      {reinterpret_cast<const char*>(u8"文書/物語.txt"), "1 disk 0 " + story_utf8, 0},
      {story, "1 disk 0 " + story_utf8, 0},
      {"img/none", "0 none 0 img\\none", 1},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Res({"locate", c.name}, &out), c.status) << c.name;
    EXPECT_EQ(out, c.line + "\n") << c.name;
  }
  std::string out;
  EXPECT_EQ(Res({"cat", "img/title"}, &out), 0);
  EXPECT_EQ(out, "img/title.jpg");
  EXPECT_EQ(Res({"cat", story}, &out), 0);
  EXPECT_EQ(out, "once");
}

// --list FILE reads an archive (or the package of an executable) back, one line
// per entry as writing prints them; a command that would make OUT from nothing
// fails with status 2 and leaves what OUT held byte for byte.
TEST_F(Tools, ListReadsBackAndNothingIsNeverPacked) {
  const std::string tvpack = kTools + "/tvpack";
  const std::string exe = (game_.path / "engine").string(), packed = (game_.path / "game").string();
  WriteFile(exe, Bytes(4096, 9));
  std::string written, listed, err;
  ASSERT_EQ(RunProgram({tvpack, "--list", "-o", Archive(), src_.str()}, &written), 0);
  ASSERT_EQ(RunProgram({tvpack, "--exe", exe, "-o", packed, src_.str()}), 0);

  const std::string archive_before = ReadFile(Archive()), packed_before = ReadFile(packed);
  TempDir empty;
  const std::vector<std::vector<std::string>> from_nothing = {
      {"--list", "-o", Archive()},    {"-o", Archive()},
      {"-o", Archive(), empty.str()}, {"--list", "-o", Archive(), empty.str()},
      {"--exe", exe, "-o", packed},   {"--exe", exe, "-o", packed, empty.str()},
  };
  for (const auto& args : from_nothing) {
    std::vector<std::string> argv = {tvpack};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    EXPECT_EQ(RunProgram(argv, &out, &err), 2) << ::testing::PrintToString(args);
    EXPECT_NE(err.find("tvpack: nothing to pack into "), std::string::npos) << err;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ReadFile(Archive()) == archive_before) << ::testing::PrintToString(args);
    EXPECT_TRUE(ReadFile(packed) == packed_before) << ::testing::PrintToString(args);
  }

  // The archive and the packed executable list as writing listed them.
  for (const std::string& file : {Archive(), packed}) {
    EXPECT_EQ(RunProgram({tvpack, "--list", file}, &listed, &err), 0) << err;
    EXPECT_EQ(listed, written) << file;
  }
  std::vector<std::string> names;
  for (const Listed& l : ParseListing(written)) names.push_back(l.name);
  const std::vector<std::string> want = {"empty.dat", "img\\title.png", "text\\story.txt", "tvbin\\tvcfg.tbn",
                                         reinterpret_cast<const char*>(u8"音声\\ボイス01.ogg")};
  EXPECT_EQ(names, want);

  // What is no archive is told apart from an archive cut short.
  struct Bad {
    std::string bytes, message;
  };
  const Bad bad[] = {
      {Bytes(4096, 9), "is neither a pack archive nor an executable with a package appended"},
      {archive_before.substr(0, 100), "the directory runs past the end of the file"},
  };
  for (const Bad& b : bad) {
    WriteFile(game_.path / "bad.tpf", b.bytes);
    EXPECT_EQ(RunProgram({tvpack, "--list", (game_.path / "bad.tpf").string()}, &listed, &err), 2);
    EXPECT_NE(err.find(b.message), std::string::npos) << err;
  }
}

TEST_F(Tools, PackOptions) {
  std::string listing, out, err;
  // Version, forced method, a type code of our choosing and no repair data.
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "--list", "--method", "deflate", "--no-repair", "--type", "empty.dat=7",
                        "--version", "300", "-o", Archive(), src_.str()},
                       &listing),
            0);
  for (const auto& e : ParseListing(listing)) EXPECT_EQ(e.method, 1) << e.name;
  EXPECT_EQ(Res({"locate", "empty.dat"}, &out), 0);
  EXPECT_EQ(out, "2 archive 7 empty.dat\n");
  ExpectEveryFileBack();
  std::string archive = ReadFile(Archive());
  Listed story{};
  for (const auto& e : ParseListing(listing))
    if (e.name == "text\\story.txt") story = e;
  ASSERT_NE(story.data_pos, 0u);
  archive[story.data_pos + 2] ^= 0x40;
  WriteFile(Archive(), archive);
  EXPECT_EQ(Res({"cat", "text/story.txt"}, &out, &err), 2);
  EXPECT_NE(err.find("error 104100"), std::string::npos) << err;

  // tvpack writes no version the engine refuses: one written by hand is
  // refused at start.
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "-o", Archive(), src_.str()}), 0);
  archive = ReadFile(Archive());
  ASSERT_EQ(archive.substr(4, 4), std::string("\xEA\0\0\0", 4));  // 234
  archive[4] = static_cast<char>(233);
  WriteFile(Archive(), archive);
  EXPECT_EQ(Res({"cat", "empty.dat"}, &out, &err), 2);
  EXPECT_NE(err.find("error 104120"), std::string::npos) << err;
}

// A command line tvpack does not take: one line that names the wrong argument,
// then the usage, status 2, and OUT as it was.
TEST_F(Tools, PackCommandLineErrorsNameTheArgument) {
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "-o", Archive(), src_.str()}), 0);
  const std::string before = ReadFile(Archive());
  const std::string entry = (src_.path / "empty.dat").string();
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--level", "10"}, "tvpack: --level 10: the deflate level is a number 0..9"},
      {{"--level", "-1"}, "tvpack: --level -1: the deflate level is a number 0..9"},
      {{"--level", "5x"}, "tvpack: --level 5x: the deflate level is a number 0..9"},
      {{"--version", "100"}, "tvpack: --version 100: the version is a number of at least 234"},
      {{"--version", "233"}, "tvpack: --version 233: the version is a number of at least 234"},
      {{"--version", "abc"}, "tvpack: --version abc: the version is a number of at least 234"},
      {{"--version", "4294967295"}, "tvpack: --version 4294967295: the version is a number of at least 234"},
      {{"--method", "zip"}, "tvpack: --method zip: the method is auto, store or deflate"},
      {{"--type", "foo"}, "tvpack: --type foo: write NAME=CODE"},
      {{"--type", "a.dat=x"}, "tvpack: --type a.dat=x: CODE is a number 0..255"},
      {{"--type", "a.dat=256"}, "tvpack: --type a.dat=256: CODE is a number 0..255"},
      {{"--entry", "foo"}, "tvpack: --entry foo: write NAME=FILE"},
      {{"--entry", "=" + entry}, "tvpack: --entry =" + entry + ": write NAME=FILE"},
      {{"--level=5"}, "tvpack: unknown option --level=5"},
      {{"--frobnicate"}, "tvpack: unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kTools + "/tvpack"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"-o", Archive(), src_.str()});
    std::string out, err;
    EXPECT_EQ(RunProgram(argv, &out, &err), 2) << c.line;
    EXPECT_EQ(err.rfind(c.line, 0), 0u) << c.line << "\n" << err;
    EXPECT_EQ(err.find("\n"), err.find("\nusage: tvpack -o OUT")) << err;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ReadFile(Archive()) == before) << c.line;
  }
  // Without -o, and an option without its value.
  const std::vector<std::pair<std::vector<std::string>, std::string>> bare = {
      {{src_.str()}, "tvpack: -o OUT is missing"},
      {{"--level", "5", src_.str()}, "tvpack: -o OUT is missing"},
      {{"--list", Archive(), src_.str()}, "tvpack: --list without -o lists one FILE"},
      {{"-o", Archive(), src_.str(), "--level"}, "tvpack: --level needs a value"},
  };
  for (const auto& [args, line] : bare) {
    std::vector<std::string> argv = {kTools + "/tvpack"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    EXPECT_EQ(RunProgram(argv, nullptr, &err), 2) << line;
    EXPECT_EQ(err.rfind(line, 0), 0u) << line << "\n" << err;
    EXPECT_NE(err.find("\nusage: tvpack -o OUT"), std::string::npos) << err;
    EXPECT_TRUE(ReadFile(Archive()) == before) << line;
  }
}

// An archive written into the folder it packs leaves itself (and a temporary
// file an interrupted run left beside it) out: packing again gives the same
// archive, not one that holds the last.
TEST_F(Tools, PackingTheFolderThatHoldsTheArchiveLeavesTheArchiveOut) {
  const std::string inside = (src_.path / "data.tpf").string();
  std::string first, second;
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "--list", "-o", inside, src_.str()}, &first), 0);
  const std::string archive = ReadFile(inside);
  WriteFile(src_.path / "data.tpf.tmp-Ab3dEf", "an interrupted run's temporary file");
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "--list", "-o", inside, src_.str()}, &second), 0);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(ReadFile(inside) == archive);
  EXPECT_EQ(ParseListing(second).size(), files_.size());
  // Named as a source itself, through another path, it is left out too.
  const std::string relative = (src_.path / "img" / ".." / "data.tpf").string();
  std::string err;
  EXPECT_EQ(RunProgram({kTools + "/tvpack", "-o", inside, relative}, nullptr, &err), 2);
  EXPECT_NE(err.find("nothing to pack"), std::string::npos) << err;
  EXPECT_TRUE(ReadFile(inside) == archive);
}

TEST_F(Tools, PackageAppendedToACopyOfTheExecutable) {
  std::string exe = (game_.path / "engine").string();
  WriteFile(exe, Bytes(4096, 9));
  std::string packed = (game_.path / "game").string();
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "--exe", exe, "-o", packed, src_.str()}), 0);
  // Packing the packed executable again replaces its package.
  std::string repacked = (game_.path / "game2").string();
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "--exe", packed, "-o", repacked, src_.str()}), 0);
  std::string a = ReadFile(packed), b = ReadFile(repacked);
  EXPECT_EQ(a, b);
  ASSERT_GE(a.size(), 4096u + 16 + 16);
  EXPECT_EQ(a.substr(0, 4096), Bytes(4096, 9));
  EXPECT_EQ(a.substr(4096, 4), "TVER");
  EXPECT_EQ(a.substr(a.size() - 16, 4), "TVRS");
  for (const auto& [name, bytes] : files_) {
    std::string out;
    EXPECT_EQ(RunProgram({kTools + "/tvres", "--game", game_.str(), "--exe", packed, "cat", name}, &out, nullptr,
                         {"TALVEN_PLATFORM=headless"}),
              0);
    EXPECT_TRUE(out == bytes) << name;
  }
  // A relative FILE is taken from the folder tvres started in; a FILE that is
  // not there is named in a message and ends with status 2.
  const std::string relative = std::filesystem::relative(packed, src_.path).string();
  ASSERT_EQ(relative.rfind("../", 0), 0u) << relative;
  for (const auto& [name, bytes] : files_) {
    std::string out, err;
    EXPECT_EQ(RunProgramIn(src_.path, {kTools + "/tvres", "--game", game_.str(), "--exe", relative, "cat", name}, &out,
                           &err, {"TALVEN_PLATFORM=headless"}),
              0)
        << err;
    EXPECT_TRUE(out == bytes) << name;
  }
  std::string err;
  EXPECT_EQ(RunProgramIn(src_.path, {kTools + "/tvres", "--game", game_.str(), "--exe", "nothere", "cat", "a"}, nullptr,
                         &err, {"TALVEN_PLATFORM=headless"}),
            2);
  EXPECT_NE(err.find("tvres: cannot read nothere: No such file or directory"), std::string::npos) << err;
}
}  // namespace

namespace {
TEST_F(Tools, ScreenSaverBuildCarriesItsPreview) {
  // A 1 x 1 24-bit BMP.
  std::string bmp(58, '\0');
  bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[18] = 1, bmp[22] = 1, bmp[26] = 1, bmp[28] = 24;
  const std::string pic = (game_.path / "preview.bmp").string();
  WriteFile(pic, bmp);
  const std::string saver = (game_.path / "saver").string();
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "--exe", std::string(TV_BINARY_DIR) + "/talven", "--preview", pic, "-o",
                        saver, src_.str()}),
            0);
  const std::string bytes = ReadFile(saver);
  const size_t at = bytes.rfind("TVER");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.substr(at + 16, bmp.size()), bmp);
  // The archive behind the picture is still found.
  for (const auto& [name, data] : files_) {
    std::string out;
    EXPECT_EQ(RunProgram({kTools + "/tvres", "--game", game_.str(), "--exe", saver, "cat", name}, &out, nullptr,
                         {"TALVEN_PLATFORM=headless"}),
              0);
    EXPECT_TRUE(out == data) << name;
  }
  // The screen-saver words: the version box, and a preview that cannot be shown
  // headless, both end at once.
  const std::vector<std::string> env = {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + game_.str()};
  std::string err;
  EXPECT_EQ(RunProgram({saver, "/c"}, nullptr, &err, env), 0);
  EXPECT_NE(err.find("Version 1.00"), std::string::npos) << err;
  EXPECT_EQ(RunProgram({saver, "/p", "1234"}, nullptr, &err, env), 0) << err;
  // Only a BMP file is taken as a preview.
  WriteFile(game_.path / "notbmp", "not a picture, but longer than any BMP header could be.....");
  EXPECT_NE(RunProgram({kTools + "/tvpack", "--exe", std::string(TV_BINARY_DIR) + "/talven", "--preview",
                        (game_.path / "notbmp").string(), "-o", saver, src_.str()},
                       nullptr, &err),
            0);
}
}  // namespace
