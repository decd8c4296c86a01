// The player's pointer and keys on an X server of each test's own, driven by
// xdotool as a touchpad and a quick hand drive them: clicks and key taps that
// begin and end between two frames, the menu strip of full screen following
// the pointer, Alt and a title's marked letter opening the bar's menu, presses
// held on a menu bar, a bar on window 1, and a window dragged by its picture
// only where the picture has colour. Suites named ThreadDesktop* run under
// ThreadSanitizer too (./test.sh).
#include <ostream>
#include <string>
#include <vector>

#include "desktop_x.h"
#include "test_support.h"

namespace {
using namespace desktop_x;

constexpr uint32_t kBackground = 0x102080;
constexpr uint32_t kMenuPanel = 0xF0F0F0;  // the menu bar's ground
constexpr uint32_t kShadow = 0x606060;     // under a drawn popup

// The game's picture, a 320 x height canvas of the background colour.
std::string Background(int height = 240) {
  const std::string bottom = std::to_string(height - 1);
  return "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=" + bottom +
         "\ncgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=" + bottom + "\n";
}

using DesktopInputGame = DesktopGame;

// ---- Taps between two frames ---------------------------------------------------------------

// The game counts, for the left button, the A key and the back side button,
// the presses and the frames on which the key reads 1 (the frame of a press);
// a held Z asks it to write them.
std::string TapGame(int frame_thread) {
  return "config width=320 height=240 caption=\"talven taps " + std::to_string(frame_thread) +
         "\" frame_thread=" + std::to_string(frame_thread) +
         " sound=0\n"
         "global int LEFTONES\nglobal int KEYONES\nglobal int SIDEONES\nglobal int WRITTEN\n"
         "system 148 int LEFTNOW\nsystem 185 int KEYNOW\nsystem 151 int SIDENOW\nsystem 210 int ZNOW\n"
         "system 282 int LEFTS\nsystem 319 int KEYS\nsystem 285 int SIDES\n"
         "label SYSTEM_START\n" +
         Background() +
         "screen keeprunning=1\n"
         "system func=15 t1=\"ready.txt\" t2=\"\"\n"
         "loop\n"
         "  if LEFTNOW == 1\n    let LEFTONES += 1\n  end\n"
         "  if KEYNOW == 1\n    let KEYONES += 1\n  end\n"
         "  if SIDENOW == 1\n    let SIDEONES += 1\n  end\n"
         "  if ZNOW > 0 && WRITTEN == 0\n"
         "    let WRITTEN = 1\n"
         "    system func=15 t1=\"taps.txt\" t2=str(LEFTS) + \",\" + str(LEFTONES) + \",\" + str(KEYS) + \",\" + "
         "str(KEYONES) + \",\" + str(SIDES) + \",\" + str(SIDEONES)\n"
         "  end\n"
         "  wait frames=1\n"
         "end\n";
}

class ThreadDesktopTaps : public DesktopInputGame, public ::testing::WithParamInterface<int> {};

// Three clicks, three taps of A and three clicks of the back side button
// (which posts no message of its own), each a press and a release with nothing
// between them: each is one press, read as pressed on exactly one frame.
TEST_P(ThreadDesktopTaps, ClicksAndKeyTapsBetweenFramesAreCounted) {
  const int frame_thread = GetParam();
  Compile(TapGame(frame_thread));
  Start();
  const Window w = WaitForPicture("talven taps " + std::to_string(frame_thread), kBackground);
  ASSERT_NE(w, 0u);
  Focus(w);
  ASSERT_TRUE(WaitForGame([&] { return Exists("ready.txt"); }, 60000)) << ReadFile(Log());
  Xdo({"mousemove", "--window", std::to_string(w), "100", "100"});
  Xdo({"click", "--repeat", "3", "--delay", "300", "1"});
  Xdo({"key", "--delay", "0", "a", "sleep", "0.3", "key", "--delay", "0", "a", "sleep", "0.3", "key", "--delay", "0",
       "a"});
  Xdo({"click", "--repeat", "3", "--delay", "300", "8"});
  // Z held long enough to be seen however the taps fare.
  Xdo({"keydown", "z", "sleep", "0.3", "keyup", "z"});
  ASSERT_TRUE(WaitForLine("taps.txt")) << ReadFile(Log());
  EXPECT_EQ(Read("taps.txt"), "3,3,3,3,3,3\r\n")
      << "left presses, left press frames, A presses, A press frames, side presses, side press frames";
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, ThreadDesktopTaps, ::testing::Values(0, 1));

// ---- The menu strip of full screen ------------------------------------------------------------

struct StripCase {
  bool wm;
  int height;  // the picture's: 240 fills the 1024 x 768 screen, 200 leaves bands above and below
};

void PrintTo(const StripCase& c, std::ostream* out) {
  *out << (c.wm ? "openbox" : "no window manager") << ", picture 320x" << c.height;
}

std::string StripCaseName(const ::testing::TestParamInfo<StripCase>& info) {
  return std::string(info.param.wm ? "Openbox" : "NoWindowManager") + "Picture320x" + std::to_string(info.param.height);
}

class DesktopMenuStrip : public DesktopInputGame, public ::testing::WithParamInterface<StripCase> {};

// In full screen the strip shows while the pointer is at the top, over the
// strip's own height, and hides when the pointer goes below it; what it
// covered (the picture, or the black band above it) shows again, also after
// a title's popup was opened from it and closed; so does what a popup over
// the band below the picture covered.
TEST_P(DesktopMenuStrip, StripFollowsThePointer) {
  const StripCase c = GetParam();
  if (c.wm && !Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
  if (c.wm) {
    ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  }
  Compile("config width=320 height=" + std::to_string(c.height) +
          " caption=\"talven strip\" sound=0\n"
          "system 149 int RIGHT\n"
          "label SYSTEM_START\n"
          "menu path=\"bar/\" text=\"bar\" order=1\nmenu path=\"bar/file/\" text=\"File(&F)\" order=1\n"
          "menu path=\"bar/file/open\" text=\"Open\" order=1 id=11\n"
          "window window=0 menu=\"bar\"\n"
          "menu path=\"pop/\" text=\"pop\" order=1\nmenu path=\"pop/take\" text=\"Take\" order=1 id=21\n" +
          Background(c.height) +
          "screen keeprunning=1\n"
          "window window=0 screenmode=1\n"
          "system func=15 t1=\"full.txt\" t2=\"\"\n"
          "loop\n"
          "  if RIGHT == 1\n    menushow path=\"pop/\" show=1\n  end\n"
          "  wait frames=1\n"
          "end\n");
  // The pointer starts over the middle of the screen.
  Xdo({"mousemove", "512", "400"});
  Start();
  const Window w = WaitForPicture("talven strip", kBackground);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(WaitForGame([&] { return Exists("full.txt"); }, 60000)) << ReadFile(Log());
  ASSERT_TRUE(WaitForGame(
      [&] {
        int width = 0, height = 0;
        return x.Size(w, &width, &height) && width == 1024 && height == 768;
      },
      60000))
      << "not in full screen";
  Activate(w, c.wm);
  // Right of the titles, in the strip's second row: the strip's ground when it
  // shows, else what lies under it.
  const uint32_t under = c.height == 240 ? kBackground : 0x000000;
  auto at_strip = [&] { return x.Grab(w, 900, 2, 1, 1).px; };
  ASSERT_TRUE(WaitForGame([&] { return at_strip() == std::vector<uint32_t>{under}; }, 30000)) << "shown at the start";
  // Under the top of the title's popup, just below the strip.
  auto below_strip = [&] { return x.Grab(w, 30, 30, 1, 1).px; };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Xdo({"mousemove", "512", "5"});
    EXPECT_TRUE(WaitForGame([&] { return at_strip() == std::vector<uint32_t>{kMenuPanel}; }, 30000))
        << "not shown with the pointer at the top";
    x.Grab(w, 0, 0, 1024, 40).Keep("strip-shown-" + std::to_string(c.height));
    if (round == 1) {
      // The title's popup, opened and closed: nothing of it stays either.
      Xdo({"mousemove", "20", "10", "click", "1"});
      EXPECT_TRUE(WaitForGame([&] { return x.Count(w, kShadow) >= 100; }, 30000)) << "no popup";
      Xdo({"key", "Escape"});
    }
    // Just below the strip (over the band or the picture's top row): hidden.
    Xdo({"mousemove", "512", "40"});
    EXPECT_TRUE(WaitForGame(
        [&] { return at_strip() == std::vector<uint32_t>{under} && below_strip() == std::vector<uint32_t>{under}; },
        30000))
        << "not hidden with the pointer below it";
    Xdo({"mousemove", "512", "400"});
  }
  x.Grab(w, 0, 0, 1024, 40).Keep("strip-hidden-" + std::to_string(c.height));
  // A popup opened by a right click at the bottom (kept inside the screen, so
  // over the band below a picture that leaves one), then closed: the band is
  // black again.
  auto at_bottom = [&] { return x.Grab(w, 30, 760, 1, 1).px; };
  Xdo({"mousemove", "20", "740", "click", "3"});
  EXPECT_TRUE(WaitForGame([&] { return x.Count(w, kShadow) >= 100; }, 30000)) << "no popup";
  Xdo({"key", "Escape"});
  EXPECT_TRUE(WaitForGame([&] { return at_bottom() == std::vector<uint32_t>{under}; }, 30000))
      << "the popup stayed over the band";
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, DesktopMenuStrip,
                         ::testing::Values(StripCase{false, 240}, StripCase{false, 200}, StripCase{true, 240},
                                           StripCase{true, 200}),
                         StripCaseName);

// ---- Alt and a title's letter ---------------------------------------------------------------------

class DesktopMenuKeys : public DesktopInputGame, public ::testing::WithParamInterface<int> {};

// Alt+F opens ファイル(&F), whose item is then taken by its own letter; Alt+V
// opens the second title's menu (taken with the arrows); Alt+X takes a title
// that opens nothing. The letters that opened menus never reach the scripts.
TEST_P(DesktopMenuKeys, AltAndATitlesLetterOpensItsMenu) {
  const int frame_thread = GetParam();
  const std::string caption = "talven alt " + std::to_string(frame_thread);
  Compile("config width=320 height=240 caption=\"" + caption + "\" frame_thread=" + std::to_string(frame_thread) +
          " sound=0\n"
          "system 132 int MENUCMD\nsystem 324 int FPRESSES\n"
          "label SYSTEM_START\n"
          "menu path=\"bar/\" text=\"bar\" order=1\n"
          "menu path=\"bar/file/\" text=\"ファイル(&F)\" order=1\n"
          "menu path=\"bar/file/open\" text=\"開く(&O)\" order=1 id=11\n"
          "menu path=\"bar/view/\" text=\"表示(&V)\" order=2\n"
          "menu path=\"bar/view/small\" text=\"小(&S)\" order=1 id=21\n"
          "menu path=\"bar/view/large\" text=\"大(&L)\" order=2 id=22\n"
          "menu path=\"bar/quit\" text=\"終了(&X)\" order=3 id=31\n"
          "window window=0 menu=\"bar\"\n" +
          Background() +
          "screen keeprunning=1\n"
          "system func=15 t1=\"ready.txt\" t2=\"\"\n"
          "loop\n"
          "  if MENUCMD != 0\n"
          "    system func=15 t1=\"cmd\" + str(MENUCMD) + \".txt\" t2=str(FPRESSES)\n"
          "    let MENUCMD = 0\n"
          "  end\n"
          "  wait frames=1\n"
          "end\n");
  Start();
  const Window w = WaitForPicture(caption, kBackground);
  ASSERT_NE(w, 0u);
  Focus(w);
  ASSERT_TRUE(WaitForGame([&] { return Exists("ready.txt"); }, 60000)) << ReadFile(Log());
  struct Step {
    const char* keys;
    std::vector<std::string> in_menu;  // what is typed once the popup shows
    const char* marker;
  } steps[] = {
      {"alt+f", {"o"}, "cmd11.txt"},
      {"alt+v", {"Down", "Down", "Return"}, "cmd22.txt"},
      {"alt+x", {}, "cmd31.txt"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    Xdo({"key", step.keys});
    if (!step.in_menu.empty()) {
      ASSERT_TRUE(WaitForGame([&] { return x.Count(w, kShadow) >= 100; }, 20000)) << "no menu opened";
      x.Grab(w).Keep(std::string("menu-") + step.marker);
      std::vector<std::string> args = {"key", "--delay", "50"};
      args.insert(args.end(), step.in_menu.begin(), step.in_menu.end());
      Xdo(args);
    }
    ASSERT_TRUE(WaitForLine(step.marker, 20000)) << ReadFile(Log());
    EXPECT_EQ(Read(step.marker), "0\r\n") << "F reached the scripts";
  }
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, DesktopMenuKeys, ::testing::Values(0, 1));

// ---- Presses on a menu bar ----------------------------------------------------------------------

// The game keeps the most frames it saw the left and right buttons held, and
// at each press of Z writes their press counts and those most frames.
std::string BarPressGame(int frame_thread) {
  return "config width=320 height=240 caption=\"talven bar press " + std::to_string(frame_thread) +
         "\" frame_thread=" + std::to_string(frame_thread) +
         " sound=0\n"
         "global int LMAX\nglobal int RMAX\nglobal int SYNCS\n"
         "system 148 int LEFTNOW\nsystem 149 int RIGHTNOW\nsystem 282 int LEFTS\nsystem 283 int RIGHTS\n"
         "system 344 int ZPRESSES\n"
         "label SYSTEM_START\n"
         "menu path=\"bar/\" text=\"bar\" order=1\nmenu path=\"bar/file/\" text=\"File(&F)\" order=1\n"
         "menu path=\"bar/file/open\" text=\"Open\" order=1 id=11\n"
         "window window=0 menu=\"bar\"\n" +
         Background() +
         "screen keeprunning=1\n"
         "system func=15 t1=\"ready.txt\" t2=\"\"\n"
         "loop\n"
         "  if LEFTNOW > LMAX\n    let LMAX = LEFTNOW\n  end\n"
         "  if RIGHTNOW > RMAX\n    let RMAX = RIGHTNOW\n  end\n"
         "  if ZPRESSES > SYNCS\n"
         "    let SYNCS = ZPRESSES\n"
         "    system func=15 t1=\"sync\" + str(SYNCS) + \".txt\" t2=str(LEFTS) + \",\" + str(LMAX) + \",\" + "
         "str(RIGHTS) + \",\" + str(RMAX)\n"
         "  end\n"
         "  wait frames=1\n"
         "end\n";
}

class ThreadDesktopBarPress : public DesktopInputGame, public ::testing::WithParamInterface<int> {
 protected:
  // Z held until the game has seen it: every event before it has been handled.
  std::string Sync(int n) {
    Xdo({"keydown", "z", "sleep", "0.3", "keyup", "z"});
    const std::string name = "sync" + std::to_string(n) + ".txt";
    EXPECT_TRUE(WaitForLine(name)) << ReadFile(Log());
    return Read(name);
  }
};

// A press on the menu bar beside its titles, held for many frames, is the
// bar's: the scripts see neither a press nor a button held, for the left
// button (whose state the sample reads) and the right one alike. A press held
// on the picture below is theirs.
TEST_P(ThreadDesktopBarPress, AHeldPressOnTheBarNeverReachesTheScripts) {
  const int frame_thread = GetParam();
  Compile(BarPressGame(frame_thread));
  Start();
  const Window w = WaitForPicture("talven bar press " + std::to_string(frame_thread), kBackground);
  ASSERT_NE(w, 0u);
  Focus(w);
  ASSERT_TRUE(WaitForGame([&] { return Exists("ready.txt"); }, 60000)) << ReadFile(Log());
  Xdo({"mousemove", "--window", std::to_string(w), "300", "10", "mousedown", "1", "sleep", "0.4", "mouseup", "1",
       "sleep", "0.1", "mousedown", "3", "sleep", "0.4", "mouseup", "3"});
  EXPECT_EQ(Sync(1), "0,0,0,0\r\n") << "left presses, most left frames, right presses, most right frames";
  Xdo({"mousemove", "--window", std::to_string(w), "300", "150", "mousedown", "1", "sleep", "0.4", "mouseup", "1"});
  const std::string after = Sync(2);
  EXPECT_EQ(after.substr(0, 2), "1,") << after;
  EXPECT_NE(after.substr(0, 4), "1,0,") << after;
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, ThreadDesktopBarPress, ::testing::Values(0, 1));

// ---- A menu bar on window 1 --------------------------------------------------------------------------

class ThreadDesktopSubWindowBar : public DesktopInputGame, public ::testing::WithParamInterface<int> {};

// window window=1 menu= gives window 1 the bar, drawn along the top of its
// picture (window 0 has none); a title there opens its menu over window 1,
// and the item chosen reaches the scripts as a menu command.
TEST_P(ThreadDesktopSubWindowBar, TheBarIsOnItsWindowAndChoosesThere) {
  const int frame_thread = GetParam();
  const std::string caption = "talven sub bar " + std::to_string(frame_thread);
  Compile("config width=320 height=240 caption=\"talven main " + std::to_string(frame_thread) +
          "\" frame_thread=" + std::to_string(frame_thread) +
          " sound=0\n"
          "system 132 int MENUCMD\n"
          "label SYSTEM_START\n"
          "menu path=\"bar/\" text=\"bar\" order=1\nmenu path=\"bar/file/\" text=\"File(&F)\" order=1\n"
          "menu path=\"bar/file/open\" text=\"Open\" order=1 id=11\n" +
          Background() +
          "cg name=\"sub/\" width=200 height=150 priority=2\n"
          "cg name=\"sub/bg\" file=\"\" priority=1\ncgedit a=\"sub/bg\" canvas=1 x2=199 y2=149\n"
          "cgedit a=\"sub/bg\" fill=1 value=0x102080 x1=0 y1=0 x2=199 y2=149\n"
          "window window=1 caption=\"" +
          caption +
          "\" width=200 height=150 layers=\"sub\" menu=\"bar\"\n"
          "screen keeprunning=1\n"
          "system func=15 t1=\"ready.txt\" t2=\"\"\n"
          "loop\n"
          "  if MENUCMD != 0\n"
          "    system func=15 t1=\"cmd\" + str(MENUCMD) + \".txt\" t2=\"\"\n"
          "    let MENUCMD = 0\n"
          "  end\n"
          "  wait frames=1\n"
          "end\n");
  Start();
  const Window main = WaitForPicture("talven main " + std::to_string(frame_thread), kBackground);
  const Window sub = WaitForPicture(caption, kBackground);
  ASSERT_NE(main, 0u);
  ASSERT_NE(sub, 0u);
  ASSERT_TRUE(WaitForGame([&] { return Exists("ready.txt"); }, 60000)) << ReadFile(Log());
  // Right of the title, in the strip's second row.
  EXPECT_TRUE(WaitForGame([&] { return x.Grab(sub, 180, 2, 1, 1).px == std::vector<uint32_t>{kMenuPanel}; }, 30000))
      << "no bar on window 1";
  EXPECT_EQ(x.Grab(main, 300, 2, 1, 1).px, std::vector<uint32_t>{kBackground}) << "a bar on window 0";
  x.Grab(sub).Keep("sub-window-bar-" + std::to_string(frame_thread));
  Focus(sub);
  Xdo({"mousemove", "--window", std::to_string(sub), "20", "10", "click", "1"});
  ASSERT_TRUE(WaitForGame([&] { return x.Count(sub, kShadow) >= 100; }, 30000)) << "no menu over window 1";
  x.Grab(sub).Keep("sub-window-menu-" + std::to_string(frame_thread));
  Xdo({"mousemove", "--window", std::to_string(sub), "30", "33", "click", "1"});
  // The scripts wait while window 0 is inactive: it takes the keyboard back.
  ASSERT_TRUE(WaitForGame([&] { return x.Count(sub, kShadow) == 0; }, 30000)) << "the menu stayed open";
  Focus(main);
  EXPECT_TRUE(WaitForGame([&] { return Exists("cmd11.txt"); }, 30000)) << ReadFile(Log());
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, ThreadDesktopSubWindowBar, ::testing::Values(0, 1));

// ---- Dragging the window by a picture -----------------------------------------------------------

class DesktopDrag : public DesktopInputGame, public ::testing::WithParamInterface<bool> {
 protected:
  // A press at the client point, two moves of (40, 30) with the button held,
  // and the release; then Z, held until the game has seen it (so every event
  // before it has been handled).
  void PressAndMove(Window w, int px, int py, int sync) {
    Xdo({"mousemove", "--window", std::to_string(w), std::to_string(px), std::to_string(py)});
    Xdo({"mousedown", "1", "sleep", "0.3", "mousemove_relative", "--", "40", "30", "sleep", "0.3", "mousemove_relative",
         "--", "40", "30", "sleep", "0.3", "mouseup", "1"});
    Xdo({"keydown", "z", "sleep", "0.3", "keyup", "z"});
    ASSERT_TRUE(WaitForLine("sync" + std::to_string(sync) + ".txt")) << ReadFile(Log());
  }
};

// The drag picture is white in its top-left 100 x 60 and transparent black
// (every byte 0) elsewhere: a press on black moves nothing, before and after a drag by the
// white block, which moves the window with the pointer.
TEST_P(DesktopDrag, OnlyAPixelWithColourStartsADrag) {
  const bool wm = GetParam();
  if (wm && !Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
  if (wm) {
    ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  }
  Compile(
      "config width=320 height=240 caption=\"talven drag\" sound=0\n"
      "global int SYNCS\nsystem 344 int ZPRESSES\n"
      "label SYSTEM_START\n" +
      Background() +
      "cg name=\"hit\" file=\"\" priority=2\ncgedit a=\"hit\" canvas=1 x2=319 y2=239\n"
      "cgedit a=\"hit\" fillpixel=1 value=0 x1=0 y1=0 x2=319 y2=239\n"
      "cgedit a=\"hit\" fill=1 value=0xFFFFFF x1=0 y1=0 x2=99 y2=59\n"
      "window window=0 drag=\"hit\"\n"
      "screen keeprunning=1\n"
      "system func=15 t1=\"ready.txt\" t2=\"\"\n"
      "loop\n"
      "  if ZPRESSES > SYNCS\n"
      "    let SYNCS = ZPRESSES\n"
      "    system func=15 t1=\"sync\" + str(SYNCS) + \".txt\" t2=\"\"\n"
      "  end\n"
      "  wait frames=1\n"
      "end\n");
  Start();
  const Window w = WaitForPicture("talven drag", kBackground);
  ASSERT_NE(w, 0u);
  Activate(w, wm);
  ASSERT_TRUE(WaitForGame([&] { return Exists("ready.txt"); }, 60000)) << ReadFile(Log());
  int x0 = 0, y0 = 0;
  ASSERT_TRUE(x.ClientOrigin(w, &x0, &y0));
  PressAndMove(w, 200, 150, 1);
  int cx = 0, cy = 0;
  ASSERT_TRUE(x.ClientOrigin(w, &cx, &cy));
  EXPECT_EQ(std::make_pair(cx, cy), std::make_pair(x0, y0)) << "a press on black moved the window";
  // On the white block: the window goes with the pointer.
  PressAndMove(w, 50, 30, 2);
  EXPECT_TRUE(WaitFor([&] { return x.ClientOrigin(w, &cx, &cy) && cx == x0 + 80 && cy == y0 + 60; }, 20000))
      << "the window did not follow the drag: " << cx - x0 << "," << cy - y0;
  const int x1 = cx, y1 = cy;
  PressAndMove(w, 200, 150, 3);
  ASSERT_TRUE(x.ClientOrigin(w, &cx, &cy));
  EXPECT_EQ(std::make_pair(cx, cy), std::make_pair(x1, y1)) << "a press on black after a drag moved the window";
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, DesktopDrag, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Openbox" : "NoWindowManager";
                         });

}  // namespace
