// A game folder that two accounts share (group-writable, with the sticky bit so
// that neither removes the other's files): what one account plants there never
// leads the other's game to write into a file of its own elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../script/game_run.h"
#include "test_support.h"
#include "throwaway_account.h"

namespace {
namespace fs = std::filesystem;

// The player (a throw-away account) runs a game whose script writes to the
// debug log; the test, another account, has made "debuglog.txt" in the shared
// folder a link to the player's private file first. The sticky bit keeps the
// player from removing the link, so the run's first write cannot start the
// log afresh: the lines are skipped and the private file keeps its bytes.
TEST(SharedFolder, APlantedLinkDoesNotLeadTheDebugLogIntoThePlayersFile) {
  ThrowawayAccount player;
  if (!player.made) GTEST_SKIP() << "no second account: " << player.why_not;
  TempDir dir;
  // The player reaches the test's folders and the build's tvrun.
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  std::string err;
  ASSERT_EQ(CompileGame(dir,
                        {{"main.tvs",
                          "label SYSTEM_START\n"
                          "system func=52 t1=\"first line\"\n"
                          "system func=52 t1=\"second line\"\n"
                          "halt\n"}},
                        &err),
            0)
      << err;
  const fs::path game = dir.path / "game", home = dir.path / "home", run = dir.path / "run";
  const fs::path secret = home / "private.txt", log = game / "debuglog.txt";
  ASSERT_EQ(chown(game.c_str(), 0, player.gid), 0);
  ASSERT_EQ(chmod(game.c_str(), 03775), 0);
  for (const fs::path& own : {home, run}) {
    fs::create_directory(own);
    ASSERT_EQ(chown(own.c_str(), player.uid, player.gid), 0);
    ASSERT_EQ(chmod(own.c_str(), 0700), 0);
  }
  WriteFile(secret, "the player's own\n");
  ASSERT_EQ(chown(secret.c_str(), player.uid, player.gid), 0);
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  fs::create_symlink(secret, log);

  const std::string tvrun = std::string(TV_TOOLS_DIR) + "/tvrun";
  if (RunProgram(player.As({tvrun, "--help"})) != 0)
    GTEST_SKIP() << "the second account cannot run " << tvrun << " (the build folder is not open to it)";
  std::string out;
  const int rc = RunProgram(player.As({tvrun, "--game", game.string(), "--frames", "2"}), &out, &err,
                            {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + run.string()});
  EXPECT_EQ(rc, 0) << out << err;
  EXPECT_NE(out.find("quit yes"), std::string::npos) << out << err;
  EXPECT_EQ(ReadFile(secret), "the player's own\n");
  EXPECT_TRUE(fs::is_symlink(log));
}
}  // namespace
