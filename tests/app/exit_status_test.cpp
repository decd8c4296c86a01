// The programs' command lines and exit statuses: 0 only for a run that started
// and ended normally (or a command word that did its work), 1 for a start-up
// that failed, 2 for a command line the program does not understand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_builder.h"
#include "test_support.h"

namespace {
const std::string kTalven = std::string(TV_BINARY_DIR) + "/talven";
const std::string kTvrun = std::string(TV_TOOLS_DIR) + "/tvrun";

// Standard error carries UTF-8; plain literals here are Shift-JIS.
const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};
Outcome Go(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Outcome r;
  r.status = RunProgram(argv, &r.out, &r.err, env);
  return r;
}
}  // namespace

TEST(CommandLine, HelpVersionAndUnknownOptions) {
  TempDir run;
  const std::vector<std::string> env = {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()};
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // expected at the start of standard output ("" = empty)
    const char* err;  // expected in standard error ("" = empty)
  } cases[] = {
      {{"--help"}, 0, "usage: talven", ""},
      {{"-h"}, 0, "usage: talven", ""},
      {{"--game", run.str(), "--help"}, 0, "usage: talven", ""},
      {{"--version"}, 0, "talven ", ""},
      {{"--frobnicate"}, 2, "", "talven: unknown option --frobnicate\nusage: talven"},
      {{"--game"}, 2, "", "talven: missing folder after --game\nusage: talven"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kTalven};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Outcome r = Go(argv, env);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    if (*c.out) EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.args[0] << "\n" << r.out;
    else EXPECT_TRUE(r.out.empty()) << c.args[0] << "\n" << r.out;
    if (*c.err) EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args[0] << "\n" << r.err;
    else EXPECT_TRUE(r.err.empty()) << c.args[0] << "\n" << r.err;
  }
}

TEST(CommandLine, AFolderWithoutAGameIsOneLineAndStatusOne) {
  TempDir run, empty, stray;
  WriteFile(stray.path / "notes.txt", "not a game");
  const std::vector<std::string> env = {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()};
  struct Case {
    std::string folder;
    const char* says;
  } cases[] = {
      {(empty.path / "missing").string(), "no such folder"},
      {(stray.path / "notes.txt").string(), "not a folder"},
      {empty.str(), "no game in"},
      {stray.str(), "no game in"},
  };
  for (const Case& c : cases) {
    Outcome r = Go({kTalven, "--game", c.folder}, env);
    EXPECT_EQ(r.status, 1) << c.folder;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("talven: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.folder), std::string::npos) << r.err;
  }
  // tvrun refuses it the same way.
  Outcome r = Go({kTvrun, "--game", empty.str()}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tvrun: no game in"), std::string::npos) << r.err;
}

TEST(CommandLine, ALockThatCannotBeMadeIsAnError) {
  TempDir game, run;
  tb::WriteMinimalGame(game.path);
  WriteFile(run.path / "file", "x");
  // The runtime folder is a file, so the lock folder cannot be created.
  for (const std::string& program : {kTalven, kTvrun}) {
    Outcome r = Go({program, "--game", game.str()},
                   {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + (run.path / "file").string()});
    EXPECT_EQ(r.status, 1) << program;
    EXPECT_NE(r.err.find(Utf8(u8"起動用のロックを作成できませんでした。")), std::string::npos)
        << r.err;  // the message box
    EXPECT_NE(r.err.find(": cannot create the lock folder " + (run.path / "file" / "talven").string()),
              std::string::npos)
        << r.err;
  }
}

TEST(CommandLine, AGameThatNeedsSoundEndsWithTheSoundMessage) {
  TempDir game, run;
  tb::WriteMinimalGame(game.path);
  tb::ConfigDef cfg;
  cfg.sound = 2;  // sound required; no device opens here (headless runs have a null output unless told)
  tb::Put(game.path, "tvcfg.tbn", tb::Config(cfg));
  const std::vector<std::string> env = {"TALVEN_PLATFORM=headless", "TALVEN_SOUND=none",
                                        "XDG_RUNTIME_DIR=" + run.str()};
  for (const std::string& program : {kTalven, kTvrun}) {
    Outcome r = Go({program, "--game", game.str()}, env);
    EXPECT_EQ(r.status, 1) << program;
    EXPECT_NE(r.err.find(Utf8(u8"サウンド初期化エラー")), std::string::npos) << r.err;
    // The device opener shows it, and nobody shows it again.
    const std::string title = Utf8(u8"サウンド初期化エラー");
    EXPECT_EQ(r.err.find(title), r.err.rfind(title)) << "shown twice\n" << r.err;
    EXPECT_NE(r.err.find(Utf8(u8"利用可能なサウンドドライバが存在しませんでした。")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no sound device"), std::string::npos) << r.err;
  }
  // Sound wanted but not required: the game runs without it.
  cfg.sound = 1;
  tb::Put(game.path, "tvcfg.tbn", tb::Config(cfg));
  Outcome r = Go({kTvrun, "--game", game.str()}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("quit no"), std::string::npos) << r.out;
}

TEST(CommandLine, CommandWordsEndNormallyOrSayWhyNot) {
  TempDir game, run;
  const std::vector<std::string> env = {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()};
  // /info needs no game and is a normal end, for both programs.
  EXPECT_EQ(Go({kTalven, "--game", game.str(), "/info"}, env).status, 0);
  EXPECT_EQ(Go({kTvrun, "--game", game.str(), "/info"}, env).status, 0);
  // /tvcfg starts a settings program the game folder does not hold.
  Outcome r = Go({kTalven, "--game", game.str(), "/tvcfg"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("talven: cannot start the settings program"), std::string::npos) << r.err;
}
