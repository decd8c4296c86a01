// The system command (slot 116): its function table run from scripts, and the
// tokenizer, listing and text rules on their own.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../script/game_run.h"
#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/frame_clock.h"
#include "platform/desktop_dialogs.h"
#include "platform/registry.h"
#include "window/system_command.h"

namespace {
struct SystemCommand : GameRun {
  void SetUp() override {
    GameRun::SetUp();
    PlatSetBackend(PlatBackend::kHeadless);
    SysCommandResetState();
    SysRegisterCommands();
  }
  void TearDown() override {
    SysCommandResetState();
    gFrameState.force_draw = 0;
    gPause = ScriptPause{};
    GameRun::TearDown();
  }
  // Runs the body once as SYSTEM_START (after the declarations), with window 0
  // open when with_window is set.
  void Run(const std::string& decls, const std::string& body) {
    Start({{"main.tvs", decls + "\nlabel SYSTEM_START\n" + body + "\nhalt\n"}});
    SysRegisterCommands();  // the loader bound the script machine's own table
    if (with_window) {
      gWinRecords.windows[0]->client_width = 640;
      gWinRecords.windows[0]->client_height = 480;
      WinInitContext(0, "main");
      gWinRecords.object_ids[0] = 1;
      ASSERT_EQ(WinCreate(0, 1, "main", "main"), 1);
    }
    Frames(1);
  }
  bool with_window = false;
};

TEST_F(SystemCommand, ResultsGoOnlyIntoANamedVariable) {
  Run("global int I\nglobal real R\nglobal text T\nglobal int Z = 7",
      "system func=1 result=I\nsystem func=1 result=R\nsystem func=20021 result=Z\nsystem func=1 result=5\n"
      "system func=38 result=T");
  EXPECT_EQ(Int("I"), 502);
  EXPECT_EQ(VarGetFloatElement(Id("R"), 0), 502.0);
  EXPECT_EQ(Int("Z"), 0);
  // A number into a text variable is a type mismatch, which stops.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], kErrVarMismatch);
}

TEST_F(SystemCommand, Function1IntoTextStops) {
  Run("global text T\nglobal int AFTER", "system func=1 result=T\nlet AFTER = 1");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], kErrVarMismatch);
  EXPECT_EQ(Int("AFTER"), 0);
}

TEST_F(SystemCommand, InputsAreTheArgumentValues) {
  // Literal and computed inputs work. T[1] is one double-byte character
  // (UTF-8 in the source, two Shift-JIS bytes in the engine).
  Run("global text T[2]\nglobal int N[2]\nglobal int C = -1",
      "let T[0] = \"abc\"\nlet T[1] = \"\xE3\x82\xA2\"\n"
      "system func=23 result=C n1=id(T) * 4294967296 n2=id(N) * 4294967296 + 0");
  EXPECT_EQ(Int("C"), 2);
  EXPECT_EQ(Int("N", 0), 3);
  EXPECT_EQ(Int("N", 1), 2);
  EXPECT_TRUE(reports.empty());
}

TEST_F(SystemCommand, LengthsStopAtTheFirstEmptyTextOrTheEnd) {
  Run("global text T[4]\nglobal int N[2]\nglobal int C1\nglobal int C2\nglobal text U[2]\nglobal int M[5]",
      "let T[0] = \"a\"\nlet T[1] = \"bb\"\nlet T[2] = \"ccc\"\nlet T[3] = \"\"\n"
      "system func=23 result=C1 n1=id(T) * 4294967296 n2=id(N) * 4294967296\n"
      "let U[0] = \"xy\"\nlet U[1] = \"z\"\n"
      "system func=23 result=C2 n1=id(U) * 4294967296 + 0 n2=id(M) * 4294967296 + 3");
  EXPECT_EQ(Int("C1"), 2);  // the number variable ends after two
  EXPECT_EQ(Int("N", 1), 2);
  EXPECT_EQ(Int("C2"), 2);  // the text variable ends after two
  EXPECT_EQ(Int("M", 3), 2);
  EXPECT_EQ(Int("M", 4), 1);
}

TEST(SystemTokenizer, Cases) {
  struct Case {
    const char* line;
    bool comment_before, comment_after;
    std::vector<SysToken> want;
  } cases[] = {
      {"a = b1.x/y ;", false, false, {{"a", 32}, {"=", 16}, {"b1.x/y", 32}}},
      {"i++ j+=2 k-=3",
       false,
       false,
       {{"i", 32}, {"++", 11}, {"j", 32}, {"+=", 12}, {"2", 32}, {"k", 32}, {"-=", 13}, {"3", 32}}},
      {"\\(),@$#", false, false, {{"\\", 51}, {"(", 52}, {")", 53}, {",", 54}, {"@", 55}, {"$", 56}, {"#", 57}}},
      {"#=x", false, false, {{"#=", 57}, {"x", 32}}},
      {"say \"a b\" \"open", false, false, {{"say", 32}, {"a b", 33}, {"open", 33}}},
      {"x // y z", false, false, {{"x", 32}}},
      {"x /* y \r z */ w", false, false, {{"x", 32}, {"\r", 0}, {"w", 32}}},
      {"a /* open", false, true, {{"a", 32}}},
      {"still */ b", true, false, {{"b", 32}}},
      {"\t\t  ", false, false, {}},
      {"*= /=", false, false, {{"*", 16}, {"=", 16}, {"/", 16}, {"=", 16}}},
  };
  for (const auto& c : cases) {
    bool comment = c.comment_before;
    const auto got = SysTokenizeLine(c.line, &comment);
    EXPECT_EQ(comment, c.comment_after) << c.line;
    ASSERT_EQ(got.size(), c.want.size()) << c.line;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.want[i].text) << c.line;
      EXPECT_EQ(got[i].kind, c.want[i].kind) << c.line;
    }
  }
  // A two-byte character starts and continues a word, even with a 0x5C trail byte.
  bool comment = false;
  const std::string sjis = "表示"_sj;
  const auto got = SysTokenizeLine(sjis + "a(", &comment);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, sjis + "a");
  EXPECT_EQ(got[1].kind, 52);
}

TEST_F(SystemCommand, TokenizerThroughTheCommand) {
  Run("global text W[3]\nglobal int K[3]\nglobal int S\nglobal int C",
      "system func=22 result=C t1=\"go(x) /* c\" n1=id(W) * 4294967296 n2=id(K) * 4294967296 "
      "n3=id(S) * 4294967296");
  EXPECT_EQ(Int("C"), 3);  // "go", "(", "x"; ")" falls past the variable's end
  EXPECT_EQ(Text("W", 0), "go");
  EXPECT_EQ(Int("K", 1), 52);
  EXPECT_EQ(Int("S"), 1);  // inside a block comment at the line's end
}

TEST(SystemListing, CutAt8192SortedWithoutCase) {
  TempDir dir;
  for (int i = 0; i < 8192; ++i) WriteFile(dir.path / ("f" + std::to_string(i) + ".DAT"), "");
  WriteFile(dir.path / "B.txt", "");
  WriteFile(dir.path / "a.txt", "");
  std::filesystem::create_directory(dir.path / "Sub");
  const std::string engine_dir = PlatEnginePath(dir.str());
  bool cut = true;
  auto all = SysListFiles(engine_dir, "dat", false, &cut);
  EXPECT_FALSE(cut);
  EXPECT_EQ(all.size(), 8192u);
  WriteFile(dir.path / "zz.dat", "");
  PlatHostPathForget();
  all = SysListFiles(engine_dir, "dat", false, &cut);
  EXPECT_TRUE(cut);
  EXPECT_EQ(all.size(), 8192u);
  EXPECT_EQ(all.back().rfind("f", 0), 0u);  // the last one by order went
  auto txt = SysListFiles(engine_dir, "txt", true, &cut);
  EXPECT_EQ(txt, (std::vector<std::string>{"a.txt", "B.txt", "Sub/"}));
  EXPECT_EQ(SysListFiles(engine_dir, "", false, &cut).size(), 8192u);  // every file
}

TEST_F(SystemCommand, ListingReplacesTheStoredList) {
  TempDir files;
  WriteFile(files.path / "one.png", "");
  WriteFile(files.path / "two.bmp", "");
  Run("global int X", "system func=21 t1=\"" + files.str() + "\" t2=\"png\"");
  EXPECT_EQ(gWinRecords.dropped_files, std::vector<std::string>{"one.png"});
}

TEST_F(SystemCommand, PausePairsMoveRunningTimersOnce) {
  gPause.timers[0] = {1000, 1, 0};
  gPause.timers[1] = {1000, 0, 1500};
  Start({{"main.tvs",
          "label SYSTEM_START\nsystem func=20014\nsystem func=20013\nwait frames=10\n"
          "system func=20013\nwait frames=10\nsystem func=20014\nsystem func=20014\nhalt\n"}});
  SysRegisterCommands();
  gPause.timers[0] = {1000, 1, 0};
  gPause.timers[1] = {1000, 0, 1500};
  Frames(30);
  // Begun at the first 20013; a second begin is ignored, a second end does nothing.
  EXPECT_GT(gPause.timers[0].start, 1000u);
  EXPECT_EQ(gPause.timers[0].start % 16, 1000u % 16);
  EXPECT_EQ(gPause.timers[1].start, 1000u);
  EXPECT_EQ(gSystemCmd.pause_running, 0);
}

TEST_F(SystemCommand, FreeSpaceIsStatvfs) {
  Run("global int F\nglobal int G = 5", "system func=34 result=F t1=\"" + dir.str() +
                                            "\"\n"
                                            "system func=34 result=G t1=\"/no/such/place\"");
  struct statvfs st {};
  ASSERT_EQ(statvfs(dir.str().c_str(), &st), 0);
  const int64_t want = static_cast<int64_t>(st.f_bavail * st.f_frsize);
  EXPECT_NEAR(static_cast<double>(Int("F")), static_cast<double>(want), 64.0 * 1024 * 1024);
  EXPECT_EQ(Int("G"), 0);
}

// The three registry deletions: a value under the current user, a sub key and
// a key (each with the keys below it) under the machine root; nothing else goes.
TEST_F(SystemCommand, RegistryDeletionsRemoveOnlyWhatTheyName) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
  std::string error;
  for (const char* key : {"HKEY_CURRENT_USER\\Software\\Demo", "HKEY_LOCAL_MACHINE\\Software\\Demo\\Sub",
                          "HKEY_LOCAL_MACHINE\\Software\\Demo\\Sub\\Deeper", "HKEY_LOCAL_MACHINE\\Software\\Demo",
                          "HKEY_LOCAL_MACHINE\\Software\\Demo2", "HKEY_LOCAL_MACHINE\\Software\\Other"})
    for (const char* name : {"a", "b"}) ASSERT_EQ(SysRegistrySet(key, name, "sz", "v", &error), 0) << error;
  auto has = [](const char* root, const char* key, const char* name) {
    char buffer[16];
    return SysRegistryQuery(root, key, name, buffer, sizeof buffer) == 0;
  };
  Run("",
      "system func=33 t1=\"Software/Demo\" t2=\"A\"\n"
      "system func=36 t1=\"Software\\\\Demo\" t2=\"sub\"\n"
      "system func=33 t1=\"\" t2=\"b\"\n"
      "system func=36 t1=\"Software\" t2=\"\"\n"
      "system func=37 t1=\"Software\\\\Demo\\\\Sub\\\\Deeper\"\n"
      "system func=37 t1=\"Software/Demo2\"");
  EXPECT_FALSE(has("HKEY_CURRENT_USER", "Software\\Demo", "a"));
  EXPECT_FALSE(has("HKEY_LOCAL_MACHINE", "Software\\Demo\\Sub", "a"));
  EXPECT_FALSE(has("HKEY_LOCAL_MACHINE", "Software\\Demo\\Sub\\Deeper", "a"));
  EXPECT_FALSE(has("HKEY_LOCAL_MACHINE", "Software\\Demo2", "b"));
  EXPECT_TRUE(has("HKEY_LOCAL_MACHINE", "Software\\Demo", "a"));  // a shorter name is another key
  EXPECT_TRUE(has("HKEY_LOCAL_MACHINE", "Software\\Other", "b"));
  EXPECT_TRUE(has("HKEY_CURRENT_USER", "Software\\Demo", "b"));
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

// A registry file that is there but cannot be read (too large, not a plain
// file, not readable) is never written anew from nothing by a set: every value
// it holds would be lost. A missing one is made.
TEST_F(SystemCommand, ASetLeavesARegistryFileItCannotReadAsItIs) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
  const std::filesystem::path file = SysRegistryFilePath();
  std::filesystem::create_directories(file.parent_path());
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"larger than the limit",
       [&] {
         std::ofstream(file) << "# Talven registry\n[HKEY_CURRENT_USER\\Kept]\nv=sz:kept\n";
         std::filesystem::resize_file(file, kRegistryMaxFile + 1);
       }},
      {"a folder", [&] { std::filesystem::create_directory(file); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"not readable",
       [&] {
         std::ofstream(file) << "# Talven registry\n[HKEY_CURRENT_USER\\Kept]\nv=sz:kept\n";
         std::filesystem::permissions(file, std::filesystem::perms::owner_write);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    c.plant();
    // Root reads a file whatever its mode: that case says nothing then.
    if (std::string(c.what) == "not readable" && access(file.c_str(), R_OK) == 0) continue;
    struct stat before {};
    ASSERT_EQ(lstat(file.c_str(), &before), 0);
    std::string error;
    EXPECT_EQ(SysRegistrySet("HKEY_CURRENT_USER\\New", "n", "sz", "v", &error), -1);
    EXPECT_NE(error.find("cannot read " + file.string()), std::string::npos) << error;
    struct stat after {};
    ASSERT_EQ(lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  std::filesystem::remove_all(file);
  std::string error;
  EXPECT_EQ(SysRegistrySet("HKEY_CURRENT_USER\\New", "n", "sz", "v", &error), 0) << error;
  char buffer[16];
  EXPECT_EQ(SysRegistryQuery("HKEY_CURRENT_USER", "New", "n", buffer, sizeof buffer), 0);
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SystemCommand, SaveDialogAnswers) {
  PlatQueueDialogAnswer(std::string("\\home\\me\\shot.bmp"));
  PlatQueueDialogAnswer(std::nullopt);
  PlatQueueDialogAnswer(std::string(600, 'x'));
  Run("global text A = \"keep\"\nglobal text B = \"keep\"\nglobal text C = \"keep\"",
      "system func=25 result=A t1=\"a.bmp\"\nsystem func=26 result=B\nsystem func=26 result=C");
  EXPECT_EQ(Text("A"), "\\home\\me\\shot.bmp");
  EXPECT_EQ(Text("B"), "keep");  // cancelled
  EXPECT_EQ(Text("C"), "keep");  // a path that does not fit counts as cancelled
}

TEST_F(SystemCommand, EditBoxAndTextDialog) {
  PlatQueueDialogAnswer(std::string("typed"));
  with_window = true;
  Run("global text E1 = \"none\"\nglobal text E2\nglobal int OK\nglobal text D",
      "system func=10105 result=E1\nsystem func=10104 t1=\"lost\"\n"
      "system func=10102 t1=\"first\" n1=1 n2=2 n3=3 n4=4\nsystem func=10102 t1=\"second\" n1=5\n"
      "system func=10105 result=E2\nsystem func=10201 result=OK t1=\"init\"\nsystem func=10205 result=D");
  EXPECT_EQ(Text("E1"), "none");  // no edit box yet: nothing happens
  EXPECT_EQ(Text("E2"), "second");
  EXPECT_EQ(gSystemCmd.edit.x, 5);
  EXPECT_EQ(Int("OK"), 1);
  EXPECT_EQ(Text("D"), "typed");
}

// The free-text dialog belongs to window 0: without it the command ends with -1
// (the task's turn ends), stores nothing and leaves the player's answer unread.
TEST_F(SystemCommand, TextDialogWithoutAWindowFails) {
  PlatQueueDialogAnswer(std::string("typed"));
  Run("global int OK = 7\nglobal text D = \"keep\"\nglobal int NEXT",
      "system func=10201 result=OK t1=\"init\"\nsystem func=10205 result=D\nlet NEXT = 1");
  EXPECT_EQ(Int("OK"), 7);
  EXPECT_EQ(Int("NEXT"), 0);  // the turn ended with the failed command
  Frames(1);
  EXPECT_EQ(Int("NEXT"), 1);  // and the task goes on in the next frame
  EXPECT_EQ(Text("D"), "");   // no dialog ran: its text is empty
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(PlatTakeDialogAnswer(), std::optional<std::string>("typed"));
}

TEST_F(SystemCommand, FilesWrittenWholeAndSwitches) {
  Run("global int X",
      "system func=15 t1=\"out.txt\" t2=\"line\"\nsystem func=27\nsystem func=80\n"
      "system func=12 t1=\"OUT.TXT\" t2=\"copy.txt\"");
  EXPECT_EQ(ReadFile(dir.path / "game" / "out.txt"), "line\r\n");
  EXPECT_EQ(ReadFile(dir.path / "game" / "copy.txt"), "line\r\n");
  EXPECT_EQ(gFrameState.force_draw, 1);
  EXPECT_EQ(gDrawing.gpu_only, 1);
  gDrawing.gpu_only = 0;
}

// The run's first debug-log line starts the file anew (the last run's lines
// go); the run's later lines follow it.
TEST_F(SystemCommand, DebugLogStartsAnewAtTheRunsFirstLine) {
  Start({{"main.tvs", "label SYSTEM_START\nsystem func=52 t1=\"one\"\nsystem func=52 t1=\"two\"\nhalt\n"}});
  SysRegisterCommands();
  const std::string saved_dir = gPaths.exe_dir;
  gPaths.exe_dir = PlatEnginePath((dir.path / "game").string()) + "\\";
  WriteFile(dir.path / "game" / "debuglog.txt", "the last run\n");
  Frames(1);
  gPaths.exe_dir = saved_dir;
  const std::string log = ReadFile(dir.path / "game" / "debuglog.txt");
  EXPECT_EQ(log.find("the last run"), std::string::npos) << log;
  EXPECT_EQ(log.rfind("//", 0), 0u) << log;  // the dated header comes first
  EXPECT_TRUE(log.ends_with("\none\ntwo\n")) << log;
}

TEST(SystemText, BoundedOnCharacterBoundaries) {
  const std::string two = "あ"_sj;
  struct {
    std::string text;
    size_t max;
    std::string want;
  } cases[] = {
      {"abcdef", 4, "abc"}, {"ab" + two, 4, "ab"}, {"ab" + two, 5, "ab" + two}, {"", 8, ""}, {"abc", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SysBoundedText(c.text.c_str(), c.max), c.want) << c.text;
}
}  // namespace
