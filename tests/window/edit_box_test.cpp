// The system command's edit box over window 0: typed characters, deletion, and
// the box the engine paints over the picture.
#include "common/sjis_text.h"
#include "image/text.h"
#include "window/system_command.h"
#include "window_fixture.h"

namespace {
class EditBox : public WindowTest {};

TEST_F(EditBox, TypedCharactersEditTheFocusedBox) {
  Open(0, 320, 240);
  // No box, or a box without the keyboard, takes nothing.
  EXPECT_FALSE(SysEditBoxChar('a'));
  gSystemCmd.edit = SysEditBox{true, 10, 20, 120, 24, "ab", false};
  EXPECT_FALSE(SysEditBoxChar('c'));
  gSystemCmd.edit.focused = true;
  const std::string kana = "あ"_sj;
  const uint64_t kana_code = static_cast<uint8_t>(kana[0]) << 8 | static_cast<uint8_t>(kana[1]);
  for (uint64_t code : {uint64_t{'c'}, kana_code, uint64_t{1}, uint64_t{'d'}, uint64_t{8}}) Send(0, kWmChar, code);
  EXPECT_EQ(gSystemCmd.edit.text, "abc" + kana);  // the control character is ignored, 8 deletes "d"
  Send(0, kWmChar, 8);
  EXPECT_EQ(gSystemCmd.edit.text, "abc");  // the double-byte character went whole
  // At most 256 characters.
  gSystemCmd.edit.text = std::string(255, 'x') + kana;
  Send(0, kWmChar, 'y');
  EXPECT_EQ(gSystemCmd.edit.text.size(), 257u);
}

TEST_F(EditBox, PaintedOverThePicture) {
  FontInitCatalog();
  Open(0, 320, 240);
  gSystemCmd.edit = SysEditBox{true, 10, 20, 120, 30, "Hello", true};
  Send(0, kWmPaint);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatWindowReadPixels(gWinRecords.windows[0]->handle, &px, &w, &h));
  ASSERT_GE(w, 130);
  ASSERT_GE(h, 50);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFFu; };
  EXPECT_EQ(at(10, 20), 0x808080u);  // the frame
  EXPECT_EQ(at(129, 49), 0x808080u);
  EXPECT_EQ(at(120, 35), 0xFFFFFFu);  // white behind the text's end
  int ink = 0;
  for (int y = 21; y < 49; ++y)
    for (int x = 11; x < 60; ++x) ink += at(x, y) == 0;
  EXPECT_GT(ink, 20);  // the text in black
}
}  // namespace

namespace {
TEST_F(EditBox, TextDialogTakesTypedTextUntilEnterOrEscape) {
  FontInitCatalog();
  Open(0, 320, 240);
  gSystemCmd.edit = SysEditBox{true, 0, 0, 50, 20, "box", true};
  struct Case {
    std::vector<uint64_t> codes;
    std::string text;
    int done;
  } cases[] = {
      {{'h', 'i', 13}, "inithi", 1},
      {{8, 8, 27}, "in", 2},
      {{'x'}, "initx", 0},
  };
  for (const auto& c : cases) {
    gSystemCmd.dialog = SysTextDialog{true, "init", 0};
    for (uint64_t code : c.codes) Send(0, kWmChar, code);
    EXPECT_EQ(gSystemCmd.dialog.text, c.text);
    EXPECT_EQ(gSystemCmd.dialog.done, c.done);
  }
  EXPECT_EQ(gSystemCmd.edit.text, "box");  // the open dialog takes the keyboard
  Send(0, kWmPaint);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatWindowReadPixels(gWinRecords.windows[0]->handle, &px, &w, &h));
  // The dialog's frame in the middle: 300 x 32 at (10, 104).
  EXPECT_EQ(px[static_cast<size_t>(104) * w + 10] & 0xFFFFFFu, 0x808080u);
  EXPECT_EQ(px[static_cast<size_t>(135) * w + 309] & 0xFFFFFFu, 0x808080u);
}
}  // namespace
