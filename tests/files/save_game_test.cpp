// A compiled game saves under tvrun, quits, starts again and loads everything
// back: whole variables, one element, a class of variables and the packed copy
// of the memory blocks.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "../script/game_run.h"
#include "picture_fixtures.h"

namespace {
const char* kGame =
    "global int A[3]\n"
    "global text T[2]\n"
    "global group 2 int G1 = 5\n"
    "global group 2 int G2[2]\n"
    "global int B[3]\n"
    "global int EXISTS\n"
    "label SYSTEM_START\n"
    "filequery disk=\"save/SLOT?.sd\" exists=1 result=EXISTS\n"
    "if EXISTS == 0\n"
    "  let A[1] = 41\n"
    "  let T[1] = \"こんにちは\"\n"
    "  let G1 = 17\n"
    "  let G2[1] = 23\n"
    "  save dno=1 var=A[]\n"
    "  save dno=2 var=T[1]\n"
    "  save dno=3 class2=1\n"
    "  save file=\"slot1\"\n"
    "  let A[2] = 99\n"
    "  save dno=4 var=A[]\n"
    "  save block=7\n"
    "  save block=99999\n"
    "  save file=\"slot1\"\n"
    "else\n"
    "  load file=\"slot1\" dno=1 var=B[]\n"
    "  load file=\"slot1\" dno=2 var=T[0]\n"
    "  load file=\"slot1\" dno=1024\n"
    "  load block=7 dno=4 var=A[]\n"
    "  load file=\"slot1\" dno=3\n"
    "end\n";
}  // namespace

TEST(SaveGame, SavesQuitsAndLoadsBackInTheNextRun) {
  ToolRun r;
  r.Go(kGame, 3, {"A", "B", "T", "G1", "G2", "EXISTS"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("var EXISTS = 0")) << r.out;
  EXPECT_EQ(r.out.find("not available"), std::string::npos) << r.out;
  std::string listing;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvsave", (r.dir.path / "game" / "save" / "slot1.sd").string()},
                       &listing),
            0);
  EXPECT_NE(listing.find("4 entries"), std::string::npos) << listing;
  // The second run starts with the start values and loads.
  r.Go(kGame, 3, {"A", "B", "T", "G1", "G2", "EXISTS"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("var EXISTS = 1")) << r.out;
  EXPECT_TRUE(r.Has("var B = 0, 41, 0")) << r.out;
  EXPECT_TRUE(r.Has("var A = 0, 41, 99")) << r.out;  // from memory block 7, restored from the file
  EXPECT_TRUE(r.Has("var T = \"こんにちは\", \"\"")) << r.out;
  EXPECT_TRUE(r.Has("var G1 = 17")) << r.out;
  EXPECT_TRUE(r.Has("var G2 = 0, 23")) << r.out;
}

// A layer's picture saved under tvrun, and loaded back into another layer in the
// next run: its size and pixels come back.
TEST(SaveGame, ALayerPictureComesBackInTheNextRun) {
  const char* game =
      "global int EXISTS\n"
      "global int W\n"
      "global int H\n"
      "global int C\n"
      "label SYSTEM_START\n"
      "filequery disk=\"save/pic.sd\" exists=1 result=EXISTS\n"
      "if EXISTS == 0\n"
      "  cg name=\"a\" num=1 file=\"p/g.png\"\n"
      "  save dno=9 layer=\"a\" layernum=1\n"
      "  save file=\"pic\"\n"
      "else\n"
      "  cg name=\"b\" num=1 file=\"p/none.png\"\n"
      "  load file=\"pic\" dno=9 layer=\"b\" layernum=1\n"
      "  cgquery name=\"b\" num=1 width=1 result=W\n"
      "  cgquery name=\"b\" num=1 height=1 result=H\n"
      "  cgquery name=\"b\" num=1 pointcolor=1 px=2 py=1 result=C\n"
      "end\n";
  const fixtures::Picture src = fixtures::Gradient(5, 4, false);
  ToolRun r;
  const fixtures::Bytes png = fixtures::Png(src);
  WriteFile(r.dir.path / "game" / "p" / "g.png", std::string(png.begin(), png.end()));
  r.Go(game, 2, {"EXISTS"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("var EXISTS = 0")) << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  r.Go(game, 2, {"EXISTS", "W", "H", "C"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("var EXISTS = 1")) << r.out;
  EXPECT_TRUE(r.Has("var W = 5")) << r.out;
  EXPECT_TRUE(r.Has("var H = 4")) << r.out;
  EXPECT_TRUE(r.Has("var C = " + std::to_string(src.At(2, 1) & 0xFFFFFF))) << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
}

namespace {
// A user id that no password entry names, or 0 when none is found.
uid_t UidWithoutEntry() {
  for (uid_t u = 4242; u < 5242; ++u)
    if (!getpwuid(u)) return u;
  return 0;
}

// A host folder as tvrun prints the engine's form of it (every "\" doubled).
std::string Printed(const std::string& host) {
  std::string out;
  for (char c : host) out += c == '/' ? std::string("\\\\") : std::string(1, c);
  return out;
}
}  // namespace

// Save-folder mode 1 is the account's application-data folder. Without HOME the
// account's home comes from its password entry; an account with no home has no
// save folder: the folder reads as empty and a save is error 102140, never a
// file in a folder that other accounts share.
TEST(SaveGame, WithoutHomeTheSaveFolderIsThePasswordEntrysOrNone) {
  const char* source =
      "system 105 text SAVEDIR\n"
      "system 13 int WORDS\n"
      "global text SDIR\n"
      "global int X = 7\n"
      "label SYSTEM_START\n"
      "let SDIR = SAVEDIR\n"
      "if WORDS > 0\n"
      "  save dno=1 var=X\n"
      "  save file=\"slot\"\n"
      "end\n";
  TempDir dir, run;
  std::string err;
  ASSERT_EQ(CompileGame(dir, {{"main.tvs", source}}, &err), 0) << err;
  const std::string game = (dir.path / "game").string();
  // tvsfs.dat: 32 little-endian 32-bit values; value 21 is the save-folder mode.
  std::string modes(128, '\0');
  modes[21 * 4] = 1;
  WriteFile(dir.path / "game" / "tvsfs.dat", modes);
  const std::vector<std::string> env = {
      "TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str(), "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
      "XDG_DOCUMENTS_DIR"};
  const std::string tvrun = std::string(TV_TOOLS_DIR) + "/tvrun";

  // This account, by its password entry (the game only reads the folder here).
  std::string out;
  ASSERT_EQ(RunProgram({tvrun, "--game", game, "--var", "SDIR"}, &out, &err, env), 0) << err;
  const passwd* entry = getpwuid(getuid());
  const std::string home = entry && entry->pw_dir && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
  const std::string want = home.empty() ? "" : Printed(home + "/.local/share/PELORA_SaveData/sarunei/save/");
  EXPECT_NE(out.find("var SDIR = \"" + want + "\"\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;

  // An account with no password entry: a user namespace maps this user onto one.
  const std::string unshare = "/usr/bin/unshare";
  const uid_t nobody = UidWithoutEntry();
  const std::string map_user = "--map-user=" + std::to_string(nobody);
  const std::string map_group = "--map-group=" + std::to_string(nobody);
  if (nobody == 0 || access(unshare.c_str(), X_OK) != 0 ||
      RunProgram({unshare, "--user", map_user, map_group, "/bin/true"}) != 0)
    GTEST_SKIP() << "no user namespace for an account without a password entry";
  ASSERT_EQ(RunProgram({unshare, "--user", map_user, map_group, tvrun, "--game", game, "save", "--var", "SDIR", "X"},
                       &out, &err, env),
            0)
      << err;
  EXPECT_NE(out.find("var SDIR = \"\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("error 102140 stop=1 "), std::string::npos) << out;
  EXPECT_NE(out.find("slot.sd"), std::string::npos) << out;
  EXPECT_NE(out.find("no save folder: the account has no home folder"), std::string::npos) << out;
  EXPECT_NE(out.find("quit yes\n"), std::string::npos) << out;
}

// Save-folder mode 1 under a home folder whose name is not UTF-8: the save is
// written below that very folder (its bytes kept), or, where no engine path can
// name the folder, refused with 102140 naming it; never into a folder of
// another name (a "?" for each byte the engine could not convert).
TEST(SaveGame, AHomeFolderNamedInOtherBytesIsUsedAsItIsOrRefused) {
  const char* source =
      "global int X = 7\n"
      "label SYSTEM_START\n"
      "save dno=1 var=X\n"
      "save file=\"slot\"\n"
      "halt\n";
  TempDir dir, run;
  std::string err;
  ASSERT_EQ(CompileGame(dir, {{"main.tvs", source}}, &err), 0) << err;
  const std::string game = (dir.path / "game").string();
  std::string modes(128, '\0');
  modes[21 * 4] = 1;  // tvsfs.dat value 21: the save-folder mode
  WriteFile(dir.path / "game" / "tvsfs.dat", modes);
  const std::string tvrun = std::string(TV_TOOLS_DIR) + "/tvrun";
  struct Case {
    const char* what;
    std::string name;
    bool saved;
  };
  const Case cases[] = {
      {"bytes that are no text", "h\xff\xfe", true},
      {"Latin-1", "m\xfcller", true},
      {"UTF-8 without a Shift-JIS form", "caf\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir top;
    const std::filesystem::path home = top.path / c.name;
    std::filesystem::create_directory(home);
    std::string out;
    ASSERT_EQ(RunProgram({tvrun, "--game", game}, &out, &err,
                         {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str(), "HOME=" + home.string(),
                          "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}),
              0)
        << err;
    const std::filesystem::path slot = home / ".local/share/PELORA_SaveData/sarunei/save/slot.sd";
    EXPECT_EQ(std::filesystem::exists(slot), c.saved) << out;
    EXPECT_EQ(out.find("error") == std::string::npos, c.saved) << out;
    if (!c.saved) {
      EXPECT_NE(out.find("error 102140 stop=1 "), std::string::npos) << out;
      EXPECT_NE(out.find("cannot be held in the engine's paths"), std::string::npos) << out;
      EXPECT_NE(out.find("caf\\\\xC3\\\\xA9"), std::string::npos) << out;  // tvrun doubles each "\"
    }
    // Nothing beside the home folder: no folder named with "?" in its place.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(top.path)) ++entries;
    EXPECT_EQ(entries, 1u);
  }
}
