// The engine-drawn popup menu in windows smaller than the menu: it stays
// wholly inside the window's picture, its frame drawn on all four sides and
// the item in use shown, whatever the window's size (down to one pixel) and
// wherever the pointer opens it; a list taller than the window scrolls, and a
// submenu without room on the right opens on the left.
#include <string>
#include <vector>

#include "core/object_tree.h"
#include "window/menu.h"
#include "window/menu_popup.h"
#include "window_fixture.h"

namespace {

constexpr uint32_t kFrame = 0x808080, kHot = 0x3070C0;

// What a window shows: 0xRRGGBB per pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(width) + x] & 0xFFFFFF; }
};

// The smallest rectangle that holds every pixel of a colour.
struct Bounds {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  bool Empty() const { return right < left; }
};
Bounds BoundsOf(const Picture& p, uint32_t rgb) {
  Bounds b;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y) == rgb) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

class DrawnMenu : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    AppCreateObjectTrees();
  }
  // Opens window 0 at the size; false when the platform refuses it.
  void OpenWindow(int width, int height) {
    Open(0, width, height);
    Send(0, kWmActivate, 1);
    ASSERT_TRUE(PlatWindowGetClientRect(gWinRecords.windows[0]->handle, &ox, &oy, nullptr, nullptr));
  }
  static MenuItemRecord* Item(const std::string& path, const char* text, int64_t id, int order) {
    const bool group = path.back() == '/';
    const std::string name = "M0/" + (group ? path.substr(0, path.size() - 1) : path);
    ObjectNode* n = ObjCreateChild(gObjTrees.menu_root, name.c_str(), group ? kObjGroup : kObjLeaf, order);
    EXPECT_NE(n, nullptr) << path;
    MenuItemRecord* r = n ? ObjAttachMenuPayload(n, text) : nullptr;
    if (r) r->command_id = id;
    return r;
  }
  // A popup in set 1 (its items in slot 1) from the group at path: with a
  // head, a checked item (id 11) and a submenu (holding "Inner", id 12), their
  // texts long when asked; then `more` items "Item N" (ids 100 + N).
  static void BuildPopup(const std::string& path, bool head, int more, bool long_texts = true) {
    Item(path, "pop", 0, 1);
    if (head) {
      Item(path + "a", long_texts ? "A rather long item text, wider than the window" : "A", 11, 1)->checked = 1;
      Item(path + "sub/", long_texts ? "A submenu whose title is long as well" : "B", 0, 2);
      Item(path + "sub/in", "Inner", 12, 1);
    }
    for (int i = 1; i <= more; ++i)
      Item(path + "i" + std::to_string(i), ("Item " + std::to_string(i)).c_str(), 100 + i, 2 + i);
    ASSERT_EQ(
        MenuBuildPopupSet(1, ObjFindByPath(gObjTrees.menu_root, ("M0/" + path.substr(0, path.size() - 1)).c_str(), 2)),
        0);
  }
  static void Key(int vk) {
    PlatInjectInput({PlatInputEvent::kKey, 0, vk, true});
    PlatInjectInput({PlatInputEvent::kKey, 0, vk, false});
  }
  static void Pointer(PlatInputEvent::Kind kind, int x, int y, int key = 0, bool down = false, int wheel = 0) {
    PlatInputEvent e;
    e.kind = kind;
    e.key = key;
    e.down = down;
    e.x = x;
    e.y = y;
    e.wheel = wheel;
    PlatInjectInput(e);
  }
  static void Click(int x, int y) {
    Pointer(PlatInputEvent::kMotion, x, y);
    Pointer(PlatInputEvent::kButton, x, y, 1, true);
    Pointer(PlatInputEvent::kButton, x, y, 1, false);
  }
  // Runs the popup at client point (x, y) over the input queued, on a black
  // picture; its answer.
  uint32_t Track(int x, int y) {
    int w = 0, h = 0;
    EXPECT_TRUE(PlatWindowGetClientRect(gWinRecords.windows[0]->handle, nullptr, nullptr, &w, &h));
    const std::vector<uint32_t> black(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    PlatWindowPaint(gWinRecords.windows[0]->handle, 0, 0, w, h, reinterpret_cast<const uint8_t*>(black.data()),
                    static_cast<size_t>(w) * 4);
    return MenuPopupTrack(1, 1, ox + x, oy + y);
  }
  // What the popup showed last (the window is not painted again until its
  // messages are dispatched).
  Picture Shown() const {
    Picture p;
    EXPECT_TRUE(PlatWindowReadPixels(gWinRecords.windows[0]->handle, &p.px, &p.width, &p.height));
    return p;
  }
  int ox = 0, oy = 0;
};

struct SizeCase {
  int width, height;
};

class DrawnMenuSizes : public DrawnMenu, public ::testing::WithParamInterface<SizeCase> {};

// A wide menu (two items with long texts) and a tall one (forty more items),
// opened with the pointer outside the window on each side and inside it:
// keys walk to the submenu, open and close it, then go up to the last item.
// Whatever the window's size nothing is drawn outside the picture; in a
// window that can hold a panel at all, the panel's frame is whole and the
// last item, in use, shows inside it.
TEST_P(DrawnMenuSizes, APopupLargerThanItsWindowIsWhollyDrawn) {
  const SizeCase s = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenWindow(s.width, s.height));
  for (int more : {0, 40}) {
    SCOPED_TRACE(more ? "tall" : "wide");
    ASSERT_NO_FATAL_FAILURE(BuildPopup(more ? "tall/" : "wide/", true, more));
    const int w = s.width, h = s.height;
    const int points[][2] = {{-900, -900},   {-1, h / 2}, {w / 2, -1},       {1, 1},
                             {w - 1, h - 1}, {w, h / 2},  {w + 900, h + 900}};
    for (const auto& at : points) {
      SCOPED_TRACE(std::to_string(at[0]) + "," + std::to_string(at[1]));
      for (int vk : {kVkDown, kVkDown, kVkRight, kVkEscape, kVkUp, kVkUp, kVkEscape}) Key(vk);
      EXPECT_EQ(Track(at[0], at[1]), 0u);
      const Picture p = Shown();
      ASSERT_EQ(p.width, w);
      ASSERT_EQ(p.height, h);
      if (w < 60 || h < 60) continue;
      const Bounds frame = BoundsOf(p, kFrame);
      ASSERT_FALSE(frame.Empty());
      for (int x = frame.left; x <= frame.right; ++x) {
        ASSERT_EQ(p.At(x, frame.top), kFrame) << "top edge at x " << x;
        ASSERT_EQ(p.At(x, frame.bottom), kFrame) << "bottom edge at x " << x;
      }
      for (int y = frame.top; y <= frame.bottom; ++y) {
        ASSERT_EQ(p.At(frame.left, y), kFrame) << "left edge at y " << y;
        ASSERT_EQ(p.At(frame.right, y), kFrame) << "right edge at y " << y;
      }
      const Bounds hot = BoundsOf(p, kHot);
      ASSERT_FALSE(hot.Empty()) << "the item in use is not shown";
      EXPECT_TRUE(hot.left > frame.left && hot.right < frame.right && hot.top > frame.top && hot.bottom < frame.bottom);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, DrawnMenuSizes,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{2, 2}, SizeCase{1, 300}, SizeCase{300, 1},
                                           SizeCase{16, 16}, SizeCase{50, 50}, SizeCase{60, 60}, SizeCase{160, 240},
                                           SizeCase{400, 90}, SizeCase{90, 400}, SizeCase{800, 600}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// A list taller than its window scrolls: a notch of the wheel or a press on
// the lower arrow brings the next item to the top of the view (the item under
// the pointer there is chosen), the upper arrow brings the one before back,
// and the wheel stops where the last item shows.
TEST_F(DrawnMenu, ATallListScrollsWithTheWheelAndTheArrows) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow(160, 240));
  ASSERT_NO_FATAL_FAILURE(BuildPopup("list/", false, 40));
  // The top of the view (the first item below the upper arrow's rows), the
  // lower arrow's rows and the upper's.
  const int top_item = 20, lower_arrow = 232, upper_arrow = 6;
  auto choose_at_top = [&] {
    Pointer(PlatInputEvent::kMotion, 80, top_item);
    Key(kVkReturn);
    return Track(0, 0);
  };
  auto wheel_down = [](int notches) {
    for (int i = 0; i < notches; ++i) Pointer(PlatInputEvent::kWheel, 80, 100, 0, false, -1);
  };
  EXPECT_EQ(choose_at_top(), 101u);
  wheel_down(1);
  EXPECT_EQ(choose_at_top(), 102u);
  Click(80, lower_arrow);
  Click(80, lower_arrow);
  EXPECT_EQ(choose_at_top(), 103u);
  Click(80, lower_arrow);
  Click(80, lower_arrow);
  Click(80, upper_arrow);
  EXPECT_EQ(choose_at_top(), 102u);
  wheel_down(60);
  const uint32_t at_end = choose_at_top();
  EXPECT_GT(at_end, 103u);
  EXPECT_LT(at_end, 140u);
  wheel_down(80);
  EXPECT_EQ(choose_at_top(), at_end) << "scrolled past the end";
}

// A submenu that has no room right of its panel (here at the window's right
// edge) opens on the panel's left, where a click chooses its item.
TEST_F(DrawnMenu, ASubmenuWithoutRoomOnTheRightOpensOnTheLeft) {
  ASSERT_NO_FATAL_FAILURE(OpenWindow(400, 300));
  ASSERT_NO_FATAL_FAILURE(BuildPopup("side/", true, 0, false));
  Key(kVkEscape);
  EXPECT_EQ(Track(399, 10), 0u);
  const Bounds first = BoundsOf(Shown(), kFrame);
  ASSERT_FALSE(first.Empty());
  EXPECT_EQ(first.right, 399);
  // The submenu's first item lies level with the submenu's title, the second item.
  for (int vk : {kVkDown, kVkDown, kVkRight}) Key(vk);
  Click(first.left - 20, first.top + 2 + 22 + 11);
  EXPECT_EQ(Track(399, 10), 12u);
}

}  // namespace
