// How window 0 comes onto the screen, on an X server of each test's own, with
// the frames on the main thread and on their own: where it opens under a
// window manager (resizable or not, a game smaller and larger than the
// screen), the size the screen command gives it, a show the desktop answers
// late or never, and a start together with the window manager. Each test
// bounds its own waits.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "desktop_x.h"
#include "test_support.h"

namespace {
using namespace desktop_x;

constexpr uint32_t kBackground = 0x102080;

// A game of the given logical size whose picture is its background, the
// commands then, and a loop without end (the test ends it).
std::string GameSource(int width, int height, const std::string& caption, int resizable, int frame_thread,
                       const std::string& then) {
  const std::string w = std::to_string(width - 1), h = std::to_string(height - 1);
  return "config width=" + std::to_string(width) + " height=" + std::to_string(height) + " caption=\"" + caption +
         "\" resizable=" + std::to_string(resizable) + " frame_thread=" + std::to_string(frame_thread) +
         " sound=0\n"
         "global int W\nglobal int H\n"
         "label SYSTEM_START\n"
         "cg name=\"bg\" file=\"\" priority=1\n"
         "cgedit a=\"bg\" canvas=1 x2=" +
         w + " y2=" + h + "\ncgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=" + w + " y2=" + h + "\n" + then +
         "loop\n  wait frames=1\nend\n";
}

class ThreadDesktopShow : public DesktopGame {
 protected:
  // The screen the X server has (before SetUp starts it).
  void SetUp() override {
    x.screen = screen_;
    DesktopGame::SetUp();
  }

  void StartWindowManagerOrSkip() {
    if (!Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
    ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  }

  // The window of this caption once it shows the game's background on the
  // screen, within the time (0: not by then).
  Window WaitForBackground(const std::string& caption, int timeout_ms) {
    Window w = 0;
    return WaitForGame([&] { return (w = x.Find(caption)) != 0 && x.Count(w, kBackground) > 0; }, timeout_ms) ? w : 0;
  }

  // Where the window stands: its frame's corner and outer size, its client size.
  struct Placed {
    int fx = 0, fy = 0, fw = 0, fh = 0, cw = 0, ch = 0;
  };
  Placed Place(Window w) const {
    Placed p;
    EXPECT_TRUE(x.FrameRect(w, &p.fx, &p.fy, &p.fw, &p.fh) && x.Size(w, &p.cw, &p.ch));
    return p;
  }
  // The frame lies on the screen, all of it.
  void ExpectOnScreen(const Placed& p, int screen_w, int screen_h) const {
    EXPECT_GE(p.fx, 0);
    EXPECT_GE(p.fy, 0);
    EXPECT_LE(p.fx + p.fw, screen_w) << "frame " << p.fx << "," << p.fy << " " << p.fw << "x" << p.fh;
    EXPECT_LE(p.fy + p.fh, screen_h) << "frame " << p.fx << "," << p.fy << " " << p.fw << "x" << p.fh;
  }

  // The next request to map a window of this title, within the time (0:
  // none), where the test's connection takes the map requests (TakeMaps).
  Window WaitForMapRequest(const std::string& title, int timeout_ms) {
    Window w = 0;
    WaitForGame(
        [&] {
          for (Window r = x.MapRequested(); r != 0 && !w; r = x.MapRequested())
            if (x.TitleOf(r) == title) w = r;
          return w != 0;
        },
        timeout_ms);
    return w;
  }

  std::string screen_ = "1024x768";
};

// ---- Where window 0 opens ------------------------------------------------------------------

// A window opens centred on the work area by its client (whose size is the
// game's, or where that and the frame do not fit, the largest at the
// picture's proportions that does), its frame kept inside the area: a
// resizable one where a non-resizable one of the same client opens.
struct OpenCase {
  int screen_w, screen_h, game_w, game_h, resizable;
  int frame_x, frame_y, client_w, client_h;
  int frame_thread;
};

std::string OpenName(const ::testing::TestParamInfo<OpenCase>& info) {
  const OpenCase& c = info.param;
  return "Screen" + std::to_string(c.screen_w) + "Game" + std::to_string(c.game_w) + "x" + std::to_string(c.game_h) +
         (c.resizable ? "Resizable" : "Fixed") + "FrameThread" + std::to_string(c.frame_thread);
}

void PrintTo(const OpenCase& c, std::ostream* os) { *os << OpenName(::testing::TestParamInfo<OpenCase>(c, 0)); }

class ThreadDesktopOpen : public ThreadDesktopShow, public ::testing::WithParamInterface<OpenCase> {
 protected:
  void SetUp() override {
    screen_ = std::to_string(GetParam().screen_w) + "x" + std::to_string(GetParam().screen_h);
    ThreadDesktopShow::SetUp();
  }
};

TEST_P(ThreadDesktopOpen, CentredByItsClientWithTheFrameOnTheScreen) {
  StartWindowManagerOrSkip();
  if (IsSkipped() || HasFatalFailure()) return;
  const OpenCase& c = GetParam();
  Compile(GameSource(c.game_w, c.game_h, "talven open", c.resizable, c.frame_thread,
                     "wait frames=10\nsystem func=15 t1=\"ready.txt\" t2=\"\"\n"));
  Start();
  const Window w = WaitForBackground("talven open", 60000);
  ASSERT_NE(w, 0u) << ReadFile(Log());
  ASSERT_TRUE(WaitForLine("ready.txt")) << ReadFile(Log());
  const Placed p = Place(w);
  EXPECT_EQ(p.fx, c.frame_x);
  EXPECT_EQ(p.fy, c.frame_y);
  EXPECT_EQ(p.cw, c.client_w);
  EXPECT_EQ(p.ch, c.client_h);
  ExpectOnScreen(p, c.screen_w, c.screen_h);
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

// The frame's corner: the work area's centre less half the client, held so
// that the frame the engine reckons with (8 pixels a side and a 23-pixel
// caption for a sizing frame, 3 for a fixed one) stays inside the screen.
std::vector<OpenCase> OpenCases() {
  const std::vector<OpenCase> rows = {
      {1366, 768, 640, 480, 1, 363, 144, 640, 480, 0},  {1366, 768, 640, 480, 0, 363, 144, 640, 480, 0},
      {1366, 768, 1920, 1080, 1, 35, 0, 1296, 729, 0},  {1024, 768, 640, 480, 1, 192, 144, 640, 480, 0},
      {1024, 768, 1920, 1080, 1, 0, 101, 1008, 567, 0},
  };
  std::vector<OpenCase> out;
  for (int frame_thread : {0, 1})
    for (OpenCase c : rows) {
      c.frame_thread = frame_thread;
      out.push_back(c);
    }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadDesktopOpen, ::testing::ValuesIn(OpenCases()), OpenName);

// ---- The screen command's new size ----------------------------------------------------------

// A 640 x 480 game takes a new logical size with the screen command: its
// client is the fit of that size within the work area beside the frame, as
// the game reads it and the X server has it, and stays so after the size
// message that follows.
struct RefitCase {
  int screen_w, screen_h, resizable, logical_w, logical_h, client_w, client_h;
  int frame_thread;
};

std::string RefitName(const ::testing::TestParamInfo<RefitCase>& info) {
  const RefitCase& c = info.param;
  return "Screen" + std::to_string(c.screen_w) + "To" + std::to_string(c.logical_w) + "x" +
         std::to_string(c.logical_h) + (c.resizable ? "Resizable" : "Fixed") + "FrameThread" +
         std::to_string(c.frame_thread);
}

void PrintTo(const RefitCase& c, std::ostream* os) { *os << RefitName(::testing::TestParamInfo<RefitCase>(c, 0)); }

class ThreadDesktopRefit : public ThreadDesktopShow, public ::testing::WithParamInterface<RefitCase> {
 protected:
  void SetUp() override {
    screen_ = std::to_string(GetParam().screen_w) + "x" + std::to_string(GetParam().screen_h);
    ThreadDesktopShow::SetUp();
  }
};

TEST_P(ThreadDesktopRefit, NewSizeIsTheFitWithinTheWorkArea) {
  StartWindowManagerOrSkip();
  if (IsSkipped() || HasFatalFailure()) return;
  const RefitCase& c = GetParam();
  // The size is read once the window has taken it and a while after.
  Compile(GameSource(640, 480, "talven refit", c.resizable, c.frame_thread,
                     "wait frames=10\nscreen width=" + std::to_string(c.logical_w) +
                         " height=" + std::to_string(c.logical_h) +
                         "\nloop 600\n  wait frames=1\n  windowquery window=0 realwidth=1 result=W\n"
                         "  if W != 640\n    break\n  end\nend\n"
                         "wait frames=30\n"
                         "windowquery window=0 realwidth=1 result=W\nwindowquery window=0 realheight=1 result=H\n"
                         "system func=15 t1=\"size.txt\" t2=str(W) + \"x\" + str(H)\n"));
  Start();
  const Window w = WaitForBackground("talven refit", 60000);
  ASSERT_NE(w, 0u) << ReadFile(Log());
  ASSERT_TRUE(WaitForLine("size.txt")) << ReadFile(Log());
  const std::string want = std::to_string(c.client_w) + "x" + std::to_string(c.client_h);
  EXPECT_EQ(Read("size.txt"), want + "\r\n");
  Placed p;
  EXPECT_TRUE(WaitFor(
      [&] {
        p = Place(w);
        return p.cw == c.client_w && p.ch == c.client_h;
      },
      10000))
      << p.cw << "x" << p.ch;
  ExpectOnScreen(p, c.screen_w, c.screen_h);
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

// The fit: the largest client at the new size's proportions within the work
// area less the frame the engine reckons with (3 pixels a side and a
// 23-pixel caption fixed, 8 a side sizing), the other side rounded.
std::vector<RefitCase> RefitCases() {
  const std::vector<RefitCase> rows = {
      {1024, 768, 0, 1600, 900, 1018, 573, 0},
      {1366, 768, 0, 800, 1200, 493, 739, 0},
      {1024, 768, 1, 1040, 340, 1008, 330, 0},
  };
  std::vector<RefitCase> out;
  for (int frame_thread : {0, 1})
    for (RefitCase c : rows) {
      c.frame_thread = frame_thread;
      out.push_back(c);
    }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadDesktopRefit, ::testing::ValuesIn(RefitCases()), RefitName);

// ---- A show the desktop answers late, or never ----------------------------------------------

// The test's own connection stands in for a window manager that takes every
// map request and carries out only those it is told to (as one that is
// starting leaves a request unread). The game's frames go on while its
// window waits to be shown; a request left unanswered is made again; a
// window mapped at the second request shows its picture; and a quit signal
// ends the game either way.
struct LateCase {
  bool map_at_second_request;
  int frame_thread;
};

std::string LateName(const ::testing::TestParamInfo<LateCase>& info) {
  return std::string(info.param.map_at_second_request ? "MappedAtTheSecondRequest" : "NeverMapped") + "FrameThread" +
         std::to_string(info.param.frame_thread);
}

void PrintTo(const LateCase& c, std::ostream* os) { *os << LateName(::testing::TestParamInfo<LateCase>(c, 0)); }

class ThreadDesktopLateShow : public ThreadDesktopShow, public ::testing::WithParamInterface<LateCase> {};

TEST_P(ThreadDesktopLateShow, FramesGoOnAndTheRequestIsMadeAgain) {
  const LateCase& c = GetParam();
  const std::string caption = "talven late " + std::to_string(c.frame_thread);
  Compile(GameSource(320, 240, caption, 0, c.frame_thread, "wait frames=30\nsystem func=15 t1=\"ran.txt\" t2=\"\"\n"));
  x.TakeMaps();
  Start();
  const Window w = WaitForMapRequest(caption, 60000);
  ASSERT_NE(w, 0u) << "no map request\n" << ReadFile(Log());
  // Not mapped, the game's frames run.
  ASSERT_TRUE(WaitForLine("ran.txt", 20000)) << "the frames stopped at the show\n" << ReadFile(Log());
  EXPECT_TRUE(x.Grab(w).px.empty()) << "mapped without the window manager";
  // Nobody answered: the engine asks again.
  ASSERT_EQ(WaitForMapRequest(caption, 20000), w) << "not asked again\n" << ReadFile(Log());
  if (c.map_at_second_request) {
    x.Map(w);
    EXPECT_NE(WaitForBackground(caption, 30000), 0u) << "mapped, the window shows no picture\n" << ReadFile(Log());
  } else {
    EXPECT_EQ(WaitForMapRequest(caption, 20000), w) << "not asked a third time\n" << ReadFile(Log());
  }
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(BothWays, ThreadDesktopLateShow,
                         ::testing::Values(LateCase{true, 0}, LateCase{true, 1}, LateCase{false, 0},
                                           LateCase{false, 1}),
                         LateName);

// SDL makes a window anew at the first picture of its OpenGL surface path
// (asked for here through its hint), where it believes the client stands.
// When that comes while the window's show waits for a window manager, the
// request made again is for the new window, which must stand where its
// frame's corner is to go, as the first one did: the manager frames it where
// it stands. The test's connection stands in for a window manager that
// carries out moves as they come and maps only when told to.
class ThreadDesktopMadeAnew : public ThreadDesktopShow, public ::testing::WithParamInterface<int> {};

TEST_P(ThreadDesktopMadeAnew, WhileItsShowWaitsTheNewWindowStandsAtItsFramesCorner) {
  const int frame_thread = GetParam();
  const std::string caption = "talven anew " + std::to_string(frame_thread);
  Compile(GameSource(320, 240, caption, 0, frame_thread, ""));
  x.TakeMaps(true);
  Start({"SDL_FRAMEBUFFER_ACCELERATION=1"});
  // The frame's corner: the work area's centre less half the client.
  const int corner_x = (1024 - 320) / 2, corner_y = (768 - 240) / 2;
  // Every request to map the game's window finds it at the corner, the first
  // window's (which may be gone before its request is read) and the new
  // one's, asked for again while the frames go on. By the third request the
  // first picture has long been made (where it came before the first show,
  // every request is the new window's).
  std::vector<Window> asked;
  int requests = 0;
  const bool asked_thrice = WaitForGame(
      [&] {
        for (Window r = x.MapRequested(); r != 0; r = x.MapRequested()) {
          int at_x = 0, at_y = 0;
          if (!x.ClientOrigin(r, &at_x, &at_y)) {
            ++requests;  // made anew before its request was read
            continue;
          }
          if (x.TitleOf(r) != caption) continue;
          ++requests;
          EXPECT_EQ(at_x, corner_x) << "window " << r;
          EXPECT_EQ(at_y, corner_y) << "window " << r;
          if (std::find(asked.begin(), asked.end(), r) == asked.end()) asked.push_back(r);
        }
        return requests >= 3 && !asked.empty();
      },
      30000);
  ASSERT_TRUE(asked_thrice) << "the map was not asked for again\n" << ReadFile(Log());
  x.Map(asked.back());
  EXPECT_NE(WaitForBackground(caption, 30000), 0u) << ReadFile(Log());
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, ThreadDesktopMadeAnew, ::testing::Values(0, 1));

// ---- Started together with the window manager -------------------------------------------------

// The engine and openbox start together (a session's autostart, a cabinet
// that boots into the game), the engine a little before or after the window
// manager, start after start: openbox reads the events that reach it while it
// starts into a queue of its own and leaves them there until the server sends
// it something new, so a map requested in those milliseconds goes unanswered
// on a quiet desktop. Every start shows the game's window with its picture,
// and a quit signal ends the game.
struct TogetherCase {
  int screen_w, screen_h, frame_thread;
};

std::string TogetherName(const ::testing::TestParamInfo<TogetherCase>& info) {
  return "Screen" + std::to_string(info.param.screen_w) + "FrameThread" + std::to_string(info.param.frame_thread);
}

void PrintTo(const TogetherCase& c, std::ostream* os) {
  *os << TogetherName(::testing::TestParamInfo<TogetherCase>(c, 0));
}

class ThreadDesktopStartTogether : public ThreadDesktopShow, public ::testing::WithParamInterface<TogetherCase> {
 protected:
  void SetUp() override {
    screen_ = std::to_string(GetParam().screen_w) + "x" + std::to_string(GetParam().screen_h);
    ThreadDesktopShow::SetUp();
  }
  void TearDown() override {
    EndWindowManager();
    ThreadDesktopShow::TearDown();
  }
  void EndWindowManager() {
    if (wm_ <= 0) return;
    kill(wm_, SIGTERM);
    if (WaitProgram(wm_, 10000) == -1) {
      kill(wm_, SIGKILL);
      WaitProgram(wm_, 10000);
    }
    wm_ = -1;
  }
  int wm_ = -1;
};

TEST_P(ThreadDesktopStartTogether, EveryStartShowsTheWindow) {
  if (!Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
  const TogetherCase& c = GetParam();
  const std::string caption = "talven together";
  Compile(GameSource(320, 240, caption, 0, c.frame_thread, ""));
  // The engine shows its window some 50 ms after it starts, openbox reads its
  // events some 40 ms after it starts (less on a quiet machine, more on a
  // busy one): the starts are spread around that.
  for (int lead_ms = -60; lead_ms <= 40; lead_ms += 5) {
    SCOPED_TRACE("the engine starts " + std::to_string(lead_ms) + " ms after the window manager");
    status = -1;
    const auto pause = std::chrono::milliseconds(lead_ms < 0 ? -lead_ms : lead_ms);
    if (lead_ms < 0) {
      Start();
      std::this_thread::sleep_for(pause);
    }
    wm_ = StartProgram({kOpenbox, "--sm-disable"}, {"DISPLAY=" + x.display});
    ASSERT_GT(wm_, 0);
    if (lead_ms >= 0) {
      std::this_thread::sleep_for(pause);
      Start();
    }
    ASSERT_NE(WaitForBackground(caption, 30000), 0u) << "the window was not shown\n" << ReadFile(Log());
    ASSERT_EQ(Quit(30000), 0) << ReadFile(Log());
    ExpectNoThreadReport();
    EndWindowManager();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadDesktopStartTogether,
                         ::testing::Values(TogetherCase{1024, 768, 0}, TogetherCase{1024, 768, 1},
                                           TogetherCase{1366, 768, 0}, TogetherCase{1366, 768, 1}),
                         TogetherName);

}  // namespace
