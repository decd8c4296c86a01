// A game made by the project's own tools starts in the engine: the script
// writer's files, packed into an archive, are found, loaded and started.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "common/sjis_text.h"
#include "app/app.h"
#include "window/window.h"
#include "platform/platform.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "test_support.h"

namespace {
const std::string kTools = TV_TOOLS_DIR;

// Compiles one source into OUT/compiled and packs it into GAME/data.tpf.
void MakeGame(const TempDir& work, const std::string& source) {
  WriteFile(work.path / "main.tvs", source);
  std::string err;
  ASSERT_EQ(RunProgram({kTools + "/tvasm", "-o", (work.path / "compiled").string(), (work.path / "main.tvs").string()},
                       nullptr, &err),
            0)
      << err;
  std::filesystem::remove(work.path / "compiled" / "symbols.txt");
  std::filesystem::create_directories(work.path / "game");
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "-o", (work.path / "game" / "data.tpf").string(),
                        (work.path / "compiled").string()},
                       nullptr, &err),
            0)
      << err;
}

// Sources are UTF-8 (plain literals here are Shift-JIS).
const char* const kSource = reinterpret_cast<const char*>(
    u8R"(config width=320 height=200 caption="始まり"
global int N
label OTHER
let N = 1
label SYSTEM_START
let N = 2
)");
}  // namespace

TEST(GameStart, PackedGameSetsTheWindowAndPointsSystemAtItsStart) {
  TempDir work;
  MakeGame(work, kSource);
  AppResetState();
  gRun.launch.game_dir_host = (work.path / "game").string();
  AppSetupPaths();
  ASSERT_TRUE(PlatSetCurrentDirHost(gPaths.exe_dir_host));
  ASSERT_EQ(AppCheckAppendedPackage(), 0);
  // Start-up up to the scripts, in its own order.
  ASSERT_EQ(AppInitEngine(), 0);
  EXPECT_EQ(gPackage.packaged_mode, 1);  // the archive holds the compiled configuration
  ASSERT_NE(gWinRecords.windows[0], nullptr);
  EXPECT_EQ(gWinRecords.windows[0]->client_width, 320);
  EXPECT_EQ(gWinRecords.windows[0]->client_height, 200);
  EXPECT_STREQ(gWinRecords.windows[0]->caption, "始まり"_sj);
  EXPECT_TRUE(gTables.system_start.valid);
  EXPECT_EQ(gTables.system_start.script, 0u);
  EXPECT_EQ(gTables.system_start.position, 1u);  // after the one command of OTHER
  AppShutdown();
  AppResetState();
}

TEST(GameStart, DamagedTableEndsStartUpWithTheSystemsMessage) {
  TempDir work;
  MakeGame(work, kSource);
  // Cut the label table short and pack again.
  auto labels = work.path / "compiled" / "tvbin" / "tvl.tbn";
  std::string bytes = ReadFile(labels);
  WriteFile(labels, bytes.substr(0, bytes.size() - 7));
  std::filesystem::remove(work.path / "game" / "data.tpf");
  std::string err;
  ASSERT_EQ(RunProgram({kTools + "/tvpack", "-o", (work.path / "game" / "data.tpf").string(),
                        (work.path / "compiled").string()}),
            0);
  TempDir run;
  EXPECT_EQ(RunProgram({std::string(TV_BINARY_DIR) + "/talven", "--game", (work.path / "game").string()}, nullptr, &err,
                       {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()}),
            1);
  // The dialog names the damaged file (its text is printed as UTF-8).
  EXPECT_NE(err.find("tvl.tbn"), std::string::npos) << err;
}

TEST(GameStart, FramesOnTheirOwnThreadRunAndEndOnAQuitSignal) {
  TempDir work;
  MakeGame(work, reinterpret_cast<const char*>(u8R"(config width=320 height=200 frame_thread=1
label SYSTEM_START
loop
  wait frames=1
end
)"));
  TempDir run;
  std::string log = (work.path / "stderr").string();
  int pid = StartProgram({std::string(TV_BINARY_DIR) + "/talven", "--game", (work.path / "game").string()},
                         {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()}, log);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitProgram(pid, 700), -1) << ReadFile(log);
  ASSERT_TRUE(WaitUntilCatching(pid, SIGTERM, 20000)) << ReadFile(log);
  kill(pid, SIGTERM);
  // Shutdown waits for the frame thread, which ends once the quit flag is set.
  EXPECT_EQ(WaitExit(pid, "the engine to end after SIGTERM", 10000), 0) << ReadFile(log);
}
