// A game using every menu and desktop command, run by tvrun against the
// headless answers; the registry value it reads is written by tvreg.
#include <gtest/gtest.h>

#include <string>

#include "../script/game_run.h"

namespace {

// tvreg writes a value, tvasm assembles the script, and tvrun plays it headless with queued
// answers; the variables it prints on standard output are then checked.
TEST(DesktopGame, EveryCommandAgainstTheHeadlessQueue) {
  ToolRun r;
  // tvreg and tvrun get the same config directory, so the value tvreg writes is the one the
  // script's regread finds.
  const std::string env = "XDG_CONFIG_HOME=" + r.dir.str() + "/config";
  std::string err;
  // The key is written with slashes and read by the script with backslashes, which are doubled
  // once for C++ and once for the script string, so both separators must name one key.
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvreg", "set", "HKEY_CURRENT_USER/Software/Demo", "Name", "sz",
                        "from tvreg"},
                       nullptr, &err, {env}),
            0)
      << err;
  // The popup is shown, two frames pass, and only then is MENUCMD copied into CHOSEN; the menu is
  // deleted and the tray icon removed before halt.
  WriteFile(r.dir.path / "main.tvs",
            "system 132 int MENUCMD\n"
            "global int YES\nglobal int NO\nglobal text NAME\nglobal text CLIP\nglobal text REG\nglobal int CHOSEN\n"
            "global int HAS\n"
            "label SYSTEM_START\n"
            "menu path=\"pop/\" text=\"Popup\" order=1\n"
            "menu path=\"pop/a\" text=\"&Alpha\\tCtrl+A\" order=1 id=11\n"
            "menu path=\"pop/b\" text=\"Beta\" order=2 id=12\n"
            "menu66 a0=1\nmenu67 a0=1\nmenu68 a0=1\nargs15 a0=1\ntray101 a0=1\n"
            "menuquery path=\"pop/b\" exists=1 result=HAS\n"
            "dialog caption=\"Q\" text=\"Yes?\" yesno=1 answer=YES\n"
            "dialog caption=\"Q\" text=\"No?\" yesnocancel=1 answer=NO\n"
            "dialog inputmode=1 caption=\"Name\" text=\"Your name\" maxlength=8 result=NAME\n"
            "clipset go=1 text=\"copied\"\nclipget go=1 result=CLIP\n"
            "options opt1=1\n"
            "cursor mode=2 shape=3 x=10 y=20\n"
            "regread key=\"HKEY_CURRENT_USER\\\\Software\\\\Demo\" value=\"Name\" result=REG\n"
            "trayicon mode=1 tip=\"Demo\" menu=\"pop/\"\n"
            "menushow path=\"pop/\" show=1\n"
            "wait frames=2\n"
            "let CHOSEN = MENUCMD\n"
            "menudelete path=\"pop/\"\n"
            "trayicon mode=0\n"
            "halt\n");
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvasm", "-o", (r.dir.path / "game").string(),
                        (r.dir.path / "main.tvs").string()},
                       nullptr, &err),
            0)
      << err;
  // The queues are consumed in order: yes answers the first dialog, no the yes/no/cancel one, Taro
  // fills the input dialog, and 12 picks Beta in the popup.
  r.rc = RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun",
                     "--game",
                     (r.dir.path / "game").string(),
                     "--frames",
                     "6",
                     "--answer",
                     "yes",
                     "--answer",
                     "no",
                     "--input",
                     "Taro",
                     "--choose",
                     "12",
                     "--var",
                     "YES",
                     "NO",
                     "NAME",
                     "CLIP",
                     "REG",
                     "CHOSEN",
                     "HAS"},
                    &r.out, &r.err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + r.dir.str(), env});
  ASSERT_EQ(r.rc, 0) << r.err;
  // Any "not available" or "error" on standard output means a command was not served by the
  // headless desktop.
  EXPECT_EQ(r.out.find("not available"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  EXPECT_TRUE(r.Has("var YES = 1")) << r.out;
  EXPECT_TRUE(r.Has("var NO = 2")) << r.out;
  EXPECT_TRUE(r.Has("var NAME = \"Taro\"")) << r.out;
  EXPECT_TRUE(r.Has("var CLIP = \"copied\"")) << r.out;
  EXPECT_TRUE(r.Has("var REG = \"from tvreg\"")) << r.out;
  EXPECT_TRUE(r.Has("var CHOSEN = 12")) << r.out;
  EXPECT_TRUE(r.Has("var HAS = 1")) << r.out;
  // What was shown went to standard error.
  EXPECT_NE(r.err.find("[input] Name | Your name | "), std::string::npos) << r.err;
  // The menu line keeps the raw item texts, with the ampersand and the tab, each followed by a
  // bar.
  EXPECT_NE(r.err.find("[menu] &Alpha\tCtrl+A| Beta|"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Yes?"), std::string::npos) << r.err;
}

// tvreg reads back what it wrote: a text as its text, a dword as its number.
TEST(DesktopGame, TvregGetsTextsAndNumbers) {
  TempDir dir;
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.str() + "/config"};
  const std::string tool = std::string(TV_TOOLS_DIR) + "/tvreg";
  struct Case {
    const char* type;
    const char* value;
    const char* shown;
  } cases[] = {{"dword", "42", "42\n"},
               {"dword", "0x2A", "42\n"},
               {"dword", "-1", "4294967295\n"},
               {"sz", "*", "*\n"},
               {"sz", "日本", "日本\n"}};
  for (const Case& c : cases) {
    std::string out, err;
    ASSERT_EQ(RunProgram({tool, "set", "HKEY_CURRENT_USER/Software/Demo", "V", c.type, c.value}, nullptr, &err, env), 0)
        << err;
    // The read uses backslashes and the value name v in lower case, while V was written, so both
    // the separator and the case of the name are matched loosely.
    ASSERT_EQ(RunProgram({tool, "get", "HKEY_CURRENT_USER\\Software\\Demo", "v"}, &out, &err, env), 0) << err;
    EXPECT_EQ(out, c.shown) << c.type << " " << c.value;
  }
  std::string err;
  // A missing value is exit code 1 with the message on standard error.
  EXPECT_EQ(RunProgram({tool, "get", "HKEY_CURRENT_USER/Software/Demo", "none"}, nullptr, &err, env), 1);
  EXPECT_EQ(err, "tvreg: no such value\n");
}

// A popup closed without a choice answers 0, so a script does not read the
// previous choice again; a later choice is read as usual.
TEST(DesktopGame, ADismissedPopupAnswersNoChoice) {
  // The three popups take the choices 12, 0 and 11 in that order; the 0 stands for closing the
  // popup without a choice.
  ToolRun r;
  r.Go(
      "system 132 int MENUCMD\nglobal int FIRST\nglobal int SECOND\nglobal int THIRD\n"
      "label SYSTEM_START\n"
      "menu path=\"pop/\" text=\"Popup\" order=1\n"
      "menu path=\"pop/a\" text=\"Alpha\" order=1 id=11\n"
      "menu path=\"pop/b\" text=\"Beta\" order=2 id=12\n"
      "menushow path=\"pop/\" show=1\nwait frames=2\nlet FIRST = MENUCMD\n"
      "menushow path=\"pop/\" show=1\nwait frames=2\nlet SECOND = MENUCMD\n"
      "menushow path=\"pop/\" show=1\nwait frames=2\nlet THIRD = MENUCMD\n"
      "halt\n",
      10, {"FIRST", "SECOND", "THIRD"}, {"--choose", "12", "--choose", "0", "--choose", "11"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  EXPECT_TRUE(r.Has("var FIRST = 12")) << r.out;
  EXPECT_TRUE(r.Has("var SECOND = 0")) << r.out;
  EXPECT_TRUE(r.Has("var THIRD = 11")) << r.out;
}

TEST(DesktopGame, TvregRefusesBadValuesAndRemoves) {
  TempDir dir;
  const std::string env = "XDG_CONFIG_HOME=" + dir.str();
  const std::string tvreg = std::string(TV_TOOLS_DIR) + "/tvreg";
  std::string out, err;
  // These are refused: a dword with trailing characters, a value name containing an equals sign,
  // and an unknown type.
  EXPECT_NE(RunProgram({tvreg, "set", "HKEY_CURRENT_USER\\K", "N", "dword", "12x"}, nullptr, &err, {env}), 0);
  EXPECT_NE(RunProgram({tvreg, "set", "HKEY_CURRENT_USER\\K", "a=b", "sz", "v"}, nullptr, &err, {env}), 0);
  EXPECT_NE(RunProgram({tvreg, "set", "HKEY_CURRENT_USER\\K", "N", "binary", "v"}, nullptr, &err, {env}), 0);
  // A newline and a backslash inside an sz value must come back unchanged, and they are read
  // through a lower-case key and value name.
  ASSERT_EQ(RunProgram({tvreg, "set", "HKEY_CURRENT_USER\\K", "N", "sz", "line1\nline2\\end"}, nullptr, &err, {env}), 0)
      << err;
  ASSERT_EQ(RunProgram({tvreg, "get", "HKEY_CURRENT_USER/k", "n"}, &out, &err, {env}), 0) << err;
  EXPECT_EQ(out, "line1\nline2\\end\n");
  // After remove, the same get must fail.
  ASSERT_EQ(RunProgram({tvreg, "remove", "HKEY_CURRENT_USER\\K", "N"}, nullptr, &err, {env}), 0);
  EXPECT_NE(RunProgram({tvreg, "get", "HKEY_CURRENT_USER\\K", "N"}, &out, &err, {env}), 0);
}

}  // namespace
