// Menus larger than their window on an X server of the test's own, with a
// window manager: the engine draws them whole inside the window and runs on.
#include <string>

#include "desktop_x.h"
#include "test_support.h"

namespace {
using namespace desktop_x;

constexpr uint32_t kBackground = 0x102080;
constexpr uint32_t kFrame = 0x808080;  // the edge of a drawn popup

using DesktopMenuGame = DesktopGame;

// The rows whose first and last pixels are both a popup's edge: the rows of
// a popup as wide as the window, drawn whole (and the menu bar's bottom line).
int RowsFramedAcross(const Shot& s) {
  int rows = 0;
  for (int y = 0; y < s.height; ++y) rows += s.At(0, y) == kFrame && s.At(s.width - 1, y) == kFrame;
  return rows;
}
// The rows whose pixel in column x is a popup's edge (or the bar's line).
int FramedRows(const Shot& s, int x) {
  int rows = 0;
  for (int y = 0; y < s.height; ++y) rows += s.At(x, y) == kFrame;
  return rows;
}

// A popup wider than its 160 x 240 window (a checked item and a submenu, both
// with long texts), opened by the script with the pointer far outside the
// window, is drawn whole inside it and closed with Escape; then a bar title
// that lies right of the window's edge, taken with Alt and its letter, lights
// up off the picture and opens its menu inside the window, whose item is
// chosen. The engine ends by itself, with status 0 and no report.
TEST_F(DesktopMenuGame, MenusWiderThanTheirWindowAreDrawnWhole) {
  if (!Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
  ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  Compile(
      "config width=160 height=240 caption=\"talven wide menus\" sound=0\n"
      "system 132 int MENUCMD\n"
      "label SYSTEM_START\n"
      "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=159 y2=239\n"
      "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=159 y2=239\n"
      "menu path=\"bar/\" text=\"bar\" order=1\n"
      "menu path=\"bar/file/\" text=\"File(&F)\" order=1\nmenu path=\"bar/file/open\" text=\"Open\" order=1 id=31\n"
      "menu path=\"bar/settings/\" text=\"Settings and options(&S)\" order=2\n"
      "menu path=\"bar/settings/sound\" text=\"Sound\" order=1 id=32\n"
      "menu path=\"bar/help/\" text=\"Help(&H)\" order=3\n"
      "menu path=\"bar/help/about\" text=\"About(&A)\" order=1 id=41\n"
      "window window=0 menu=\"bar\"\n"
      "menu path=\"pop/\" text=\"pop\" order=1\n"
      "menu path=\"pop/long\" text=\"A rather long item text, wider than the window\" order=1 id=11 checked=1\n"
      "menu path=\"pop/sub/\" text=\"A submenu whose title is long as well\" order=2\n"
      "menu path=\"pop/sub/in\" text=\"Inner\" order=1 id=12\n"
      "screen keeprunning=1\n"
      "wait frames=10\n"
      "menushow path=\"pop/\" show=1\n"
      "wait frames=1\n"
      "system func=15 t1=\"popup.txt\" t2=str(MENUCMD)\n"
      "loop\n"
      "  if MENUCMD == 41\n"
      "    system func=15 t1=\"help.txt\" t2=\"\"\n"
      "    halt\n"
      "  end\n"
      "  wait frames=1\n"
      "end\n");
  // The pointer rests far right of and below where the window opens.
  Xdo({"mousemove", "1000", "740"});
  Start();
  const Window w = WaitForPicture("talven wide menus", kBackground);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(WaitForGame([&] { return RowsFramedAcross(x.Grab(w)) >= 40; }, 60000)) << "no popup drawn whole\n"
                                                                                     << ReadFile(Log());
  x.Grab(w).Keep("wide-popup");
  Activate(w, true);
  Xdo({"key", "Escape"});
  ASSERT_TRUE(WaitForLine("popup.txt")) << ReadFile(Log());
  EXPECT_EQ(Read("popup.txt"), "0\r\n");
  // The bar's third title starts right of the window's edge.
  Xdo({"key", "alt+h"});
  // Its menu keeps to the window's right edge, narrower than the window.
  ASSERT_TRUE(WaitForGame(
      [&] {
        const Shot s = x.Grab(w);
        return !s.px.empty() && FramedRows(s, s.width - 1) >= 20 && FramedRows(s, 0) <= 1;
      },
      30000))
      << "no menu of the title\n"
      << ReadFile(Log());
  x.Grab(w).Keep("title-off-the-edge");
  Xdo({"key", "a"});
  EXPECT_TRUE(WaitForLine("help.txt")) << ReadFile(Log());
  EXPECT_EQ(WaitEnd(30000), 0) << ReadFile(Log());
  const std::string log = ReadFile(Log());
  EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
  EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
}

}  // namespace
