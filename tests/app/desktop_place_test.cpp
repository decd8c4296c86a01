// Where the engine's windows stand and what they show, on an X server of each
// test's own: a window opened at a position stands there; under a window
// manager, full screen and back leaves window 0 where it was, trip after
// trip; and window 0's menu bar is in every picture the window shows, never
// the picture without it.
#include <string>
#include <vector>

#include "desktop_x.h"
#include "test_support.h"

namespace {
using namespace desktop_x;

constexpr uint32_t kBackground = 0x102080;
constexpr uint32_t kMenuPanel = 0xF0F0F0;  // the menu bar's ground

using DesktopPlace = DesktopGame;

// A second window opened with a position: its frame's corner is there, so its
// client area lies inside the engine's frame (3 pixels of border, a 23-pixel
// caption), from the first picture on.
TEST_F(DesktopPlace, WindowOpenedAtAPositionStandsThere) {
  Compile(
      "config width=320 height=240 caption=\"talven place\" sound=0\n"
      "label SYSTEM_START\n"
      "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
      "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\nwait frames=10\n"
      "window window=1 caption=\"talven sub\" x=300 y=200 width=100 height=80\n"
      "loop\nwait frames=1\nend\n");
  Start();
  ASSERT_NE(WaitForPicture("talven place", kBackground), 0u);
  ASSERT_TRUE(WaitForGame([&] { return !x.Grab(x.Find("talven sub")).px.empty(); }, 60000)) << ReadFile(Log());
  // Looked at again a while after it appeared (its first picture may make the
  // desktop's window anew) and later still: it stays there.
  for (int look = 0; look < 2; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int cx = 0, cy = 0;
    ASSERT_TRUE(x.ClientOrigin(x.Find("talven sub"), &cx, &cy));
    EXPECT_EQ(cx, 303);
    EXPECT_EQ(cy, 226);
  }
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

// A window opened with x and y, and window 0 moved by the script: the corner
// of each one's frame stands at (x, y) and the left/top query answers (x, y),
// under a window manager (its frame) and without one (the engine's frame: 3
// pixels of border, a 23-pixel caption).
class DesktopPlaceFrame : public DesktopPlace, public ::testing::WithParamInterface<bool> {};

TEST_P(DesktopPlaceFrame, FrameCornerIsWhereTheScriptPutItAndReadsBack) {
  const bool wm = GetParam();
  if (wm && !Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
  if (wm) {
    ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  }
  Compile(
      "config width=320 height=240 caption=\"talven corner\" sound=0\n"
      "global int L1\nglobal int T1\nglobal int L0\nglobal int T0\n"
      "label SYSTEM_START\n"
      "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
      "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\nwait frames=10\n"
      "window window=1 caption=\"talven corner sub\" width=300 height=200 x=50 y=60\n"
      "window window=0 x=400 y=300\n"
      "loop\n"
      "  screen keeprunning=1\n"
      "  windowquery window=1 left=1 result=L1\n  windowquery window=1 top=1 result=T1\n"
      "  windowquery window=0 left=1 result=L0\n  windowquery window=0 top=1 result=T0\n"
      "  system func=15 t1=\"where.txt\" t2=str(L1) + \",\" + str(T1) + \" \" + str(L0) + \",\" + str(T0)\n"
      "  wait frames=5\n"
      "end\n");
  Start();
  const Window w = WaitForPicture("talven corner", kBackground);
  ASSERT_NE(w, 0u);
  Window sub = 0;
  ASSERT_TRUE(WaitForGame([&] { return (sub = x.Find("talven corner sub")) != 0 && !x.Grab(sub).px.empty(); }, 60000))
      << ReadFile(Log());
  // Window 0 has the keyboard, so the game runs while the other window is up.
  if (wm) {
    Xdo({"windowactivate", "--sync", std::to_string(w)});
  } else {
    Focus(w);
  }
  // Where the X server has the frames (without a window manager: the client
  // areas, inside the engine's frame).
  const int dx = wm ? 0 : 3, dy = wm ? 0 : 26;
  int x1 = 0, y1 = 0, x0 = 0, y0 = 0;
  auto placed = [&] {
    const bool corners = wm ? x.FrameCorner(sub, &x1, &y1) && x.FrameCorner(w, &x0, &y0)
                            : x.ClientOrigin(sub, &x1, &y1) && x.ClientOrigin(w, &x0, &y0);
    return corners && Read("where.txt") == "50,60 400,300\r\n" && x1 == 50 + dx && y1 == 60 + dy && x0 == 400 + dx &&
           y0 == 300 + dy;
  };
  EXPECT_TRUE(WaitForGame(placed, 30000))
      << "read back " << Read("where.txt") << "at " << x1 << "," << y1 << " and " << x0 << "," << y0;
  if (wm) {
    int cx = 0, cy = 0;
    ASSERT_TRUE(x.ClientOrigin(sub, &cx, &cy));
    EXPECT_NE(std::make_pair(cx, cy), std::make_pair(50, 60)) << "the window manager drew no frame";
  }
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAWindowManager, DesktopPlaceFrame, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Openbox" : "NoWindowManager");
                         });

// Under a window manager, window 0 goes to full screen and back three times:
// each time it comes back with its frame and client area where they were.
TEST_F(DesktopPlace, FullScreenRoundTripsKeepTheWindowWhereItWas) {
  if (!Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
  ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  Compile(
      "config width=320 height=240 caption=\"talven trips\" sound=0\n"
      "global int N\n"
      "label SYSTEM_START\n"
      "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
      "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\nwait frames=10\n"
      "screen keeprunning=1\n"
      "system func=15 t1=\"back0.txt\" t2=\"\"\n"
      "loop\n"
      "  wait frames=60\n"
      "  window window=0 screenmode=1\n"
      "  wait frames=30\n"
      "  window window=0 screenmode=0\n"
      "  let N += 1\n"
      "  wait frames=30\n"
      "  system func=15 t1=\"back\" + str(N) + \".txt\" t2=\"\"\n"
      "end\n");
  Start();
  const Window w = WaitForPicture("talven trips", kBackground);
  ASSERT_NE(w, 0u);
  Xdo({"windowactivate", "--sync", std::to_string(w)});
  int frame_x = 0, frame_y = 0, client_x = 0, client_y = 0;
  for (int trip = 0; trip <= 3; ++trip) {
    SCOPED_TRACE(trip);
    const std::string marker = "back" + std::to_string(trip) + ".txt";
    ASSERT_TRUE(WaitForGame([&] { return Exists(marker); }, 60000)) << "no " << marker << "\n" << ReadFile(Log());
    int fx = 0, fy = 0, cx = 0, cy = 0, width = 0, height = 0;
    auto read = [&] { return x.FrameCorner(w, &fx, &fy) && x.ClientOrigin(w, &cx, &cy) && x.Size(w, &width, &height); };
    if (trip == 0) {
      ASSERT_TRUE(read());
      frame_x = fx, frame_y = fy, client_x = cx, client_y = cy;
      EXPECT_NE(std::make_pair(cx, cy), std::make_pair(fx, fy)) << "the window manager drew no frame";
      continue;
    }
    // The window manager may still be drawing the frame again; a creep by the
    // frame's size would stay.
    WaitFor([&] { return read() && fx == frame_x && fy == frame_y && cx == client_x && cy == client_y; }, 5000);
    EXPECT_EQ(fx, frame_x);
    EXPECT_EQ(fy, frame_y);
    EXPECT_EQ(cx, client_x);
    EXPECT_EQ(cy, client_y);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
  }
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

// The picture under window 0's menu bar changes every frame; however often the
// window is looked at, the bar is there.
TEST_F(DesktopPlace, MenuBarIsInEveryPictureShown) {
  Compile(
      "config width=320 height=240 caption=\"talven bar\" sound=0\n"
      "global int FRAMES\n"
      "label SYSTEM_START\n"
      "menu path=\"bar/\" text=\"bar\" order=1\nmenu path=\"bar/file\" text=\"File\" order=1 id=101\n"
      "window window=0 menu=\"bar\"\n"
      "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
      "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\n"
      "screen keeprunning=1\n"
      "loop\n"
      "  let FRAMES += 1\n"
      "  cgedit a=\"bg\" fill=1 value=FRAMES * 8 % 256 x1=0 y1=0 x2=319 y2=47\n"
      "  wait frames=1\n"
      "end\n");
  Start();
  const Window w = WaitForPicture("talven bar", kBackground);
  ASSERT_NE(w, 0u);
  Focus(w);
  ASSERT_TRUE(WaitForGame([&] { return x.Grab(w, 300, 2, 1, 1).Count(kMenuPanel) == 1; }, 60000)) << "no menu bar";
  x.Grab(w).Keep("menu-bar");
  int missing = 0, looks = 0;
  for (; looks < 400 && !Ended(); ++looks) {
    // Right of the titles: the bar's bare ground.
    if (x.Grab(w, 300, 2, 1, 1).Count(kMenuPanel) != 1) ++missing;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  EXPECT_EQ(looks, 400);
  EXPECT_EQ(missing, 0) << "the bar was missing in " << missing << " of " << looks << " looks";
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

}  // namespace
