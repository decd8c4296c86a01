// The menu commands, the menu sets built from the tree, and popups answered
// from the headless queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/sjis_text.h"
#include "desk_game.h"

namespace {

TEST_F(DeskGame, OrderValueOperatorsOnNewAndExistingItems) {
  struct Case {
    const char* setup;   // statements after the item exists with order 5 (empty: none)
    const char* change;  // the order argument of a second command
    int64_t order;
  };
  const Case cases[] = {
      {"", "order=9", 9},   {"", "order+=3", 8}, {"", "order-=10", 1}, {"", "order*=0", 1},
      {"", "order*=-2", 1}, {"", "order/=0", 5}, {"", "order/=2", 2},  {"", "order=-4", -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TearDown();
    SetUp();
    Run("", std::string("menu path=\"a\" text=\"A\" order=5\nmenu path=\"a\" ") + c.change + "\n");
    ASSERT_NE(Menu("a"), nullptr);
    EXPECT_EQ(Menu("a")->order, c.order);
  }
  // A new item's order starts from 1: subtracting falls to the floor of 1.
  TearDown();
  SetUp();
  Run("", "menu path=\"b\" text=\"B\" order-=7\n");
  ASSERT_NE(Menu("b"), nullptr);
  EXPECT_EQ(Menu("b")->order, 1);
}

TEST_F(DeskGame, MovingAnItemReordersItsSiblings) {
  Run("",
      "menu path=\"x\" text=\"X\" order=1\nmenu path=\"y\" text=\"Y\" order=2\nmenu path=\"z\" text=\"Z\" order=3\n"
      "menu path=\"x\" order=10\n");
  ObjectNode* m0 = ObjFindByPath(gObjTrees.menu_root, "M0", 1);
  ASSERT_NE(m0, nullptr);
  std::string names;
  for (ObjectNode* n = m0->first_child; n; n = n->next_sibling) names += n->name;
  EXPECT_EQ(names, "yzx");
}

TEST_F(DeskGame, CreatingWithoutTextOrOrderStops) {
  Run("global int AFTER\n", "menu path=\"a\" order=1\nlet AFTER = 1\n");
  EXPECT_TRUE(Reported(100260));
  EXPECT_EQ(Menu("a"), nullptr);
  EXPECT_EQ(Int("AFTER"), 0);
  TearDown();
  SetUp();
  Run("", "menu path=\"a\" text=\"A\"\n");
  EXPECT_TRUE(Reported(100240));
  EXPECT_EQ(Menu("a"), nullptr);
}

TEST_F(DeskGame, LongTextIsCutOnACharacterBoundary) {
  // 1 + 150 x 2 bytes: the field keeps 260 bytes, so the cut falls after 129 characters.
  std::string text = "a";
  for (int i = 0; i < 150; ++i) text += Utf8(u8"あ");
  Run("", "menu path=\"a\" text=\"" + text + "\" order=1\n");
  const MenuItemRecord* r = Rec("a");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::strlen(r->text), 259u);
  std::string want = "a";
  for (int i = 0; i < 129; ++i) want += "あ"_sj;
  EXPECT_EQ(std::string(r->text), want);
}

TEST_F(DeskGame, QueryPrecedenceAndMissingItems) {
  struct Case {
    const char* args;
    const char* var;
    std::string want;  // printed form
  };
  const Case cases[] = {
      {"exists=1 enabled=1 order=1", "N", "1"},  // exists first
      {"shown=1 enabled=1", "N", "0"},           // shown before enabled
      {"enabled=1 order=1", "N", "-1"},          // enabled (65535 as a signed 16-bit value) before order
      {"order=1 checked=1", "N", "7"},
      {"checked=1 id=1", "N", "1"},
      {"id=1", "N", "81985529216486895"},
      {"text=1", "T", "Open"},
      {"text=1", "N", "123"},  // a number target is left alone by the text
      {"", "N", "123"},        // nothing asked: nothing stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TearDown();
    SetUp();
    Run("global int N = 123\nglobal text T = \"?\"\n",
        std::string("menu path=\"f\" text=\"Open\" order=7 shown=0 enabled=65535 checked=1 id=0x123456789ABCDEF\n"
                    "menuquery path=\"f\" ") +
            c.args + " result=" + c.var + "\n");
    EXPECT_EQ(c.var[0] == 'T' ? Text("T") : std::to_string(Int("N")), c.want);
  }
  TearDown();
  SetUp();
  Run("global int N = 5\nglobal real R = 5.0\nglobal text T = \"x\"\n",
      "menuquery path=\"none\" exists=1 result=N\nmenuquery path=\"none\" exists=1 result=R\n"
      "menuquery path=\"none\" text=1 result=T\n");
  EXPECT_EQ(Int("N"), 0);
  EXPECT_EQ(VarGetFloatElement(Id("R"), 0), 0.0);
  EXPECT_EQ(Text("T"), "");
  // "exists" into a text variable stops.
  TearDown();
  SetUp();
  Run("global text T = \"x\"\n", "menu path=\"f\" text=\"F\" order=1\nmenuquery path=\"f\" exists=1 result=T\n");
  EXPECT_TRUE(Reported(101140));
}

TEST_F(DeskGame, PopupBuildsSeparatorsSubmenusAndHiddenItems) {
  gMenu.queued_choices.push_back(42);
  Run("",
      "menu path=\"pop/\" text=\"P\" order=1\n"
      "menu path=\"pop/open\" text=\"&Open\" order=1 id=42\n"
      "menu path=\"pop/sep/\" text=\"\" order=2\n"
      "menu path=\"pop/sep/inside\" text=\"never a submenu\" order=1\n"
      "menu path=\"pop/more/\" text=\"More\" order=3\n"
      "menu path=\"pop/more/deep\" text=\"Deep\" order=1 id=7 checked=1 enabled=0\n"
      "menu path=\"pop/empty/\" text=\"Empty group\" order=4 id=9\n"
      "menu path=\"pop/hidden\" text=\"Hidden\" order=5 shown=0\n"
      "menushow path=\"pop/\" show=2\n");
  EXPECT_EQ(gMenu.popup_request, 0);  // show flag other than 1: nothing
  ObjectNode* pop = Menu("pop", 1);
  ASSERT_NE(pop, nullptr);
  ASSERT_EQ(MenuBuildPopupSet(1, pop), 0);
  EXPECT_EQ(MenuTrackPopup(1, 0, 0), 42u);
  ASSERT_EQ(gMenu.shown.size(), 1u);
  const auto& items = gMenu.shown[0].items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].second.text, "&Open");
  EXPECT_TRUE(items[1].second.separator);
  EXPECT_EQ(items[1].second.submenu, -1);
  EXPECT_EQ(items[2].second.text, "More");
  EXPECT_EQ(items[3].first, 1);  // inside the submenu
  EXPECT_EQ(items[3].second.id, 7u);
  EXPECT_TRUE(items[3].second.checked);
  EXPECT_FALSE(items[3].second.enabled);
  EXPECT_EQ(items[4].second.text, "Empty group");  // a group without children is an item
  EXPECT_EQ(items[4].second.submenu, -1);
  // The hidden item keeps its node and record.
  EXPECT_NE(Rec("pop/hidden"), nullptr);
}

TEST_F(DeskGame, ManyPopupsOfOneMenuAllComplete) {
  Run("",
      "menu path=\"pop/\" text=\"P\" order=1\nmenu path=\"pop/sub/\" text=\"S\" order=1\n"
      "menu path=\"pop/sub/a\" text=\"A\" order=1 id=3\nmenu path=\"pop/b\" text=\"B\" order=2 id=4\n");
  ObjectNode* pop = Menu("pop", 1);
  ASSERT_NE(pop, nullptr);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(MenuBuildPopupSet(1, pop), 0) << i;
    gMenu.queued_choices.push_back(3);
    ASSERT_EQ(MenuTrackPopup(1, 0, 0), 3u) << i;
    ASSERT_EQ(gMenu.shown.back().items.size(), 3u) << i;
  }
}

TEST_F(DeskGame, TooDeepABarFailsWithoutAttaching) {
  Run("", "");
  // 130 nested groups, each with one child below it.
  std::string path = "M0";
  for (int i = 0; i < 130; ++i) {
    path += "/g";
    ObjectNode* n = ObjCreateChild(gObjTrees.menu_root, path.c_str(), kObjGroup, 1);
    ASSERT_NE(n, nullptr) << i;
    ASSERT_NE(ObjAttachMenuPayload(n, "g"), nullptr);
  }
  ObjectNode* leaf = ObjCreateChild(gObjTrees.menu_root, (path + "/leaf").c_str(), kObjLeaf, 1);
  ASSERT_NE(ObjAttachMenuPayload(leaf, "leaf"), nullptr);
  EXPECT_EQ(MenuSetBarFromObject("M0/g", 0), 0);
  EXPECT_FALSE(gMenu.bar_attached[0]);
  EXPECT_FALSE(MenuSetHasMenu(0));
  // A shallow bar builds and is attached.
  ObjectNode* ok = ObjCreateChild(gObjTrees.menu_root, "M0/ok", kObjGroup, 2);
  ASSERT_NE(ObjAttachMenuPayload(ok, "ok"), nullptr);
  ObjectNode* item = ObjCreateChild(gObjTrees.menu_root, "M0/ok/item", kObjLeaf, 1);
  ASSERT_NE(ObjAttachMenuPayload(item, "Item"), nullptr);
  EXPECT_EQ(MenuSetBarFromObject("M0/ok", 0), 0);
  EXPECT_TRUE(gMenu.bar_attached[0]);
  ASSERT_TRUE(MenuSetHasMenu(0));
  EXPECT_EQ(gMenu.sets[0].menus[0].items.at(0).text, "Item");
}

// A popup deeper than the set's 127 menus shows what was built up to the limit:
// the first 126 levels with their items, the level at the limit as an item whose
// submenu stays empty.
TEST_F(DeskGame, TooDeepAPopupShowsWhatWasBuilt) {
  Run("global text P\nglobal int I\n",
      "menu path=\"pop/\" text=\"P\" order=1\n"
      "menu path=\"pop/first\" text=\"First\" order=1\n"
      "let P = \"pop\"\n"
      "loop 130\n"
      "  let P += \"/g\"\n"
      "  menu path=(P + \"/\") text=(\"g\" + str(I)) order=2\n"
      "  let I += 1\n"
      "end\n"
      "menu path=(P + \"/leaf\") text=\"leaf\" order=1\n"
      "menushow path=\"pop/\" show=1\n",
      1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(gMenu.popup_request, 1);
  MenuTrackPopup(1, 0, 0);
  ASSERT_EQ(gMenu.shown.size(), 1u);
  const auto& items = gMenu.shown[0].items;
  // "First", then g0 .. g125 each one level deeper; g125 opens the slot at the
  // limit, which holds nothing.
  ASSERT_EQ(items.size(), 127u);
  EXPECT_EQ(items[0].second.text, "First");
  for (int i = 0; i < 126; ++i) {
    EXPECT_EQ(items[1 + i].first, i) << i;
    EXPECT_EQ(items[1 + i].second.text, "g" + std::to_string(i)) << i;
  }
  EXPECT_EQ(items.back().second.submenu, 127);
}

TEST_F(DeskGame, BarFromAMissingNodeStops) {
  Run("", "");
  EXPECT_EQ(MenuSetBarFromObject("M0/nothing", 0), -1);
  EXPECT_TRUE(Reported(101250));
  EXPECT_EQ(MenuSetBarFromObject("", 0), 0);
  EXPECT_FALSE(gMenu.bar_attached[0]);
}

TEST_F(DeskGame, DeletingASubtreeFreesEveryRecord) {
  auto live = [] {
    int n = 0;
    for (MenuItemRecord* r = gMenu.live; r; r = r->next_live) ++n;
    return n;
  };
  Run("",
      "menu path=\"g/\" text=\"G\" order=1\n"
      "menu path=\"g/a\" text=\"A\" order=1\n"
      "menu path=\"g/s/\" text=\"S\" order=2\n"
      "menu path=\"g/s/x\" text=\"X\" order=1\n"
      "menu path=\"g/s/t/\" text=\"T\" order=2\n"
      "menu path=\"g/s/t/y\" text=\"Y\" order=1\n"
      "menu path=\"g/b\" text=\"B\" order=3\n"
      "menu path=\"keep\" text=\"K\" order=2\n"
      "menushow path=\"g/\" show=1\n"
      "menudelete path=\"g/b\"\n"
      "menudelete path=\"g/\"\n"
      "menudelete path=\"keep/\"\n");  // a folder path names no leaf: nothing goes
  EXPECT_EQ(Menu("g"), nullptr);
  EXPECT_NE(Menu("keep"), nullptr);
  EXPECT_EQ(live(), 3);  // the root, "M0" and "keep"
  // The popup built before the deletion is a copy and still reads whole.
  EXPECT_EQ(gMenu.popup_request, 1);
  EXPECT_EQ(MenuTrackPopup(1, 0, 0), 0u);
  ASSERT_EQ(gMenu.shown.size(), 1u);
  EXPECT_EQ(gMenu.shown[0].items.size(), 6u);
}

// The built texts live in blocks reused from build to build: a popup of 4,095
// full-length texts spans many blocks, and every text reads back whole, also
// after a rebuild, beside a bar built in another set.
TEST_F(DeskGame, BigPopupKeepsEveryTextAcrossRebuilds) {
  Run("",
      "menu path=\"bar/\" text=\"Bar\" order=1\nmenu path=\"bar/file/\" text=\"File\" order=1\n"
      "menu path=\"bar/file/open\" text=\"Open\" order=1\n");
  ASSERT_EQ(MenuSetBarFromObject("M0/bar", 0), 0);
  ASSERT_TRUE(gMenu.bar_attached[0]);
  ObjectNode* group = ObjCreateChild(gObjTrees.menu_root, "M0/big", kObjGroup, 1);
  ASSERT_NE(group, nullptr);
  ObjAttachMenuPayload(group, "big");
  auto text_of = [](int i) {
    std::string t = std::to_string(i) + ":";
    t.resize(kMenuTextSize - 1, static_cast<char>('a' + i % 26));
    return t;
  };
  for (int i = 0; i < 4095; ++i) {
    ObjectNode* n = ObjCreateChild(gObjTrees.menu_root, ("M0/big/i" + std::to_string(i)).c_str(), kObjLeaf, i + 1);
    ASSERT_NE(n, nullptr);
    ObjAttachMenuPayload(n, text_of(i).c_str())->command_id = i + 1;
  }
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(MenuBuildPopupSet(1, group), 0);
    const auto& items = gMenu.sets[1].menus[1].items;
    ASSERT_EQ(items.size(), 4095u);
    for (int i = 0; i < 4095; ++i) {
      ASSERT_EQ(items[static_cast<size_t>(i)].text, text_of(i)) << round << " " << i;
      ASSERT_EQ(items[static_cast<size_t>(i)].id, static_cast<uint32_t>(i + 1));
    }
    EXPECT_EQ(gMenu.sets[1].menus[0].items.at(0).text, "MENUSET");
  }
  EXPECT_EQ(gMenu.sets[0].menus[0].items.at(0).text, "File");
  EXPECT_EQ(gMenu.sets[0].menus[1].items.at(0).text, "Open");
}

}  // namespace
