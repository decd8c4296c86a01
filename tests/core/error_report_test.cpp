/*
 * Checks the error reporter from the outside. It covers the order in which a code's text is looked
 * up, how format strings are filled from typed arguments, the 1023-byte cut, the stop flag and the
 * single dialog per run, and the script-location header. It also checks the notice text, and how
 * an editor is found and given the failing file and line. Each fixture test starts and ends
 * through Reset, which clears the reporter and the message-box queue and log. A capture hook
 * records every reported code, and FakeLocation, driven by two globals, stands in as the
 * script-location source.
 */
#include "core/error_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/sjis_text.h"
#include "app/app.h"
#include "platform/platform.h"
#include "script/script.h"
#include "test_support.h"

namespace {
// Codes in the order the reporter handed them to the hook; the stop-flag test compares the whole
// sequence, so Reset must clear it.
std::vector<uint32_t> gCodes;
// Only the code is kept; the level and text arguments are ignored.
void Capture(uint32_t code, uint8_t, const char*) { gCodes.push_back(code); }

// While this is null FakeLocation reports no location, which the tests use to mean that no script
// task is current.
const char* gLocationFile = nullptr;
// Reset puts this back to 1 so that a test that sets it cannot leak its line into the next.
int32_t gLocationLine = 1;
// Fills the file and line only when a file is set, and returns false otherwise so that the
// reporter adds no header.
bool FakeLocation(ErrScriptLocation* where) {
  if (!gLocationFile) return false;
  where->file = gLocationFile;
  where->line = gLocationLine;
  return true;
}

class ErrorReport : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Static so that a test can also call it between its own cases, as the editor-button test does.
  static void Reset() {
    ErrResetState();
    ErrSetReportHook(Capture);
    gCodes.clear();
    gRun.quit_flag = 0;
    gGameConfig.debug = 0;
    gLocationFile = nullptr;
    gLocationLine = 1;
    // Consumes any answers a test queued but did not use, so that a leftover answer cannot answer
    // a box in the next test; the loop ends when the call returns 0.
    while (PlatMessageBoxButtons("", "", nullptr, 0, 0, 0) != 0) {
    }  // drain queued answers
    // Discards the box log so that each test counts only the boxes it caused.
    PlatMessageBoxTakeLog();
  }
};

// A code that gets its text only from the one-entry table that Formatted installs.
constexpr uint32_t kTestCode = 200000;

// Reports kTestCode with up to three arguments through the table text `format`.
std::string Formatted(const char* format, const std::vector<ErrArg>& a) {
  // Clears any earlier table and message so that the result depends only on this format.
  ErrResetState();
  // The report runs and the message is read back while this entry is still in scope.
  const ErrTextEntry entry{kTestCode, format};
  ErrSetTextTable(&entry, 1);
  // The argument list is a braced list, so each count needs its own call; any arguments past the
  // third are dropped.
  switch (a.size()) {
    case 0: ErrReportUnchecked(kTestCode, 0, false, {}); break;
    case 1: ErrReportUnchecked(kTestCode, 0, false, {a[0]}); break;
    case 2: ErrReportUnchecked(kTestCode, 0, false, {a[0], a[1]}); break;
    default: ErrReportUnchecked(kTestCode, 0, false, {a[0], a[1], a[2]}); break;
  }
  return ErrLastMessage();
}

// Every case reports through ErrReportUnchecked and then reads ErrLastMessage, so each check sees
// only its own code's text.
TEST_F(ErrorReport, TextsComeFromBuiltInsThenTheTableThenTheDefault) {
  // 104060 shows that a built-in text beats the table, the two 101250 entries show that the first
  // duplicate wins, and 555555 shows that an empty table text stays empty rather than falling
  // back.
  const ErrTextEntry table[] = {
      {104060, "table text that loses to the built-in"},
      {101250, "first %s"},
      {101250, "second %s"},
      {555555, ""},
  };
  ErrSetTextTable(table, 4);
  struct Case {
    uint32_t code;
    const char* expected;
  } cases[] = {
      {104060, "[a.png]ファイルが\n存在しません。"_sj},
      {104130, "パックファイルを同時に扱えるのは 7 個までです。"_sj},
      {101250, "first a.png"},
      {555555, ""},
      {123456, "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"_sj},
  };
  for (const Case& c : cases) {
    // This built-in text takes a number, so it gets 7; every other code gets the one string
    // "a.png".
    if (c.code == 104130) {
      ErrReportUnchecked(c.code, 0, false, {7});
    } else {
      ErrReportUnchecked(c.code, 0, false, {"a.png"});
    }
    EXPECT_EQ(ErrLastMessage(), c.expected) << c.code;
  }
  // A new table replaces the old one entirely.
  ErrSetTextTable(nullptr, 0);
  // With the table cleared, a table-only code falls back to the same default text as a code that
  // has no text anywhere.
  EXPECT_STREQ(ErrLookupText(101250), ErrLookupText(123456));
}

// A conversion the reporter does not fill, or whose argument is of the wrong kind, stays in the
// message as literal text, and it still uses up its argument. For example, "%s|%d" with {3, 4}
// gives "%s|4", because 3 is spent on the unfilled %s. Widths and precisions that are too large,
// and "*", are left literal as well.
TEST_F(ErrorReport, HostileTextsAreFormattedSafely) {
  struct Case {
    const char* format;
    std::vector<ErrArg> args;
    std::string expected;
  } cases[] = {
      {"%n", {5}, "%n"},
      {"%s%n%s", {"a", 1, "b"}, "a%nb"},
      {"%s %s %s", {"a"}, "a %s %s"},
      {"%d", {"text"}, "%d"},
      {"%s|%d", {3, 4}, "%s|4"},
      {"%f", {1}, "%f"},
      {"%p", {"x"}, "%p"},
      {"%5d|%-4s|%.2s", {12, "ab", "xyz"}, "   12|ab  |xy"},
      {"%03x|%+d|%#o", {255, 3, 8}, "0ff|+3|010"},
      {"%lld %hhx %lu", {5, 255, 7}, "5 ff 7"},
      {"%c%c", {65, 0x142}, "AB"},
      {"%.3f %e", {1.5, 0.25}, "1.500 2.500000e-01"},
      {"%99999d", {1}, "%99999d"},
      {"%.99999s", {"a"}, "%.99999s"},
      {"%*d", {1}, "%*d"},
      {"100%", {}, "100%"},
      {"%%d %%", {1}, "%d %"},
      {"%y%s", {"a"}, "%ya"},
      {"%.3s", {"あい"_sj}, "あ"_sj},  // a precision never splits a character
      {"\x81%d", {5}, "\x81%d"},       // a lead byte takes the "%" with it
      {"%s", {"%d%n%s"}, "%d%n%s"},    // arguments are never formats
  };
  // Formatted resets the reporter each time, so no case sees another case's table or message.
  for (const Case& c : cases) EXPECT_EQ(Formatted(c.format, c.args), c.expected) << c.format;
}

// A 2-byte character that would straddle the limit is dropped whole. 1022 'a' plus one 2-byte
// character makes 1024 bytes, so only the 1022 'a' are kept.
TEST_F(ErrorReport, MessagesAreCutAt1023BytesOnACharacterBoundary) {
  EXPECT_EQ(Formatted(std::string(1100, 'a').c_str(), {}), std::string(1023, 'a'));
  std::string edge = std::string(1022, 'a') + "あ"_sj;
  EXPECT_EQ(Formatted(edge.c_str(), {}), std::string(1022, 'a'));
  std::string big(5000, 'b');
  EXPECT_EQ(Formatted("%s", {big}), std::string(1023, 'b'));
  // Three 1000-wide fields make 3000 single bytes, which cut cleanly at 1023.
  EXPECT_EQ(Formatted("%1000d%1000d%1000d", {1, 2, 3}).size(), 1023u);
  std::string pairs;
  for (int i = 0; i < 600; ++i) pairs += "あ"_sj;
  // 600 two-byte characters make 1200 bytes; 511 of them fill 1022 bytes, and the 512th would end
  // at 1024, so it is dropped.
  EXPECT_EQ(Formatted(pairs.c_str(), {}).size(), 1022u);
}

// The second argument of ErrReport decides whether the run is stopped: 0 leaves quit_flag alone,
// and 1 sets it.
TEST_F(ErrorReport, StopFlagAndOneDialogPerRun) {
  ErrReport(100010, 0);
  EXPECT_EQ(gRun.quit_flag, 0);
  EXPECT_TRUE(ErrDialogWasShown());
  // The dialog was already shown once in this run, so this report only records its message and
  // sets the stop.
  ErrReportF(104060, 1, {"b.png"});  // shows nothing, still stops
  EXPECT_EQ(gRun.quit_flag, 1);
  EXPECT_EQ(ErrLastMessage(), "[b.png]ファイルが\n存在しません。"_sj);
  // A later report with 0 leaves an earlier stop in place.
  ErrReport(100010, 0);  // does not clear a stop
  EXPECT_EQ(gRun.quit_flag, 1);
  std::vector<PlatShownBox> shown = PlatMessageBoxTakeLog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "TALVEN Debug Info.");
  EXPECT_EQ(shown[0].text, "メモリ不足です。"_sj);
  // The hook still receives every report, including those that showed no dialog.
  EXPECT_EQ(gCodes, (std::vector<uint32_t>{100010, 104060, 100010}));
}

// The located form adds a header only when a location source is installed and it returns a
// location; otherwise the recorded file is null and the line is 1.
TEST_F(ErrorReport, LocatedFormsCarryTheScriptFileAndLine) {
  const ErrTextEntry entry{101250, "[%s] not found"};
  ErrSetTextTable(&entry, 1);
  ErrReportUnchecked(101250, 0, true, {"L1"});  // no source installed: no header
  EXPECT_EQ(ErrLastMessage(), "[L1] not found");
  EXPECT_EQ(ErrRecordedFile(), nullptr);

  ErrSetLocationSource(FakeLocation);
  ErrReportUnchecked(101250, 0, true, {"L1"});  // no task current
  EXPECT_EQ(ErrLastMessage(), "[L1] not found");
  EXPECT_EQ(ErrRecordedFile(), nullptr);
  EXPECT_EQ(ErrRecordedLine(), 1);

  // The "%" sequences in this name must come out literally, both in the header and in
  // ErrRecordedFile.
  gLocationFile = "script\\main%s%n.txt";  // a file name is never a format
  gLocationLine = 42;
  ErrReportUnchecked(101250, 0, true, {"L1"});
  EXPECT_EQ(ErrLastMessage(), "[対象ファイル]\nscript\\main%s%n.txt\n\n[場所]\n42 行目\n\n[内容]\n\n[L1] not found"_sj);
  ASSERT_NE(ErrRecordedFile(), nullptr);
  EXPECT_STREQ(ErrRecordedFile(), "script\\main%s%n.txt");
  EXPECT_EQ(ErrRecordedLine(), 42);
  // ErrReportScript uses the same header as the located ErrReportUnchecked call.
  ErrReportScript(100010, 0);
  EXPECT_EQ(ErrLastMessage(),
            "[対象ファイル]\nscript\\main%s%n.txt\n\n[場所]\n42 行目\n\n[内容]\n\nメモリ不足です。"_sj);

  // A plain report drops the header and resets the recorded file and line.
  ErrReport(100010, 0);  // a plain form forgets the location
  EXPECT_EQ(ErrLastMessage(), "メモリ不足です。"_sj);
  EXPECT_EQ(ErrRecordedFile(), nullptr);
  EXPECT_EQ(ErrRecordedLine(), 1);
}

// The dialog caption is whatever ErrSetDialogTitle last set, and it is checked on the logged box.
TEST_F(ErrorReport, LibraryNoticeNamesTheLinkedLibrariesWhole) {
  ErrSetDialogTitle("License Information");
  ErrReport(100000, 1);
  const std::string& notice = ErrLastMessage();
  // The notice is exempt from the 1023-byte cut that applies to other messages.
  EXPECT_GT(notice.size(), 1023u);  // licence texts are never cut
  for (const char* part :
       {"zlib", "Jean-loup Gailly and Mark Adler", "SDL2", "Sam Lantinga", "snappy", "Google Inc.",
        "This notice may not be removed or altered", "EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.", "libpng",
        "This Copyright notice may not be removed", "libjpeg", "Independent JPEG Group", "libwebp",
        "Neither the name of Google nor the names", "libtheora",
        "FFmpeg (libavformat, libavcodec, libavutil, libswscale, libswresample)",
        "GNU General Public License, version 2 or (at your option) any later version"})
    EXPECT_NE(notice.find(part), std::string::npos) << part;
  // The notice names only the libraries the engine links, not the test framework.
  EXPECT_EQ(notice.find("GoogleTest"), std::string::npos);
  EXPECT_EQ(notice.find('%'), std::string::npos);
  std::vector<PlatShownBox> shown = PlatMessageBoxTakeLog();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "License Information");
}

// The editor is recognised by the file name of its first word, ignoring the directory and letter
// case, as the upper-case path shows. Extra words are kept before the added arguments, and an
// unrecognised editor gets only the file.
TEST(ErrorEditor, ArgumentsFollowTheEditorsName) {
  const std::string f = "/g/script/main.txt";
  struct Case {
    std::vector<std::string> editor;
    std::vector<std::string> expected;
  } cases[] = {
      {{"sakura.exe"}, {"sakura.exe", f, "-Y=12"}},
      {{"/opt/w/SAKURA.EXE"}, {"/opt/w/SAKURA.EXE", f, "-Y=12"}},
      {{"EmEditor.exe"}, {"EmEditor.exe", f, "/l", "12"}},
      {{"TeraPad.exe"}, {"TeraPad.exe", "/jl=12", f}},
      {{"QXW32.exe"}, {"QXW32.exe", "-J12", f}},
      {{"MIW.exe"}, {"MIW.exe", f + "+12"}},
      {{"JmEdit2.exe"}, {"JmEdit2.exe", f + "/12"}},
      {{"hidemaru.exe"}, {"hidemaru.exe", "/j12", f}},
      {{"/usr/bin/vim"}, {"/usr/bin/vim", "+12", f}},
      {{"emacs"}, {"emacs", "+12", f}},
      {{"gedit"}, {"gedit", "+12", f}},
      {{"code", "--wait"}, {"code", "--wait", "-g", f + ":12"}},
      {{"kate"}, {"kate", "-l", "12", f}},
      {{"xdg-open"}, {"xdg-open", f}},
      {{"mousepad"}, {"mousepad", f}},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrEditorCommand(c.editor, f, 12), c.expected) << c.editor[0];
}

// Sets environment variables for one test and puts them back.
struct EnvScope {
  std::vector<std::pair<std::string, std::string>> saved;
  std::vector<std::string> unset_after;
  void Set(const char* name, const char* value) {
    // The old value is copied into the saved list before setenv, which may change the string that
    // getenv returned.
    const char* old = std::getenv(name);
    if (old) {
      saved.emplace_back(name, old);
    } else {
      unset_after.push_back(name);
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvScope() {
    for (auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
    for (auto& n : unset_after) unsetenv(n.c_str());
  }
};

// Marks the script executable so that a PATH search can find it.
void MakeProgram(const std::filesystem::path& path, const std::string& script) {
  WriteFile(path, script);
  chmod(path.c_str(), 0755);
}

// VISUAL is preferred to EDITOR when its program exists, and EDITOR is split into words and
// returned as given, not as a resolved path. Next comes a known desktop editor found on PATH,
// returned as a full path. The last resort is the bare name "xdg-open", returned even when it is
// not installed.
TEST(ErrorEditor, FindsVisualThenEditorThenADesktopEditorThenXdgOpen) {
  TempDir bin;
  EnvScope env;
  env.Set("PATH", bin.str().c_str());
  env.Set("VISUAL", nullptr);
  env.Set("EDITOR", nullptr);
  EXPECT_EQ(ErrFindEditor(), (std::vector<std::string>{"xdg-open"}));
  MakeProgram(bin.path / "kate", "#!/bin/sh\n");
  EXPECT_EQ(ErrFindEditor(), (std::vector<std::string>{(bin.path / "kate").string()}));
  MakeProgram(bin.path / "myed", "#!/bin/sh\n");
  env.Set("EDITOR", "myed -x");
  EXPECT_EQ(ErrFindEditor(), (std::vector<std::string>{"myed", "-x"}));
  env.Set("VISUAL", "missing-editor");  // not installed: skipped
  EXPECT_EQ(ErrFindEditor(), (std::vector<std::string>{"myed", "-x"}));
  MakeProgram(bin.path / "vim", "#!/bin/sh\n");
  env.Set("VISUAL", "vim");
  EXPECT_EQ(ErrFindEditor(), (std::vector<std::string>{"vim"}));
}

// The stub editor writes its arguments to a temporary file and then renames it, so the test never
// reads a half-written record.
TEST_F(ErrorReport, EditorButtonOnlyInADebugRunWithAFile) {
  TempDir game, bin;
  EnvScope env;
  env.Set("PATH", bin.str().c_str());
  env.Set("VISUAL", nullptr);
  env.Set("EDITOR", nullptr);
  std::filesystem::path record = game.path / "args.txt";
  MakeProgram(bin.path / "gedit", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp' && /bin/mv '" +
                                      record.string() + ".tmp' '" + record.string() + "'\n");
  std::string saved_dir = gPaths.exe_dir;
  // exe_dir takes the engine's path form with a trailing backslash, so the script path joins to it
  // directly.
  gPaths.exe_dir = PlatEnginePath(game.str()) + "\\";
  ErrSetLocationSource(FakeLocation);
  gLocationFile = "script\\main.txt";
  gLocationLine = 7;

  struct Case {
    uint8_t debug;
    bool located;
    size_t boxes;  // the dialog shows again after the editor was started
  } cases[] = {{0, true, 1}, {1, false, 1}, {1, true, 2}};
  for (const Case& c : cases) {
    // Reset drops the Close answer left unused by the one-box cases, and it also clears the
    // reporter state, so the location source is installed again on the next line.
    Reset();
    ErrSetLocationSource(FakeLocation);
    gGameConfig.debug = c.debug;
    gLocationFile = c.located ? "script\\main.txt" : nullptr;
    gLocationLine = 7;
    PlatMessageBoxQueueAnswer(static_cast<int>(kErrButtonEditor));
    PlatMessageBoxQueueAnswer(static_cast<int>(kErrButtonClose));
    ErrReportScript(100010, 1);
    EXPECT_EQ(PlatMessageBoxTakeLog().size(), c.boxes) << int(c.debug) << c.located;
  }
  // Only the last case started the editor: wait for it to write its arguments.
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) PlatSleepMs(10);
  std::string host_file = PlatHostPath(gPaths.exe_dir + "script\\main.txt");
  // This stub's editor gets "+7" and then the host form of the script path, matching the
  // ErrEditorCommand table.
  EXPECT_EQ(ReadFile(record), "+7\n" + host_file + "\n");

  // Headless without a person: the box is answered with its close button.
  Reset();
  gGameConfig.debug = 1;
  ErrSetLocationSource(FakeLocation);
  gLocationFile = "script\\main.txt";
  // With no answer queued, the box still appears once and is closed.
  ErrReportScript(100010, 0);
  EXPECT_EQ(PlatMessageBoxTakeLog().size(), 1u);
  // The run has already shown its dialog, so a direct call shows nothing and returns 0.
  EXPECT_EQ(ErrShowDialog("again"), 0);  // once per run
  EXPECT_TRUE(PlatMessageBoxTakeLog().empty());
  gPaths.exe_dir = saved_dir;
}
}  // namespace
