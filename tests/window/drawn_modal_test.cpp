// The engine-drawn modals over a headless window 0: text an input method is
// composing (in the drawn input dialog and the system command's edit box), and
// popups, input dialogs and message boxes asked for by the frame thread, which
// run on the main thread.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/sjis_text.h"
#include "core/object_tree.h"
#include "image/text.h"
#include "platform/message_box.h"
#include "window/menu.h"
#include "window/box_window.h"
#include "window/menu_popup.h"
#include "window/system_command.h"
#include "window_fixture.h"
#include "wait_limits.h"

namespace {
// The engine's own box: OK, or Yes and No.
int Box(const char* text, bool yes_no) {
  PlatBoxRequest r;
  r.caption = "c";
  r.text = text;
  r.buttons = yes_no ? std::vector<PlatBoxButtonSpec>{{kIdYes, "はい(&Y)"_sj}, {kIdNo, "いいえ(&N)"_sj}}
                     : std::vector<PlatBoxButtonSpec>{{kIdOk, "OK"}};
  r.default_id = yes_no ? kIdYes : kIdOk;
  r.escape_id = yes_no ? kIdNo : kIdOk;
  return WinBoxShow(r);
}

class DrawnModal : public WindowTest {
 protected:
  static PlatMessage Composing(const std::string& text) {
    PlatMessage m = PlatMakeMessage(0, kWmImeComposition);
    m.text = text;
    return m;
  }
  static uint64_t CharCode(const std::string& sjis) {
    return sjis.size() == 2 ? static_cast<uint64_t>(static_cast<uint8_t>(sjis[0])) << 8 | static_cast<uint8_t>(sjis[1])
                            : static_cast<uint8_t>(sjis[0]);
  }
  // Black pixels of window 0's row y between x0 and x1.
  static int InkOnRow(int y, int x0, int x1) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!PlatWindowReadPixels(gWinRecords.windows[0]->handle, &px, &w, &h) || y >= h) return -1;
    int ink = 0;
    for (int x = x0; x < x1 && x < w; ++x) ink += (px[static_cast<size_t>(y) * w + x] & 0xFFFFFFu) == 0;
    return ink;
  }
};

TEST_F(DrawnModal, EditBoxShowsComposedTextUntilCommitted) {
  FontInitCatalog();
  Open(0, 320, 240);
  const std::string composing = "にほん"_sj;
  // Not focused: the box takes nothing.
  gSystemCmd.edit = SysEditBox{true, 10, 20, 200, 30, "ab", false};
  EXPECT_FALSE(SysEditBoxCompose(composing));
  gSystemCmd.edit.focused = true;
  // The underline of composed text lies on the box's row 24 (a 19-pixel face
  // from row 5), i.e. window row 44, after the text.
  WinProc(PlatMakeMessage(0, kWmPaint));
  const int plain = InkOnRow(44, 11, 209);
  WinProc(Composing(composing));
  EXPECT_EQ(gSystemCmd.composing, composing);
  EXPECT_EQ(gSystemCmd.edit.text, "ab");  // nothing is committed yet
  WinProc(PlatMakeMessage(0, kWmPaint));
  EXPECT_GT(InkOnRow(44, 11, 209), plain + 20);
  // Committing delivers the characters; the composition is gone.
  for (const std::string& kana : {std::string("に"_sj), std::string("ほ"_sj), std::string("ん"_sj)})
    Send(0, kWmChar, CharCode(kana));
  EXPECT_TRUE(gSystemCmd.composing.empty());
  EXPECT_EQ(gSystemCmd.edit.text, "ab" + composing);
  // An empty composition clears it too.
  WinProc(Composing("か"_sj));
  WinProc(Composing(""));
  EXPECT_TRUE(gSystemCmd.composing.empty());

  // The open text dialog takes the composition before the box.
  gSystemCmd.dialog = SysTextDialog{true, "x", 0};
  WinProc(Composing(composing));
  EXPECT_EQ(gSystemCmd.composing, composing);
  EXPECT_EQ(gSystemCmd.edit.text, "ab" + composing);  // the box is left alone
  Send(0, kWmChar, 'y');
  EXPECT_TRUE(gSystemCmd.composing.empty());
  EXPECT_EQ(gSystemCmd.dialog.text, "xy");
}

TEST_F(DrawnModal, InputDialogShowsComposedTextAndReturnsOnlyCommittedText) {
  FontInitCatalog();
  Open(0, 320, 240);
  const std::string composing = "にほん"_sj;
  struct Case {
    bool commit;
    std::string result;
  } cases[] = {{false, "ab"}, {true, std::string("ab") + "に"_sj}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commit);
    // End leaves the initial text, which starts selected, unselected: the
    // composition then follows it instead of replacing it.
    PlatPost(0, kWmKeyDown, 35);
    PlatPostMessage(Composing(composing));
    if (c.commit) PlatPost(0, kWmChar, CharCode("に"_sj));
    PlatPost(0, kWmKeyDown, 13);
    std::string result;
    ASSERT_EQ(WinDrawnInputDialog("title", "label", "ab", 0, &result), 1);
    EXPECT_EQ(result, c.result);
    // The last picture drawn before Enter: with the composition underlined
    // below the edit line (window row 127), or without it once committed.
    const int underline = InkOnRow(127, 14, 306);
    if (c.commit) EXPECT_EQ(underline, 0);
    else EXPECT_GT(underline, 20);
    PlatClearMessages();
  }
}

// The frame thread's modals run on the main thread: its window procedure sees
// the messages they pass on, and their answers come back to the frame thread.
std::thread::id gProcThread;
int64_t RecordingProc(const PlatMessage& m) {
  if (m.message == kWmApp + 7) gProcThread = std::this_thread::get_id();
  return WinProc(m);
}

TEST_F(DrawnModal, FrameThreadModalsRunOnTheMainThread) {
  FontInitCatalog();
  Open(0, 320, 240);
  AppCreateObjectTrees();
  ObjectNode* group = ObjCreateChild(gObjTrees.menu_root, "M0/pop", kObjGroup, 1);
  ASSERT_NE(group, nullptr);
  ObjAttachMenuPayload(group, "pop");
  const char* names[] = {"First", "Second"};
  for (int i = 0; i < 2; ++i) {
    ObjectNode* n = ObjCreateChild(gObjTrees.menu_root, (std::string("M0/pop/") + names[i]).c_str(), kObjLeaf, i + 1);
    ObjAttachMenuPayload(n, names[i])->command_id = 11 + i;
  }
  ASSERT_EQ(MenuBuildPopupSet(1, group), 0);
  PlatSetWindowProc(&RecordingProc);
  PlatMarkMainThread();

  struct Case {
    const char* what;
    int window;                                       // where the keys go: window 0, or the box's own window
    std::vector<std::pair<uint32_t, uint64_t>> keys;  // posted after the marker
    int (*run)();
    int answer;
  } cases[] = {
      {"popup",
       0,
       {{kWmKeyDown, 40}, {kWmKeyDown, 40}, {kWmKeyDown, 13}},
       [] { return static_cast<int>(MenuPopupTrack(1, 1, 5, 5)); },
       12},
      {"input dialog",
       0,
       {{kWmChar, 'z'}, {kWmKeyDown, 13}},
       [] {
         std::string r;
         return WinDrawnInputDialog("t", "l", "", 0, &r) == 1 && r == "z" ? 1 : 0;
       },
       1},
      {"message box",
       kPlatBoxWindow,
       {{kWmKeyDown, 39}, {kWmKeyDown, 13}},
       [] { return Box("question", true); },
       kIdNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gProcThread = {};
    PlatPost(0, kWmApp + 7);
    for (const auto& [message, key] : c.keys) PlatPost(c.window, message, key);
    std::atomic<bool> finished{false};
    int answer = -2;
    std::thread frame([&] {
      answer = c.run();
      finished = true;
    });
    {
      const WaitLimit limit("the modal loop on the frame thread to end");
      while (!finished) {
        PlatServeMainRequests();
        std::this_thread::yield();
      }
    }
    JoinWithin(&frame, "the frame thread to end");
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(gProcThread, std::this_thread::get_id());
    PlatClearMessages();
  }
  PlatSetWindowProc(&WinProc);
}

// A drawn box the main thread runs for a thread other than the frame thread
// (the sound thread's) while frames go on hands no message to the window
// procedure, which would run beside the frame: the messages wait, in order,
// until the box is gone. One the waiting frame thread asked for hands them on.
TEST_F(DrawnModal, BoxForAnotherThreadLeavesMessagesToTheFrameGate) {
  FontInitCatalog();
  Open(0, 320, 240);
  PlatSetWindowProc(&RecordingProc);
  PlatMarkMainThread();
  gGameConfig.script_thread = 1;
  gRun.frame_thread_state = 0;
  for (const bool from_frame_thread : {false, true}) {
    SCOPED_TRACE(from_frame_thread);
    gProcThread = {};
    PlatPost(0, kWmApp + 7);
    PlatPost(0, kWmApp + 8);
    PlatPost(kPlatBoxWindow, kWmKeyDown, 13);
    std::atomic<bool> finished{false};
    std::atomic<bool> release{false};
    int answer = -2;
    // The running frame thread: it asks for the box itself, or goes on
    // meanwhile while another thread asks.
    std::thread frames([&] {
      if (from_frame_thread) {
        answer = Box("box", false);
        finished = true;
      }
      while (!release) std::this_thread::yield();
    });
    gRun.frame_thread_id = frames.get_id();
    std::thread other;
    if (!from_frame_thread)
      other = std::thread([&] {
        answer = Box("box", false);
        finished = true;
      });
    {
      const WaitLimit limit("the box to be answered");
      while (!finished) {
        PlatServeMainRequests();
        std::this_thread::yield();
      }
    }
    release = true;
    JoinWithin(&frames, "the frame thread to end");
    JoinWithin(&other, "the box's thread to end");
    EXPECT_EQ(answer, kIdOk);
    // What is left for the engine's windows (the box's own window is gone).
    std::vector<uint32_t> left;
    PlatMessage m;
    while (PlatPeekMessage() && PlatGetMessage(&m))
      if (m.window < kPlatBoxWindow) left.push_back(m.message);
    if (from_frame_thread) {
      EXPECT_EQ(gProcThread, std::this_thread::get_id());
      EXPECT_TRUE(left.empty());
    } else {
      EXPECT_EQ(gProcThread, std::thread::id());
      EXPECT_EQ(left, (std::vector<uint32_t>{kWmApp + 7u, kWmApp + 8u}));
    }
    PlatClearMessages();
  }
  gRun.frame_thread_state = 255;
  gGameConfig.script_thread = 0;
  PlatSetWindowProc(&WinProc);
}
}  // namespace
