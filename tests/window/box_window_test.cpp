// The engine's message box on a headless desktop: its lines wrapped to a
// width, its answers to keys, the window manager's close and the mouse, its
// size against the screen with a text that must scroll, and the engine's
// windows, which take no input while it is up.
#include <algorithm>
#include <string>
#include <vector>

#include "common/sjis_text.h"
#include "image/text.h"
#include "window/box_window.h"
#include "window_fixture.h"

namespace {

PlatBoxRequest YesNo(int default_id = kIdYes) {
  PlatBoxRequest r;
  r.caption = "c";
  r.text = "question";
  r.buttons = {{kIdYes, "はい(&Y)"_sj}, {kIdNo, "いいえ(&N)"_sj}};
  r.default_id = default_id;
  r.escape_id = kIdNo;
  return r;
}

PlatBoxRequest OkCancel(int default_id = kIdOk) {
  PlatBoxRequest r;
  r.caption = "c";
  r.text = "text";
  r.buttons = {{kIdOk, "OK"}, {kIdCancel, "キャンセル"_sj}};
  r.default_id = default_id;
  r.escape_id = kIdCancel;
  return r;
}

class BoxWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    FontFace face;
    int size = 0;
    if (!WinBoxFace(&face, &size)) GTEST_SKIP() << "no face writes Japanese and Latin letters";
  }
};

// What the box shows at a moment: a message to window 0 posted after the keys
// reaches the window procedure while the box is up, which reads the box's
// window (the newest) then.
constexpr uint32_t kLook = kWmApp + 9;
struct Look {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  bool taken = false;
};
Look gLook;
int64_t LookingProc(const PlatMessage& m) {
  if (m.window == 0 && m.message == kLook) {
    const std::vector<int> windows = PlatWindowList();
    gLook.taken = !windows.empty() && PlatWindowReadPixels(windows.back(), &gLook.px, &gLook.w, &gLook.h);
  }
  return 0;
}
// The box's picture after the keys (then Enter ends it with the answer).
Look BoxPictureAfter(const PlatBoxRequest& r, const std::vector<uint64_t>& keys, int* answer) {
  PlatSetWindowProc(&LookingProc);
  gLook = Look{};
  for (uint64_t k : keys) PlatPost(kPlatBoxWindow, kWmKeyDown, k);
  PlatPost(0, kLook);
  PlatPost(kPlatBoxWindow, kWmKeyDown, 13);
  *answer = WinBoxShow(r);
  PlatSetWindowProc(&WinProc);
  return gLook;
}

// Every line fits the width; Latin words stay whole where they can; Japanese
// breaks between characters but never before "。"; the text's line breaks
// (LF, CR LF, CR) stay; a word wider than the line breaks inside itself.
TEST_F(BoxWindow, LinesWrapToTheWidth) {
  const int width = 200;
  struct Case {
    std::string text;
    std::vector<std::string> lines;  // empty: only the width and the content are checked
  } cases[] = {
      {"short", {"short"}},
      {"one\ntwo\r\nthree\rfour", {"one", "two", "three", "four"}},
      {"\n\n", {"", "", ""}},
      {"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk", {}},
      {"日本語の文章がとても長く続いて、箱の幅を超えてしまうときには折り返します。", {}},
      {std::string(80, 'x'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> lines = WinBoxWrap(c.text, width);
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines);
    }
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(WinBoxTextWidth(line), width) << line;
      joined += line;
    }
    std::string want;  // the text without its breaks and the blanks at the breaks
    for (char ch : c.text)
      if (ch != '\n' && ch != '\r' && ch != ' ') want += ch;
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, want);
    if (c.text.find(' ') != std::string::npos && c.lines.empty()) {
      EXPECT_GT(lines.size(), 1u);
      for (const std::string& line : lines) EXPECT_EQ(line.size() % 5, 4u) << "a word was cut: " << line;
    }
    if (c.text.find("。"_sj) != std::string::npos) {
      for (const std::string& line : lines) EXPECT_NE(line.rfind("。"_sj, 0), 0u) << "a line starts with 。";
    }
  }
}

// Keys and the window's close, posted to the box's own window, answer it.
TEST_F(BoxWindow, KeysAndTheCloseAnswer) {
  constexpr int kBox = kPlatBoxWindow;
  struct Message {
    int window;
    uint32_t message;
    uint64_t wparam;
  };
  auto key = [](uint64_t vk) { return Message{kBox, kWmKeyDown, vk}; };
  struct Case {
    const char* what;
    PlatBoxRequest request;
    std::vector<Message> messages;
    int answer;
  } cases[] = {
      {"Enter on the default", YesNo(), {key(13)}, kIdYes},
      {"Space on the default", YesNo(), {key(32)}, kIdYes},
      {"the second as default", YesNo(kIdNo), {key(13)}, kIdNo},
      {"Right then Enter", YesNo(), {key(39), key(13)}, kIdNo},
      {"Left wraps round", YesNo(), {key(37), key(13)}, kIdNo},
      {"Tab twice comes back", YesNo(), {key(9), key(9), key(13)}, kIdYes},
      {"Shift+Tab goes back", OkCancel(kIdCancel), {key(16), key(9), {kBox, kWmKeyUp, 16}, key(13)}, kIdOk},
      {"a marked key", YesNo(), {key('N')}, kIdNo},
      {"a marked key with Alt", YesNo(kIdNo), {{kBox, kWmSysKeyDown, 'Y'}}, kIdYes},
      {"an unmarked letter does nothing", YesNo(), {key('Q'), key(13)}, kIdYes},
      {"Escape", OkCancel(), {key(27)}, kIdCancel},
      {"Alt+F4", OkCancel(), {{kBox, kWmSysKeyDown, 0x73}}, kIdCancel},
      {"the window manager's close", YesNo(), {{kBox, kWmSysCommand, kScClose}}, kIdNo},
      {"Escape for window 0 is not the box's", OkCancel(), {{0, kWmKeyDown, 27}, key(13)}, kIdOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Message& m : c.messages) PlatPost(m.window, m.message, m.wparam);
    EXPECT_EQ(WinBoxShow(c.request), c.answer);
    PlatClearMessages();
  }
}

// A click on a button answers it; a press that leaves the button before its
// release answers nothing.
TEST_F(BoxWindow, MouseClickAnswersTheButtonUnderIt) {
  // The default button is the one framed in the focus colour.
  int answer = 0;
  const Look look = BoxPictureAfter(OkCancel(kIdCancel), {}, &answer);
  ASSERT_TRUE(look.taken);
  int x0 = look.w, y0 = look.h, x1 = -1, y1 = -1;
  for (int y = 0; y < look.h; ++y)
    for (int x = 0; x < look.w; ++x)
      if ((look.px[static_cast<size_t>(y) * look.w + x] & 0xFFFFFF) == 0x0078D7) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  ASSERT_GT(x1, x0) << "no focused button drawn";
  auto at = [](int x, int y) {
    return static_cast<int64_t>((static_cast<uint32_t>(y) << 16) | static_cast<uint32_t>(x));
  };
  const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  PlatPost(kPlatBoxWindow, kWmMouseMove, 0, at(cx, cy));
  PlatPost(kPlatBoxWindow, kWmLButtonDown, 0, at(cx, cy));
  PlatPost(kPlatBoxWindow, kWmLButtonUp, 0, at(cx, cy));
  EXPECT_EQ(WinBoxShow(OkCancel(kIdCancel)), kIdCancel);
  // Pressed on the button, let go beside it: no answer; Escape ends the box.
  PlatPost(kPlatBoxWindow, kWmLButtonDown, 0, at(cx, cy));
  PlatPost(kPlatBoxWindow, kWmLButtonUp, 0, at(2, 2));
  PlatPost(kPlatBoxWindow, kWmKeyDown, 27);
  EXPECT_EQ(WinBoxShow(OkCancel(kIdOk)), kIdCancel);
}

// A text far taller than the screen: the box fits the screen and the keys
// scroll its text (End moves it, Home brings the top back).
TEST_F(BoxWindow, LongTextFitsTheScreenAndScrolls) {
  PlatSetHeadlessDisplay({1024, 768, 32, 60, 0, 0, 1024, 740});
  PlatBoxRequest r = OkCancel();
  r.text.clear();
  for (int i = 0; i < 200; ++i) r.text += "line " + std::to_string(i) + " of a long notice that goes on and on\n";
  int answer = 0;
  const Look top = BoxPictureAfter(r, {}, &answer);
  EXPECT_EQ(answer, kIdOk);
  ASSERT_TRUE(top.taken);
  EXPECT_LE(top.w, 1024);
  EXPECT_LE(top.h, 740);
  EXPECT_GT(top.h, 400);
  const Look end = BoxPictureAfter(r, {35}, &answer);
  ASSERT_TRUE(end.taken);
  EXPECT_NE(end.px, top.px);
  const Look back = BoxPictureAfter(r, {35, 36}, &answer);
  ASSERT_TRUE(back.taken);
  EXPECT_EQ(back.px, top.px);
  // Down moves by a line: not as far as End.
  const Look down = BoxPictureAfter(r, {40}, &answer);
  EXPECT_NE(down.px, top.px);
  EXPECT_NE(down.px, end.px);
}

// While the box is up, window 0's input goes nowhere and its other messages
// reach the window procedure.
int64_t gKeysSeen = 0, gOthersSeen = 0;
int64_t CountingProc(const PlatMessage& m) {
  if (m.window == 0 && m.message == kWmKeyDown) ++gKeysSeen;
  if (m.window == 0 && m.message == kWmApp + 3) ++gOthersSeen;
  return 0;
}

TEST_F(BoxWindow, EngineWindowsTakeNoInputMeanwhile) {
  PlatSetWindowProc(&CountingProc);
  gKeysSeen = gOthersSeen = 0;
  PlatPost(0, kWmKeyDown, 65);
  PlatPost(0, kWmApp + 3);
  PlatPost(0, kWmSysCommand, kScClose);
  PlatPost(kPlatBoxWindow, kWmKeyDown, 13);
  EXPECT_EQ(WinBoxShow(YesNo()), kIdYes);
  EXPECT_EQ(gKeysSeen, 0);
  EXPECT_EQ(gOthersSeen, 1);
  PlatSetWindowProc(&WinProc);
}

}  // namespace
