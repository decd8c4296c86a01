// The window commands in games: the screen settings (logical size, limits,
// timers) followed by presentation, the window layout command's arguments,
// hiding and querying windows, open and closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "../script/game_run.h"
#include "picture_fixtures.h"
#include "window_on_screen.h"
#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "image/image.h"
#include "image/layer.h"
#include "image/picture.h"
#include "core/settings.h"
#include "platform/message_box.h"
#include "platform/plat_window.h"
#include "render/present.h"
#include "render/render.h"
#include "script/command_table.h"
#include "window/input.h"
#include "window/menu.h"
#include "window/screen_mode.h"
#include "window/window_commands.h"

namespace {

struct WindowGame : GameRun {
  void SetUp() override {
    GameRun::SetUp();
    PlatSetBackend(PlatBackend::kHeadless);
    AppResetState();
    PlatClearMessages();
    PlatSetHeadlessDisplay({1920, 1080, 32, 60, 0, 0, 1920, 1040});
    PlatSetWindowProc(&WinProc);
    gCaps.desktop_width = 1920;
    gCaps.desktop_height = 1080;
  }
  void TearDown() override {
    GameRun::TearDown();
    PlatClearMessages();
    PlatMessageBoxTakeLog();
    AppResetState();
  }
  // Compiles and loads the game, then opens window 0 at 640 x 480.
  void Begin(const std::string& source, const std::vector<std::pair<std::string, fixtures::Bytes>>& files = {}) {
    Compile({{"main.tvs", source}});
    if (HasFatalFailure()) return;
    for (const auto& [name, bytes] : files)
      WriteFile(dir.path / "game" / name, std::string(bytes.begin(), bytes.end()));
    ScriptRegisterCommands();
    ImageRegisterCommands();
    WinRegisterCommands();
    MenuRegisterCommands();
    gLayers.release_hook = InputForgetLayer;  // as the engine's bindings set it
    Load();
    if (HasFatalFailure()) return;
    WindowContext* w0 = gWinRecords.windows[0];
    w0->client_width = 640;
    w0->client_height = 480;
    WinInitContext(0, "main");
    gWinRecords.object_ids[0] = 1;
    ASSERT_EQ(WinCreate(0, 1, "main", "main"), 1);
    ASSERT_EQ(WinSetDisplaySize(640, 480), 0);
  }
  bool Reported(uint32_t code) const { return std::find(reports.begin(), reports.end(), code) != reports.end(); }
};

// Presents a 640 x 480 picture into window 0 at the display size in force.
void PresentPicture() {
  std::vector<uint8_t> pixels(640 * 480 * 4 + 4, 0x7F);
  LayerRecord r{};
  r.width = 640;
  r.height = 480;
  r.pixels = pixels.data();
  r.group_box[0] = r.group_box[1] = 0;
  r.group_box[2] = 639;
  r.group_box[3] = 479;
  PresentWindow(gWinRecords.windows[0], &r);
  r.pixels = nullptr;
}

TEST_F(WindowGame, ScreenSizeChangesThenPresentation) {
  Begin(
      "label SYSTEM_START\n"
      "screen width=320 height=240\n"
      "screen width=0 height=100\n"  // one size 0: nothing changes
      "screen width=500\n"           // only one of the two: nothing changes
      "wait frames=1\n"
      "screen width=1000 height=800\n"  // the image cannot be made (the test says so)
      "wait frames=1\n");
  Frames(1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(gRender.display_width, 320);
  EXPECT_EQ(gRender.display_height, 240);
  EXPECT_EQ(gRender.screen_width, 320);
  EXPECT_EQ(gRender.screen_height, 240);
  EXPECT_EQ(gWinRecords.windows[0]->client_width, 320);
  EXPECT_EQ(PlatWindowGetState(gWinRecords.windows[0]->handle).width, 320);
  PresentPicture();  // 640 x 480 stretched into 320 x 240

  gWinState.screen_alloc_failures = 1;
  Frames(1);
  EXPECT_EQ(reports, std::vector<uint32_t>{kErrLoadNoMemory});
  EXPECT_EQ(gRender.display_width, 320);
  EXPECT_EQ(gRender.screen_width, 320);
  EXPECT_EQ(gWinRecords.windows[0]->client_width, 320);
  PresentPicture();
}

TEST_F(WindowGame, ScreenSizeInFullScreenFitsTheNewPicture) {
  Begin(
      "label SYSTEM_START\n"
      "window window=0 screenmode=1\n"
      "screen width=800 height=600\n");
  Frames(1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(gScreen.full_screen, 1);
  EXPECT_EQ(gWinRecords.windows[0]->client_width, 800);
  EXPECT_EQ(gRender.display_width, 1440);
  EXPECT_EQ(gRender.display_height, 1080);
  EXPECT_EQ(gRender.screen_width, 1440);
  std::vector<uint8_t> pixels(800 * 600 * 4 + 4, 0x40);
  LayerRecord r{};
  r.width = 800;
  r.height = 600;
  r.pixels = pixels.data();
  r.group_box[2] = 799;
  r.group_box[3] = 599;
  PresentWindow(gWinRecords.windows[0], &r);
  r.pixels = nullptr;
  EXPECT_EQ(gRender.picture_offset_x, 240);
}

TEST_F(WindowGame, TimersStopAndRestart) {
  Begin(
      "global int S = 1\n"
      "label SYSTEM_START\n"
      "loop 100\n"
      "screen timer2=S timer0=1\n"
      "wait frames=1\n"
      "end\n");
  for (ScriptTimer& t : gPause.timers) t = ScriptTimer{1000, 1, 0};
  Frames(1);  // at 1000: timer 2 already runs, nothing changes
  EXPECT_EQ(gPause.timers[2].start, 1000u);
  VarSetNumberElement(Id("S"), 0, 0);
  const uint32_t stopped_at = PlatTimeMs();
  Frames(1);
  EXPECT_EQ(gPause.timers[2].running, 0);
  EXPECT_EQ(gPause.timers[2].stop, stopped_at);
  PlatClockAdvance(500 - 16);
  VarSetNumberElement(Id("S"), 0, 1);
  Frames(1);
  EXPECT_EQ(gPause.timers[2].running, 1);
  EXPECT_EQ(gPause.timers[2].start, 1500u);
  EXPECT_EQ(gPause.timers[2].stop, 0u);
  for (int k : {0, 1, 3}) EXPECT_EQ(gPause.timers[k].start, 1000u) << k;
  EXPECT_TRUE(reports.empty());
}

TEST_F(WindowGame, LayoutOpensWindowsAndQueriesReadThem) {
  Begin(
      "global int Q[16]\nglobal text T = \"x\"\nglobal text U = \"y\"\nglobal int R = 7\nglobal int N = 9\n"
      "label SYSTEM_START\n"
      "window window=2 caption=\"two\"\n"
      "window window=1 caption=\"one\" width=320 height=200 x=30 y=40 opacity=128 closemode=3 fullmax=1 "
      "movable=0 zorder=1\n"
      "windowquery window=1 exists=1 result=Q[0]\n"
      "windowquery window=1 opacity=1 result=Q[1]\n"
      "windowquery window=1 shown=1 result=Q[2]\n"
      "windowquery window=1 left=1 result=Q[3]\n"
      "windowquery window=1 top=1 result=Q[4]\n"
      "windowquery window=1 width=1 result=Q[5]\n"
      "windowquery window=1 height=1 result=Q[6]\n"
      "windowquery window=1 realwidth=1 result=Q[7]\n"
      "windowquery window=1 realheight=1 result=Q[8]\n"
      "windowquery window=2 width=1 result=Q[9]\n"
      "windowquery window=3 exists=1 result=Q[10]\n"
      "windowquery window=1 caption=1 result=T\n"
      "windowquery window=3 caption=1 result=U\n"
      "windowquery window=3 caption=1 result=R\n"
      "windowquery window=1 fullscreen=1 result=Q[11]\n"
      "window window=1 state=1\n"
      "windowquery window=1 minimised=1 result=Q[12]\n"
      "windowquery window=1 opacity=1 exists=1 result=Q[13]\n"  // the first in the table's order: exists
      "windowquery window=1 result=N\n"                         // no selector: nothing stored
      "windowquery window=0 sizemode=1 result=Q[14]\n"
      "window window=1 state=0 outerwidth=640\n"
      "windowquery window=1 height=1 result=Q[15]\n");
  Frames(1);
  EXPECT_TRUE(reports.empty()) << reports[0];
  const int64_t expected[] = {1, 128, 1, 30, 40, 320, 200, 320, 200, 128, 0, 0, 1, 1, 0, 200};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Int("Q", i), expected[i]) << i;
  EXPECT_EQ(Text("T"), "one");
  EXPECT_EQ(Text("U"), "");
  EXPECT_EQ(Int("R"), 0);
  EXPECT_EQ(Int("N"), 9);
  const WindowContext* one = gWinRecords.windows[1];
  EXPECT_EQ(one->close_mode, 3);
  EXPECT_EQ(one->maximise_to_full_screen, 1);
  EXPECT_EQ(one->movable, 0);
  PlatWindowState s1 = PlatWindowGetState(one->handle);
  EXPECT_TRUE(s1.flags & kPlatWinTopmost);
  EXPECT_EQ(s1.width, 640);  // the outer width: the client follows at the aspect ratio
  EXPECT_EQ(s1.height, 400);
  EXPECT_FALSE(s1.minimized);
  const WindowContext* two = gWinRecords.windows[2];
  EXPECT_EQ(two->client_width, 128);
  EXPECT_EQ(two->client_height, 128);
  EXPECT_TRUE(PlatWindowGetState(two->handle).visible);
}

TEST_F(WindowGame, LayoutLayerSetDragShapeAndCaptionCut) {
  // A double-byte character across the field's end (262 bytes) is left out whole.
  const std::string long_caption = std::string(261, 'a') + "\xE3\x81\x82" + std::string(30, 'b');
  Begin(
      "global int Q\n"
      "label SYSTEM_START\n"
      "cg name=\"set/\" width=8 height=4 priority=1\n"
      "cg name=\"set/a\" file=\"a.bmp\" priority=1\n"
      "window window=1 caption=\"" +
          long_caption +
          "\" layers=\"set\" drag=\"set/a\"\n"
          "window window=0 maxbox=1 resizable=1\n",
      {{"a.bmp", fixtures::Bmp(fixtures::Gradient(8, 4, false), 24)}});
  Frames(1);
  EXPECT_TRUE(reports.empty()) << reports[0];
  const WindowContext* one = gWinRecords.windows[1];
  EXPECT_EQ(std::string(one->caption), std::string(261, 'a'));
  EXPECT_EQ(one->root, ObjFindByPath(gObjTrees.layer_root, "W0/set", 1));
  EXPECT_TRUE(gInputDevices.drag.enabled);
  EXPECT_NE(gInputDevices.drag.hit_node, nullptr);
  EXPECT_TRUE(gWinRecords.windows[0]->style & kWsMaximizeBox);
  EXPECT_TRUE(gWinRecords.windows[0]->style & kWsThickFrame);
  EXPECT_EQ(gWinRecords.resizable, 1);
  // Releasing the layers forgets them everywhere they were named.
  LayerReleaseTree(ObjFindByPath(gObjTrees.layer_root, "W0/set", 1));
  EXPECT_EQ(one->root, nullptr);
  EXPECT_EQ(gInputDevices.drag.hit_node, nullptr);
}

// Made resizable and maximised in one frame, window 0 keeps its client while
// the sizing frame comes (the desktop keeps the size it sees before a maximise
// as the one to restore); the size message the frame change brings takes the
// frame-added mark.
TEST_F(WindowGame, SizingFrameAddedByTheLayoutCommandKeepsTheClient) {
  Begin(
      "label SYSTEM_START\n"
      "window window=0 resizable=1\n"
      "window window=0 maxtoggle=1\n");
  const PlatWindowState before = PlatWindowGetState(gWinRecords.windows[0]->handle);
  Frames(1);
  ASSERT_TRUE(reports.empty()) << reports[0];
  PlatWindowState s = PlatWindowGetState(gWinRecords.windows[0]->handle);
  EXPECT_EQ(s.x, before.x);
  EXPECT_EQ(s.y, before.y);
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 480);
  EXPECT_TRUE(s.flags & kPlatWinResizable);
  PlatMessage m;
  while (PlatPeekMessage() && PlatGetMessage(&m)) PlatDispatchMessage(m);
  s = PlatWindowGetState(gWinRecords.windows[0]->handle);
  EXPECT_TRUE(s.maximized);
  EXPECT_EQ(gScreen.maximised, 1);
  EXPECT_EQ(gWinState.size.frame_added, 0);
  EXPECT_EQ(gWinState.size.saved_client_width, 640);
  EXPECT_EQ(gWinState.size.saved_client_height, 480);
}

// A resizable window 0 has the player's size limits while it is windowed
// (the largest client at the picture's proportions that the 1920 x 1080
// desktop holds, and a quarter of the smaller side); maximised it has none, so
// that it fills the work area, and restored it has them again.
TEST_F(WindowGame, SizeLimitsGoWhileMaximised) {
  gWinRecords.resizable = 1;  // as the game configuration sets it
  Begin(
      "global int MAXED\n"
      "label SYSTEM_START\n"
      "window window=0 maxtoggle=1\n"
      "wait frames=1\n"
      "windowquery window=0 sizemode=1 result=MAXED\n"
      "window window=0 maxtoggle=1\n");
  const int handle = gWinRecords.windows[0]->handle;
  auto limits = [&] {
    const PlatWindowState s = PlatWindowGetState(handle);
    return std::vector<int>{s.min_width, s.min_height, s.max_width, s.max_height};
  };
  auto drain = [] {
    PlatMessage m;
    while (PlatPeekMessage() && PlatGetMessage(&m)) PlatDispatchMessage(m);
  };
  EXPECT_EQ(limits(), (std::vector<int>{160, 120, 1440, 1080}));
  Frames(1);
  drain();
  EXPECT_EQ(gScreen.maximised, 1);
  EXPECT_EQ(limits(), (std::vector<int>{0, 0, 0, 0}));
  // The desktop fills the work area; the picture is fitted into it.
  PlatWindowSetClientRect(handle, 0, 0, 1920, 1040);
  WinProc(PlatMakeMessage(0, kWmWindowPosChanged));
  WinProc(PlatMakeMessage(0, kWmSize));
  EXPECT_EQ(gRender.display_width, 1386);
  EXPECT_EQ(gRender.display_height, 1040);
  Frames(1);
  EXPECT_EQ(Int("MAXED"), 1);
  drain();
  // The desktop gives back the size it kept.
  PlatWindowSetClientRect(handle, 640, 300, 640, 480);
  WinProc(PlatMakeMessage(0, kWmWindowPosChanged));
  WinProc(PlatMakeMessage(0, kWmSize));
  EXPECT_EQ(gScreen.maximised, 0);
  EXPECT_EQ(limits(), (std::vector<int>{160, 120, 1440, 1080}));
  EXPECT_EQ(gRender.display_width, 640);
}

// ---- Window 0 sized by the game while windowed --------------------------------------------------

struct GameSizing {
  const char* name;
  PlatDisplayInfo display;
  std::vector<std::string> steps;  // one a frame, the desktop's messages handled after each
  bool desktop_restores;           // the desktop restores the window after the steps
  int lw, lh;                      // the logical size after
  int want_w, want_h;              // the client after
};

void PrintTo(const GameSizing& k, std::ostream* os) { *os << k.name; }

class WindowGameSizing : public WindowGame, public ::testing::WithParamInterface<GameSizing> {};

// Window 0 (640 x 480, fixed frame) sized by the game: where the window and its
// frame would not fit the work area, the client is the largest at the picture's
// proportions that does and the frame is moved into the work area; a size
// that fits is taken exactly. The client is the size the picture is shown at,
// whole; windowquery reads the logical size and the real client.
TEST_P(WindowGameSizing, WindowStaysWithinTheWorkArea) {
  const GameSizing& k = GetParam();
  PlatSetHeadlessDisplay(k.display);
  gCaps.desktop_width = k.display.width;
  gCaps.desktop_height = k.display.height;
  std::string source = "global int Q[4]\nlabel SYSTEM_START\n";
  for (const std::string& step : k.steps) source += step + "\nwait frames=1\n";
  source +=
      "wait frames=1\n"
      "windowquery window=0 width=1 result=Q[0]\nwindowquery window=0 height=1 result=Q[1]\n"
      "windowquery window=0 realwidth=1 result=Q[2]\nwindowquery window=0 realheight=1 result=Q[3]\n";
  Begin(source);
  auto drain = [] {
    PlatMessage m;
    while (PlatPeekMessage() && PlatGetMessage(&m)) PlatDispatchMessage(m);
  };
  for (size_t i = 0; i < k.steps.size(); ++i) {
    Frames(1);
    drain();
  }
  WindowContext* c = gWinRecords.windows[0];
  if (k.desktop_restores) {
    WinProc(PlatMakeMessage(0, kWmWindowPosChanged));
    WinProc(PlatMakeMessage(0, kWmSize));
  }
  Frames(2);
  ASSERT_TRUE(reports.empty()) << reports[0];

  for (int i = 0; i < 4; ++i) EXPECT_EQ(Int("Q", i), (std::vector<int>{k.lw, k.lh, k.want_w, k.want_h})[i]) << i;
  ExpectWindowWholeOnTheWorkArea(c, k.display, k.lw, k.lh, k.want_w, k.want_h);
}

// The fixed frame adds 6 x 29: the 1024 x 768 screen leaves a client of 1018 x
// 739, the 1920 x 1040 work area one of 1914 x 1011.
const PlatDisplayInfo kWideDisplay{1920, 1080, 32, 60, 0, 0, 1920, 1040};
const PlatDisplayInfo kSmallDisplay{1024, 768, 32, 60, 0, 0, 1024, 768};
INSTANTIATE_TEST_SUITE_P(
    EveryPath, WindowGameSizing,
    ::testing::Values(
        GameSizing{
            "ScreenGrowsPastTheScreen", kSmallDisplay, {"screen width=1280 height=800"}, false, 1280, 800, 1018, 636},
        GameSizing{"ScreenGrowsWithinIt", kWideDisplay, {"screen width=1280 height=800"}, false, 1280, 800, 1280, 800},
        GameSizing{
            "ScreenTallerThanTheWorkArea", kWideDisplay, {"screen width=900 height=1600"}, false, 900, 1600, 569, 1011},
        GameSizing{
            "LayoutLogicalSize", kSmallDisplay, {"window window=0 width=1280 height=800"}, false, 1280, 800, 1018, 636},
        // The outer width asks for the desktop's width: the client at the
        // picture's proportions is then as high as the work area allows.
        GameSizing{"LayoutOuterWidth", kSmallDisplay, {"window window=0 outerwidth=2000"}, false, 640, 480, 985, 739},
        // Back from full screen with the size the game took there.
        GameSizing{"BackFromFullScreenWithANewSize",
                   kSmallDisplay,
                   {"window window=0 screenmode=1", "screen width=640 height=1200", "window window=0 screenmode=0"},
                   false,
                   640,
                   1200,
                   394,
                   739},
        // Back from full screen begun maximised: the client is centred with its
        // caption on the screen.
        GameSizing{"BackFromFullScreenBegunMaximised",
                   kSmallDisplay,
                   {"screen width=1018 height=739", "window window=0 maxtoggle=1", "window window=0 screenmode=1",
                    "window window=0 screenmode=0"},
                   false,
                   1018,
                   739,
                   1018,
                   739},
        // Restored after a maximise in which the game took a new size.
        GameSizing{"RestoredWithANewSize",
                   kSmallDisplay,
                   {"window window=0 maxtoggle=1", "screen width=1280 height=800", "window window=0 maxtoggle=1"},
                   true,
                   1280,
                   800,
                   768,
                   480}),
    [](const ::testing::TestParamInfo<GameSizing>& info) { return std::string(info.param.name); });

// The layout command's menu attaches the bar from the menu tree; a mode switch
// builds it again, an empty menu removes it and a missing one stops the task.
TEST_F(WindowGame, LayoutMenuAttachesTheBarAcrossModeSwitches) {
  Begin(
      "global int AFTER\n"
      "label SYSTEM_START\n"
      "menu path=\"bar/\" text=\"bar\" order=1\n"
      "menu path=\"bar/file\" text=\"&File\" order=1 id=11\n"
      "window window=0 menu=\"bar\"\n");
  Frames(1);
  ASSERT_TRUE(reports.empty()) << reports[0];
  EXPECT_TRUE(gMenu.bar_attached[0]);
  EXPECT_EQ(ScreenSetMode(1), 1);
  EXPECT_TRUE(gMenu.bar_attached[0]);
  MenuDestroySet(0);
  EXPECT_EQ(ScreenSetMode(0), 1);
  EXPECT_TRUE(gMenu.bar_attached[0]);  // built again on the way back
}

// A bar named for window 1 is window 1's: drawn along the top of its picture,
// a press on a title there opens the title's menu, and the choice reaches
// window 0 as a menu command. Window 0 keeps a bar of its own beside it; the
// sub-window's bar goes when it is removed, and with the window.
TEST_F(WindowGame, LayoutMenuBarOnASubWindow) {
  Begin(
      "global int GO\n"
      "label SYSTEM_START\n"
      "menu path=\"bar/\" text=\"bar\" order=1\n"
      "menu path=\"bar/file/\" text=\"&File\" order=1\n"
      "menu path=\"bar/file/open\" text=\"&Open\" order=1 id=11\n"
      "menu path=\"side/\" text=\"side\" order=1\n"
      "menu path=\"side/go\" text=\"Go\" order=1 id=21\n"
      "window window=0 menu=\"side/\"\n"
      "window window=1 caption=\"w\" width=320 height=200 closemode=3 menu=\"bar/\"\n"
      "wait frames=1\n"
      "window window=1 menu=\"\"\n"
      "wait frames=1\n"
      "window window=1 menu=\"bar/\"\n"
      "loop\n"
      "  if GO == 1\n"
      "    window window=1 caption=\"again\" width=320 height=200\n"
      "    let GO = 2\n"
      "  end\n"
      "  wait frames=1\n"
      "end\n");
  auto top_of = [](int window) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(PlatWindowReadPixels(gWinRecords.windows[window]->handle, &px, &w, &h));
    return px.empty() ? 0u : px[static_cast<size_t>(2 * w + w - 20)] & 0xFFFFFF;
  };
  auto send = [](int window, uint32_t message, int x, int y) {
    WinProc(PlatMakeMessage(window, message, 0, static_cast<int64_t>(y) << 16 | x));
  };
  // The menu commands posted meanwhile, in turn.
  auto commands = [] {
    std::vector<std::pair<int, int64_t>> out;
    PlatMessage m;
    while (PlatPeekMessage() && PlatGetMessage(&m)) {
      if (m.message == kWmCommand) out.emplace_back(m.window, static_cast<int64_t>(m.wparam));
      PlatDispatchMessage(m);
    }
    return out;
  };
  Frames(1);
  ASSERT_TRUE(reports.empty()) << reports[0];
  ASSERT_GE(gWinRecords.windows[1]->handle, 0);
  commands();
  send(0, kWmPaint, 0, 0);
  send(1, kWmPaint, 0, 0);
  EXPECT_EQ(top_of(1), 0xF0F0F0u) << "no bar on window 1";
  EXPECT_EQ(top_of(0), 0xF0F0F0u) << "window 0 lost its own bar";
  // "&File" on window 1: its menu opens (answered from the queue) and the
  // choice goes to window 0; below the bar the press is the scripts'.
  gMenu.queued_choices.push_back(11);
  send(1, kWmLButtonDown, 6, 5);
  ASSERT_EQ(gMenu.shown.size(), 1u);
  EXPECT_EQ(gMenu.shown[0].items.at(0).second.text, "&Open");
  EXPECT_EQ(commands(), (std::vector<std::pair<int, int64_t>>{{0, 11}}));
  EXPECT_EQ(gWinRecords.events.last_menu_command, 11);
  gWinRecords.events.mouse_button = 0;
  send(1, kWmLButtonDown, 6, 100);
  EXPECT_EQ(gWinRecords.events.mouse_button, 1u);
  // Window 0's own title is chosen on window 0.
  send(0, kWmLButtonDown, 6, 5);
  EXPECT_EQ(commands(), (std::vector<std::pair<int, int64_t>>{{0, 21}}));
  // Removed from window 1, the bar no longer takes its presses; window 0 keeps its own.
  Frames(1);
  gWinRecords.events.mouse_button = 0;
  send(1, kWmLButtonDown, 6, 5);
  EXPECT_EQ(gMenu.shown.size(), 1u);
  EXPECT_EQ(gWinRecords.events.mouse_button, 1u);
  send(0, kWmLButtonDown, 6, 5);
  EXPECT_EQ(commands(), (std::vector<std::pair<int, int64_t>>{{0, 21}}));
  // Attached again, then the window closes (mode 3) and opens anew: without a bar.
  Frames(1);
  ASSERT_TRUE(reports.empty()) << reports[0];
  gMenu.queued_choices.push_back(11);
  send(1, kWmLButtonDown, 6, 5);
  EXPECT_EQ(gMenu.shown.size(), 2u);
  commands();
  WinProc(PlatMakeMessage(1, kWmSysCommand, kScClose));
  commands();
  ASSERT_LT(gWinRecords.windows[1]->handle, 0);
  EXPECT_EQ(gRun.quit_flag, 0);
  VarSetNumberElement(Id("GO"), 0, 1);
  Frames(2);
  ASSERT_EQ(Int("GO"), 2);
  ASSERT_GE(gWinRecords.windows[1]->handle, 0);
  gWinRecords.events.mouse_button = 0;
  send(1, kWmLButtonDown, 6, 5);
  EXPECT_EQ(gMenu.shown.size(), 2u);
  EXPECT_EQ(gWinRecords.events.mouse_button, 1u);
}

TEST_F(WindowGame, LayoutMenuEmptyRemovesAndMissingStops) {
  Begin(
      "global int AFTER\n"
      "label SYSTEM_START\n"
      "menu path=\"bar/\" text=\"bar\" order=1\n"
      "menu path=\"bar/file\" text=\"&File\" order=1 id=11\n"
      "window window=0 menu=\"bar\"\n"
      "window window=0 menu=\"\"\n"
      "window window=0 menu=\"nothing\"\n"
      "let AFTER = 2\n");
  Frames(1);
  EXPECT_FALSE(gMenu.bar_attached[0]);
  EXPECT_TRUE(Reported(kErrLayerNotFound));
  EXPECT_EQ(Int("AFTER"), 0);
}

// Every stacking value reaches the desktop's call for it and is recorded.
TEST_F(WindowGame, LayoutStackingReachesTheDesktop) {
  struct Case {
    int zorder;
    bool topmost;
    int raises, lowers;
    bool behind_main;
  };
  // None of them gives the window the keyboard.
  const Case cases[] = {
      {0, false, 1, 0, false},
      {1, true, 0, 0, false},
      {2, false, 0, 1, false},
      {3, false, 0, 0, true},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Begin("label SYSTEM_START\nwindow window=1 caption=\"one\"\nwindow window=1 zorder=" + std::to_string(c.zorder) +
          "\n");
    Frames(1);
    EXPECT_TRUE(reports.empty()) << c.zorder;
    const WindowContext* one = gWinRecords.windows[1];
    EXPECT_EQ(gWinState.z_order[1], c.zorder);
    const PlatWindowState s = PlatWindowGetState(one->handle);
    EXPECT_EQ((s.flags & kPlatWinTopmost) != 0, c.topmost) << c.zorder;
    EXPECT_EQ(s.raise_count, c.raises) << c.zorder;
    EXPECT_EQ(s.focus_count, 0) << c.zorder;
    EXPECT_EQ(s.lower_count, c.lowers) << c.zorder;
    EXPECT_EQ(s.placed_behind, c.behind_main ? gWinRecords.windows[0]->handle : -1) << c.zorder;
  }
}

// Only "behind window 0" on window 0 is a refused stacking; any other value
// outside 0..3 ends "always on top" and moves the window nowhere. Windows 1 to
// 3 take any close mode: one outside 0..3 is kept as 2 (the close quits).
TEST_F(WindowGame, LayoutStackingAndCloseModesOutsideTheirRanges) {
  struct Case {
    const char* script;
    int window;
    int8_t z_order;
    uint8_t close_mode;
  };
  const Case cases[] = {
      {"window window=1 caption=\"w\" zorder=1\nwindow window=1 zorder=5\n", 1, -1, 1},
      {"window window=0 zorder=1\nwindow window=0 zorder=-1\n", 0, -1, 1},
      {"window window=2 caption=\"w\" zorder=1\nwindow window=2 zorder=-1000\n", 2, -1, 1},
      {"window window=1 caption=\"w\" closemode=7\n", 1, 0, 2},
      {"window window=2 caption=\"w\" closemode=-1\n", 2, 0, 2},
      {"window window=3 caption=\"w\" closemode=259\n", 3, 0, 2},
      {"window window=3 caption=\"w\" closemode=3\n", 3, 0, 3},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Begin(std::string("global int AFTER\nlabel SYSTEM_START\n") + c.script + "let AFTER = 1\n");
    Frames(1);
    EXPECT_TRUE(reports.empty()) << c.script;
    EXPECT_EQ(Int("AFTER"), 1) << c.script;
    const WindowContext* w = gWinRecords.windows[c.window];
    ASSERT_GE(w->handle, 0) << c.script;
    const PlatWindowState s = PlatWindowGetState(w->handle);
    EXPECT_FALSE(s.flags & kPlatWinTopmost) << c.script;
    EXPECT_EQ(s.raise_count, 0) << c.script;
    EXPECT_EQ(s.lower_count, 0) << c.script;
    EXPECT_EQ(s.placed_behind, -1) << c.script;
    EXPECT_EQ(gWinState.z_order[c.window], c.z_order) << c.script;
    EXPECT_EQ(w->close_mode, c.close_mode) << c.script;
  }
}

TEST_F(WindowGame, RefusedArguments) {
  struct Case {
    const char* script;
    uint32_t code;
    std::string message;  // how the message ends: the values the text shows
  };
  const Case cases[] = {
      {"window window=0 zorder=3\n", kErrWindowValue, "[window]\nウィンドウの指定値 3 が不正です。"_sj},
      {"window window=0 closemode=3\n", kErrWindowValue, "[window]\nウィンドウの指定値 3 が不正です。"_sj},
      // The z-order is applied before the close mode, whatever the script's order: only its refusal shows.
      {"window window=0 closemode=9 zorder=3\n", kErrWindowValue, "[window]\nウィンドウの指定値 3 が不正です。"_sj},
      {"window window=0 closemode=-1\n", kErrWindowValue, "[window]\nウィンドウの指定値 -1 が不正です。"_sj},
      {"window window=3 width=10\n", kErrWindowNoCaption,
       "[window]\nウィンドウを開くにはキャプションを指定してください。"_sj},
      {"windowhide window=0\n", kErrWindowZeroHide, "[windowhide] の引数 [window] の値 0 は指定出来ません。"_sj},
      {"window window=0 layers=\"nothere\"\n", kErrLayerNotFound,
       "[window]\nオブジェクト[W0/nothere]が存在しません。"_sj},
      {"window window=1 caption=\"a\" width=9000 height=10\n", kErrOutOfMemory, "メモリ不足です。"_sj},
      {"window window=1 caption=\"a\" shape=\"none\"\n", kErrLayerNotFound,
       "[window]\nオブジェクト[W0/none]が存在しません。"_sj},
      {"window window=0 drag=\"nodrag\"\n", kErrLayerNotFound, "[window]\nオブジェクト[W0/nodrag]が存在しません。"_sj},
      {"screen width=9000 height=100\n", kErrOutOfMemory, "メモリ不足です。"_sj},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Begin(std::string("label SYSTEM_START\n") + c.script);
    const uint8_t close_mode = gWinRecords.windows[0]->close_mode;
    Frames(1);
    EXPECT_EQ(reports, std::vector<uint32_t>{c.code}) << c.script;
    if (!report_texts.empty()) {
      const std::string& m = report_texts.back();
      EXPECT_EQ(m.substr(m.size() - std::min(m.size(), c.message.size())), c.message) << c.script << "\n" << m;
    }
    EXPECT_EQ(gWinRecords.windows[0]->close_mode, close_mode) << c.script;
    // Window 1 keeps the close mode it opened with when a bad one is refused.
    if (gWinRecords.object_ids[1] != 0xFFFFFFFFu) {
      EXPECT_EQ(gWinRecords.windows[1]->close_mode, 1) << c.script;
    }
  }
}

// Through tvrun (the engine's own start-up and frames): windows 1 to 3 open,
// are laid out and queried; window 0 goes to full screen and back.
TEST(WindowTvrun, OpensLaysOutAndQueriesWindows) {
  ToolRun run;
  run.Go(
      "global int A = 0\nglobal int B = 0\nglobal int C = 0\nglobal int F = 0\nglobal int G = 0\n"
      "label SYSTEM_START\n"
      "window window=1 caption=\"one\" width=200 height=100 x=10 y=20\n"
      "window window=2 caption=\"two\" width=300 height=150\n"
      "window window=3 caption=\"three\"\n"
      "windowquery window=1 left=1 result=A\n"
      "windowquery window=2 realwidth=1 result=B\n"
      "windowquery window=3 width=1 result=C\n"
      "window window=0 screenmode=1\n"
      "windowquery window=0 fullscreen=1 result=F\n"
      "window window=0 screenmode=0\n"
      "windowquery window=0 fullscreen=1 result=G\n",
      3, {"A", "B", "C", "F", "G"});
  EXPECT_EQ(run.rc, 0) << run.err;
  EXPECT_TRUE(run.Has("var A = 10")) << run.out;
  EXPECT_TRUE(run.Has("var B = 300")) << run.out;
  EXPECT_TRUE(run.Has("var C = 128")) << run.out;
  EXPECT_TRUE(run.Has("var F = 1")) << run.out;
  EXPECT_TRUE(run.Has("var G = 0")) << run.out;
}

}  // namespace
