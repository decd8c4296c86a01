#include <filesystem>
#include <fstream>

#include "platform/message_box.h"
#include "common/sjis_text.h"
#include "window/menu.h"
#include "core/siblings.h"
#include "image/layer.h"
#include "render/present.h"
#include "test_support.h"
#include "window_fixture.h"
#include "window_on_screen.h"

namespace {

TEST_F(WindowTest, CreationStylesPositionAndOuterSize) {
  struct Case {
    uint8_t frame_kind, resizable;
    int width, height;
    uint32_t style, ex_style, flags;
    int client_x, client_y;  // where the client area lands on the desktop
  };
  // The window is centred in the usable area by its client size, then grown by its frame.
  const Case cases[] = {
      {1, 0, 640, 480, 0x2CB0000u, 0, 0, 640 + 3, 280 + 26},
      {1, 1, 640, 480, 0x2CF0000u, 0, kPlatWinResizable, 640 + 8, 280 + 31},
      {0, 0, 640, 480, 0x82000000u, 0x80, kPlatWinBorderless | kPlatWinUtility, 640, 280},
      {2, 0, 800, 600, 0x2CB0000u, 0x80, kPlatWinUtility, 560 + 3, 220 + 20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "frame kind " << int(k.frame_kind) << " resizable " << int(k.resizable));
    WinResetState();
    PlatResetWindows();
    ASSERT_EQ(WinAllocContexts(), 0);
    gWinRecords.frame_kind = k.frame_kind;
    gWinRecords.resizable = k.resizable;
    Open(0, k.width, k.height, "タイトル"_sj);
    EXPECT_EQ(WinGetLong(0), k.style);
    EXPECT_EQ(gWinRecords.windows[0]->ex_style, k.ex_style);
    PlatWindowState s = State(0);
    EXPECT_EQ(s.flags, k.flags);
    EXPECT_EQ(s.x, k.client_x);
    EXPECT_EQ(s.y, k.client_y);
    EXPECT_EQ(s.width, k.width);
    EXPECT_EQ(s.height, k.height);
    EXPECT_EQ(s.caption, "タイトル"_sj);
    EXPECT_FALSE(s.visible);  // shown by the first frame
  }
  // Windows 1 to 3 open at (0, 0) with a frame kind other than 0.
  gWinRecords.frame_kind = 1;
  Open(1, 320, 240);
  EXPECT_EQ(State(1).x, 3);
  EXPECT_EQ(State(1).y, 26);
}

// A picture whose window (with its frame) the work area cannot hold opens in
// the largest window at its proportions that it can, centred where that
// allows; the picture is shown at that size, whole, and the logical size stays.
TEST_F(WindowTest, WindowLargerThanTheWorkAreaOpensWithinIt) {
  struct Case {
    int lw, lh;
    PlatDisplayInfo display;
    uint8_t resizable;
    int want_w, want_h;
  };
  const PlatDisplayInfo wide{1920, 1080, 32, 60, 0, 0, 1920, 1040}, small{1024, 768, 32, 60, 0, 0, 1024, 768};
  // The frame adds 6 x 29 (fixed) or 16 x 39 (sizing): what is left of the work
  // area bounds the client, the other side following the proportions.
  const Case cases[] = {
      {2400, 1200, wide, 0, 1914, 957},   // wider than the desktop: as wide as the work area allows
      {1280, 800, small, 0, 1018, 636},   // 1018 / 1.6 = 636.25
      {1920, 1080, wide, 0, 1797, 1011},  // as large as the desktop: the work area's height bounds it
      // Taller than the work area, with a sizing frame: no larger than the
      // player's largest size (as high as the desktop's largest fit, 607 x
      // 1080, is wide), to which the desktop holds the window.
      {900, 1600, wide, 1, 341, 607},
      {1900, 1000, wide, 1, 1900, 1000},  // the window fits: it opens at its logical size
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.lw << "x" << k.lh << " on " << k.display.usable_width << "x"
                                    << k.display.usable_height);
    WinResetState();
    PlatResetWindows();
    ASSERT_EQ(WinAllocContexts(), 0);
    PlatSetHeadlessDisplay(k.display);
    gCaps.desktop_width = k.display.width;
    gCaps.desktop_height = k.display.height;
    gWinRecords.resizable = k.resizable;
    WindowContext* c = gWinRecords.windows[0];
    c->client_width = k.lw;
    c->client_height = k.lh;
    WinInitContext(0, "big");
    // As start-up leaves it: a picture larger than the desktop is shown at half the desktop.
    const bool larger = k.lw > k.display.width || k.lh > k.display.height;
    ASSERT_EQ(WinSetDisplaySize(larger ? k.display.width / 2 : k.lw, larger ? k.display.height / 2 : k.lh), 0);
    ASSERT_EQ(WinCreate(0, 1, "class", "big"), 1);
    Drain();

    EXPECT_EQ(c->client_width, k.lw);  // the logical picture keeps its size
    ExpectWindowWholeOnTheWorkArea(c, k.display, k.lw, k.lh, k.want_w, k.want_h);
  }
}

TEST_F(WindowTest, ContextInitialisation) {
  gWinRecords.windows[0]->client_width = 640;
  gWinRecords.windows[0]->client_height = 480;
  WinInitContext(0, "abc");
  WinInitContext(2, "sub");
  const WindowContext& w0 = *gWinRecords.windows[0];
  EXPECT_EQ(w0.dib.size, 40u);
  EXPECT_EQ(w0.dib.width, 640);
  EXPECT_EQ(w0.dib.height, 480);
  EXPECT_EQ(w0.dib.planes, 1);
  EXPECT_EQ(w0.dib.bit_count, 32);
  EXPECT_EQ(w0.client_rect, (WinRect{0, 0, 640, 480}));
  EXPECT_EQ(w0.monitor_record[0], 100);
  EXPECT_EQ(w0.opacity, 256u);
  EXPECT_EQ(w0.close_mode, 1);
  EXPECT_EQ(w0.movable, 1);
  EXPECT_EQ(w0.maximise_to_full_screen, 1);
  EXPECT_EQ(w0.shown, 0);
  EXPECT_STREQ(w0.caption, "abc");
  EXPECT_EQ(gWinRecords.windows[2]->shown, 1);
  EXPECT_EQ(gWinRecords.windows[2]->maximise_to_full_screen, 0);
  EXPECT_EQ(gWinRecords.object_ids[0], 0xFFFFFFFFu);
}

TEST_F(WindowTest, RegionFromPixelsRunsAndLimit) {
  const uint32_t k = 0xFF000000u, w = 0xFFFFFFFFu;
  // All black: an empty region (the window disappears).
  std::vector<uint32_t> black(6, k);
  auto r = WinRegionFromPixels(black.data(), 3, 2);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
  // A black stripe across each row: two rectangles per row.
  std::vector<uint32_t> stripe = {w, k, w, w, w, w, k, w};
  r = WinRegionFromPixels(stripe.data(), 4, 2);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<PlatRect>{{0, 0, 1, 1}, {2, 0, 4, 1}, {0, 1, 2, 2}, {3, 1, 4, 2}}));
  // 1,999 runs fit; the 2,000th makes the whole shape fail.
  std::vector<uint32_t> runs(2 * 2000, k);
  for (int i = 0; i < 1999; ++i) runs[2 * i] = w;
  EXPECT_TRUE(WinRegionFromPixels(runs.data(), 2 * 2000, 1));
  runs[2 * 1999] = w;
  EXPECT_FALSE(WinRegionFromPixels(runs.data(), 2 * 2000, 1));

  // Through a window: the shape is kept even where the desktop cannot show it;
  // the picture's alpha does not count, only opaque black is cut.
  Open(0, 2, 1);
  const uint8_t bgra[8] = {0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(WinSetShapeFromPixels(0, bgra, 2, 1, 8), 0);
  EXPECT_TRUE(State(0).has_shape);
  EXPECT_EQ(State(0).shape, (std::vector<PlatRect>{{1, 0, 2, 1}}));
}

TEST_F(WindowTest, SizingKeepsTheAspectRatio) {
  Open(0, 800, 600);
  int fw, fh;
  WinRectFromClient(0, &fw, &fh);
  struct Case {
    int edge;
    int cw, ch;          // dragged client size
    int want_w, want_h;  // client size after the rule
    bool left_moved, top_moved;
  };
  const Case cases[] = {
      {2, 1000, 600, 1000, 750, false, false},   // right edge
      {1, 1000, 600, 1000, 750, false, false},   // left edge: the bottom follows
      {6, 800, 750, 1000, 750, false, false},    // bottom edge
      {8, 900, 900, 1200, 900, false, false},    // corner: height asks for more width (dw > 0) -> widen
      {8, 1200, 600, 1200, 900, false, false},   // corner: dw < 0 -> heighten
      {4, 900, 900, 1200, 900, true, false},     // top-left widens to the left
      {4, 1200, 600, 1200, 900, false, true},    // top-left heightens upwards
      {2, 1700, 600, 1440, 1080, false, false},  // never past the desktop (1920 x 1080)
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << k.edge << " " << k.cw << "x" << k.ch);
    WinRect r{100, 100, 100 + k.cw + fw, 100 + k.ch + fh};
    WinRect before = r;
    ASSERT_EQ(Send(0, kWmSizing, k.edge, reinterpret_cast<int64_t>(&r)), 0);
    EXPECT_EQ(r.right - r.left - fw, k.want_w);
    EXPECT_EQ(r.bottom - r.top - fh, k.want_h);
    EXPECT_EQ(r.left != before.left, k.left_moved);
    EXPECT_EQ(r.top != before.top, k.top_moved);
  }
}

// The size the player gives a windowed window 0 is fitted to the picture's
// proportions within the desktop and the player's largest size.
TEST_F(WindowTest, SizeFitsTheClientToTheRatioWithinTheDesktop) {
  gWinRecords.resizable = 1;
  Open(0, 800, 600);
  struct Case {
    int cw, ch, want_w, want_h;
  };
  const Case cases[] = {
      {1000, 600, 1000, 750},    // height follows
      {800, 800, 1067, 800},     // width follows (real ratio, rounded)
      {1900, 1080, 1440, 1080},  // the height would pass the desktop
      {1918, 1200, 1440, 1080},  // larger than the desktop
  };
  int fw, fh;
  WinRectFromClient(0, &fw, &fh);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.cw << "x" << k.ch);
    int x, y, w, h;
    ASSERT_TRUE(PlatWindowGetClientRect(gWinRecords.windows[0]->handle, &x, &y, &w, &h));
    PlatWindowSetClientRect(gWinRecords.windows[0]->handle, x, y, k.cw, k.ch);
    Send(0, kWmSize);
    PlatWindowState s = State(0);
    EXPECT_EQ(s.width, k.want_w);
    EXPECT_EQ(s.height, k.want_h);
    EXPECT_EQ(s.x, x);  // the top-left corner stays where the player put it
    EXPECT_EQ(s.y, y);
    EXPECT_EQ(gRender.display_width, k.want_w);
    EXPECT_EQ(gRender.display_height, k.want_h);
    EXPECT_EQ(gWinState.size.client_width, k.want_w);
  }
}

TEST_F(WindowTest, TrackSizes) {
  struct Case {
    int lw, lh, min_w, min_h, max_w, max_h;
  };
  const Case cases[] = {
      {800, 600, 200, 150, 1440, 1080},
      // Taller than wide: the largest fit is 810 x 1080 and its smaller side bounds the height.
      {600, 800, 112, 150, 607, 810},
  };
  for (const Case& k : cases) {
    WinResetState();
    PlatResetWindows();
    ASSERT_EQ(WinAllocContexts(), 0);
    gWinRecords.resizable = 1;
    Open(0, k.lw, k.lh);
    int fw, fh;
    WinRectFromClient(0, &fw, &fh);
    WinMinMaxInfo info{};
    Send(0, kWmGetMinMaxInfo, 0, reinterpret_cast<int64_t>(&info));
    EXPECT_EQ(info.min_track, (WinPoint{k.min_w + fw, k.min_h + fh}));
    EXPECT_EQ(info.max_track, (WinPoint{k.max_w + fw, k.max_h + fh}));
    // The desktop gets the same bounds as client sizes.
    EXPECT_EQ(State(0).max_width, k.max_w);
    EXPECT_EQ(State(0).min_height, k.min_h);
  }
}

TEST_F(WindowTest, CloseModes) {
  struct Case {
    uint8_t mode;
    int answer;  // 0: no box expected
    bool quit_flag, destroyed, quit_message, close_request;
  };
  const Case cases[] = {
      {0, 0, false, false, false, true}, {1, kIdNo, false, false, false, false}, {1, kIdYes, true, true, true, false},
      {2, 0, true, true, true, false},   {3, 0, false, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(k.mode) << " answer " << k.answer);
    WinResetState();
    PlatResetWindows();
    ASSERT_EQ(WinAllocContexts(), 0);
    gRun.quit_flag = 0;
    Open(0, 640, 480, "ゲーム"_sj);
    gWinRecords.windows[0]->close_mode = k.mode;
    if (k.answer) PlatMessageBoxQueueAnswer(k.answer);
    PlatPost(0, kWmSysCommand, kScClose);
    bool quit = Drain();
    EXPECT_EQ(gRun.quit_flag != 0, k.quit_flag);
    EXPECT_EQ(gWinRecords.windows[0]->handle < 0, k.destroyed);
    EXPECT_EQ(quit, k.quit_message);
    EXPECT_EQ(gWinRecords.events.close_request != 0, k.close_request);
    auto boxes = PlatMessageBoxTakeLog();
    if (k.answer) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "終了します。よろしいですか？"_sj);
      EXPECT_EQ(boxes[0].caption, "ゲーム"_sj);
      EXPECT_EQ(boxes[0].flags & 0xF, static_cast<unsigned>(kMbYesNo));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(gFrameState.quit_box_open, 0);
  }
}

TEST_F(WindowTest, SubWindowInModeThreeClosesAlone) {
  Open(0, 640, 480);
  Open(2, 320, 240);
  gWinRecords.windows[2]->close_mode = 3;
  gWinRecords.object_ids[2] = 1;
  Send(2, kWmSysCommand, kScClose);
  EXPECT_LT(gWinRecords.windows[2]->handle, 0);
  EXPECT_EQ(gWinRecords.object_ids[2], 0xFFFFFFFFu);
  EXPECT_GE(gWinRecords.windows[0]->handle, 0);
  EXPECT_FALSE(Drain());
  EXPECT_EQ(gRun.quit_flag, 0);
}

// A sub-window closed in mode 2, or in a mode outside 0..3, ends the game as
// its destruction does: the quit flag is set before the quit message.
TEST_F(WindowTest, SubWindowOutsideModeThreeQuits) {
  for (uint8_t mode : {2, 4, 7, 255}) {
    SCOPED_TRACE(int(mode));
    WinResetState();
    PlatResetWindows();
    ASSERT_EQ(WinAllocContexts(), 0);
    gRun.quit_flag = 0;
    Open(0, 640, 480);
    Open(1, 320, 240);
    gWinRecords.object_ids[1] = 1;
    gWinRecords.windows[1]->close_mode = mode;
    Send(1, kWmSysCommand, kScClose);
    EXPECT_EQ(gRun.quit_flag, 1);
    EXPECT_LT(gWinRecords.windows[1]->handle, 0);
    EXPECT_TRUE(Drain());
    EXPECT_TRUE(PlatMessageBoxTakeLog().empty());
  }
}

TEST_F(WindowTest, QuitRequestEndsTheLoopWithShutdownInOrder) {
  Open(0, 640, 480);
  WinCreateMenuStrip();
  ASSERT_GE(gWinState.menu_strip_handle, 0);
  gRun.run_flag = 1;
  AppRequestQuit();
  AppMainLoop();  // WM_CLOSE -> destroy -> WM_DESTROY posts the quit that ends the loop
  EXPECT_EQ(gRun.run_flag, 0);
  EXPECT_EQ(gRun.quit_flag, 1);
  EXPECT_LT(gWinRecords.windows[0]->handle, 0);
  EXPECT_LT(gWinState.menu_strip_handle, 0);
  EXPECT_TRUE(PlatWindowList().empty());
  EXPECT_TRUE(PlatMessageBoxTakeLog().empty());  // mode 2 asks nothing
}

TEST_F(WindowTest, KeyboardCloseAndSystemKeys) {
  Open(0, 640, 480);
  gWinRecords.windows[0]->close_mode = 0;
  // Alt+F4 in mode 0 is swallowed and recorded; Alt and F10 open nothing.
  PlatInjectInput({PlatInputEvent::kKey, 0, 0x73, true, true});
  PlatInjectInput({PlatInputEvent::kKey, 0, 0xA4, true, false});
  PlatInjectInput({PlatInputEvent::kKey, 0, 0x79, true, false});
  PlatInjectInput({PlatInputEvent::kKey, 0, 0x41, true, false});
  EXPECT_FALSE(Drain());
  EXPECT_EQ(gWinRecords.events.close_request, 1);
  EXPECT_GE(gWinRecords.windows[0]->handle, 0);
  EXPECT_EQ(gWinRecords.events.last_key, 0x41u);
  EXPECT_EQ(Send(0, kWmSysKeyDown, 18), 0);
  EXPECT_EQ(Send(0, kWmSysKeyDown, 121), 0);
}

TEST_F(WindowTest, DroppedFilesAndFolders) {
  TempDir dir;
  std::vector<std::string> paths;
  for (const char* name : {"a.txt", "b.png", "c.ogg"}) {
    WriteFile(dir.path / name, "x");
    paths.push_back(PlatEnginePath((dir.path / name).string()));
  }
  std::filesystem::create_directory(dir.path / "folder");
  paths.push_back(PlatEnginePath((dir.path / "folder").string()));
  // A path that would not fit the 521-byte buffer is skipped, not cut.
  paths.push_back(std::string(600, 'a'));
  Open(0, 640, 480);
  PlatMessage m;
  m.window = 0;
  m.message = kWmDropFiles;
  m.paths = paths;
  PlatPostMessage(m);
  Drain();
  ASSERT_EQ(gWinRecords.dropped_files.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gWinRecords.dropped_files[i], paths[i]);
  EXPECT_EQ(gWinRecords.dropped_files[3], paths[3] + "\\");
}

TEST_F(WindowTest, MaximiseAndRestore) {
  Open(0, 800, 600);
  // With maximise-to-full-screen off the script gets the request and nothing maximises.
  gWinRecords.windows[0]->maximise_to_full_screen = 0;
  Send(0, kWmSysCommand, kScMaximize);
  EXPECT_EQ(gWinRecords.events.maximise_request, 1);
  EXPECT_FALSE(State(0).maximized);
  EXPECT_EQ(gScreen.maximised, 0);

  gWinRecords.windows[0]->maximise_to_full_screen = 1;
  Send(0, kWmSysCommand, kScMaximize);
  EXPECT_TRUE(State(0).maximized);
  EXPECT_EQ(gScreen.maximised, 1);
  EXPECT_EQ(gWinState.size.frame_added, 1);  // a temporary sizing frame
  EXPECT_NE(WinGetLong(0) & kWsThickFrame, 0u);
  EXPECT_EQ(gWinState.size.saved_display_width, 800);
  // The desktop reports the new size: the client size follows.
  PlatWindowSetClientRect(gWinRecords.windows[0]->handle, 0, 0, 1900, 1000);
  Send(0, kWmWindowPosChanged);
  Send(0, kWmSize);
  EXPECT_EQ(gWinState.size.client_width, 1900);
  EXPECT_EQ(gWinState.size.frame_added, 0);

  Send(0, kWmSysCommand, kScRestore);
  EXPECT_EQ(gWinState.size.restore_pending, 1);
  Send(0, kWmWindowPosChanged);
  Send(0, kWmSize);
  EXPECT_EQ(gScreen.maximised, 0);
  EXPECT_EQ(gRender.display_width, 800);
  EXPECT_EQ(gWinState.size.client_width, 800);
  EXPECT_EQ(WinGetLong(0) & kWsThickFrame, 0u);
  EXPECT_EQ(State(0).width, 800);
  EXPECT_EQ(State(0).height, 600);
}

TEST_F(WindowTest, MessagesWithoutALinuxSource) {
  Open(0, 640, 480);
  // Caption double-click: only with settings value 9, and never while maximised.
  gScreen.caption_dblclick_switch = 0;
  Send(0, kWmNcLButtonDblClk);
  EXPECT_EQ(gWinRecords.events.caption_dblclick_request, 0);
  gScreen.caption_dblclick_switch = 1;
  EXPECT_EQ(Send(0, kWmNcLButtonDblClk), 0);
  EXPECT_EQ(gWinRecords.events.caption_dblclick_request, 1);
  gScreen.caption_dblclick_switch = 0;

  // Tray icon 123: a right click asks for menu set 2 at the cursor.
  EXPECT_EQ(Send(0, kWmTrayIcon, 123, 517), 0);
  EXPECT_EQ(gMenu.popup_request, 2);
  gMenu.popup_request = 0;
  Send(0, kWmTrayIcon, 99, 517);
  EXPECT_EQ(gMenu.popup_request, 0);

  // A decoded gesture is a click, and no debug box appears.
  gCaps.os_version = 255;
  SysSetSiblingAvailable(kLibTouch, true);
  SysSetSiblingEntry(kLibTouch, 1, reinterpret_cast<void*>(+[](uint64_t, int64_t) { return 1; }));
  ASSERT_TRUE(SysLoadSibling(kLibTouch, nullptr, nullptr));
  Send(0, kWmGesture, 0, 0);
  EXPECT_EQ(gInput.key_down[1], 128);
  EXPECT_EQ(gWinRecords.events.mouse_button, 1u);
  EXPECT_TRUE(PlatMessageBoxTakeLog().empty());
  SysResetSiblings();

  // The system menu's size reset item.
  EXPECT_EQ(Send(0, kWmSysCommand, kWinMenuResetItem), 0);
  EXPECT_EQ(gWinRecords.events.last_menu_command, 30001);
}

TEST_F(WindowTest, SecondStartRestoresAndRaisesWindowZero) {
  Open(0, 640, 480);
  PlatWindowShow(gWinRecords.windows[0]->handle, kPlatMinimize);
  PlatPost(0, kWmTvActivateInstance);
  Drain();
  EXPECT_FALSE(State(0).minimized);
  EXPECT_TRUE(State(0).visible);
  EXPECT_EQ(State(0).raise_count, 1);
}

}  // namespace
