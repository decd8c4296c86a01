// A development run: the sample game's sources compiled by tvlink through the
// compiler link run exactly as the packed game does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {
std::string RunGame(const std::string& game, const TempDir& dir) {
  std::string out, err;
  EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", game, "--frames", "90", "--var", "FRAMES"},
                       &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}),
            0)
      << err;
  return out;
}

TEST(Tvlink, SampleGameThroughTheLinkRunsAsThePackedGame) {
  TempDir dir;
  std::string packed, err;
  ASSERT_EQ(
      RunProgram({std::string(TV_SOURCE_DIR) + "/samples/build.sh", TV_BINARY_DIR, (dir.path / "sample").string()},
                 &packed, &err),
      0)
      << err;
  while (!packed.empty() && packed.back() == '\n') packed.pop_back();

  // The development folder: the sources, the resources packed without any
  // compiled file, and the compiler where the engine looks for it.
  const fs::path dev = dir.path / "dev";
  fs::create_directories(dev / "system/VIDer");
  fs::create_directories(dir.path / "res");
  for (const char* sub : {"sound", "sprite"})
    fs::copy(dir.path / "sample/compiled" / sub, dir.path / "res" / sub, fs::copy_options::recursive);
  ASSERT_EQ(RunProgram(
                {std::string(TV_TOOLS_DIR) + "/tvpack", "-o", (dev / "data.tpf").string(), (dir.path / "res").string()},
                nullptr, &err),
            0)
      << err;
  for (const auto& e : fs::directory_iterator(std::string(TV_SOURCE_DIR) + "/samples/hello"))
    if (e.path().extension() == ".tvs") fs::copy_file(e.path(), dev / e.path().filename());
  fs::copy_file(std::string(TV_TOOLS_DIR) + "/tvlink", dev / "system/VIDer/VIDer.exe");

  const std::string want = RunGame(packed, dir);
  const std::string got = RunGame(dev.string(), dir);
  EXPECT_NE(want.find("var FRAMES"), std::string::npos) << want;
  EXPECT_EQ(got, want);
  // tvlink left the symbol file beside the sources.
  EXPECT_TRUE(fs::exists(dev / "symbols.txt"));
}

TEST(Tvlink, CompileErrorStopsTheStart) {
  TempDir dir;
  const fs::path dev = dir.path / "dev";
  fs::create_directories(dev / "system/VIDer");
  WriteFile(dev / "main.tvs", "this is not a script (\n");
  fs::copy_file(std::string(TV_TOOLS_DIR) + "/tvlink", dev / "system/VIDer/VIDer.exe");
  std::string out, err;
  EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", dev.string()}, &out, &err,
                       {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}),
            1);
  EXPECT_NE(err.find("main.tvs:1"), std::string::npos) << err;
  EXPECT_NE(err.find("reported errors"), std::string::npos) << err;
}

// tvasm's warnings (a jump to a label no source defines, in a branch that does
// not run) go to standard error and leave the development run going.
TEST(Tvlink, WarningsLeaveTheStartGoing) {
  TempDir dir;
  const fs::path dev = dir.path / "dev";
  fs::create_directories(dev / "system/VIDer");
  WriteFile(dev / "main.tvs",
            "global int N\nlabel SYSTEM_START\nlet N = 7\nif N == 0\n  jump NOWHERE\nend\nloop\nwait frames=1\nend\n");
  fs::copy_file(std::string(TV_TOOLS_DIR) + "/tvlink", dev / "system/VIDer/VIDer.exe");
  std::string out, err;
  EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", dev.string(), "--var", "N"}, &out, &err,
                       {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}),
            0)
      << err;
  EXPECT_NE(err.find("main.tvs:5: warning: no source of this compile defines the label 'NOWHERE'"), std::string::npos)
      << err;
  EXPECT_NE(out.find("var N = 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("quit no\n"), std::string::npos) << out;
}

TEST(Tvlink, WithoutAnEngineItEndsWithAnError) {
  std::string err;
  // Its parent (this test) handed it no block, or descriptors that are none.
  EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvlink", "tv"}, nullptr, &err, {"TALVEN_COMPILER_LINK"}), 1);
  EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvlink", "tv"}, nullptr, &err, {"TALVEN_COMPILER_LINK=0,1"}), 1);
  EXPECT_NE(err.find("tvlink: cannot map the engine's block"), std::string::npos) << err;
  EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvlink"}, nullptr, &err), 2);
}
}  // namespace
