// The engine's message boxes on an X server of each test's own: the text a box
// shows is, pixel for pixel, what the engine's text drawing puts down for the
// same string; buttons answer the keyboard (Enter on the default button,
// arrows, Escape, a button's marked key) and the window manager's close; a
// text too long for the screen wraps and scrolls; the quit question and an
// error report come as such boxes. A normal run prints nothing on standard
// error (no runtime folder set, so no Wayland connection is tried) and, in
// the leak-checked build, ends without a leak report. Suites named
// ThreadDesktop* run under ThreadSanitizer too (./test.sh).
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "common/sjis_text.h"
#include "desktop_x.h"
#include "image/text.h"
#include "test_support.h"
#include "window/box_window.h"

namespace {
using namespace desktop_x;

const char* U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The ink of one line of text as the engine's text drawing puts it down (the
// text slots' rasteriser and measure) in the face and size the boxes use:
// one byte per pixel of the line's ink box.
struct Ink {
  int width = 0, height = 0;
  std::vector<uint8_t> on;
  int count = 0;
};

Ink EngineLine(const std::string& sjis) {
  Ink ink;
  FontFace face;
  int size = 0;
  if (!WinBoxFace(&face, &size)) return ink;
  FontBuildCatalog({face});
  const int side = TextRasterSide(size);
  std::vector<std::pair<int, int>> points;
  int pen = 0;
  for (size_t i = 0; i < sjis.size();) {
    int length = 1;
    const uint16_t code = SjisCharAt(sjis.c_str() + i, &length);
    i += static_cast<size_t>(length > 0 ? length : 1);
    const GlyphRaster* g = TextRenderRun(code, size, size, 0, 0);
    if (!g) return ink;
    const int stride = g->side / 8;
    for (int r = 0; r < side && r < g->side; ++r)
      for (int c = 0; c < g->side; ++c)
        if (!(g->bits[static_cast<size_t>(r) * stride + (c >> 3)] & (0x80 >> (c & 7)))) points.push_back({pen + c, r});
    pen += g->width > 0 ? g->width : size / 2;
  }
  if (points.empty()) return ink;
  int x0 = points[0].first, x1 = x0, y0 = points[0].second, y1 = y0;
  for (auto [x, y] : points) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  ink.width = x1 - x0 + 1;
  ink.height = y1 - y0 + 1;
  ink.on.assign(static_cast<size_t>(ink.width) * ink.height, 0);
  for (auto [x, y] : points) {
    uint8_t& p = ink.on[static_cast<size_t>(y - y0) * ink.width + (x - x0)];
    ink.count += p == 0;
    p = 1;
  }
  return ink;
}

// Whether the shot holds the line exactly: somewhere its ink box shows black
// where the engine's drawing has ink and nothing black elsewhere.
bool Shows(const Shot& shot, const Ink& ink) {
  if (ink.count == 0 || shot.px.empty()) return false;
  int fx = 0;  // the first ink pixel of the top row
  while (!ink.on[static_cast<size_t>(fx)]) ++fx;
  for (int y = 0; y + ink.height <= shot.height; ++y)
    for (int x = fx; x - fx + ink.width <= shot.width; ++x) {
      if (shot.At(x, y) != 0) continue;
      const int ox = x - fx;
      bool same = true;
      for (int r = 0; r < ink.height && same; ++r)
        for (int c = 0; c < ink.width && same; ++c)
          same = (shot.At(ox + c, y + r) == 0) == (ink.on[static_cast<size_t>(r) * ink.width + c] != 0);
      if (same) return true;
    }
  return false;
}

class DesktopBoxBase : public DesktopGame {
 protected:
  // The box with this caption (another window than except) once it shows the
  // line as the engine draws it (till then the window may show what lay under
  // it, and its first picture may make the desktop's window anew); its shot.
  Window WaitForBox(const std::string& caption, const std::string& line_sjis, Shot* shot, Window except = 0) {
    const Ink ink = EngineLine(line_sjis);
    EXPECT_GT(ink.count, 0) << "no face to draw with";
    Window box = 0;
    EXPECT_TRUE(WaitForGame([&] { return Shows(*shot = x.Grab(box = x.Find(caption, except)), ink); }, 60000))
        << "no box " << caption << " with the engine's drawing of its text\n"
        << ReadFile(Log());
    return box;
  }
  void WaitForMarker(const std::string& marker) {
    ASSERT_TRUE(WaitForGame([&] { return Exists(marker); }, 60000)) << "no " << marker << "\n" << ReadFile(Log());
  }
  static std::string Sjis(const char8_t* text) {
    std::string out;
    EXPECT_TRUE(PlatUtf8ToSjis(U8(text), &out));
    return out;
  }
};

class ThreadDesktopBox : public DesktopBoxBase, public ::testing::WithParamInterface<int> {};

// Five boxes a script shows, each answered another way; the frames run on the
// main thread or on their own.
TEST_P(ThreadDesktopBox, ScriptBoxesShowTheirTextAndTakeEveryAnswer) {
  const int frame_thread = GetParam();
  Compile(
      "config width=320 height=240 caption=\"talven boxes\" frame_thread=" + std::to_string(frame_thread) +
      " sound=0\n"
      "global int A1\nglobal int A2\nglobal int A3\nglobal int A4\nglobal int A5\n"
      "label SYSTEM_START\n"
      "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
      "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\nwait frames=2\n"
      "system func=15 t1=\"b1.txt\" t2=\"\"\n"
      "dialog caption=\"質問\" text=\"日本語の質問です。Yes or No?\" yesno=1 icon=2 answer=A1\n"
      "system func=15 t1=\"b2.txt\" t2=\"\"\n"
      "dialog caption=\"確認\" text=\"既定は二つ目のボタンです。\" okcancel=1 default=2 icon=3 answer=A2\n"
      "system func=15 t1=\"b3.txt\" t2=\"\"\n"
      "dialog caption=\"三択\" text=\"矢印で三つ目へ\" yesnocancel=1 icon=1 answer=A3\n"
      "system func=15 t1=\"b4.txt\" t2=\"\"\n"
      "dialog caption=\"閉じる\" text=\"ウィンドウを閉じます\" yesno=1 icon=4 answer=A4\n"
      "system func=15 t1=\"b5.txt\" t2=\"\"\n"
      "dialog caption=\"取り消し\" text=\"Escape で取り消し\" okcancel=1 answer=A5\n"
      "system func=15 t1=\"answers.txt\" t2=str(A1) + \",\" + str(A2) + \",\" + str(A3) + \",\" + str(A4) + \",\" + "
      "str(A5)\n"
      "halt\n");
  // A runtime folder of the test's own: without one the engine's start-up
  // guard lies in the account's fallback folder, shared with every other
  // engine the test run starts, and a start that meets another one's guard
  // ends at once (the fallback folder itself is held in named_lock_test.cpp).
  Start();
  struct Step {
    const char* marker;
    const char8_t* caption;
    const char8_t* text;
    uint32_t icon_colour;           // a colour of its icon (0: none)
    std::vector<std::string> keys;  // empty: the window manager's close
  } steps[] = {
      {"b1.txt", u8"質問", u8"日本語の質問です。Yes or No?", 0x1E64C8, {"y"}},
      {"b2.txt", u8"確認", u8"既定は二つ目のボタンです。", 0xF2C200, {"Return"}},
      {"b3.txt", u8"三択", u8"矢印で三つ目へ", 0x1E64C8, {"Right", "Right", "Return"}},
      {"b4.txt", u8"閉じる", u8"ウィンドウを閉じます", 0xC42B1C, {}},
      {"b5.txt", u8"取り消し", u8"Escape で取り消し", 0, {"Escape"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.marker);
    WaitForMarker(step.marker);
    Shot shot;
    const Window box = WaitForBox(U8(step.caption), Sjis(step.text), &shot);
    ASSERT_NE(box, 0u);
    shot.Keep(std::string("box-") + std::to_string(frame_thread) + "-" + step.marker);
    if (step.icon_colour) {
      EXPECT_GT(shot.Count(step.icon_colour), 200);
    }
    if (step.keys.empty()) {
      x.Close(box);
    } else {
      Focus(box);
      std::vector<std::string> args = {"key", "--delay", "50"};
      args.insert(args.end(), step.keys.begin(), step.keys.end());
      Xdo(args);
    }
    // A window that is gone: after the last answer the game ends itself, and
    // may do so before this looks.
    ASSERT_TRUE(WaitFor([&] { return x.Find(U8(step.caption)) == 0; }, 30000)) << "the box stayed";
  }
  // The game writes the answers and ends itself (halt).
  EXPECT_EQ(WaitEnd(30000), 0) << ReadFile(Log());
  // Yes by its key; Cancel as the default; Cancel by the arrows; No by the
  // close; Cancel by Escape.
  EXPECT_EQ(Read("answers.txt"), "1,2,3,2,2\r\n");
  EXPECT_EQ(ReadFile(Log()), "");
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, ThreadDesktopBox, ::testing::Values(0, 1));

// The window's close asks the quit question in the engine's box: No keeps the
// game, Yes ends it.
TEST_F(ThreadDesktopBox, QuitQuestionIsTheEnginesBox) {
  Compile(
      "config width=320 height=240 caption=\"talven quit\" frame_thread=1 sound=0\n"
      "label SYSTEM_START\n"
      "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
      "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\n"
      "loop\nwait frames=1\nend\n");
  Start();
  const Window w = WaitForWindow("talven quit");
  ASSERT_NE(w, 0u);
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    x.Close(w);
    Shot shot;
    const Window box = WaitForBox("talven quit", Sjis(u8"終了します。よろしいですか？"), &shot, w);
    ASSERT_NE(box, 0u);
    shot.Keep(std::string("quit-question-") + answer);
    Focus(box);
    Xdo({"key", answer});
    ASSERT_TRUE(WaitFor([&] { return x.Find("talven quit", w) == 0; }, 30000)) << "the box stayed";
    if (*answer == 'n') {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(Ended()) << ReadFile(Log());
    }
  }
  EXPECT_EQ(WaitEnd(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

// A script error comes as the error dialog: the engine's box under the
// dialog's title, with the report's text.
TEST_F(ThreadDesktopBox, ErrorReportIsTheEnginesBox) {
  Compile(
      "config width=320 height=240 caption=\"talven error\" frame_thread=1 sound=0\n"
      "global int N[4]\nlabel SYSTEM_START\nwait frames=2\narrayedit var=N[] resize=4000001\n"
      "loop\nwait frames=1\nend\n");
  Start();
  Shot shot;
  const Window box = WaitForBox("TALVEN Debug Info.", Sjis(u8"[対象ファイル]"), &shot);
  ASSERT_NE(box, 0u);
  shot.Keep("error-box");
  EXPECT_GT(shot.Count(0xC42B1C), 200);  // the error sign
  Focus(box);
  Xdo({"key", "Return"});
  // The report asked to stop: the engine ends after the box.
  EXPECT_NE(WaitEnd(30000), -1) << ReadFile(Log());
  ExpectNoThreadReport();
}

// On a machine without a sound card the sound box names the missing driver
// (not a device another program holds), and the sound library's own lines
// stay off standard error. Whatever the machine has, the test makes it one
// without a card: SDL's ALSA output, with an ALSA configuration whose default
// device is a card that does not exist (ALSA then fails as it does on a
// machine with no card, and says so on standard error unless quieted). The
// game only wants sound: after the box it runs silent and ends itself.
TEST_F(ThreadDesktopBox, NoSoundCardShowsTheNoDriverTextAndNoLibraryLines) {
  Compile(
      "config width=320 height=240 caption=\"talven no card\" frame_thread=1 sound=1\n"
      "label SYSTEM_START\nwait frames=2\nsystem func=15 t1=\"ran.txt\" t2=\"\"\nhalt\n");
  const fs::path conf = dir.path / "no-card.conf";
  WriteFile(conf, "pcm.!default {\n  type hw\n  card talven_no_such_card\n}\n");
  Start({"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + conf.string()});
  Shot shot;
  const Window box =
      WaitForBox(U8(u8"サウンド初期化エラー"), Sjis(u8"利用可能なサウンドドライバが存在しませんでした。"), &shot);
  ASSERT_NE(box, 0u);
  shot.Keep("no-sound-card");
  Focus(box);
  Xdo({"key", "Return"});
  EXPECT_EQ(WaitEnd(30000), 0) << ReadFile(Log());
  EXPECT_TRUE(Exists("ran.txt"));
  // Nothing but talven's own lines, and a run that goes well has none.
  EXPECT_EQ(ReadFile(Log()), "");
  ExpectNoThreadReport();
}

// The library notice is longer than the screen is high: its box fits the
// screen, wraps its lines to the box and scrolls.
TEST_F(ThreadDesktopBox, LibraryNoticeFitsTheScreenAndScrolls) {
  Compile("config width=320 height=240 caption=\"talven info\" sound=0\nlabel SYSTEM_START\nhalt\n");
  Start({}, {"/info"});
  const std::string first = Sjis(u8"このソフトウェアは次のライブラリを使用しています。");
  Shot top;
  const Window box = WaitForBox("License Information", first, &top);
  ASSERT_NE(box, 0u);
  top.Keep("info-top");
  int width = 0, height = 0;
  ASSERT_TRUE(x.Size(box, &width, &height));
  EXPECT_LE(width, 1024 * 5 / 8);
  EXPECT_LE(height, 768);
  const Ink first_line = EngineLine(first);
  Focus(box);
  Xdo({"key", "End"});
  Shot bottom;
  EXPECT_TRUE(WaitFor([&] { return !Shows(bottom = x.Grab(box), first_line); }, 10000)) << "the text did not scroll";
  bottom.Keep("info-end");
  Xdo({"key", "Home"});
  EXPECT_TRUE(WaitFor([&] { return Shows(x.Grab(box), first_line); }, 10000)) << "the text did not scroll back";
  Xdo({"key", "Return"});
  EXPECT_EQ(WaitEnd(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

// ---- A box and its game's window -------------------------------------------------------------

// A script's box in a game shown windowed or in full screen, under a window
// manager; the frames on the main thread or on their own.
struct OwnerCase {
  bool full_screen;
  int frame_thread;
};

std::string Name(const OwnerCase& c) {
  return std::string(c.full_screen ? "FullScreen" : "Windowed") + "FrameThread" + std::to_string(c.frame_thread);
}

std::string BoxGame(const std::string& caption, int frame_thread, bool full_screen, const std::string& box) {
  return "config width=320 height=240 caption=\"" + caption + "\" frame_thread=" + std::to_string(frame_thread) +
         " sound=0\nglobal int A\nlabel SYSTEM_START\n"
         "cg name=\"bg\" file=\"\" priority=1\ncgedit a=\"bg\" canvas=1 x2=319 y2=239\n"
         "cgedit a=\"bg\" fill=1 value=0x102080 x1=0 y1=0 x2=319 y2=239\nwait frames=2\n" +
         (full_screen ? "window window=0 screenmode=1\nwait frames=30\n" : "") +
         "system func=15 t1=\"box.txt\" t2=\"\"\n" + box +
         " answer=A\nsystem func=15 t1=\"answer.txt\" t2=str(A)\nloop\nwait frames=1\nend\n";
}

class ThreadDesktopBoxOwned : public DesktopBoxBase, public ::testing::WithParamInterface<OwnerCase> {};

// The box is a dialog of the game's window with a close button only; a click
// on the game's picture beside it leaves it above the game with the keyboard
// (in full screen the game came over it, and the keys went to the game).
TEST_P(ThreadDesktopBoxOwned, BoxStaysOverItsGameAndKeepsTheKeyboard) {
  if (!Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
  const OwnerCase c = GetParam();
  ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  const std::string caption = "talven owner " + Name(c);
  Compile(BoxGame(caption, c.frame_thread, c.full_screen,
                  "dialog caption=\"上に\" text=\"ゲームの上に残ります\" yesnocancel=1"));
  Start();
  ASSERT_TRUE(WaitForGame([&] { return Exists("box.txt"); }, 60000)) << ReadFile(Log());
  const Window game = x.Find(caption);
  Shot shot;
  const Window box = WaitForBox(U8(u8"上に"), Sjis(u8"ゲームの上に残ります"), &shot);
  ASSERT_NE(game, 0u);
  ASSERT_NE(box, 0u);
  shot.Keep("owner-" + Name(c));

  // A dialog belonging to the game: moved and closed, never resized,
  // minimised or maximised.
  EXPECT_EQ(x.AtomNames(box, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
  EXPECT_EQ(x.TransientFor(box), game);
  const std::vector<long> motif = x.Longs(box, "_MOTIF_WM_HINTS", AnyPropertyType);
  ASSERT_GE(motif.size(), 3u);
  EXPECT_EQ(motif[1], 4 | 32) << "functions: move and close only";
  EXPECT_EQ(motif[2] & (32 | 64), 0) << "decorations: no minimise or maximise button";
  int min_w = 0, min_h = 0, max_w = 0, max_h = 0, width = 0, height = 0;
  x.SizeLimits(box, &min_w, &min_h, &max_w, &max_h);
  ASSERT_TRUE(x.Size(box, &width, &height));
  EXPECT_EQ(std::vector<int>({min_w, min_h, max_w, max_h}), std::vector<int>({width, height, width, height}));
  const std::vector<std::string> actions = x.AtomNames(box, "_NET_WM_ALLOWED_ACTIONS");
  for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
    EXPECT_EQ(std::count(actions.begin(), actions.end(), refused), 0) << refused;
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "_NET_WM_ACTION_CLOSE"), 1);

  // The player clicks the game's picture beside the box.
  int gx = 0, gy = 0;
  ASSERT_TRUE(x.ClientOrigin(game, &gx, &gy));
  Xdo({"mousemove", "--sync", std::to_string(gx + 6), std::to_string(gy + 6)});
  Xdo({"click", "1"});
  auto above = [&] {
    const std::vector<Window> order = x.Stacking();
    const auto b = std::find(order.begin(), order.end(), box), g = std::find(order.begin(), order.end(), game);
    return b != order.end() && g != order.end() && b > g;
  };
  EXPECT_TRUE(WaitForGame([&] { return x.Focused() == box && above(); }, 20000))
      << "the box lost the keyboard or went under the game";
  x.Grab(x.Root()).Keep("owner-clicked-" + Name(c));
  // Its keys answer it: Enter on the default button.
  Xdo({"key", "Return"});
  EXPECT_TRUE(WaitForGame([&] { return Exists("answer.txt"); }, 30000)) << "the box took no key";
  EXPECT_EQ(Read("answer.txt"), "1\r\n");
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(WindowedAndFullScreen, ThreadDesktopBoxOwned,
                         ::testing::Values(OwnerCase{false, 0}, OwnerCase{false, 1}, OwnerCase{true, 0},
                                           OwnerCase{true, 1}),
                         [](const ::testing::TestParamInfo<OwnerCase>& info) { return Name(info.param); });

// The first click on a box's button presses it, after a click elsewhere took
// the keyboard from the box: on the game's window, or on another program's.
struct ClickCase {
  const char* name;
  const char* box;     // the box's kind
  bool other_program;  // the first click goes to another program's window
  int frame_thread;
  const char* answer;  // of its rightmost button
};

class ThreadDesktopBoxClick : public DesktopBoxBase, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ThreadDesktopBoxClick, FirstClickOnAButtonPressesIt) {
  if (!Executable(kOpenbox)) GTEST_SKIP() << "needs openbox";
  const ClickCase c = GetParam();
  ASSERT_TRUE(x.StartWindowManager()) << "the window manager did not start";
  const Window other = c.other_program ? x.MakeWindow("another program", 0, 0, 200, 150) : 0;
  const std::string caption = std::string("talven click ") + c.name;
  Compile(
      BoxGame(caption, c.frame_thread, false, std::string("dialog caption=\"押す\" text=\"一度で押せます\" ") + c.box));
  Start();
  ASSERT_TRUE(WaitForGame([&] { return Exists("box.txt"); }, 60000)) << ReadFile(Log());
  Shot shot;
  const Window box = WaitForBox(U8(u8"押す"), Sjis(u8"一度で押せます"), &shot);
  const Window game = x.Find(caption, box);
  ASSERT_NE(box, 0u);
  ASSERT_NE(game, 0u);
  int px = 60, py = 60;
  if (!other) {
    ASSERT_TRUE(x.ClientOrigin(game, &px, &py));
    px += 6, py += 6;
  }
  Xdo({"mousemove", "--sync", std::to_string(px), std::to_string(py)});
  Xdo({"click", "1"});
  // One click on the box's rightmost button.
  int bx = 0, by = 0, width = 0, height = 0;
  ASSERT_TRUE(x.ClientOrigin(box, &bx, &by));
  ASSERT_TRUE(x.Size(box, &width, &height));
  Xdo({"mousemove", "--sync", std::to_string(bx + width - 12 - 30), std::to_string(by + height - 12 - 13)});
  Xdo({"click", "1"});
  EXPECT_TRUE(WaitForGame([&] { return Exists("answer.txt"); }, 30000)) << "the click was lost";
  EXPECT_EQ(Read("answer.txt"), std::string(c.answer) + "\r\n");
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(AfterAClickElsewhere, ThreadDesktopBoxClick,
                         ::testing::Values(ClickCase{"YesNoCancelAfterTheGame", "yesnocancel=1", false, 0, "3"},
                                           ClickCase{"OkAfterTheGame", "", false, 1, "1"},
                                           ClickCase{"YesNoCancelAfterAnotherProgram", "yesnocancel=1", true, 1, "3"},
                                           ClickCase{"OkAfterAnotherProgram", "", true, 0, "1"}),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// ---- Windows that go away under the engine ----------------------------------------------------

enum class Gone { kBox, kGameWindow, kDisplay };
struct GoneCase {
  Gone gone;
  int frame_thread;
};

std::string Name(const GoneCase& c) {
  static const char* const kNames[] = {"BoxWindow", "GameWindow", "Display"};
  return std::string(kNames[static_cast<int>(c.gone)]) + "FrameThread" + std::to_string(c.frame_thread);
}

class ThreadDesktopGone : public DesktopBoxBase, public ::testing::WithParamInterface<GoneCase> {};

// A box's window destroyed by another program is the box closed (its escape
// answer) and the game goes on; the game's window destroyed ends the game;
// the X server going away ends the engine with one line and status 1. None
// of them ends in an abort, and the threads are joined on the way out.
TEST_P(ThreadDesktopGone, EndsCleanly) {
  const GoneCase c = GetParam();
  const std::string caption = "talven gone " + Name(c);
  Compile(BoxGame(caption, c.frame_thread, false, "dialog caption=\"消える\" text=\"外から壊されます\" yesno=1"));
  if (c.gone == Gone::kDisplay) Start({LostDisplayLeaks()});
  else Start();
  ASSERT_TRUE(WaitForGame([&] { return Exists("box.txt"); }, 60000)) << ReadFile(Log());
  Shot shot;
  const Window box = WaitForBox(U8(u8"消える"), Sjis(u8"外から壊されます"), &shot);
  const Window game = x.Find(caption, box);
  ASSERT_NE(box, 0u);
  ASSERT_NE(game, 0u);
  switch (c.gone) {
    case Gone::kBox:
      Xdo({"windowclose", std::to_string(box)});
      // The box answers No, as when it is closed, and the game goes on.
      EXPECT_TRUE(WaitForGame([&] { return Exists("answer.txt"); }, 30000)) << ReadFile(Log());
      EXPECT_EQ(Read("answer.txt"), "2\r\n");
      EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
      EXPECT_EQ(ReadFile(Log()), "");
      break;
    case Gone::kGameWindow:
      Xdo({"windowclose", std::to_string(game)});
      EXPECT_EQ(WaitEnd(30000), 0) << ReadFile(Log());
      EXPECT_EQ(ReadFile(Log()), "");
      break;
    case Gone::kDisplay:
      x.LoseServer();
      EXPECT_EQ(WaitEnd(30000), 1) << ReadFile(Log());
      EXPECT_EQ(ReadFile(Log()), "talven: the connection to the display was lost\n");
      break;
  }
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(FromOutside, ThreadDesktopGone,
                         ::testing::Values(GoneCase{Gone::kBox, 0}, GoneCase{Gone::kBox, 1},
                                           GoneCase{Gone::kGameWindow, 0}, GoneCase{Gone::kGameWindow, 1},
                                           GoneCase{Gone::kDisplay, 0}, GoneCase{Gone::kDisplay, 1}),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return Name(info.param); });

class DesktopOpenGlWindow : public DesktopBoxBase, public ::testing::WithParamInterface<int> {};

// Drawn through OpenGL (the player's SDL_FRAMEBUFFER_ACCELERATION=1; SDL takes
// that path by itself on some drivers), a window is made anew by SDL at its
// first picture, and the X server reports the one it replaced destroyed. That
// is not the window's end: the game goes on (it ended at its first picture, as
// if another program had destroyed its window), and so does its box.
TEST_P(DesktopOpenGlWindow, MadeAnewItGoesOn) {
  const int frame_thread = GetParam();
  const std::string caption = "talven opengl " + std::to_string(frame_thread);
  Compile(BoxGame(caption, frame_thread, false, "dialog caption=\"続く\" text=\"作り直されても続きます\" yesno=1"));
  Start({"SDL_FRAMEBUFFER_ACCELERATION=1"});
  ASSERT_TRUE(WaitForGame([&] { return Exists("box.txt"); }, 60000)) << ReadFile(Log());
  Shot shot;
  const Window box = WaitForBox(U8(u8"続く"), Sjis(u8"作り直されても続きます"), &shot);
  ASSERT_NE(box, 0u);
  ASSERT_NE(x.Find(caption, box), 0u);
  // The box answers its close as ever, and the game goes on to its end.
  x.Close(box);
  EXPECT_TRUE(WaitForGame([&] { return Exists("answer.txt"); }, 30000)) << ReadFile(Log());
  EXPECT_EQ(Read("answer.txt"), "2\r\n");
  EXPECT_EQ(Quit(30000), 0) << ReadFile(Log());
  EXPECT_EQ(ReadFile(Log()), "");
}

INSTANTIATE_TEST_SUITE_P(FrameThreadOffAndOn, DesktopOpenGlWindow, ::testing::Values(0, 1));

// The connection to the X server breaks just as the engine has made a request
// and waits for its answer: a go-between breaks it after the nth request of a
// kind. The modifier map (opcode 119) is asked for by SDL's start (the first
// two) and on the game window's first focus (the next two); the X library's
// call that asks for it reads its answer without looking whether it came. Each
// of these once ended otherwise: in the X library's own exit at SDL's start
// ("X connection to ... broken"), a crash in SDL (the third), and the abort
// inside the X library "[xcb] Too much data requested from _XRead" (the
// fourth).
struct RequestCase {
  const char* name;
  int kind;  // the request's major opcode
  int nth;
  int frame_thread;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class ThreadDesktopGoneAtARequest : public DesktopBoxBase, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ThreadDesktopGoneAtARequest, EndsCleanly) {
  const RequestCase c = GetParam();
  BreakingGoBetween go_between(x.display, c.kind, c.nth);
  ASSERT_FALSE(go_between.display.empty()) << "no display number for the go-between";
  Compile(BoxGame("talven request " + std::string(c.name), c.frame_thread, false,
                  "dialog caption=\"途中\" text=\"問い合わせの途中で消えます\" yesno=1"));
  Start({"DISPLAY=" + go_between.display, LostDisplayLeaks()});
  EXPECT_EQ(WaitEnd(60000), 1) << ReadFile(Log());
  EXPECT_TRUE(go_between.Broke());
  EXPECT_EQ(ReadFile(Log()), "talven: the connection to the display was lost\n");
  ExpectNoThreadReport();
}

constexpr int kGetModifierMapping = 119;
INSTANTIATE_TEST_SUITE_P(TheModifierMap, ThreadDesktopGoneAtARequest,
                         ::testing::Values(RequestCase{"AtTheStartFrameThread0", kGetModifierMapping, 1, 0},
                                           RequestCase{"AtTheStartAgainFrameThread1", kGetModifierMapping, 2, 1},
                                           RequestCase{"AtTheFocusFrameThread0", kGetModifierMapping, 3, 0},
                                           RequestCase{"AtTheFocusAgainFrameThread0", kGetModifierMapping, 4, 0},
                                           RequestCase{"AtTheFocusAgainFrameThread1", kGetModifierMapping, 4, 1}),
                         [](const ::testing::TestParamInfo<RequestCase>& info) {
                           return std::string(info.param.name);
                         });

// The break after the nth request of any kind, at points spread over the run
// up to the box: SDL's start (the display being opened, its extensions asked
// about), the game window made and painted, the box's window made and shown.
// At each the calls that the break left held memory of the X libraries' or
// SDL's own: the run is still one line and status 1.
INSTANTIATE_TEST_SUITE_P(
    AnyRequest, ThreadDesktopGoneAtARequest,
    ::testing::Values(RequestCase{"FirstFrameThread1", -1, 1, 1}, RequestCase{"FourthFrameThread0", -1, 4, 0},
                      RequestCase{"TenthFrameThread0", -1, 10, 0}, RequestCase{"FiftySecondFrameThread0", -1, 52, 0},
                      RequestCase{"SixtyFirstFrameThread1", -1, 61, 1},
                      RequestCase{"HundredthFrameThread0", -1, 100, 0},
                      RequestCase{"HundredSixtyNinthFrameThread1", -1, 169, 1},
                      RequestCase{"TwoHundredFortyFirstFrameThread1", -1, 241, 1}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

class ThreadDesktopGoneWhileShowing : public DesktopBoxBase, public ::testing::WithParamInterface<int> {};

// The X server goes away while the engine waits for its box's window to be
// shown: SDL waits there for the server to say that the window is mapped, and
// the test, placing the windows as a window manager would, holds that back.
// The wait ends with the connection (the X library's wait went on for ever,
// the engine hung), and the engine ends with one line and status 1.
TEST_P(ThreadDesktopGoneWhileShowing, EndsCleanly) {
  const int frame_thread = GetParam();
  const std::string caption = "talven showing " + std::to_string(frame_thread);
  x.TakeMaps();
  Compile(BoxGame(caption, frame_thread, false, "dialog caption=\"映らない\" text=\"映る前に消えます\" yesno=1"));
  Start({LostDisplayLeaks()});
  // The game's window is shown; the box's is not.
  ASSERT_TRUE(WaitForGame(
      [&] {
        const Window asked = x.MapRequested();
        if (asked == 0) return false;
        if (x.TitleOf(asked) == U8(u8"映らない")) return true;
        x.Map(asked);
        return false;
      },
      60000))
      << "the box was never asked to show\n"
      << ReadFile(Log());
  x.LoseServer();
  EXPECT_EQ(WaitEnd(30000), 1) << ReadFile(Log());
  EXPECT_EQ(ReadFile(Log()), "talven: the connection to the display was lost\n");
  ExpectNoThreadReport();
}

INSTANTIATE_TEST_SUITE_P(TheBoxWindow, ThreadDesktopGoneWhileShowing, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "FrameThread" + std::to_string(info.param);
                         });

}  // namespace
