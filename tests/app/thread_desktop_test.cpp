// The real engine on an X server with its frames on their own thread: a player's
// mouse and keys, the modal loops that take typed text (the free-text dialog of
// the system command, the input dialog, a popup menu), full screen and back, a
// new logical size, the cursor, sound and both kinds of movie, and a quit signal.
// Each test starts an X server of its own, so that the keys it types reach its
// engine and no other test's window. The ThreadSanitizer stage of ./test.sh runs
// these tests with the engine built for it: no report may appear.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

const std::string kTalven = std::string(TV_BINARY_DIR) + "/talven";
const std::string kTools = TV_TOOLS_DIR;
const char* const kXvfb = "/usr/bin/Xvfb";
const char* const kXdotool = "/usr/bin/xdotool";
const char* const kFfmpeg = "/usr/bin/ffmpeg";

bool Executable(const char* path) { return access(path, X_OK) == 0; }

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// An X server for one test, and a connection of the test's own to read what
// its windows show.
class PrivateX {
 public:
  ~PrivateX() {
    if (x_) XCloseDisplay(x_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  bool Start() {
    // Both ends above the descriptors the server is given, closed in it
    // except for the copy of the writing end that becomes its descriptor 3.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    for (int& fd : fds) {
      const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
      close(fd);
      fd = high;
    }
    if (fds[0] < 0 || fds[1] < 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    std::vector<std::string> argv = {kXvfb, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, kXvfb, &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return false;
    }
    pid_ = pid;
    // The server writes its display number once it takes connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (int waited = 0; waited < 20000 && number.find('\n') == std::string::npos; waited += 100) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) return false;
    display = ":" + number.substr(0, number.find('\n'));
    XSetErrorHandler(IgnoreXErrors);
    x_ = XOpenDisplay(display.c_str());
    return x_ != nullptr;
  }

  // The top-level window with this caption (the engine's windows have no
  // window manager to wrap them), or 0.
  Window Find(const std::string& caption) const {
    Window root_return, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(x_, DefaultRootWindow(x_), &root_return, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(x_, children[i], &name) && name) {
        if (caption == name) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  // How many pixels of the window show exactly this colour (0xRRGGBB), in rows
  // top to bottom - 1 when given as fractions of the height.
  int Count(Window w, uint32_t rgb, double top = 0.0, double bottom = 1.0) const {
    XWindowAttributes a{};
    if (!w || !XGetWindowAttributes(x_, w, &a) || a.map_state != IsViewable || a.width <= 0 || a.height <= 0) return 0;
    XImage* image = XGetImage(x_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    int n = 0;
    for (int y = static_cast<int>(a.height * top); y < static_cast<int>(a.height * bottom); ++y)
      for (int x = 0; x < a.width; ++x) n += (XGetPixel(image, x, y) & 0xFFFFFFu) == rgb;
    XDestroyImage(image);
    return n;
  }

  Window Root() const { return DefaultRootWindow(x_); }

  std::string display;

 private:
  int pid_ = -1;
  Display* x_ = nullptr;
};

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The colours the checks look for: the game's background, the white of the
// free-text dialog's box, the shadow of the drawn popup and input dialog, and
// the title bar of the input dialog.
constexpr uint32_t kBackground = 0x102080;
constexpr uint32_t kDialogWhite = 0xFFFFFF;
constexpr uint32_t kShadow = 0x606060;
constexpr uint32_t kTitleBar = 0x3070C0;

class ThreadDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Executable(kXvfb) || !Executable(kXdotool)) GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(x.Start()) << "the X server did not start";
  }
  void TearDown() override {
    if (!Ended()) {
      kill(pid, SIGKILL);
      WaitProgram(pid, 10000);
    }
  }

  // The engine has ended (by itself, or at the thread checker's first report):
  // then the waits for the game give up at once. Its exit status is kept.
  bool Ended() {
    if (pid <= 0 || status != -1) return true;
    status = WaitProgram(pid, 0);
    return status != -1;
  }
  bool WaitForGame(const std::function<bool()>& done, int timeout_ms) {
    return WaitFor([&] { return done() || Ended(); }, timeout_ms) && !Ended();
  }

  fs::path Game() const { return dir.path / "game"; }

  // Compiles the game's script into the game folder.
  void Compile(const std::string& source) {
    WriteFile(dir.path / "main.tvs", source);
    std::string err;
    ASSERT_EQ(RunProgram({kTools + "/tvasm", "-o", Game().string(), (dir.path / "main.tvs").string()}, nullptr, &err), 0)
        << err;
  }

  // The engine on this test's X server; standard error is kept.
  void Start(const std::vector<std::string>& more_env = {}) {
    std::vector<std::string> env = {"DISPLAY=" + x.display, "TALVEN_PLATFORM=sdl", "XDG_RUNTIME_DIR=" + run.str(),
                                    "SDL_AUDIODRIVER=dummy", "TALVEN_SOUND=sdl",
                                    // The X and GL libraries keep blocks of their own
                                    // to the end; the engine's own are checked headless.
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=" +
                                        std::string(TV_SOURCE_DIR) + "/tests/support/tsan.supp"};
    for (const std::string& m : more_env) {
      const std::string key = m.substr(0, m.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.compare(0, key.size(), key) == 0; });
      env.push_back(m);
    }
    pid = StartProgram({kTalven, "--game", Game().string()}, env, Log());
    ASSERT_GT(pid, 0);
  }

  std::string Log() const { return (dir.path / "stderr").string(); }

  // xdotool against this test's X server.
  void Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kXdotool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    EXPECT_EQ(RunProgram(argv, nullptr, &err, {"DISPLAY=" + x.display}), 0) << err;
  }

  Window WaitForWindow(const std::string& caption) {
    Window w = 0;
    EXPECT_TRUE(WaitForGame([&] { return (w = x.Find(caption)) != 0 && x.Count(w, kBackground) > 0; }, 60000))
        << "no window " << caption << "\n" << ReadFile(Log());
    return w;
  }

  // Gives the window the keyboard (there is no window manager to do it).
  void Focus(Window w) { Xdo({"windowfocus", "--sync", std::to_string(w)}); }

  bool Exists(const std::string& name) const { return fs::exists(Game() / name); }
  std::string Read(const std::string& name) const { return ReadFile(Game() / name); }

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

  // Sends a quit signal once the engine takes it and waits for the end.
  int Quit(int timeout_ms) {
    EXPECT_TRUE(WaitUntilCatching(pid, SIGTERM, 20000));
    kill(pid, SIGTERM);
    return WaitEnd(timeout_ms);
  }
  // The engine's exit status once it ended within the time, else -1.
  int WaitEnd(int timeout_ms) {
    if (status == -1) status = WaitProgram(pid, timeout_ms);
    return status;
  }

  void ExpectNoThreadReport() {
    const std::string log = ReadFile(Log());
    EXPECT_EQ(log.find("ThreadSanitizer"), std::string::npos) << log;
  }

  PrivateX x;
  TempDir dir;
  TempDir run;
  int pid = -1;
  int status = -1;  // the engine's exit status once it ended
};

// ---- The free-text dialog ------------------------------------------------------------------

// Written "abc" first; the player types "de", rubs one out with Backspace and
// ends with Enter (OK); a second dialog is ended with Escape (Cancel).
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
  EXPECT_EQ(Read("answer.txt"), "abcd|1\r\n");
  WaitForModal("second.txt", [&] { return TextDialogShown(w); });
  Xdo({"type", "--delay", "30", "q"});
  Xdo({"key", "Escape"});
  // The game ends itself after the second answer.
  EXPECT_EQ(WaitEnd(30000), 0) << ReadFile(Log());
  EXPECT_EQ(Read("cancel.txt"), "0\r\n");
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, ThreadDesktopDialog, ::testing::Values(0, 1));

// ---- A quit signal while a modal loop waits for the player ---------------------------------

enum class Modal { kTextDialog, kInputDialog, kPopup };
struct ModalCase {
  Modal modal;
  int frame_thread;
};

std::string ModalCaseName(const ::testing::TestParamInfo<ModalCase>& info) {
  static const char* const kNames[] = {"TextDialog", "InputDialog", "Popup"};
  return std::string(kNames[static_cast<int>(info.param.modal)]) + "FrameThread" + std::to_string(info.param.frame_thread);
}

class ThreadDesktopModalQuit : public ThreadDesktop, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(ThreadDesktopModalQuit, QuitSignalEndsTheLoopAndTheEngine) {
  const ModalCase c = GetParam();
  const std::string caption = "talven modal " + std::to_string(static_cast<int>(c.modal)) + std::to_string(c.frame_thread);
  const char* open = c.modal == Modal::kTextDialog    ? "system func=10201 t1=\"abc\" result=R\n"
                     : c.modal == Modal::kInputDialog ? "dialog caption=\"Input\" text=\"Name\" input=\"\" inputmode=1 result=T\n"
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
const char* const kWholeGame = R"(config width=320 height=240 caption="talven thread game" frame_thread=1 sound=1 sounds=wav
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
  std::vector<std::string> argv = {kFfmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                                   "-i", graph, "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(colours.size())};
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

// The box that says no sound device opened is shown by a process of its own
// (the box helper program) while the engine waits for it; a quit signal ends
// both.
TEST_F(ThreadDesktop, QuitSignalEndsTheSoundErrorBoxAndTheEngine) {
  Compile("config width=160 height=120 caption=\"talven no sound\" frame_thread=1 sound=1\n"
          "label SYSTEM_START\nloop\nwait frames=1\nend\n");
  Start({"SDL_AUDIODRIVER=no-such-driver"});
  std::vector<int> box;
  ASSERT_TRUE(WaitForGame([&] { return !(box = BoxProcessesOf(pid)).empty(); }, 60000)) << ReadFile(Log());
  EXPECT_EQ(Quit(20000), 0) << ReadFile(Log());
  for (int child : box) {
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(child))) << "the box outlived the engine";
    kill(child, SIGKILL);
  }
  ExpectNoThreadReport();
}

}  // namespace
