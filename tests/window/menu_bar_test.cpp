// Window 0's menu bar drawn by the engine over the top of its picture (a
// headless window keeps what was painted), and presses on its titles.
#include <gtest/gtest.h>

#include "core/object_tree.h"
#include "image/text.h"
#include "window/menu.h"
#include "window/menu_popup.h"
#include "window_fixture.h"

namespace {

class MenuBar : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    AppCreateObjectTrees();
    FontInitCatalog();
    Open(0, 320, 240);
    Item("M0/bar", kObjGroup, 1, "bar", 0);
    Item("M0/bar/file", kObjGroup, 1, "&File", 0);
    Item("M0/bar/file/open", kObjLeaf, 1, "&Open", 11);
    Item("M0/bar/help", kObjLeaf, 2, "Help", 9);
  }
  static void Item(const char* path, uint8_t kind, int64_t order, const char* text, int64_t id) {
    ObjectNode* n = ObjCreateChild(gObjTrees.menu_root, path, kind, order);
    ASSERT_NE(n, nullptr);
    ObjAttachMenuPayload(n, text)->command_id = id;
  }
  static std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(PlatWindowReadPixels(gWinRecords.windows[0]->handle, &px, &w, &h));
    return px;
  }
};

TEST_F(MenuBar, DrawnAlongTheTopAndTitlesAnswerPresses) {
  ASSERT_EQ(MenuSetBarFromObject("M0/bar", 0), 0);
  ASSERT_TRUE(gMenu.bar_attached[0]);
  MenuBarPaint(0);
  std::vector<uint32_t> px = Pixels();
  ASSERT_EQ(px.size(), 320u * 240u);
  EXPECT_EQ(px[2 * 320 + 300] & 0xFFFFFF, 0xF0F0F0u);                        // the strip
  EXPECT_EQ(px[(gMenu.menu_height - 1) * 320 + 300] & 0xFFFFFF, 0x808080u);  // its lower edge
  int ink = 0;                                                               // the titles' text
  for (int y = 0; y < gMenu.menu_height - 1; ++y)
    for (int x = 0; x < 100; ++x) ink += (px[static_cast<size_t>(y * 320 + x)] & 0xFFFFFF) == 0;
  EXPECT_GT(ink, 20);
  // "File" opens its popup (answered from the queue); "Help" opens nothing and
  // is itself chosen; below the bar is the picture's.
  gMenu.queued_choices.push_back(11);
  EXPECT_EQ(MenuBarClick(0, 6, 5), 11u);
  ASSERT_EQ(gMenu.shown.size(), 1u);
  EXPECT_EQ(gMenu.shown[0].items.at(0).second.text, "&Open");
  int help_x = 0;
  for (int x = 0; x < 320 && !help_x; ++x)
    if (MenuBarClick(0, x, 5) == 9) help_x = x;
  EXPECT_GT(help_x, 30);
  EXPECT_EQ(MenuBarClick(0, help_x, gMenu.menu_height + 1), 0u);
  // An empty path takes the bar away.
  ASSERT_EQ(MenuSetBarFromObject("", 0), 0);
  EXPECT_FALSE(gMenu.bar_attached[0]);
  EXPECT_EQ(MenuBarClick(0, help_x, 5), 0u);
}

TEST_F(MenuBar, FullScreenShowsTheStripOnlyOnRequest) {
  ASSERT_EQ(MenuSetBarFromObject("M0/bar", 0), 0);
  gScreen.full_screen = 1;
  const std::vector<uint32_t> black(320 * 240, 0xFF000000u);
  PlatWindowPaint(gWinRecords.windows[0]->handle, 0, 0, 320, 240, reinterpret_cast<const uint8_t*>(black.data()),
                  320 * 4);
  MenuBarPaint(0);
  EXPECT_NE(Pixels()[2 * 320 + 300] & 0xFFFFFF, 0xF0F0F0u);
  MenuStripShow(true);
  MenuBarPaint(0);
  EXPECT_EQ(Pixels()[2 * 320 + 300] & 0xFFFFFF, 0xF0F0F0u);
  MenuStripShow(false);
  gScreen.full_screen = 0;
}

// In full screen the strip shows while the pointer is over its height at the
// top of the window, in the window's pixels whatever the picture's scale and
// place (here 3.2 times its size, 64 pixels down), and hides below it.
TEST_F(MenuBar, FullScreenStripFollowsThePointerInWindowPixels) {
  ASSERT_EQ(MenuSetBarFromObject("M0/bar", 0), 0);
  const int handle = gWinRecords.windows[0]->handle;
  PlatWindowSetClientRect(handle, 0, 0, 1024, 768);
  gScreen.full_screen = 1;
  gRender.display_width = 1024;
  gRender.display_height = 640;
  gScreen.picture_offset_y = 64;
  Send(0, kWmActivate, 1);
  struct Case {
    int y;
    bool shown;
  };
  const Case cases[] = {{400, false}, {5, true}, {19, true}, {20, false}, {40, false}, {0, true}, {100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    PlatInputEvent move;
    move.kind = PlatInputEvent::kMotion;
    move.x = 500;
    move.y = c.y;
    PlatInjectInput(move);
    InputSample();
    MenuBarAutoShow();
    EXPECT_EQ(gFrameState.menu_strip_shown, c.shown ? 1 : 0);
  }
  MenuStripShow(false);
  gScreen.full_screen = 0;
}

}  // namespace
