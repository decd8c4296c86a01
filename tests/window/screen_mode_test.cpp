// Screen modes: the fit arithmetic, the mode search, the limits of the display
// size, full screen and back with every size restored, and a refused switch.
#include <algorithm>
#include <vector>

#include "common/error_codes.h"
#include "core/error_report.h"
#include "platform/message_box.h"
#include "window_fixture.h"

namespace {

TEST(ScreenFit, Table) {
  struct Case {
    int mode;
    bool maximised;
    int64_t w, h, area_w, area_h;
    int64_t out_w, out_h;
    int kind;
  };
  const Case cases[] = {
      {1, false, 800, 600, 1920, 1080, 1440, 1080, 2},  // inside: full height
      {1, false, 800, 600, 1920, 1600, 960, 540, 1},    // full width, 1440 high: above the desktop, half
      {2, false, 800, 600, 1920, 1080, 1920, 1440, 1},  // covering: cut at top and bottom
      {2, false, 800, 600, 1000, 1080, 1440, 1080, 2},
      {3, false, 800, 600, 1920, 1080, 1920, 1080, 3},
      {0, false, 800, 600, 1920, 1080, 800, 600, 0},
      {3, true, 800, 600, 1920, 1080, 1440, 1080, 2},  // a maximised window fits as mode 1
      {0, true, 800, 600, 1000, 1000, 1000, 750, 1},
      {1, false, 800, 600, 800, 600, 800, 600, 2},         // equal sizes stay
      {0, false, 2560, 1440, 1920, 1080, 960, 540, 0},     // larger than the desktop: half the desktop
      {2, false, 128, 8192, 1920, 1080, 1920, 122880, 1},  // no half rule in mode 2
  };
  for (const Case& c : cases) {
    const ScreenFit f = ScreenFitArithmetic(c.mode, c.maximised, c.w, c.h, c.area_w, c.area_h, 1920, 1080);
    EXPECT_EQ(f.width, c.out_w) << c.mode << " " << c.area_w << "x" << c.area_h;
    EXPECT_EQ(f.height, c.out_h) << c.mode << " " << c.area_w << "x" << c.area_h;
    EXPECT_EQ(f.kind, c.kind) << c.mode << " " << c.area_w << "x" << c.area_h;
  }
  // 1 x 1 in a large area does not overflow: the sums are 64-bit.
  const ScreenFit big = ScreenFitArithmetic(2, false, 1, 8192, 8192, 8192, 1920, 1080);
  EXPECT_EQ(big.height, int64_t{8192} * 8192);
}

TEST(ScreenModeSearch, Table) {
  // A size comes once per refresh rate, as the system lists them.
  const std::vector<PlatDisplayMode> offered = {{1920, 1080, 32, 60}, {1600, 900, 32, 60},  {1600, 900, 32, 75},
                                                {1366, 768, 32, 60},  {1280, 1024, 32, 60}, {1280, 720, 32, 50},
                                                {1280, 720, 32, 60},  {1024, 768, 32, 60},  {1600, 900, 16, 60}};
  struct Case {
    int desk_w, desk_h, lw, lh, depth;
    bool found;
    int w, h;
  };
  const Case cases[] = {
      // 1366 x 768 is not 16:9 by the key (1000 x 1366 / 768 = 1778, the desktop's 1777).
      {1920, 1080, 1024, 768, 32, true, 1600, 900},   {1920, 1080, 800, 600, 32, true, 1280, 720},
      {1920, 1080, 1920, 1080, 32, true, 1920, 1080}, {1920, 1080, 1921, 600, 32, false, 0, 0},
      {1920, 1080, 800, 600, 24, false, 0, 0},  // no mode at that depth
      {1280, 1024, 640, 480, 32, true, 1280, 1024},   {1920, 1080, 1024, 768, 16, true, 1600, 900},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(ScreenSearchMode(offered, c.desk_w, c.desk_h, c.lw, c.lh, c.depth, &w, &h), c.found) << c.lw;
    if (c.found) {
      EXPECT_EQ(w, c.w) << c.lw;
      EXPECT_EQ(h, c.h) << c.lw;
    }
  }
}

class ScreenModeTest : public WindowTest {
 protected:
  std::vector<uint32_t> reports;
  static inline ScreenModeTest* current = nullptr;

  void SetUp() override {
    WindowTest::SetUp();
    current = this;
    ErrSetReportHook([](uint32_t code, uint8_t, const char*) { current->reports.push_back(code); });
  }
  void TearDown() override {
    ErrSetReportHook(nullptr);
    current = nullptr;
    WindowTest::TearDown();
  }

  struct Sizes {
    int x, y, w, h;  // window 0's client rectangle
    int client_w, client_h, display_w, display_h, screen_w, screen_h;
    uint32_t style;
    bool operator==(const Sizes&) const = default;
  };
  static Sizes Now() {
    PlatWindowState s = State(0);
    return Sizes{s.x,
                 s.y,
                 s.width,
                 s.height,
                 gWinState.size.client_width,
                 gWinState.size.client_height,
                 gRender.display_width,
                 gRender.display_height,
                 gRender.screen_width,
                 gRender.screen_height,
                 gWinRecords.windows[0]->style};
  }
  void OpenMain() {
    Open(0, 800, 600);
    ASSERT_EQ(WinSetDisplaySize(800, 600), 0);
  }
};

TEST_F(ScreenModeTest, FitSizeLimitsKeepThePreviousImage) {
  OpenMain();
  // An area of 0 or less keeps the display.
  EXPECT_EQ(ScreenComputeFitSize(0, 500), 0);
  EXPECT_EQ(ScreenComputeFitSize(500, -1), 0);
  EXPECT_EQ(gRender.display_width, 800);

  // 128 x 8192 covering a 1920 x 1080 area would be 122880 high: refused.
  gScreen.fit_mode = 2;
  EXPECT_EQ(ScreenComputeFitSize(128, 8192, 1920, 1080), -1);
  EXPECT_EQ(reports, std::vector<uint32_t>{kErrOutOfMemory});
  std::vector<PlatShownBox> boxes = PlatMessageBoxTakeLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].text.find("X=1920, Y=122880"), std::string::npos);
  EXPECT_EQ(gRender.display_width, 800);
  EXPECT_EQ(gRender.display_height, 600);
  EXPECT_EQ(gRender.screen_width, 800);

  // No memory for the new image: the old image and display size stay.
  reports.clear();
  gScreen.fit_mode = 1;
  gWinState.screen_alloc_failures = 1;
  EXPECT_EQ(ScreenComputeFitSize(800, 600, 1920, 1080), -1);
  EXPECT_EQ(reports, std::vector<uint32_t>{kErrLoadNoMemory});
  EXPECT_EQ(gRender.display_width, 800);
  EXPECT_EQ(gRender.screen_width, 800);
  EXPECT_EQ(gRender.screen_height, 600);

  // And then it succeeds, with the picture centred.
  EXPECT_EQ(ScreenComputeFitSize(800, 600, 1920, 1080), 0);
  EXPECT_EQ(gRender.display_width, 1440);
  EXPECT_EQ(gRender.screen_width, 1440);
  EXPECT_EQ(gScreen.picture_offset_x, 240);
  EXPECT_EQ(gScreen.picture_offset_y, 0);
  EXPECT_EQ(gScreen.fit_kind, 2);
}

TEST_F(ScreenModeTest, WindowedFullWindowedRestoresEverySize) {
  OpenMain();
  Open(1, 300, 200, "one");
  PlatWindowSetClientRect(gWinRecords.windows[1]->handle, 40, 50, 300, 200);
  const Sizes before = Now();
  const PlatWindowState one = State(1);

  EXPECT_EQ(ScreenSetMode(1), 1);
  EXPECT_EQ(ScreenSetMode(1), 0);  // already in force
  EXPECT_EQ(gScreen.full_screen, 1);
  EXPECT_EQ(gRender.full_screen, 1);
  PlatWindowState full = State(0);
  EXPECT_EQ(full.fullscreen, 1);  // the monitor keeps its mode
  EXPECT_EQ(full.width, 1920);
  EXPECT_EQ(full.height, 1080);
  EXPECT_EQ(gRender.display_width, 1440);
  EXPECT_EQ(gRender.display_height, 1080);
  EXPECT_EQ(gRender.screen_area_width, 1920);
  EXPECT_EQ(gScreen.picture_offset_x, 240);
  EXPECT_TRUE(gWinRecords.windows[0]->style & kWsPopup);

  // The mapping pair agrees with the fit: the picture's corners.
  int64_t wx, wy, lx, ly;
  ScreenLogicalToWindow(0, 0, &wx, &wy);
  EXPECT_EQ(wx, 240);
  EXPECT_EQ(wy, 0);
  ScreenLogicalToWindow(800, 600, &wx, &wy);
  EXPECT_EQ(wx, 1680);
  EXPECT_EQ(wy, 1080);
  ScreenWindowToLogical(1680, 1080, &lx, &ly);
  EXPECT_EQ(lx, 800);
  EXPECT_EQ(ly, 600);
  ScreenWindowToLogical(960, 540, &lx, &ly);
  EXPECT_EQ(lx, 400);
  EXPECT_EQ(ly, 300);

  EXPECT_EQ(ScreenSetMode(0), 1);
  EXPECT_EQ(ScreenSetMode(0), 0);
  EXPECT_EQ(Now(), before);
  EXPECT_EQ(State(0).fullscreen, 0);
  EXPECT_EQ(State(1).x, one.x);
  EXPECT_EQ(State(1).y, one.y);
  EXPECT_EQ(gScreen.picture_offset_x, 0);
  EXPECT_EQ(gRender.full_screen, 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ScreenModeTest, MaximisedFullWindowedReturnsToTheSizesBeforeMaximising) {
  OpenMain();
  const Sizes before = Now();
  Send(0, kWmSysCommand, kScMaximize);
  ASSERT_EQ(gScreen.maximised, 1);
  PlatWindowShow(gWinRecords.windows[0]->handle, kPlatMaximize);
  PlatWindowSetClientRect(gWinRecords.windows[0]->handle, 0, 0, 1904, 1000);
  Send(0, kWmWindowPosChanged);
  EXPECT_EQ(gWinState.size.client_width, 1904);

  EXPECT_EQ(ScreenSetMode(1), 1);
  EXPECT_EQ(ScreenSetMode(0), 1);
  const Sizes after = Now();
  EXPECT_EQ(gScreen.maximised, 0);
  EXPECT_EQ(after.w, before.w);
  EXPECT_EQ(after.h, before.h);
  EXPECT_EQ(after.client_w, 800);
  EXPECT_EQ(after.client_h, 600);
  EXPECT_EQ(after.display_w, 800);
  EXPECT_EQ(after.display_h, 600);
  EXPECT_EQ(after.screen_w, 800);
  EXPECT_FALSE(State(0).maximized);
}

TEST_F(ScreenModeTest, RefusedSwitchStaysWindowedWithItsSizes) {
  OpenMain();
  const Sizes before = Now();
  PlatSetHeadlessFullscreenFails(true);
  EXPECT_EQ(ScreenSetMode(1), 1);
  EXPECT_EQ(gScreen.full_screen, 0);
  EXPECT_EQ(gRender.full_screen, 0);
  EXPECT_EQ(Now(), before);
  EXPECT_EQ(reports, std::vector<uint32_t>{kErrDisplayModeRefused});
  EXPECT_EQ(gRun.quit_flag, 0);  // reported without the stop flag
  PlatMessageBoxTakeLog();

  // With mode changes on, the searched mode is asked for; refused, the box names it.
  reports.clear();
  gScreen.mode_change = 1;
  EXPECT_EQ(ScreenSetMode(1), 1);
  EXPECT_EQ(gScreen.full_screen, 0);
  EXPECT_EQ(Now(), before);
  const auto boxes = PlatMessageBoxTakeLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].text.find("1600 x 900"), std::string::npos);

  // Accepted: the display changes to the smallest mode that holds 800 x 600.
  PlatSetHeadlessFullscreenFails(false);
  EXPECT_EQ(ScreenSetMode(1), 1);
  PlatWindowState full = State(0);
  EXPECT_EQ(full.fullscreen, 2);
  EXPECT_EQ(full.width, 1600);
  EXPECT_EQ(full.height, 900);
  EXPECT_EQ(gRender.display_width, 1200);
  EXPECT_EQ(gRender.display_height, 900);
  EXPECT_EQ(ScreenSetMode(0), 1);
  EXPECT_EQ(Now(), before);
}

}  // namespace
