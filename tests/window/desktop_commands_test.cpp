// Clipboard, message boxes, the input dialog, option bytes, the cursor, the
// registry and the notification icon, answered by the headless desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/sjis_text.h"
#include "desk_game.h"
#include "platform/registry.h"
#include "window_fixture.h"

namespace {

TEST(ClipboardFilter, KeepsPrintableTextAndWholeCharacters) {
  const std::string nihon = "日本"_sj;
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\tb\r\nc", "abc"},
      {nihon + "\n" + nihon, nihon + nihon},
      {std::string("ab\0cd", 5), "ab"},                          // the terminator ends the text
      {"\x81\x09", "\x81\x09"},                                  // a trail byte below 32 stays with its lead
      {std::string(1023, 'x') + nihon, std::string(1023, 'x')},  // a lead byte at 1,023: its trail lies beyond
      {std::string(3000, 'y'), std::string(1024, 'y')},
  };
  for (const Case& c : cases) EXPECT_EQ(ClipboardFilter(c.in), c.out) << c.in.size();
}

TEST(ClipboardText, CharactersWithoutAShiftJisFormBecomeOneQuestionMark) {
  EXPECT_EQ(PlatUtf8ToSjisLossy("a\xF0\x9F\x98\x80"
                                "b"
                                "\xE6\x97\xA5"),
            "a?b" + std::string("日"_sj));
}

TEST_F(DeskGame, ClipboardRoundTripThroughScripts) {
  Run("global text T = \"old\"\nglobal int AFTER\n",
      "clipset go=1 text=\"x\\ty" + std::string(Utf8(u8"日本語")) + "\"\nclipget go=1 result=T\nlet AFTER = 1\n");
  EXPECT_EQ(Text("T"), "xy" + std::string("日本語"_sj));
  EXPECT_EQ(PlatDesktopGetState().clipboard, "x\ty" + std::string("日本語"_sj));
  // No text on the clipboard: the command fails without a message and stores nothing.
  TearDown();
  SetUp();
  PlatDesktopSetClipboard("", false);
  Run("global text T = \"old\"\n", "clipget go=1 result=T\n");
  EXPECT_EQ(Text("T"), "old");
  EXPECT_TRUE(reports.empty());
}

TEST_F(DeskGame, MessageBoxButtonsDefaultsAndAnswers) {
  struct Case {
    const char* args;
    int queued;      // platform answer, 0 = none (the default button)
    unsigned flags;  // what was asked for
    int64_t stored;
  };
  const Case cases[] = {
      {"", 0, kMbOk, 1},
      {"okcancel=1", kIdCancel, kMbOkCancel, 2},
      {"yesno=1", kIdNo, kMbYesNo, 2},
      {"yesno=1 default=2", 0, kMbYesNo | kMbDefButton2, 2},
      {"okcancel=1 yesnocancel=1", kIdCancel, kMbYesNoCancel, 3},  // the later id wins
      {"yesnocancel=1 default=3 icon=2", 0, kMbYesNoCancel | kMbDefButton3 | kMbIconQuestion, 3},
      {"yesnocancel=1 icon=4", kIdYes, kMbYesNoCancel | kMbIconError, 1},
      {"icon=1", 0, kMbOk | kMbIconInfo, 1},
      {"icon=3", 0, kMbOk | kMbIconWarning, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TearDown();
    SetUp();
    if (c.queued) PlatMessageBoxQueueAnswer(c.queued);
    Run("global int A = 99\n", std::string("dialog caption=\"Cap\" text=\"Body\" ") + c.args + " answer=A\n");
    EXPECT_EQ(Int("A"), c.stored);
    const auto log = PlatMessageBoxTakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].caption, "Cap");
    EXPECT_EQ(log[0].text, "Body");
    EXPECT_EQ(log[0].flags, c.flags);
  }
  // An answer into a text variable stops; skip shows nothing.
  TearDown();
  SetUp();
  Run("global text T\n", "dialog text=\"skip\" skip=1 answer=T\ndialog text=\"Q\" answer=T\n");
  EXPECT_TRUE(Reported(101140));
  const auto log = PlatMessageBoxTakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].text, "Q");
}

TEST_F(DeskGame, InputDialogCutsItsAnswerOnACharacterBoundary) {
  gDesktop.queued_inputs.push_back("日本語"_sj);
  gDesktop.queued_inputs.push_back("日本語"_sj);
  Run("global text T\nglobal text U\nglobal real OK\n",
      "dialog inputmode=1 caption=\"Name\" text=\"Your name\" input=\"def\" maxlength=5 result=T answer=OK\n"
      "dialog inputmode=1 result=U\n");
  EXPECT_EQ(Text("T"), "日本"_sj);  // 5 bytes hold two whole characters
  EXPECT_EQ(Text("U"), "日本語"_sj);
  EXPECT_EQ(VarGetFloatElement(Id("OK"), 0), 1.0);
  ASSERT_EQ(gDesktop.dialogs.size(), 2u);
  EXPECT_EQ(gDesktop.dialogs[0].title, "Name");
  EXPECT_EQ(gDesktop.dialogs[0].label, "Your name");
  EXPECT_EQ(gDesktop.dialogs[0].initial, "def");
  EXPECT_EQ(gDesktop.dialogs[0].max_length, 5);
  EXPECT_TRUE(PlatMessageBoxTakeLog().empty());
}

TEST_F(DeskGame, OptionBytesSetEntriesByArgument) {
  Run("", "options opt1=0 opt121=7\n");
  EXPECT_EQ(gVm.option_bytes[0], 0);
  EXPECT_EQ(gVm.option_bytes[1], 1);
  EXPECT_EQ(gVm.option_bytes[120], 7);
}

TEST_F(DeskGame, CursorShapesModesAndLayers) {
  Run("", "cursor shape=11\n");
  EXPECT_EQ(PlatDesktopGetState().system_cursor, kPlatCursorHand);
  for (const char* n : {"0", "14", "-3"}) {
    TearDown();
    SetUp();
    Run("", std::string("cursor shape=") + n + "\n");
    EXPECT_EQ(PlatDesktopGetState().system_cursor, kPlatCursorArrow) << n;
    EXPECT_EQ(PlatDesktopGetState().cursor_changes, 1) << n;
  }
  // A cursor from a layer, its hot spot clamped into the picture; a layer
  // without a picture keeps it.
  TearDown();
  SetUp();
  Run("",
      "cg name=\"c/\" width=8 height=4 priority=1\ncursor layer=\"c/\" hotx=20 hoty=3\n"
      "cursor layer=\"nothing\"\ncursor mode=0 delay=900 opt1=0\n");
  PlatDesktopState st = PlatDesktopGetState();
  EXPECT_TRUE(st.custom_cursor);
  EXPECT_EQ(st.cursor_width, 8);
  EXPECT_EQ(st.hot_x, 7);
  EXPECT_EQ(st.hot_y, 3);
  EXPECT_EQ(st.cursor_changes, 1);
  EXPECT_EQ(gInput.cursor.auto_hide, 0);
  EXPECT_EQ(gInput.cursor.delay, 900u);
  EXPECT_EQ(gInput.cursor.shown, 0);
  EXPECT_EQ(gInput.cursor.request, 2);
}

TEST_F(DeskGame, RegistryPathsWithEitherSeparator) {
  TempDir config;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", config.str().c_str(), 1);
  std::string error;
  ASSERT_EQ(SysRegistrySet("HKEY_CURRENT_USER/Software/Talven/Demo", "Path", "sz", Utf8(u8"C:\\games\\日本"), &error),
            0)
      << error;
  ASSERT_EQ(SysRegistrySet("HKEY_CURRENT_USER\\Software\\Talven\\Demo", "@", "sz", "default", &error), 0);
  ASSERT_EQ(SysRegistrySet("HKEY_CURRENT_USER\\Software\\Talven\\Demo", "Count", "dword", "65", &error), 0);
  ASSERT_EQ(SysRegistrySet("HKEY_CURRENT_USER\\Software\\Talven\\Demo", "Long", "sz", std::string(1100, 'x'), &error),
            0);
  Run("global text T[7]\nglobal int N = 5\nglobal int M = 5\n",
      "regread key=\"HKEY_CURRENT_USER/Software/Talven/Demo\" value=\"Path\" result=T[0]\n"
      "regread key=\"HKEY_CURRENT_USER\\\\Software\\\\Talven\\\\Demo\" value=\"path\" result=T[1]\n"
      "regread key=\"HKEY_CURRENT_USER/Software/Talven/Demo\" result=T[2]\n"
      "regread key=\"HKEY_CURRENT_USER/Software/Talven/Demo\" value=\"Count\" result=T[3]\n"
      "let T[4] = \"kept\"\n"
      "regread key=\"HKEY_NOWHERE/Software/Talven/Demo\" value=\"Path\" result=T[4]\n"
      "let T[5] = \"x\"\n"
      "regread key=\"HKEY_CURRENT_USER/Software/Talven/Demo\" value=\"Missing\" result=T[5]\n"
      "regread key=\"HKEY_CURRENT_USER/Software/Talven/Demo\" value=\"Path\" result=N\n"
      "regread key=\"HKEY_CURRENT_USER/Software/Talven/None\" value=\"Path\" result=M\n"
      "let T[6] = \"x\"\n"
      "regread key=\"HKEY_CURRENT_USER/Software/Talven/Demo\" value=\"Long\" result=T[6]\n");
  EXPECT_EQ(Text("T", 0), "C:\\games\\日本"_sj);
  EXPECT_EQ(Text("T", 1), Text("T", 0));
  EXPECT_EQ(Text("T", 2), "default");
  EXPECT_EQ(Text("T", 3), "A");  // a number's bytes, read as text
  EXPECT_EQ(Text("T", 4), "kept");
  EXPECT_EQ(Text("T", 5), "");
  EXPECT_EQ(Int("N"), 5);  // a number target is left alone on success
  EXPECT_EQ(Int("M"), 0);
  EXPECT_EQ(Text("T", 6), "");  // too long for the command's buffer: read as missing
  // A text is read whole when it fits the command's buffer with its NUL, and
  // not at all when it does not: the read fails and the buffer stays empty.
  auto kana = [](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += Utf8(u8"あ");
    return t;
  };
  struct Case {
    std::string text;
    size_t sjis_bytes;
    bool fits;
  };
  const Case cases[] = {
      {std::string(1023, 'x'), 1023, true}, {std::string(1024, 'x'), 1024, false}, {"a" + kana(511), 1023, true},
      {"a" + kana(512), 1025, false},       {"a" + kana(600), 1201, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SysRegistrySet("HKEY_CURRENT_USER\\Long", "v", "sz", c.text, &error), 0);
    char buffer[kRegistryValueSize];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(SysRegistryQuery("HKEY_CURRENT_USER", "Long", "v", buffer, sizeof buffer), c.fits ? 0 : -1)
        << c.sjis_bytes;
    EXPECT_EQ(std::strlen(buffer), c.fits ? c.sjis_bytes : 0u) << c.sjis_bytes;
  }
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(DeskGame, TrayIconShownOnlyWhenAddedAndWrongSizeFallsBack) {
  Run("",
      "cg name=\"big/\" width=32 height=32 priority=1\ncg name=\"ok/\" width=16 height=16 priority=2\n"
      "menu path=\"t/\" text=\"T\" order=1\nmenu path=\"t/quit\" text=\"Quit\" order=1 id=5\n"
      "trayicon mode=1 tip=\"A tip that is longer than sixty-three bytes, so that it must be cut somewhere\" "
      "icon=\"big/\" menu=\"t/\"\n");
  auto log = PlatMessageBoxTakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "ICON ERR.\r\nレイヤサイズが 16x16 ではありません。"_sj);
  PlatTrayState st = PlatTrayGetState();
  EXPECT_TRUE(st.shown);
  EXPECT_EQ(st.width, 0);  // the engine's own icon
  EXPECT_EQ(st.tip.size(), 63u);
  EXPECT_TRUE(gDesktop.tray_shown);
  ASSERT_TRUE(MenuSetHasMenu(2));
  gMenu.queued_choices.push_back(5);
  EXPECT_EQ(MenuTrackPopup(2, 0, 0), 5u);
  EXPECT_EQ(gMenu.shown.back().items.at(0).second.text, "Quit");

  // No desktop host: nothing is shown, the command still succeeds.
  TearDown();
  SetUp();
  PlatTraySetHeadlessHost(false);
  Run("global int AFTER\n", "trayicon mode=1 tip=\"t\"\nlet AFTER = 1\n");
  EXPECT_EQ(Int("AFTER"), 1);
  EXPECT_FALSE(gDesktop.tray_shown);
  EXPECT_FALSE(PlatTrayGetState().shown);
  // Removing, then a tray click with no menu built: no command is posted.
  TearDown();
  SetUp();
  Run("", "cg name=\"ok/\" width=16 height=16 priority=2\ntrayicon mode=1 icon=\"ok/\"\ntrayicon mode=0\n");
  EXPECT_EQ(PlatTrayGetState().width, 16);  // the layer's picture was the icon
  EXPECT_EQ(PlatTrayGetState().updates, 1);
  EXPECT_FALSE(PlatTrayGetState().shown);
  EXPECT_FALSE(gDesktop.tray_shown);
  EXPECT_EQ(MenuTrackPopup(2, 0, 0), 0u);
}

// Each show of the icon drops the icon made from a layer before: a new 16 x 16
// layer gives the icon, and a layer of another size (after its message) or no
// layer at all gives the engine's own again.
TEST_F(DeskGame, TrayIconFallsBackToTheEnginesIconAfterALayerIcon) {
  struct Step {
    const char* command;
    int width;  // of the icon shown: 16 for the layer's, 0 for the engine's own
  } steps[] = {
      {"trayicon mode=1 icon=\"ok/\"\n", 16},
      {"trayicon mode=1 icon=\"big/\"\n", 0},  // after "ICON ERR."
      {"trayicon mode=1 icon=\"ok/\"\n", 16},
      {"trayicon mode=1 tip=\"only the tip\"\n", 0},
  };
  // Each game runs the steps up to one and is looked at after it.
  std::string body = "cg name=\"ok/\" width=16 height=16 priority=1\ncg name=\"big/\" width=32 height=32 priority=2\n";
  size_t error_boxes = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    body += step.command;
    error_boxes += step.width == 0 && std::string(step.command).find("big") != std::string::npos;
    TearDown();
    SetUp();
    Run("", body);
    EXPECT_TRUE(PlatTrayGetState().shown);
    EXPECT_EQ(PlatTrayGetState().width, step.width);
    EXPECT_EQ(PlatMessageBoxTakeLog().size(), error_boxes);
  }
}

class CursorWindow : public WindowTest {};

TEST_F(CursorWindow, PositionSetIsThePositionReadBackInFullScreen) {
  Open(0, 640, 480);
  // Full screen: the picture shown at 1.5 times its size, 160 pixels in.
  gScreen.full_screen = 1;
  gScreen.picture_offset_x = 160;
  gScreen.picture_offset_y = 0;
  gRender.display_width = 960;
  gRender.display_height = 720;
  struct Point {
    int x, y;
  };
  for (Point p : {Point{0, 0}, Point{1, 1}, Point{333, 17}, Point{639, 479}}) {
    int dx = 0, dy = 0;
    CursorLogicalToDesktop(p.x, p.y, &dx, &dy);
    PlatSetCursorPos(dx, dy);
    InputSample();
    EXPECT_EQ(gWinRecords.windows[0]->cursor_x, p.x) << p.x;
    EXPECT_EQ(gWinRecords.windows[0]->cursor_y, p.y) << p.y;
  }
}

}  // namespace
