// The window layout command on an X server of each test's own, read from the
// X side: a window put on top keeps the keyboard where it was (so window 0
// stays active and the game runs on), a window minimised and hidden still
// reads as minimised, and a maximised window restored has its size back.
#include <algorithm>
#include <string>
#include <vector>

#include "desktop_x.h"
#include "test_support.h"

namespace {
using namespace desktop_x;

constexpr uint32_t kBackground = 0x102080;

const std::string kBackgroundLayer =
    "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
    "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\n";

// Waits (frame by frame) until window 0 is active: the screen command takes
// keep-running only then.
const std::string kUntilActive =
    "loop\n  windowquery window=0 active=1 result=A\n  if A == 1\n    break\n  end\n  wait frames=1\nend\n";

class DesktopLayout : public DesktopGame {
 protected:
  // Skips the test without openbox; the caller returns when it did.
  void StartWindowManagerIf(bool wm) {
    if (!wm) return;
    if (!Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
    ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  }
  // The place of the top-level window holding w (a window manager's frame, or
  // w) in the stacking order of the screen, bottom first; -1 when not found.
  int StackPlace(Window w) const {
    const WaitLimit limit = x.Talk();
    Display* d = XOpenDisplay(x.display.c_str());
    if (!d) return -1;
    Window root = DefaultRootWindow(d), top = w;
    for (int depth = 0; depth < 16; ++depth) {
      Window r = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(d, top, &r, &parent, &children, &count)) break;
      if (children) XFree(children);
      if (parent == root || parent == 0) break;
      top = parent;
    }
    int place = -1;
    Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, root, &r, &parent, &children, &count))
      for (unsigned i = 0; i < count; ++i)
        if (children[i] == top) place = static_cast<int>(i);
    if (children) XFree(children);
    XCloseDisplay(d);
    return place;
  }
};

class DesktopZOrder : public DesktopLayout, public ::testing::WithParamInterface<bool> {};

std::string WmName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "NoWindowManager"; }

// Window 1, put at the bottom, is brought on top by z-order 0 while window 0
// has the keyboard: window 1 goes above window 0, window 0 stays active, and
// the game (which does not keep running while window 0 is inactive) goes on.
TEST_P(DesktopZOrder, TopZOrderRaisesWithoutActivating) {
  const bool wm = GetParam();
  StartWindowManagerIf(wm);
  if (IsSkipped() || HasFatalFailure()) return;
  Compile(
      "config width=320 height=240 caption=\"talven zorder\" sound=0\n"
      "global int A\nglobal int A1\nglobal int ACTIVE\nglobal int AFTER\n"
      "label SYSTEM_START\n" +
      kBackgroundLayer +
      "window window=1 caption=\"talven zsub\" width=200 height=150 x=500 y=100\n"
      "window window=1 zorder=2\n"
      "system func=15 t1=\"opened.txt\" t2=\"\"\n"
      "loop\n"
      "  windowquery window=0 active=1 result=A\n"
      "  if AFTER == 0 && A == 1\n    let ACTIVE += 1\n  end\n"
      "  if AFTER == 0 && ACTIVE == 20\n"
      "    window window=1 zorder=0\n"
      "    let AFTER = 1\n"
      "    system func=15 t1=\"raised.txt\" t2=\"\"\n"
      "  end\n"
      "  if AFTER > 0\n    let AFTER += 1\n  end\n"
      "  if AFTER == 30\n"
      "    windowquery window=1 active=1 result=A1\n"
      "    system func=15 t1=\"after.txt\" t2=str(A) + \",\" + str(A1)\n"
      "  end\n"
      "  wait frames=1\n"
      "end\n");
  Start();
  const Window w0 = WaitForPicture("talven zorder", kBackground);
  ASSERT_NE(w0, 0u);
  ASSERT_TRUE(WaitForGame([&] { return Exists("opened.txt") && x.Find("talven zsub") != 0; }, 60000))
      << ReadFile(Log());
  const Window w1 = x.Find("talven zsub");
  // Window 0 gets the keyboard; window 1 is below it.
  Activate(w0, wm);
  ASSERT_TRUE(WaitFor([&] { return StackPlace(w1) >= 0 && StackPlace(w1) < StackPlace(w0); }, 20000))
      << "window 1 is not below window 0";
  ASSERT_TRUE(WaitForGame([&] { return Exists("raised.txt"); }, 60000)) << ReadFile(Log());
  EXPECT_TRUE(WaitFor([&] { return StackPlace(w1) > StackPlace(w0); }, 20000)) << "window 1 was not raised";
  ASSERT_TRUE(WaitForLine("after.txt", 30000)) << "the game stopped: window 0 lost the keyboard\n" << ReadFile(Log());
  EXPECT_EQ(Read("after.txt"), "1,0\r\n") << "window 0, window 1 active";
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

// Minimised (state 1) and minimised and hidden (state 2), window 1 reads as
// minimised; restored (state 0) it does not, and shows again. Only a window
// manager minimises a window.
TEST_F(DesktopLayout, MinimisedAndHiddenReadsMinimised) {
  StartWindowManagerIf(true);
  if (IsSkipped() || HasFatalFailure()) return;
  Compile(
      "config width=320 height=240 caption=\"talven min\" sound=0\n"
      "global int A\nglobal int M\nglobal int S\nglobal int STATES[4]\nglobal int EXPECT[4]\n"
      "label SYSTEM_START\n" +
      kBackgroundLayer + kUntilActive +
      "screen keeprunning=1\n"
      "window window=1 caption=\"talven minsub\" width=200 height=150 x=500 y=100\n"
      "let STATES[0] = 1\nlet STATES[1] = 0\nlet STATES[2] = 2\nlet STATES[3] = 0\n"
      "let EXPECT[0] = 1\nlet EXPECT[2] = 1\n"
      "wait frames=10\n"
      "loop 4\n"
      "  window window=1 state=STATES[S]\n"
      // Up to ten seconds for the desktop to carry it out.
      "  loop 600\n"
      "    wait frames=1\n"
      "    windowquery window=1 minimised=1 result=M\n"
      "    if M == EXPECT[S]\n      break\n    end\n"
      "  end\n"
      "  system func=15 t1=\"state\" + str(S) + \".txt\" t2=str(M)\n"
      "  let S += 1\n"
      "  wait frames=10\n"
      "end\n"
      "loop\nwait frames=1\nend\n");
  Start();
  const Window w0 = WaitForPicture("talven min", kBackground);
  ASSERT_NE(w0, 0u);
  Activate(w0, true);
  const char* const expected[] = {"1\r\n", "0\r\n", "1\r\n", "0\r\n"};
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    const std::string name = "state" + std::to_string(step) + ".txt";
    ASSERT_TRUE(WaitForLine(name)) << ReadFile(Log());
    EXPECT_EQ(Read(name), expected[step]);
  }
  // Restored, window 1 shows again.
  EXPECT_TRUE(WaitFor([&] { return !x.Grab(x.Find("talven minsub")).px.empty(); }, 20000));
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

// A 320 x 240 window with a sizing frame, maximised and restored twice by the
// layout command's maximise toggle under a window manager: each restore gives
// back the 320 x 240 client it had, as the X server has it.
TEST_F(DesktopLayout, MaximiseToggleRestoresTheSize) {
  StartWindowManagerIf(true);
  if (IsSkipped() || HasFatalFailure()) return;
  Compile(
      "config width=320 height=240 caption=\"talven max\" sound=0 resizable=1\n"
      "global int A\nglobal int MAX\nglobal int W\nglobal int H\nglobal int STEP\n"
      "label SYSTEM_START\n" +
      kBackgroundLayer + kUntilActive +
      "screen keeprunning=1\n"
      "loop 4\n"
      "  window window=0 maxtoggle=1\n"
      "  let STEP += 1\n"
      // Up to ten seconds for the desktop to carry it out.
      "  loop 600\n"
      "    wait frames=1\n"
      "    windowquery window=0 sizemode=1 result=MAX\n"
      "    if MAX == STEP % 2\n      break\n    end\n"
      "  end\n"
      "  wait frames=20\n"
      "  windowquery window=0 realwidth=1 result=W\n"
      "  windowquery window=0 realheight=1 result=H\n"
      "  system func=15 t1=\"toggle\" + str(STEP) + \".txt\" t2=str(MAX) + \",\" + str(W) + \"x\" + str(H)\n"
      "end\n"
      "loop\nwait frames=1\nend\n");
  Start();
  const Window w = WaitForPicture("talven max", kBackground);
  ASSERT_NE(w, 0u);
  Activate(w, true);
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    const std::string name = "toggle" + std::to_string(step) + ".txt";
    ASSERT_TRUE(WaitForLine(name)) << ReadFile(Log());
    if (step % 2 == 1) {
      EXPECT_EQ(Read(name).substr(0, 2), "1,");
      continue;
    }
    EXPECT_EQ(Read(name), "0,320x240\r\n");
    int width = 0, height = 0;
    EXPECT_TRUE(WaitFor([&] { return x.Size(w, &width, &height) && width == 320 && height == 240; }, 20000))
        << width << "x" << height;
  }
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

// A 1280 x 800 game on the 1024 x 768 screen, under a window manager: its
// window opens on the screen, frame and all, smaller than the picture at the
// picture's proportions, and the whole picture reaches the client's corners
// (red at the top left, green at the bottom right). The game reads the client
// size the X server has.
TEST_F(DesktopLayout, GameLargerThanTheScreenOpensOnItWhole) {
  StartWindowManagerIf(true);
  if (IsSkipped() || HasFatalFailure()) return;
  Compile(
      "config width=1280 height=800 caption=\"talven large\" sound=0\n"
      "global int W\nglobal int H\n"
      "label SYSTEM_START\n"
      "cg name=\"bg\" file=\"\" priority=1\n"
      "cgedit a=\"bg\" canvas=1 x2=1279 y2=799\n"
      "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=1279 y2=799\n"
      "cgedit a=\"bg\" fill=1 value=0xFF0000 x1=0 y1=0 x2=63 y2=63\n"
      "cgedit a=\"bg\" fill=1 value=0x00FF00 x1=1216 y1=736 x2=1279 y2=799\n"
      "wait frames=10\n"
      "windowquery window=0 realwidth=1 result=W\n"
      "windowquery window=0 realheight=1 result=H\n"
      "system func=15 t1=\"size.txt\" t2=str(W) + \"x\" + str(H)\n"
      "loop\nwait frames=1\nend\n");
  Start();
  const Window w = WaitForPicture("talven large", kBackground);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(WaitForLine("size.txt")) << ReadFile(Log());
  int cx = 0, cy = 0, fx = 0, fy = 0, width = 0, height = 0;
  ASSERT_TRUE(x.ClientOrigin(w, &cx, &cy) && x.FrameCorner(w, &fx, &fy) && x.Size(w, &width, &height));
  EXPECT_EQ(Read("size.txt"), std::to_string(width) + "x" + std::to_string(height) + "\r\n");
  EXPECT_GE(fx, 0);
  EXPECT_GE(fy, 0);
  EXPECT_GE(cx, 0);
  EXPECT_GE(cy, 0);
  EXPECT_LE(cx + width, 1024);
  EXPECT_LE(cy + height, 768);
  EXPECT_NEAR(height, width * 800 / 1280, 1) << width << "x" << height;
  const Shot s = x.Grab(w);
  s.Keep("large-game");
  ASSERT_EQ(s.width, width);
  EXPECT_EQ(s.At(1, 1), 0xFF0000u);
  EXPECT_EQ(s.At(width - 2, height - 2), 0x00FF00u);
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

// A resizable square game on the 1024 x 768 screen, wider than the picture's
// proportions, maximised by the layout command under a window manager: the
// window fills the screen's width with no size limit of the game's (the
// picture in the middle, black beside it). Restored (once the test has looked,
// and pressed A), it has its size and its limits back.
TEST_F(DesktopLayout, MaximisedWindowFillsTheWorkArea) {
  StartWindowManagerIf(true);
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string until_toggled =
      // Up to ten seconds for the desktop to carry out the toggle.
      "loop 600\n  wait frames=1\n  windowquery window=0 sizemode=1 result=MAX\n"
      "  if MAX == WANT\n    break\n  end\nend\n"
      "wait frames=20\n"
      "windowquery window=0 realwidth=1 result=W\n"
      "windowquery window=0 realheight=1 result=H\n";
  Compile(
      "config width=400 height=400 caption=\"talven square\" sound=0 resizable=1\n"
      "global int A\nglobal int MAX\nglobal int WANT\nglobal int W\nglobal int H\nsystem 319 int KEYAS\n"
      "label SYSTEM_START\n"
      "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=399 y2=399\n"
      "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=399 y2=399\n" +
      kUntilActive +
      "screen keeprunning=1\n"
      "let WANT = 1\nwindow window=0 maxtoggle=1\n" +
      until_toggled +
      "system func=15 t1=\"maximised.txt\" t2=str(MAX) + \",\" + str(W) + \"x\" + str(H)\n"
      "loop\n  wait frames=1\n  if KEYAS > 0\n    break\n  end\nend\n"
      "let WANT = 0\nwindow window=0 maxtoggle=1\n" +
      until_toggled +
      "system func=15 t1=\"restored.txt\" t2=str(MAX) + \",\" + str(W) + \"x\" + str(H)\n"
      "loop\nwait frames=1\nend\n");
  Start();
  const Window w = WaitForPicture("talven square", kBackground);
  ASSERT_NE(w, 0u);
  Activate(w, true);
  ASSERT_TRUE(WaitForLine("maximised.txt")) << ReadFile(Log());
  int width = 0, height = 0;
  EXPECT_TRUE(WaitFor([&] { return x.Size(w, &width, &height) && width == 1024; }, 20000)) << width << "x" << height;
  EXPECT_EQ(Read("maximised.txt"), "1," + std::to_string(width) + "x" + std::to_string(height) + "\r\n");
  const std::vector<std::string> state = x.AtomNames(w, "_NET_WM_STATE");
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_HORZ"), state.end());
  int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
  x.SizeLimits(w, &min_w, &min_h, &max_w, &max_h);
  EXPECT_TRUE(max_w == 0 || max_w >= 1024) << "maximum " << max_w << "x" << max_h;
  // The picture is fitted to the height, in the middle of the width.
  const Shot s = x.Grab(w);
  s.Keep("maximised-square");
  ASSERT_EQ(s.width, width);
  EXPECT_EQ(s.At(2, height / 2), 0u);
  EXPECT_EQ(s.At(width / 2, height / 2), kBackground);
  EXPECT_EQ(s.At(width - 3, height / 2), 0u);

  Xdo({"key", "--window", std::to_string(w), "a"});
  ASSERT_TRUE(WaitForLine("restored.txt")) << ReadFile(Log());
  EXPECT_EQ(Read("restored.txt"), "0,400x400\r\n");
  EXPECT_TRUE(WaitFor([&] { return x.Size(w, &width, &height) && width == 400 && height == 400; }, 20000))
      << width << "x" << height;
  // The largest square the 1024 x 768 screen holds is the player's limit again.
  x.SizeLimits(w, &min_w, &min_h, &max_w, &max_h);
  EXPECT_EQ(max_w, 768);
  EXPECT_EQ(max_h, 768);
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, DesktopZOrder, ::testing::Values(false, true), WmName);

}  // namespace
