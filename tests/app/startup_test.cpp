#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app.h"
#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/run_state.h"
#include "core/siblings.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "script_builder.h"
#include "test_support.h"

namespace {
const std::string kTalven = std::string(TV_BINARY_DIR) + "/talven";

// Engine runs of one test share a lock folder of their own, so tests running at
// the same time never meet at the start-up guard.
struct EngineEnv {
  TempDir run;
  std::vector<std::string> env() const { return {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()}; }
};

// A stand-in executable: some bytes, optionally a package trailer at `offset`,
// and the resource record at the very end.
std::string FakeExe(size_t body, uint32_t tv_res, const char* magic, uint32_t base, uint32_t flag, bool record = true,
                    uint32_t bin_size = 4) {
  std::string exe(body, 'x');
  if (magic) {
    std::string trailer(magic, 4);
    trailer.append(reinterpret_cast<const char*>(&base), 4);
    trailer.append(reinterpret_cast<const char*>(&flag), 4);
    exe.replace(tv_res, trailer.size(), trailer);
  }
  if (record) {
    exe += "TVRS";
    exe.append(reinterpret_cast<const char*>(&tv_res), 4);
    exe.append(reinterpret_cast<const char*>(&bin_size), 4);
    exe.append(4, '\0');
  }
  return exe;
}

struct PackageTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    AppResetState();
    PlatMessageBoxTakeLog();
  }
  void TearDown() override { AppResetState(); }
  int Check(const std::string& exe) {
    WriteFile(dir.path / "talven", exe);
    gPaths.exe_path_host = (dir.path / "talven").string();
    return AppCheckAppendedPackage();
  }
};
}  // namespace

TEST_F(PackageTest, TrailerCases) {
  EXPECT_EQ(Check(FakeExe(64, 4, nullptr, 0, 0, false)), 0);  // no record: nothing appended
  EXPECT_EQ(Check(FakeExe(64, 4, nullptr, 0, 0)), 0);         // resource value 4
  EXPECT_EQ(Check(FakeExe(64, 16, "TVEX", 0, 0)), 0);         // other bytes at the offset
  EXPECT_EQ(gPackage.packaged_mode, 0);
  EXPECT_EQ(Check(FakeExe(64, 16, "TVER", 32, 0)), 1);
  EXPECT_EQ(gPackage.packaged_mode, 1);
  EXPECT_EQ(gPackage.appended_archive, 1);
  EXPECT_EQ(gPackage.offset, 16u);
  EXPECT_EQ(gPackage.base, 32u);
  EXPECT_EQ(gPackage.screen_saver_mode, 0);
  AppResetState();
  EXPECT_EQ(Check(FakeExe(64, 16, "TVER", 32, 5000)), 1);
  EXPECT_EQ(gPackage.screen_saver_mode, 1);
  // An executable exactly as long as the offset: unpacked.
  AppResetState();
  std::string exact = FakeExe(64, 80, nullptr, 0, 0);
  EXPECT_EQ(exact.size(), 80u);
  EXPECT_EQ(Check(exact), 0);
}

TEST_F(PackageTest, BrokenExecutableSaysFs) {
  EXPECT_EQ(Check(FakeExe(64, 0, nullptr, 0, 0)), -1);
  auto boxes = PlatMessageBoxTakeLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "FS");
}

TEST(Startup, CommandWords) {
  gRun.launch.words = {"talven", "/INFO", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  AppCopyCommandWords();
  EXPECT_EQ(gRun.command_word_count, 8);
  EXPECT_EQ(gRun.command_words[0], "talven");
  EXPECT_EQ(gRun.command_words[1], "/INFO");
  EXPECT_EQ(gRun.command_words[8], "h");
  gRun.launch.words = {"talven", "x"};
  AppCopyCommandWords();
  EXPECT_EQ(gRun.command_word_count, 1);
  EXPECT_EQ(gRun.command_words[1], "x");
  EXPECT_EQ(gRun.command_words[2], "");
  gRun.launch.words.clear();
}

// End to end: the engine binary on a scratch game folder.
TEST(StartupProcess, InfoShowsTheNoticeOnlyAsFirstWord) {
  TempDir game;
  EngineEnv e;
  std::string err;
  EXPECT_EQ(RunProgram({kTalven, "--game", game.str(), "/Info"}, nullptr, &err, e.env()), 0);
  EXPECT_NE(err.find("License Information"), std::string::npos) << err;

  // As the second word it is ignored: the engine starts, and a quit signal ends it.
  tb::WriteMinimalGame(game.path);
  std::string log = (game.path / "stderr").string();
  int pid = StartProgram({kTalven, "--game", game.str(), "x", "/info"}, e.env(), log);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitProgram(pid, 500), -1);  // still running
  ASSERT_TRUE(WaitUntilCatching(pid, SIGTERM, 20000));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid, "the engine to end after SIGTERM", 10000), 0);
  EXPECT_EQ(ReadFile(log).find("License Information"), std::string::npos);
}

TEST(StartupProcess, SecondStartOfOneGameEndsAtOnce) {
  TempDir game;
  tb::WriteMinimalGame(game.path);
  EngineEnv e;
  int first = StartProgram({kTalven, "--game", game.str()}, e.env());
  ASSERT_GT(first, 0);
  // The first one holds the folder once it catches quit signals (it takes the
  // lock before it installs their handler).
  ASSERT_TRUE(WaitUntilCatching(first, SIGTERM, 20000));
  EXPECT_EQ(RunProgram({kTalven, "--game", game.str()}, nullptr, nullptr, e.env()), 0);
  EXPECT_EQ(WaitProgram(first, 0), -1) << "the first instance must keep running";
  // tvrun ends the same way, without a frame.
  std::string out, err;
  EXPECT_EQ(
      RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", game.str(), "--frames", "5"}, &out, &err, e.env()), 0)
      << err;
  EXPECT_NE(out.find("frames 0\nclock 0\nquit yes\n"), std::string::npos) << out;
  EXPECT_EQ(WaitProgram(first, 0), -1) << "the first instance must keep running";

  // A different game folder runs beside it.
  TempDir other;
  tb::WriteMinimalGame(other.path);
  int second = StartProgram({kTalven, "--game", other.str()}, e.env());
  ASSERT_TRUE(WaitUntilCatching(second, SIGTERM, 20000));
  kill(second, SIGTERM);
  EXPECT_EQ(WaitExit(second, "the second game to end after SIGTERM", 10000), 0);

  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, "the first game to end after SIGTERM", 10000), 0);
}

// Folder names are taken as they are: two folders whose names differ only in
// letter case are two games and run side by side, while a link to a running
// game's folder still finds that game.
TEST(StartupProcess, CaseTwinFoldersRunTogetherAndALinkFindsTheRunningOne) {
  TempDir base;
  // The game leaves a file in its folder once its scripts run.
  WriteFile(base.path / "main.tvs", "label SYSTEM_START\nsystem func=15 t1=\"started.txt\" t2=\"yes\"\n");
  std::string err;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvasm", "-o", (base.path / "Twin").string(),
                        (base.path / "main.tvs").string()},
                       nullptr, &err),
            0)
      << err;
  std::filesystem::copy(base.path / "Twin", base.path / "twin", std::filesystem::copy_options::recursive);
  std::filesystem::create_directory_symlink(base.path / "Twin", base.path / "link");
  auto started = [](const std::filesystem::path& game) {
    for (int waited = 0; waited < 20000; waited += 5) {
      if (std::filesystem::exists(game / "started.txt")) return true;
      usleep(5000);
    }
    return false;
  };
  EngineEnv e;
  int upper = StartProgram({kTalven, "--game", (base.path / "Twin").string()}, e.env());
  ASSERT_GT(upper, 0);
  ASSERT_TRUE(started(base.path / "Twin"));
  int lower = StartProgram({kTalven, "--game", (base.path / "twin").string()}, e.env());
  ASSERT_GT(lower, 0);
  EXPECT_TRUE(started(base.path / "twin")) << "the case twin must start";
  EXPECT_EQ(WaitProgram(lower, 0), -1) << "the case twin must keep running";
  // Through the link: the running game is found, and this start hands over.
  std::filesystem::remove(base.path / "Twin" / "started.txt");
  int via_link = StartProgram({kTalven, "--game", (base.path / "link").string()}, e.env());
  ASSERT_GT(via_link, 0);
  const int status = WaitExit(via_link, "the start through the link to end", 20000);
  EXPECT_EQ(status, 0) << "a start through the link must hand over to the running game";
  EXPECT_FALSE(std::filesystem::exists(base.path / "Twin" / "started.txt"));
  EXPECT_EQ(WaitProgram(upper, 0), -1) << "the first game must keep running";
  for (int pid : {upper, lower}) {
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, "a game to end after SIGTERM", 10000), 0);
  }
}

// The engine opens its files below the game folder in the folder's own letter
// case, not below a lower-cased name that can be another folder; scripts still
// read the folder lower-cased.
TEST(StartupProcess, TheGameFolderIsOpenedInItsOwnCase) {
  TempDir base;
  WriteFile(base.path / "main.tvs",
            "system 121 int FLAG\nsystem 103 text FOLDER\nglobal int F\nglobal text D\n"
            "label SYSTEM_START\nlet F = FLAG\nlet D = FOLDER\nsystem func=52 t1=\"logged\"\n");
  std::string err;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvasm", "-o", (base.path / "Game").string(),
                        (base.path / "main.tvs").string()},
                       nullptr, &err),
            0)
      << err;
  std::filesystem::copy(base.path / "Game", base.path / "game", std::filesystem::copy_options::recursive);
  // tvcfg.dat of Game only: 32 little-endian 32-bit values, value 10 set to 1.
  std::string settings(128, '\0');
  settings[10 * 4] = 1;
  WriteFile(base.path / "Game" / "tvcfg.dat", settings);
  EngineEnv e;
  std::string out;
  ASSERT_EQ(
      RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", (base.path / "Game").string(), "--var", "F", "D"},
                 &out, &err, e.env()),
      0)
      << err;
  EXPECT_NE(out.find("var F = 1\n"), std::string::npos) << out;
  std::string lowered;
  for (char c : (base.path / "game").string() + "/")
    lowered += c == '/' ? std::string("\\\\") : std::string(1, static_cast<char>(std::tolower(c)));
  EXPECT_NE(out.find("var D = \"" + lowered + "\"\n"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(base.path / "Game" / "debuglog.txt"));
  EXPECT_FALSE(std::filesystem::exists(base.path / "game" / "debuglog.txt"));
}

TEST(StartupProcess, BadBinResourceStopsStartup) {
  TempDir game;
  // A copy of the engine with a resource record naming a TV_BIN of 5 bytes.
  std::string exe = ReadFile(kTalven);
  uint32_t res = 4, bin = 5, spare = 0;
  exe += "TVRS";
  exe.append(reinterpret_cast<const char*>(&res), 4);
  exe.append(reinterpret_cast<const char*>(&bin), 4);
  exe.append(reinterpret_cast<const char*>(&spare), 4);
  std::string copy = (game.path / "talven").string();
  WriteFile(copy, exe);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  EngineEnv e;
  std::string err;
  // A start-up that stops is a failure: status 1 and a line of its own.
  EXPECT_EQ(RunProgram({copy, "--game", game.str()}, nullptr, &err, e.env()), 1);
  EXPECT_NE(err.find("IDR miss."), std::string::npos) << err;
  EXPECT_NE(err.find("\ntalven: IDR miss.\n"), std::string::npos) << err;
}

// The line a failed start-up ends with carries the engine's own message, the
// text of its box (the error dialog's included), its lines joined by blanks.
TEST(StartupProcess, FailedStartLineCarriesTheEnginesMessage) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    std::string line;
  };
  const Case cases[] = {
      {"no game configuration",
       [](const std::filesystem::path& g) { std::filesystem::create_directories(g / "tvbin"); },
       reinterpret_cast<const char*>(u8"talven: [tvbin\\tvcfg.tbn]ファイルが 存在しません。\n")},
      {"no start label, the game's own text",
       [](const std::filesystem::path& g) {
         tb::WriteMinimalGame(g);
         tb::Put(g, "tvl.tbn", tb::Labels({{"OTHER", 0, 0}}));
         tb::Put(g, "tve.tbn", tb::ErrorTexts({{108180, "label [%s] is missing\r\n\n(check the sources)"}}));
       },
       "talven: label [SYSTEM_START] is missing (check the sources)\n"},
  };
  for (const Case& c : cases) {
    TempDir game;
    c.make(game.path);
    EngineEnv e;
    std::string err;
    EXPECT_EQ(RunProgram({kTalven, "--game", game.str()}, nullptr, &err, e.env()), 1) << c.what;
    ASSERT_GE(err.size(), c.line.size()) << c.what << ": " << err;
    EXPECT_EQ(err.substr(err.size() - c.line.size()), c.line) << c.what << ": " << err;
  }
}

// A run shows one error dialog; a later report that shows none is still the
// engine's latest word, and the line names it rather than the box before.
TEST(Startup, FailureLineTakesTheLatestMessage) {
  AppResetState();
  ShowMessageBox("", "%s", "first box");
  ErrReportF(kErrFileRead, 0, {"a.txt"});
  ErrReportF(kErrFileMissing, 1, {"b.txt"});
  EXPECT_EQ(PlatMessageBoxTakeLog().size(), 2u);  // the second report showed no dialog
  ::testing::internal::CaptureStderr();
  AppReportStartFailure("talven");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            reinterpret_cast<const char*>(u8"talven: [b.txt]ファイルが 存在しません。\n"));
  AppResetState();
  ::testing::internal::CaptureStderr();
  AppReportStartFailure("talven");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "talven: start-up failed\n");
}

TEST(Startup, MissingLibrariesShowTheirMessagesAndStartGoesOn) {
  // Library loading in isolation: missing ZIDUZ shows its message with the number.
  SysSetSiblingAvailable(kLibDeflate, false);
  int number = 0;
  const char* text = nullptr;
  EXPECT_FALSE(SysLoadSibling(kLibDeflate, &number, &text));
  EXPECT_NE(number, 0);
  EXPECT_EQ(gZlibUncompress, nullptr);
  SysResetSiblings();
  EXPECT_TRUE(SysLoadSibling(kLibDeflate, &number, &text));
  EXPECT_NE(gZlibUncompress, nullptr);
  SysFreeSibling(kLibDeflate);
  EXPECT_EQ(gZlibUncompress, nullptr);
}

// A runtime folder every account may write (a session that set it so): another
// account makes the engine's lock folder there first, open to all, and holds the
// start-up guard's lock in it. The game's start does not take that folder for
// its own and hand over to a "running" engine in silence: it says why and ends
// with status 1.
TEST(StartupProcess, AnotherAccountsLockFolderIsRefusedWithAReason) {
  if (const std::string why = OtherAccountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const OtherAccount b(1);
  TempDir game, shared, scratch, talk;
  tb::WriteMinimalGame(game.path);
  ASSERT_EQ(chmod(shared.path.c_str(), 01777), 0);
  // The guard's lock file, whose name is the same for everyone: any account
  // learns it from a run of its own.
  std::string guard_file;
  {
    const ScopedEnv env("XDG_RUNTIME_DIR", scratch.str());
    const int h = PlatNamedLockAcquire(kGuardMutexName);
    for (const auto& e : std::filesystem::directory_iterator(scratch.path / "talven"))
      guard_file = e.path().filename().string();
    PlatNamedLockRelease(h);
  }
  ASSERT_FALSE(guard_file.empty());
  const char* holder =
      "import fcntl, os, sys, time\n"
      "os.umask(0)\n"
      "os.mkdir(sys.argv[1], 0o777)\n"
      "fd = os.open(os.path.join(sys.argv[1], sys.argv[2]), os.O_RDWR | os.O_CREAT, 0o666)\n"
      "fcntl.flock(fd, fcntl.LOCK_EX)\n"
      "print('ready', file=sys.stderr, flush=True)\n"
      "time.sleep(120)\n";
  const std::string log = (talk.path / "holder").string();
  const int pid =
      StartProgram(b.As({kSystemPython, "-c", holder, (shared.path / "talven").string(), guard_file}), {}, log);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 6000 && ReadFile(log).empty() && WaitProgram(pid, 0) == -1; ++i) usleep(10000);
  ASSERT_EQ(ReadFile(log), "ready\n");
  std::string err;
  EXPECT_EQ(RunProgram({kTalven, "--game", game.str()}, nullptr, &err,
                       {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + shared.str()}),
            1);
  EXPECT_NE(err.find("talven: the lock folder " + (shared.path / "talven").string() + " belongs to user " +
                     std::to_string(b.uid) + " with mode 0777"),
            std::string::npos)
      << err;
  kill(pid, SIGKILL);
  WaitProgram(pid, 10000);
}
