// The real engine on an X server with its frames on their own thread: a player's
// mouse and keys, the modal loops that take typed text (the free-text dialog of
// the system command, the input dialog, a popup menu), full screen and back, a
// new logical size, the cursor, sound and both kinds of movie, and a quit signal.
// Each test starts an X server of its own, so that the keys it types reach its
// engine and no other test's window. The ThreadSanitizer stage of ./test.sh runs
// these tests with the engine built for it: no report may appear.
#include <dirent.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_x.h"
#include "test_support.h"

namespace {
using namespace desktop_x;

const char* const kFfmpeg = "/usr/bin/ffmpeg";

// The colours the checks look for: the game's background, the white of the
// free-text dialog's box, the shadow of the drawn popup and input dialog, and
// the title bar of the input dialog.
constexpr uint32_t kBackground = 0x102080;
constexpr uint32_t kDialogWhite = 0xFFFFFF;
constexpr uint32_t kShadow = 0x606060;
constexpr uint32_t kTitleBar = 0x3070C0;

class ThreadDesktop : public DesktopGame {
 protected:
  Window WaitForWindow(const std::string& caption) {
    Window w = 0;
    EXPECT_TRUE(WaitForGame([&] { return (w = x.Find(caption)) != 0 && x.Count(w, kBackground) > 0; }, 60000))
        << "no window " << caption << "\n"
        << ReadFile(Log());
    return w;
  }

  // Waits for the marker file the game writes just before it opens a modal
  // loop, then until the window shows the loop's picture (then it takes keys).
  void WaitForModal(const std::string& marker, const std::function<bool()>& drawn) {
    ASSERT_TRUE(WaitForGame([&] { return Exists(marker); }, 60000)) << "no " << marker << "\n" << ReadFile(Log());
    ASSERT_TRUE(WaitForGame(drawn, 60000)) << "nothing drawn after " << marker;
  }
  // The free-text dialog's white box across the middle of the picture (the
  // input dialog, whose edit field lies there too, gone).
  bool TextDialogShown(Window w) const {
    return x.Count(w, kDialogWhite, 0.45, 0.55) >= 200 && x.Count(w, kTitleBar) < 1000;
  }
};

// ---- The free-text dialog ------------------------------------------------------------------

// Written "abc" first, which starts selected as a dialog's field does: the
// player types "de" over it, rubs one out with Backspace and ends with Enter
// (OK); a second dialog is ended with Escape (Cancel).
std::string DialogGame(int frame_thread) {
  return "config width=320 height=240 caption=\"talven dialog " + std::to_string(frame_thread) +
         "\" frame_thread=" + std::to_string(frame_thread) +
         " sound=0\n"
         "global int R\nglobal int R2\nglobal text T\n"
         "label SYSTEM_START\n"
         "cg name=\"bg\" file=\"\" priority=1\n"
         "cgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
         "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\n"
         "wait frames=2\n"
         "system func=15 t1=\"first.txt\" t2=\"\"\n"
         "system func=10201 t1=\"abc\" result=R\n"
         "system func=10205 result=T\n"
         "system func=15 t1=\"answer.txt\" t2=T + \"|\" + str(R)\n"
         "wait frames=30\n"
         "system func=15 t1=\"second.txt\" t2=\"\"\n"
         "system func=10201 t1=\"zz\" result=R2\n"
         "system func=15 t1=\"cancel.txt\" t2=str(R2)\n"
         "halt\n";
}

class ThreadDesktopDialog : public ThreadDesktop, public ::testing::WithParamInterface<int> {};

TEST_P(ThreadDesktopDialog, TypedTextComesBack) {
  const int frame_thread = GetParam();
  Compile(DialogGame(frame_thread));
  Start();
  const Window w = WaitForWindow("talven dialog " + std::to_string(frame_thread));
  ASSERT_NE(w, 0u);
  Focus(w);
  WaitForModal("first.txt", [&] { return TextDialogShown(w); });
  Xdo({"type", "--delay", "30", "de"});
  Xdo({"key", "BackSpace", "Return"});
  ASSERT_TRUE(WaitForGame([&] { return Exists("answer.txt"); }, 30000)) << ReadFile(Log());
  EXPECT_EQ(Read("answer.txt"), "d|1\r\n");
  WaitForModal("second.txt", [&] { return TextDialogShown(w); });
  Xdo({"type", "--delay", "30", "q"});
  Xdo({"key", "Escape"});
  // The game ends itself after the second answer.
  EXPECT_EQ(WaitEnd(30000), 0) << ReadFile(Log());
  EXPECT_EQ(Read("cancel.txt"), "0\r\n");
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, ThreadDesktopDialog, ::testing::Values(0, 1));

// ---- The input dialog --------------------------------------------------------------------------

// The input dialog's text starts selected: typed text replaces it. The
// window's close button over the dialog asks the quit question; after No the
// dialog is drawn again at once, the pointer never moving.
class ThreadDesktopInputDialog : public ThreadDesktop, public ::testing::WithParamInterface<int> {};

TEST_P(ThreadDesktopInputDialog, ComesBackAfterTheQuitQuestionAndTypingReplacesItsText) {
  const int frame_thread = GetParam();
  const std::string caption = "talven input " + std::to_string(frame_thread);
  Compile("config width=320 height=240 caption=\"" + caption + "\" frame_thread=" + std::to_string(frame_thread) +
          " sound=0\nglobal text T\nlabel SYSTEM_START\n"
          "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
          "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\nwait frames=2\n"
          "system func=15 t1=\"open.txt\" t2=\"\"\n"
          "dialog caption=\"Input\" text=\"Name\" input=\"abc\" inputmode=1 result=T\n"
          "system func=15 t1=\"answer.txt\" t2=T\nhalt\n");
  // The pointer lies beside every window and stays there.
  Xdo({"mousemove", "--sync", "1", "1"});
  Start();
  const Window w = WaitForWindow(caption);
  ASSERT_NE(w, 0u);
  WaitForModal("open.txt", [&] { return x.Count(w, kTitleBar) >= 5000; });
  const int title_bar = x.Count(w, kTitleBar);
  x.Close(w);
  Window box = 0;
  ASSERT_TRUE(WaitForGame([&] { return (box = x.Find(caption, w)) != 0 && !x.Grab(box).px.empty(); }, 30000))
      << "no quit question\n"
      << ReadFile(Log());
  Focus(box);
  Xdo({"key", "n"});
  ASSERT_TRUE(WaitFor([&] { return x.Find(caption, w) == 0; }, 30000)) << "the question stayed";
  EXPECT_TRUE(WaitForGame([&] { return x.Count(w, kTitleBar) == title_bar; }, 10000))
      << "the dialog was not drawn again: " << x.Count(w, kTitleBar) << " of " << title_bar << " pixels";
  x.Grab(w).Keep("input-after-no-" + std::to_string(frame_thread));
  Focus(w);
  Xdo({"type", "--delay", "30", "xy"});
  Xdo({"key", "BackSpace", "Return"});
  EXPECT_EQ(WaitEnd(30000), 0) << ReadFile(Log());
  EXPECT_EQ(Read("answer.txt"), "x\r\n");
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, ThreadDesktopInputDialog, ::testing::Values(0, 1));

// ---- A quit signal while a modal loop waits for the player ---------------------------------

enum class Modal { kTextDialog, kInputDialog, kPopup };
struct ModalCase {
  Modal modal;
  int frame_thread;
};

std::string ModalCaseName(const ::testing::TestParamInfo<ModalCase>& info) {
  static const char* const kNames[] = {"TextDialog", "InputDialog", "Popup"};
  return std::string(kNames[static_cast<int>(info.param.modal)]) + "FrameThread" +
         std::to_string(info.param.frame_thread);
}

class ThreadDesktopModalQuit : public ThreadDesktop, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(ThreadDesktopModalQuit, QuitSignalEndsTheLoopAndTheEngine) {
  const ModalCase c = GetParam();
  const std::string caption =
      "talven modal " + std::to_string(static_cast<int>(c.modal)) + std::to_string(c.frame_thread);
  const char* open = c.modal == Modal::kTextDialog ? "system func=10201 t1=\"abc\" result=R\n"
                     : c.modal == Modal::kInputDialog
                         ? "dialog caption=\"Input\" text=\"Name\" input=\"\" inputmode=1 result=T\n"
                         : "menushow path=\"pop/\" show=1\n";
  Compile("config width=320 height=240 caption=\"" + caption + "\" frame_thread=" + std::to_string(c.frame_thread) +
          " sound=0\nglobal int R\nglobal text T\nlabel SYSTEM_START\n"
          "menu path=\"pop/\" text=\"pop\" order=1\nmenu path=\"pop/take\" text=\"Take\" order=1 id=201\n"
          "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
          "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\nwait frames=2\n"
          "system func=15 t1=\"open.txt\" t2=\"\"\n" +
          std::string(open) + "loop\nwait frames=1\nend\n");
  Start();
  const Window w = WaitForWindow(caption);
  ASSERT_NE(w, 0u);
  WaitForModal("open.txt", [&] {
    switch (c.modal) {
      case Modal::kTextDialog: return TextDialogShown(w);
      case Modal::kInputDialog: return x.Count(w, kTitleBar) >= 5000;
      default: return x.Count(w, kShadow) >= 200;
    }
  });
  EXPECT_EQ(Quit(20000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(EveryLoop, ThreadDesktopModalQuit,
                         ::testing::Values(ModalCase{Modal::kTextDialog, 0}, ModalCase{Modal::kTextDialog, 1},
                                           ModalCase{Modal::kInputDialog, 0}, ModalCase{Modal::kInputDialog, 1},
                                           ModalCase{Modal::kPopup, 0}, ModalCase{Modal::kPopup, 1}),
                         ModalCaseName);

// ---- A sizing frame and a maximise in one frame -----------------------------------------------

// A 320 x 240 game without a sizing frame is made resizable and maximised by
// two layout commands of one frame, under a window manager; restored, its
// client is 320 x 240 again, as the game and the X server read it.
class ThreadDesktopMaximise : public ThreadDesktop, public ::testing::WithParamInterface<int> {};

TEST_P(ThreadDesktopMaximise, ResizableAndMaximiseInOneFrameRestoreTheSize) {
  if (!Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
  ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  const int frame_thread = GetParam();
  const std::string caption = "talven maxframe " + std::to_string(frame_thread);
  Compile("config width=320 height=240 caption=\"" + caption + "\" frame_thread=" + std::to_string(frame_thread) +
          " sound=0\n"
          "global int A\nglobal int MAX\nglobal int W\nglobal int H\n"
          "label SYSTEM_START\n"
          "cg name=\"bg\" file=\"\" priority=1\n"
          "cgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
          "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\n"
          "loop\n  windowquery window=0 active=1 result=A\n  if A == 1\n    break\n  end\n  wait frames=1\nend\n"
          "screen keeprunning=1\n"
          "wait frames=10\n"
          "window window=0 resizable=1\n"
          "window window=0 maxtoggle=1\n"
          // Up to ten seconds each for the desktop to carry out the maximise and the restore.
          "loop 600\n  wait frames=1\n  windowquery window=0 sizemode=1 result=MAX\n"
          "  if MAX == 1\n    break\n  end\nend\n"
          "wait frames=20\n"
          "window window=0 maxtoggle=1\n"
          "loop 600\n  wait frames=1\n  windowquery window=0 sizemode=1 result=MAX\n"
          "  if MAX == 0\n    break\n  end\nend\n"
          "wait frames=20\n"
          "windowquery window=0 realwidth=1 result=W\n"
          "windowquery window=0 realheight=1 result=H\n"
          "system func=15 t1=\"restored.txt\" t2=str(MAX) + \",\" + str(W) + \"x\" + str(H)\n"
          "loop\n  wait frames=1\nend\n");
  Start();
  const Window w = WaitForWindow(caption);
  ASSERT_NE(w, 0u);
  Activate(w, true);
  ASSERT_TRUE(WaitForLine("restored.txt")) << ReadFile(Log());
  EXPECT_EQ(Read("restored.txt"), "0,320x240\r\n");
  int width = 0, height = 0;
  EXPECT_TRUE(WaitFor([&] { return x.Size(w, &width, &height) && width == 320 && height == 240; }, 20000))
      << width << "x" << height;
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, ThreadDesktopMaximise, ::testing::Values(0, 1));

// ---- A logical size that outgrows the screen -----------------------------------------------------

// A 640 x 480 game on the 1024 x 768 screen takes the logical size 1280 x 800
// with the screen command and shows a layer set of that size, under a window
// manager: its window stays on the screen, frame and all, at the picture's
// proportions, and the whole picture reaches the client's corners (red at the
// top left, green at the bottom right). The game reads its logical size and
// the client the X server has.
class ThreadDesktopGrow : public ThreadDesktop, public ::testing::WithParamInterface<int> {};

TEST_P(ThreadDesktopGrow, ScreenCommandPastTheScreenKeepsTheWindowOnIt) {
  if (!Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
  ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  const int frame_thread = GetParam();
  const std::string caption = "talven grow " + std::to_string(frame_thread);
  Compile("config width=640 height=480 caption=\"" + caption + "\" frame_thread=" + std::to_string(frame_thread) +
          " sound=0\n"
          "global int LW\nglobal int LH\nglobal int W\nglobal int H\n"
          "label SYSTEM_START\n"
          "cg name=\"big/\" width=1280 height=800 priority=1\n"
          "cg name=\"big/bg\" file=\"\" priority=1\n"
          "cgedit a=\"big/bg\" canvas=1 x2=1279 y2=799\n"
          "cgedit a=\"big/bg\" fill=1 value=0x102080 x1=0 y1=0 x2=1279 y2=799\n"
          "cgedit a=\"big/bg\" fill=1 value=0xFF0000 x1=0 y1=0 x2=63 y2=63\n"
          "cgedit a=\"big/bg\" fill=1 value=0x00FF00 x1=1216 y1=736 x2=1279 y2=799\n"
          "wait frames=10\n"
          "screen width=1280 height=800\n"
          "window window=0 layers=\"big\"\n"
          "wait frames=30\n"
          "windowquery window=0 width=1 result=LW\n"
          "windowquery window=0 height=1 result=LH\n"
          "windowquery window=0 realwidth=1 result=W\n"
          "windowquery window=0 realheight=1 result=H\n"
          "system func=15 t1=\"size.txt\" t2=str(LW) + \"x\" + str(LH) + \",\" + str(W) + \"x\" + str(H)\n"
          "loop\n  wait frames=1\nend\n");
  Start();
  const Window w = WaitForWindow(caption);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(WaitForLine("size.txt")) << ReadFile(Log());
  int width = 0, height = 0;
  ASSERT_TRUE(x.Size(w, &width, &height));
  EXPECT_EQ(Read("size.txt"), "1280x800," + std::to_string(width) + "x" + std::to_string(height) + "\r\n");
  EXPECT_NEAR(height, width * 800 / 1280, 1) << width << "x" << height;
  int cx = 0, cy = 0, fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(x.ClientOrigin(w, &cx, &cy) && x.FrameRect(w, &fx, &fy, &fw, &fh));
  EXPECT_GE(fx, 0);
  EXPECT_GE(fy, 0);
  EXPECT_LE(fx + fw, 1024) << "frame " << fx << "," << fy << " " << fw << "x" << fh;
  EXPECT_LE(fy + fh, 768) << "frame " << fx << "," << fy << " " << fw << "x" << fh;
  EXPECT_GE(cx, 0);
  EXPECT_GE(cy, 0);
  EXPECT_LE(cx + width, 1024);
  EXPECT_LE(cy + height, 768);
  const Shot s = x.Grab(w);
  s.Keep("grown-game-" + std::to_string(frame_thread));
  ASSERT_EQ(s.width, width);
  EXPECT_EQ(s.At(1, 1), 0xFF0000u);
  EXPECT_EQ(s.At(width - 2, height - 2), 0x00FF00u);
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, ThreadDesktopGrow, ::testing::Values(0, 1));

// ---- A whole game -----------------------------------------------------------------------------

// The game goes through its phases, each announced by a file: the player's
// input (it waits until it has seen a move, a left click, the wheel and the A
// key), full screen and back with the mouse moving, a new logical size and back,
// running on while inactive (switched on and off), a window movie, the cursor,
// the edit box (the player types into it), the drawn popup (the player takes
// its item with the keys), the input dialog and the free-text dialog (both
// answered by typed keys), and goes on until the quit signal. Sound and a
// Theora movie play throughout, and a patch of the background is edited every
// frame. At the end the window loses the keyboard for a while.
const char* const kWholeGame =
    R"(config width=320 height=240 caption="talven thread game" frame_thread=1 sound=1 sounds=wav
global int FRAMES
global int PHASE
global int WAITED
global int R
global text T
global text IN
global text EDIT
global int GAP
system 1 int NOW[5]
system 132 int MENUCMD
system 133 int MX
system 138 int MY
system 282 int LEFTS
system 285 int WHEELS
system 287 int MOVES
system 319 int KEYAS
label SYSTEM_START
cg name="bg" file="" priority=1
cgedit a="bg" canvas=1 x2=319 y2=239
cgedit a="bg" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239
cg name="screen" file="" priority=5 x=256 y=192
cgedit a="screen" canvas=1 x2=63 y2=47
theora name="screen" file="movie/screen.ogv"
sound path="tune" file="sound/tune" loops=0 level=200 play=1 fade=200
menu path="pop/" text="pop" order=1
menu path="pop/take" text="Take" order=1 id=201
cursor mode=2 shape=11
let PHASE = 1
system func=15 t1="input.txt" t2=""
loop
  let FRAMES += 1
  cgedit a="bg" fill=1 value=FRAMES * 4 % 256 x1=0 y1=0 x2=15 y2=15
  if FRAMES % 90 == 0
    theora name="screen" file="movie/screen.ogv"
  end
  if PHASE == 1 && LEFTS > 0 && WHEELS > 0 && MOVES > 0 && KEYAS > 0
    system func=15 t1="seen.txt" t2=str(MX) + "," + str(MY)
    let PHASE = 2
    let WAITED = 0
    window window=0 screenmode=1
  end
  if PHASE == 2
    let WAITED += 1
    if WAITED == 40
      window window=0 screenmode=0
    end
    if WAITED == 50
      screen keeprunning=1
    end
    if WAITED == 60
      screen width=400 height=300
      cursor x=100 y=80
    end
    if WAITED == 80
      screen width=320 height=240
      cursor mode=1 delay=100 shape=1
      movie file="movie/intro.mpg" play=1 x=0 y=0 w=64 h=48 volume=100
      system func=10102 t1="edit" n1=8 n2=200 n3=120 n4=24
      system func=20005
      system func=10104 t1="box"
      system func=15 t1="edit.txt" t2=""
    end
    if WAITED > 80
      system func=10105 result=EDIT
    end
    if WAITED > 80 && EDIT == "boxes"
      screen keeprunning=0
      system func=20006
      let PHASE = 3
      system func=15 t1="popup.txt" t2=""
      menushow path="pop/" show=1
    end
  end
  if PHASE == 3 && MENUCMD == 201
    let PHASE = 4
    system func=15 t1="input-dialog.txt" t2=""
    dialog caption="Input" text="Name" input="" inputmode=1 result=IN
    system func=15 t1="text-dialog.txt" t2=""
    system func=10201 t1="" result=R
    system func=10205 result=T
    system func=15 t1="answer.txt" t2=IN + "|" + T + "|" + str(R) + "|" + EDIT
    let WAITED = 0
  end
  if PHASE == 4
    let WAITED += 1
    if WAITED == 30
      let GAP = NOW[0] - NOW[1]
      system func=15 t1="running.txt" t2=""
    end
    if WAITED == 90
      system func=15 t1="resumed.txt" t2=str(NOW[0] - NOW[1] - GAP)
    end
  end
  wait frames=1
end
)";

// One second of each colour at 30 frames per second (and a tone as long for the
// window movie), made by the ffmpeg program.
void MakeMovie(const fs::path& out, const std::vector<std::string>& colours, const std::vector<std::string>& codec) {
  std::string graph;
  for (size_t i = 0; i < colours.size(); ++i)
    graph += "color=c=" + colours[i] + ":s=64x48:r=30:d=1[v" + std::to_string(i) + "];";
  for (size_t i = 0; i < colours.size(); ++i) graph += "[v" + std::to_string(i) + "]";
  graph += "concat=n=" + std::to_string(colours.size()) + ":v=1:a=0";
  std::vector<std::string> argv = {
      kFfmpeg,     "-hide_banner",
      "-loglevel", "error",
      "-nostdin",  "-y",
      "-f",        "lavfi",
      "-i",        graph,
      "-f",        "lavfi",
      "-i",        "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(colours.size())};
  argv.insert(argv.end(), codec.begin(), codec.end());
  argv.push_back(out.string());
  fs::create_directories(out.parent_path());
  std::string err;
  ASSERT_EQ(RunProgram(argv, nullptr, &err), 0) << err;
}

TEST_F(ThreadDesktop, WholeGameWithFramesOnTheirOwnThread) {
  if (!Executable(kFfmpeg)) GTEST_SKIP() << "needs ffmpeg for the movies";
  Compile(kWholeGame);
  fs::create_directories(Game() / "sound");
  std::string err;
  ASSERT_EQ(RunProgram({kTools + "/tvtune", (Game() / "sound" / "tune.wav").string()}, nullptr, &err), 0) << err;
  MakeMovie(Game() / "movie" / "screen.ogv", {"red", "lime", "blue"}, {"-an", "-c:v", "libtheora", "-q:v", "5"});
  MakeMovie(Game() / "movie" / "intro.mpg", {"teal", "purple"},
            {"-c:v", "mpeg1video", "-c:a", "mp2", "-b:a", "64k", "-f", "mpeg"});
  Start();
  const Window w = WaitForWindow("talven thread game");
  ASSERT_NE(w, 0u);
  Focus(w);

  // The player's input.
  ASSERT_TRUE(WaitForGame([&] { return Exists("input.txt"); }, 60000)) << ReadFile(Log());
  ASSERT_TRUE(WaitForGame(
      [&] {
        Xdo({"mousemove", "--window", std::to_string(w), "40", "40"});
        Xdo({"mousemove", "--window", std::to_string(w), "120", "90"});
        // A press is seen while the button is down at a frame's poll.
        Xdo({"mousedown", "1", "sleep", "0.2", "mouseup", "1"});
        Xdo({"click", "4"});
        Xdo({"key", "a"});
        return Exists("seen.txt");
      },
      60000))
      << ReadFile(Log());
  // Through full screen and the size changes the mouse keeps moving.
  ASSERT_TRUE(WaitForGame(
      [&] {
        Xdo({"mousemove", "--window", std::to_string(w), "60", "50", "mousemove", "--window", std::to_string(w), "150",
             "100"});
        return Exists("edit.txt");
      },
      120000))
      << ReadFile(Log());
  // The edit box (in the lower part of the picture) has the keyboard: typed
  // text goes on its text.
  Focus(w);
  WaitForModal("edit.txt", [&] { return x.Count(w, kDialogWhite, 0.8, 0.95) >= 500; });
  Xdo({"type", "--delay", "30", "es"});
  // The popup is drawn at the cursor (its item under it lit): the item is taken
  // with the keys.
  Focus(w);
  WaitForModal("popup.txt", [&] { return x.Count(w, kShadow) >= 200; });
  Xdo({"key", "Down", "Return"});
  // The input dialog, then the free-text dialog.
  // Its title bar is wider than the popup's highlighted item.
  WaitForModal("input-dialog.txt", [&] { return x.Count(w, kTitleBar) >= 5000; });
  Xdo({"type", "--delay", "30", "in"});
  Xdo({"key", "Return"});
  WaitForModal("text-dialog.txt", [&] { return TextDialogShown(w); });
  Xdo({"type", "--delay", "30", "thread"});
  Xdo({"key", "Return"});
  ASSERT_TRUE(WaitForGame([&] { return Exists("answer.txt"); }, 60000)) << ReadFile(Log());
  EXPECT_EQ(Read("answer.txt"), "in|thread|1|boxes\r\n");
  // The cursor where the player's input was seen: one of the two points it
  // moves between, in the picture's own coordinates.
  const std::string seen = Read("seen.txt");
  EXPECT_TRUE(seen == "120,90\r\n" || seen == "40,40\r\n") << seen;
  // The window loses the keyboard for a while: the scripts pause (the script
  // timer leaves the pause out) and go on when it comes back.
  ASSERT_TRUE(WaitForGame([&] { return Exists("running.txt"); }, 60000)) << ReadFile(Log());
  Xdo({"windowfocus", "--sync", std::to_string(x.Root())});
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Focus(w);
  Xdo({"mousemove", "--window", std::to_string(w), "10", "10"});
  ASSERT_TRUE(WaitForGame([&] { return Exists("resumed.txt"); }, 60000)) << ReadFile(Log());
  EXPECT_GE(std::atoi(Read("resumed.txt").c_str()), 300) << "no pause while the window was inactive";

  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

// ---- The sound device's error box --------------------------------------------------------------

// The processes that show a desktop box for the engine: its children that run
// the box helper program or are forks of the engine itself (other children,
// such as a message bus it started or the thread checker's symbolizer, are
// left out).
std::vector<int> BoxProcessesOf(int parent) {
  std::vector<int> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  const std::string engine = fs::canonical(kTalven).string();
  while (dirent* e = readdir(d)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    const std::string proc = "/proc/" + std::to_string(pid);
    // A process that ends meanwhile reads as nothing.
    char buf[512];
    const int fd = open((proc + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) continue;
    const std::string stat(buf, static_cast<size_t>(n));
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 4 >= stat.size()) continue;
    if (stat[name_end + 2] == 'Z' || std::atoi(stat.c_str() + name_end + 4) != parent) continue;
    std::error_code ec;
    const std::string exe = fs::read_symlink(proc + "/exe", ec).string();
    if (exe == engine || exe.find("zenity") != std::string::npos) out.push_back(pid);
  }
  closedir(d);
  return out;
}

// The box that says no sound device opened is the engine's own window, asked
// for by the sound thread while the frames go on; a quit signal ends the box
// and the engine.
TEST_F(ThreadDesktop, QuitSignalEndsTheSoundErrorBoxAndTheEngine) {
  Compile(
      "config width=160 height=120 caption=\"talven no sound\" frame_thread=1 sound=1\n"
      "label SYSTEM_START\nloop\nwait frames=1\nend\n");
  Start({"SDL_AUDIODRIVER=no-such-driver"});
  const char* const caption = reinterpret_cast<const char*>(u8"サウンド初期化エラー");
  ASSERT_TRUE(WaitForGame([&] { return !x.Grab(x.Find(caption)).px.empty(); }, 60000)) << ReadFile(Log());
  EXPECT_TRUE(BoxProcessesOf(pid).empty()) << "the box is no process of its own";
  EXPECT_EQ(Quit(20000), 0) << ReadFile(Log());
  EXPECT_EQ(x.Find(caption), 0u);
  ExpectNoThreadReport();
}

// With no face to draw it (fontconfig finds none), the desktop's box stands in:
// it is shown by a process of its own (the box helper program, or a fork of
// the engine) while the engine waits for it; a quit signal ends both.
TEST_F(ThreadDesktop, QuitSignalEndsTheDesktopsSoundErrorBoxAndTheEngine) {
  Compile(
      "config width=160 height=120 caption=\"talven no sound\" frame_thread=1 sound=1\n"
      "label SYSTEM_START\nloop\nwait frames=1\nend\n");
  WriteFile(dir.path / "no-fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  Start({"SDL_AUDIODRIVER=no-such-driver", "FONTCONFIG_FILE=" + (dir.path / "no-fonts.conf").string()});
  std::vector<int> box;
  ASSERT_TRUE(WaitForGame([&] { return !(box = BoxProcessesOf(pid)).empty(); }, 60000)) << ReadFile(Log());
  EXPECT_EQ(Quit(20000), 0) << ReadFile(Log());
  for (int child : box) {
    // Only a box that outlived the engine is killed: the number of one that
    // ended may already be another process's.
    const bool outlived = fs::exists("/proc/" + std::to_string(child));
    EXPECT_FALSE(outlived) << "the box outlived the engine";
    if (outlived) kill(child, SIGKILL);
  }
  ExpectNoThreadReport();
}

}  // namespace
