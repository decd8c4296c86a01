// The animation-middleware bridge against the middleware double: what it calls
// for a frame, for the 129th player and a rebuild, and for the command's pairs;
// and the Flash window's commands against a host double.
#include "media/emote.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../script/game_run.h"
#include "common/error_codes.h"
#include "common/sjis_text.h"
#include "core/run_state.h"
#include "core/window_context.h"
#include "image/image.h"
#include "image/picture.h"
#include "core/frame_clock.h"
#include "media/emote_double.h"
#include "media/flash.h"
#include "render/render.h"
#include "script/command_table.h"
#include "../render/render_fixture.h"

namespace {

constexpr int kW = 32, kH = 24;

class Emote : public ::testing::Test {
 protected:
  // The headless backend is chosen before the reset. The double is installed so that loading finds
  // it. The message-box log is drained so later checks see only boxes raised by the test itself.
  void SetUp() override {
    PlatSetBackend(PlatBackend::kHeadless);
    AppResetState();
    EmoteDoubleInstall();
    ASSERT_NE(RenderTestWindowZero(kW, kH), nullptr);
    PlatMessageBoxTakeLog();
  }
  void TearDown() override {
    AppResetState();
    // The library is cleared so that a following test does not find this test's double.
    gEmoteLibrary = EmoteLibrary{};
  }
  static LayerRecord* Rec(ObjectNode* n) { return static_cast<LayerRecord*>(n->payload); }
  // Loads the middleware and starts the GPU path as start-up does.
  void Start() {
    EmoteLoadLibrary();
    // The GPU path is switched on by hand here, and `GpuInit` must succeed before any player can
    // be uploaded.
    ASSERT_EQ(gEmote.loaded, 1);
    gDrawing.gpu_drawing = 1;
    ASSERT_EQ(GpuInit(), 0);
  }
  // A player layer: the placeholder picture, a player, its screen-size tile.
  LayerRecord* Player(const char* name, int64_t order = 0) {
    ObjectNode* n = ObjCreateChild(gWinRecords.windows[0]->root, name, kObjLeaf, order);
    LayerRecord* r = ObjAttachNewLayer(n);
    EXPECT_EQ(CgResize(r, 2, 2, name), 0);
    // `content_kind` is set to 2 before loading. The 129th-player test shows that a refused load
    // puts it back to 0.
    r->content_kind = 2;
    const uint8_t data[4] = {1, 2, 3, 4};
    // A refused player, such as the 129th, is returned without a GPU upload.
    if (EmoteLoadPlayer(r, data, sizeof data) != 0) return r;
    EXPECT_EQ(GpuUploadLayer(r, 0, 512, 256), 0);
    return r;
  }
  // Formats the player pointer the way the double logs handles, e.g. "0x1234". `%#lx` prints a
  // null pointer as plain "0".
  std::string H(const LayerRecord* r) {
    char text[32];
    std::snprintf(text, sizeof text, "%#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(r->animation_player)));
    return text;
  }
};

TEST_F(Emote, WithoutTheMiddlewareNothingLoads) {
  gEmoteLibrary = EmoteLibrary{};  // production: no middleware on this platform
  EmoteLoadLibrary();
  EXPECT_EQ(gEmote.loaded, 0);
  // A wrapper that lacks an entry the engine calls counts as missing.
  for (int missing : {2, 256}) {
    EmoteDoubleInstall();
    gEmoteDouble.missing_entry = missing;
    EmoteLoadLibrary();
    EXPECT_EQ(gEmote.loaded, 0) << missing;
  }
  EmoteDoubleInstall();
  // Even with every entry present, an absent driver keeps the library unloaded.
  gEmoteDouble.driver_present = false;
  EmoteLoadLibrary();
  EXPECT_EQ(gEmote.loaded, 0);
}

TEST_F(Emote, AFrameCallsThePlayerInItsOrder) {
  Start();
  EXPECT_EQ(EmoteDoubleTakeLog(), (std::vector<std::string>{"2 device", "110 0xd0 0"}));
  LayerRecord* r = Player("p");
  const std::string h = H(r);
  // Loading a player logs one entry with the device, followed by three calls on the new handle.
  EXPECT_EQ(EmoteDoubleTakeLog(),
            (std::vector<std::string>{"119 0xd0 4", "214 " + h + " 0.5", "218 " + h + " 0.5", "216 " + h + " 0.5"}));
  // Worked values: 400 / -200 = -2 and 600 / 200 = 3, which the frame logs as "-2 3". Zoom 20000
  // is logged as 2. 9000 hundredths of a degree is 90 degrees, logged as -1.5708 radians.
  r->transform[0] = 400;  // -2 after / -200
  r->transform[1] = 600;  // 3 after / 200
  r->zoom_x = 20000;
  r->renderer_floats[2] = 9000;  // 90 degrees
  // The pending time is handed to the player during the frame and then reset to 0.
  gEmote.pending[0] = 50;
  ObjectNode* copy = ObjCreateChild(gWinRecords.windows[0]->root, "copy", kObjLeaf, -1);
  LayerRecord* c = ObjAttachNewLayer(copy);
  ASSERT_EQ(CgResize(c, kW, kH, "copy"), 0);
  // The copy layer receives the GPU frame, which lets the test read pixels back from it.
  gLayers.offscreen_copy_layer = copy;
  ASSERT_EQ(GpuRenderFrame(), 0);
  EXPECT_EQ(EmoteDoubleTakeLog(), (std::vector<std::string>{"220 " + h + " -2 3", "222 " + h + " 2",
                                                            "224 " + h + " -1.5708", "254 " + h + " 3", "256 " + h}));
  EXPECT_EQ(gEmote.pending[0], 0.0f);
  // The player's colour reached the copy layer through its tile.
  uint32_t pixel;
  std::memcpy(&pixel, c->pixels, 4);
  // The lowest byte of the BGRA pixel, blue, must be 0x40.
  EXPECT_EQ(pixel & 0xFF, 0x40u);
  EXPECT_EQ(gEmoteDouble.faults, 0);
}

TEST_F(Emote, The129thPlayerIsReleasedAndARebuildReleasesTheRest) {
  Start();
  std::vector<LayerRecord*> players;
  // Only 128 players are accepted. The 129th raises one message box and is refused.
  for (int i = 0; i < 129; ++i) players.push_back(Player(("p" + std::to_string(i)).c_str(), i));
  const std::vector<PlatShownBox> boxes = PlatMessageBoxTakeLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "EmotePlayer最大読込数をオーバーしました."_sj);
  EXPECT_EQ(players[128]->animation_player, nullptr);
  EXPECT_EQ(players[128]->content_kind, 0);
  EXPECT_EQ(gEmoteDouble.players.size(), 128u);
  EmoteDoubleTakeLog();
  EXPECT_TRUE(EmoteAnyAnimating());
  // A rebuild releases every player and the middleware's device, then makes a new one.
  ObjectNode* copy = ObjCreateChild(gWinRecords.windows[0]->root, "copy", kObjLeaf, -1);
  ASSERT_EQ(CgResize(ObjAttachNewLayer(copy), kW, kH, "copy"), 0);
  gLayers.offscreen_copy_layer = copy;
  // Flagging a reset makes the next frame rebuild the GPU path before drawing.
  gDrawing.gpu_reset_pending = 1;
  ASSERT_EQ(GpuRenderFrame(), 0);
  const std::vector<std::string> log = EmoteDoubleTakeLog();
  // There is one release entry per accepted player, 128 in all. The device is then released and
  // made again, so the last entry is the device creation.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("202 ", 0) == 0; }), 128);
  EXPECT_NE(std::find(log.begin(), log.end(), "102 0xd0"), log.end());
  EXPECT_EQ(log.back(), "110 0xd0 0");
  EXPECT_TRUE(gEmoteDouble.players.empty());
  for (LayerRecord* r : players) EXPECT_EQ(r->animation_player, nullptr);
  EXPECT_FALSE(EmoteAnyAnimating());
  EXPECT_EQ(gEmoteDouble.faults, 0);
}

TEST_F(Emote, AFreedLayerReleasesItsPlayer) {
  Start();
  LayerRecord* r = Player("p");
  const std::string h = H(r);
  EmoteDoubleTakeLog();
  // The only child added under window 0's root is "p", so `last_child` is its node.
  LayerReleaseImage(gWinRecords.windows[0]->root->last_child);
  EXPECT_EQ(EmoteDoubleTakeLog(), (std::vector<std::string>{"202 " + h}));
  // Freeing the layer also clears the player's slot in the engine's table.
  EXPECT_EQ(gEmote.players[0], nullptr);
  EXPECT_EQ(gEmoteDouble.faults, 0);
}

TEST_F(Emote, ATwelveSecondFrameFeedsSixteenMilliseconds) {
  Start();
  Player("p");
  EmoteDoubleTakeLog();
  gEmote.pending[0] = 0;
  // On the virtual clock, the frame limiter sees 13000 - 1000 = 12000 ms since the reference. It
  // still feeds the player only 16 ms.
  PlatClockUseVirtual(true);
  PlatClockSet(1000);
  gFrameClock.reference_time = 1000;
  PlatClockSet(13000);
  AppFrameLimiter();
  EXPECT_EQ(gEmote.pending[0], 16.0f);
  // The real clock is restored so later tests do not run on the virtual one.
  PlatClockUseVirtual(false);
}

// The command in a compiled game: pairs bounded by both variables and 0..255.
struct EmoteCommand : GameRun {};

TEST_F(EmoteCommand, PairCountsAreBoundedAndTypesChecked) {
  // The backend, the double and both command tables are set up before `Start` compiles the script
  // that uses the emote command.
  PlatSetBackend(PlatBackend::kHeadless);
  AppResetState();
  EmoteDoubleInstall();
  ScriptRegisterCommands();
  EmoteRegisterCommands();
  Start({{"main.tvs",
          "global text N[300]\nglobal real V[2]\nglobal real W[300]\nglobal int K\n"
          "label SYSTEM_START\n"
          "let N[0] = \"a\"\nlet N[1] = \"b\"\nlet V[0] = 1.5\nlet V[1] = 2.5\n"
          "emote name=\"p\" names=N[] values=V[] count=9 time=100\n"
          "emote name=\"p\" names=N[] values=W[] count=300\n"
          "emote name=\"p\" names=N[] values=V[] count=-4\n"
          "emote name=\"p\" label=\"idle\" labelmode=1 p214=5000 motion=1 m1=2\n"
          "emote name=\"p\" names=V[] values=N[] count=1\n"}});
  ASSERT_FALSE(HasFatalFailure());
  EmoteLoadLibrary();
  // `GpuInit` is not run here, so the device handle is set by hand to match the double's "0xd0".
  gEmote.device = reinterpret_cast<void*>(0xD0);
  ObjectNode* w0 = ObjFindByPath(gObjTrees.layer_root, "W0", 1);
  ASSERT_NE(w0, nullptr);
  LayerRecord* r = ObjAttachNewLayer(ObjCreateChild(w0, "p", kObjLeaf, 0));
  ASSERT_EQ(CgResize(r, 2, 2, "p"), 0);
  const uint8_t data[1] = {0};
  ASSERT_EQ(EmoteLoadPlayer(r, data, 1), 0);
  char h[32];
  std::snprintf(h, sizeof h, "%#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(r->animation_player)));
  const std::string hs = h;
  EmoteDoubleTakeLog();
  Frames(1);
  const std::vector<std::string> log = EmoteDoubleTakeLog();
  size_t pairs_255 = 0;
  for (const std::string& l : log)
    pairs_255 += l.rfind("233 " + hs + " ", 0) == 0 && l.find(" 0 0") != std::string::npos;
  // The first command asks for 9 pairs, but `V` holds only 2, so exactly the pairs a 1.5 and b 2.5
  // are sent.
  EXPECT_EQ(log[0], "233 " + hs + " a 1.5 6");
  EXPECT_EQ(log[1], "233 " + hs + " b 2.5 6");
  // The second command's 300 is capped at 255 even though both arrays hold 300. The `count=-4`
  // command sends nothing, which gives 2 + 255 in all.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind("233 ", 0) == 0; }),
            2 + 255);
  // The label and motion line produces the last three entries. The final line, with text and real
  // arrays swapped, is refused with a type mismatch and calls nothing.
  const std::vector<std::string> tail(log.end() - 3, log.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"245 " + hs + " idle 1", "214 " + hs + " 0.5", "235 " + hs + " 2 1 1 1 1"}));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), static_cast<uint32_t>(kErrVarMismatch));
  EXPECT_EQ(gEmoteDouble.faults, 0);
  (void)pairs_255;
}

// ---- Flash ----
struct FlashDouble {
  // This state is static and shared across tests. `SetUp` resets the log and `control_fails`, but
  // `frames` keeps its value.
  static inline std::vector<std::string> log;
  static inline int frames = 120;
  static inline bool control_fails = false;
  static int Create(int l, int t, int w, int h) {
    log.push_back("window " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(w) + " " +
                  std::to_string(h));
    return 7;
  }
  static void Destroy(int w) { log.push_back("destroy " + std::to_string(w)); }
  static bool Control(int, const char* path, int* total) {
    // The full path contains the temporary directory, so it is reduced to the file name to keep
    // the log comparable.
    log.push_back(std::string("control ") + (std::strstr(path, "movie.swf") ? "movie.swf" : path));
    *total = frames;
    return !control_fails;
  }
  static void Release() { log.push_back("release"); }
  static int Frame() { return 33; }
  static bool Playing() { return true; }
};

struct Flash : GameRun {
  FlashHost host;
  void SetUp() override {
    GameRun::SetUp();
    PlatSetBackend(PlatBackend::kHeadless);
    AppResetState();
    // Every host entry is pointed at the double. The tests only show whether the whole host is
    // present or absent.
    host.create_window = FlashDouble::Create;
    host.destroy_window = FlashDouble::Destroy;
    host.create_control = FlashDouble::Control;
    host.release_control = FlashDouble::Release;
    host.current_frame = FlashDouble::Frame;
    host.playing = FlashDouble::Playing;
    FlashDouble::log.clear();
    FlashDouble::control_fails = false;
    PlatMessageBoxTakeLog();
  }
  void TearDown() override {
    // The host is unhooked before the reset, because it points into this fixture, which is about
    // to be destroyed.
    gFlash.host = nullptr;
    FlashResetState();
    GameRun::TearDown();
  }
  void Run(const std::string& body, bool with_host) {
    WriteFile(dir.path / "game" / "movie.swf", "FWS");
    ScriptRegisterCommands();
    FlashRegisterCommands();
    Start({{"main.tvs",
            "global int F\nglobal int T\nglobal int U\nglobal int P\nglobal int W\nglobal text S\n"
            "label SYSTEM_START\n" +
                body}});
    if (HasFatalFailure()) return;
    // The host is set after compiling and before the frame, so the commands that run in that frame
    // see it, or see none.
    gFlash.host = with_host ? &host : nullptr;
    WindowContext* c = gWinRecords.windows[0];
    // The display is twice the client size, so a 320 x 240 request opens as 640 x 480. A command
    // without a box covers the whole display, giving 0 0 1280 960.
    c->client_width = 640;
    c->client_height = 480;
    gRender.display_width = 1280;
    gRender.display_height = 960;
    Frames(1);
  }
};

TEST_F(Flash, PlaysClosesAndAnswersQueries) {
  Run("flashquery frame=1 result=F\n"
      "flash file=\"Movie.swf\" play=1 x=10 y=20 w=320 h=240 user=5\n"
      "flash file=\"movie.swf\" play=1\n"
      "flashquery frames=1 result=T\nflashquery user=1 result=U\nflashquery playing=1 result=P\n"
      "flashquery w=1 result=W\n"
      "flashclose\nflashclose\n"
      "flashquery frame=1 result=F\n",
      true);
  // The second `flash` closes the first movie (release, destroy) before opening its own. The
  // second `flashclose` finds nothing to close, and `user` falls back to 0 for the movie opened
  // without it.
  EXPECT_EQ(FlashDouble::log,
            (std::vector<std::string>{"window 10 20 640 480", "control movie.swf", "release", "destroy 7",
                                      "window 0 0 1280 960", "control movie.swf", "release", "destroy 7"}));
  EXPECT_EQ(Int("T"), 120);
  EXPECT_EQ(Int("U"), 0);
  EXPECT_EQ(Int("P"), 1);
  EXPECT_EQ(Int("W"), 640);
  EXPECT_EQ(Int("F"), 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(Flash, AControlThatCannotBeMadeIsNeverReleased) {
  FlashDouble::control_fails = true;
  Run("flash file=\"movie.swf\" play=1\nflashquery frames=1 result=T\nflashclose\n", true);
  // When control creation fails, the window is still destroyed but `release` is never called, and
  // the frame count stays 0.
  EXPECT_EQ(FlashDouble::log, (std::vector<std::string>{"window 0 0 1280 960", "control movie.swf", "destroy 7"}));
  EXPECT_EQ(Int("T"), 0);
}

TEST_F(Flash, WithoutAPlayerNothingIsCreated) {
  Run("flash file=\"movie.swf\" play=1 user=3\nflashquery frames=1 result=T\nflashquery user=1 result=U\n"
      "flashquery playing=1 result=P\nflashquery frame=1 result=F\n",
      false);
  // Without a host, nothing is created and no message box is shown. The `user` value given to the
  // command is still kept.
  EXPECT_TRUE(FlashDouble::log.empty());
  EXPECT_EQ(Int("T"), 0);
  EXPECT_EQ(Int("U"), 3);
  EXPECT_EQ(Int("P"), 0);
  EXPECT_EQ(Int("F"), 0);
  EXPECT_TRUE(PlatMessageBoxTakeLog().empty());
}

TEST_F(Flash, MissingFilesLongNamesAndTextTargetsAreErrors) {
  const struct {
    std::string line;
    uint32_t code;
  } cases[] = {
      {"flash file=\"none.swf\" play=1\n", kErrFileMissing},
      {"flash file=\"" + std::string(300, 'a') + ".swf\" play=1\n", kErrFileMissing},
      {"flashquery x=1 result=S\n", kErrVarMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    reports.clear();
    Run(c.line, true);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0], c.code);
    EXPECT_TRUE(FlashDouble::log.empty());
    // The fixture is restarted between cases, so each script runs in a fresh game with an empty
    // log.
    GameRun::TearDown();
    GameRun::SetUp();
  }
}

}  // namespace
