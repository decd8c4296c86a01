// Window 0 on a real X server (skipped without one): it opens at its client size
// and caption, and closing it ends the main loop with shutdown in order.
#include <SDL.h>

#include <algorithm>
#include <signal.h>
#include <utility>
#include <string>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/object_tree.h"
#include "image/image.h"
#include "image/layer.h"
#include "script/script.h"

#include "image/text.h"
#include "platform/desktop.h"
#include "platform/message_box.h"
#include "window/desktop.h"
#include "window/menu.h"
#include "platform/platform_internal.h"
#include "common/sjis_text.h"
#include "test_support.h"
#include "window_fixture.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

// The desktop's message bus library keeps a block for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

#if defined(__SANITIZE_ADDRESS__)
#define TV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_ASAN 1
#endif
#endif
#if defined(TV_ASAN)
#include <sanitizer/lsan_interface.h>
// The X libraries that SDL loads at run time keep blocks of their own (beside
// the message bus's) that the leak check can no longer name once they are
// unloaded at exit; what these tests allocate is not checked for leaks. The same
// window code runs under the leak check in the headless window tests.
#endif

namespace {

// Tests on the X server of ./test.sh (skipped without one). What they allocate
// is not checked for leaks (above).
class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    display_name = std::getenv("DISPLAY");
    if (!display_name || !*display_name) GTEST_SKIP() << "no X server";
    PlatSetBackend(PlatBackend::kSdl);
    if (!PlatVideoAvailable()) GTEST_SKIP() << "the X server cannot be reached";
  }
  // Ends the engine as a quit does and returns every layer to its start values.
  static void QuitEngine() {
    AppRequestQuit();
    AppShutdown();
    WinResetState();
    AppResetState();
    PlatShutdown();
  }
  const char* display_name = nullptr;
#if defined(TV_ASAN)
  __lsan::ScopedDisabler no_leak_check;
#endif
};

SDL_Window* FindWindowByTitle(const char* title) {
  for (uint32_t id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w && std::string(SDL_GetWindowTitle(w)) == title) return w;
  }
  return nullptr;
}

// Fresh engine state with window 0's record at the given client size, to be
// shown at its first frame, on the desktop's real size.
WindowContext* PrepareWindowZero(int width, int height) {
  AppResetState();
  PlatSetWindowProc(&WinProc);
  PlatDisplayInfo d = PlatGetDisplayInfo();
  gCaps.desktop_width = d.width;
  gCaps.desktop_height = d.height;
  if (WinAllocContexts() != 0) return nullptr;
  WindowContext* w0 = gWinRecords.windows[0];
  w0->client_width = width;
  w0->client_height = height;
  w0->shown = 1;
  return w0;
}

TEST_F(DesktopWindow, OpensAtItsSizeAndClosesTheEngine) {
  WindowContext* w0 = PrepareWindowZero(640, 480);
  ASSERT_NE(w0, nullptr);
  gRender.display_width = 640;
  gRender.display_height = 480;
  WinInitContext(0, "タルベン試験"_sj);
  gWinRecords.object_ids[0] = 1;
  ASSERT_EQ(WinCreate(0, 1, "talven-test", w0->caption), 1);
  WinCreateMenuStrip();

  // The first frame shows window 0; let the desktop map it.
  AppFrameStep();
  const char* title = reinterpret_cast<const char*>(u8"タルベン試験");
  SDL_Window* sdl = FindWindowByTitle(title);
  ASSERT_NE(sdl, nullptr);
  for (int i = 0; i < 200 && !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN); ++i) {
    AppDrainMessages();
    SDL_Delay(10);
  }
  for (int i = 0; i < 50; ++i) {
    AppDrainMessages();
    SDL_Delay(10);
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);

  // The desktop's close button: the question (answered yes), then the loop ends.
  const uint32_t id = SDL_GetWindowID(sdl);
  PlatMessageBoxTakeLog();
  PlatMessageBoxQueueAnswer(kIdYes);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = id;
  SDL_PushEvent(&close);
  gRun.run_flag = 1;
  AppMainLoop();
  EXPECT_EQ(gRun.run_flag, 0);
  EXPECT_EQ(gRun.quit_flag, 1);
  EXPECT_LT(w0->handle, 0);
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
  auto boxes = PlatMessageBoxTakeLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "終了します。よろしいですか？"_sj);
  AppShutdown();
  WinResetState();
  PlatShutdown();
}

// Window 0 starts hidden and never activated: the first frames must not pause
// for its inactivity, it is shown, its frames go on, and the layers composed
// into it reach its pixels.
TEST_F(DesktopWindow, MainWindowAppearsAndShowsComposedLayers) {
  WindowContext* w0 = PrepareWindowZero(320, 240);
  ASSERT_NE(w0, nullptr);
  WinInitContext(0, "picture test");
  gWinRecords.object_ids[0] = 1;
  AppStartScreen();
  SpanInitKernels();  // the kernels and tables start-up makes
  BlendInitKernelTables();
  ASSERT_EQ(WinCreate(0, 1, "talven-picture", w0->caption), 1);
  AppCreateObjectTrees();
  ASSERT_NE(w0->root, nullptr);
  // Two layers of the test's own: a blue ground and a half-transparent red square.
  ObjectNode* ground = ObjCreateChild(w0->root, "ground", kObjLeaf, 0);
  ObjectNode* square = ObjCreateChild(w0->root, "square", kObjLeaf, 1);
  LayerRecord* g = ObjAttachNewLayer(ground);
  LayerRecord* s = ObjAttachNewLayer(square);
  ASSERT_EQ(CgResize(g, 320, 240, "ground"), 0);
  ASSERT_EQ(CgResize(s, 100, 80, "square"), 0);
  for (int i = 0; i < 320 * 240; ++i) std::memcpy(g->pixels + i * 4, "\xC0\x20\x10\xFF", 4);
  for (int i = 0; i < 100 * 80; ++i) std::memcpy(s->pixels + i * 4, "\x00\x00\xFF\xFF", 4);
  s->x = 50;
  s->y = 40;
  s->opacity = 128;
  LayerMarkDirty(ground);
  LayerMarkDirty(square);

  EXPECT_FALSE(PlatWindowIsVisible(w0->handle));
  const uint64_t before = gFrameState.step_counter;
  for (int i = 0; i < 30; ++i) {
    InputSample();
    ASSERT_EQ(AppFrameStep(), 0);
    // The first frame runs while the window is still hidden: no pause may begin
    // there (later, an inactive shown window pauses as it should; other tests
    // on the same X server may hold the keyboard).
    if (i == 0) {
      EXPECT_EQ(gPause.flag, 0);
    }
    AppDrainMessages();
    SDL_Delay(5);
  }
  EXPECT_EQ(gFrameState.step_counter, before + 30);
  EXPECT_TRUE(PlatWindowIsVisible(w0->handle));

  // What the window holds: the ground, and the square blended at half opacity.
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatWindowReadPixels(w0->handle, &px, &w, &h));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  const uint32_t ground_px = px[10 * 320 + 10] & 0xFFFFFF;
  const uint32_t square_px = px[60 * 320 + 100] & 0xFFFFFF;
  EXPECT_EQ(ground_px, 0x1020C0u);
  EXPECT_NE(square_px, ground_px);
  EXPECT_GT((square_px >> 16) & 0xFF, 0x60u);  // red came in
  EXPECT_LT(square_px & 0xFF, 0xC0u);          // blue went down

  QuitEngine();
}

// Windowed -> full screen -> windowed on the X server: full screen covers the
// whole screen with the picture fitted into it, and the way back restores the
// window's client size and every size the engine keeps.
TEST_F(DesktopWindow, FullScreenAndBackRestoresTheSizes) {
  WindowContext* w0 = PrepareWindowZero(640, 480);
  ASSERT_NE(w0, nullptr);
  WinInitContext(0, "full screen test");
  gWinRecords.object_ids[0] = 1;
  AppStartScreen();
  ASSERT_EQ(WinCreate(0, 1, "talven-full", w0->caption), 1);
  WinShow(0, true);
  SDL_Window* sdl = FindWindowByTitle("full screen test");
  ASSERT_NE(sdl, nullptr);
  auto settle = [] {
    for (int i = 0; i < 40; ++i) {
      AppDrainMessages();
      SDL_Delay(10);
    }
  };
  settle();
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  const PlatDisplayInfo d = PlatGetDisplayInfo();

  EXPECT_EQ(ScreenSetMode(1), 1);
  settle();
  EXPECT_EQ(gScreen.full_screen, 1);
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, d.width);
  EXPECT_EQ(h, d.height);
  const ScreenFit fit = ScreenFitArithmetic(gScreen.fit_mode, false, 640, 480, d.width, d.height, d.width, d.height);
  EXPECT_EQ(gRender.display_width, fit.width);
  EXPECT_EQ(gRender.display_height, fit.height);
  EXPECT_EQ(gRender.screen_width, fit.width);

  EXPECT_EQ(ScreenSetMode(0), 1);
  settle();
  EXPECT_EQ(gScreen.full_screen, 0);
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(gWinState.size.client_width, 640);
  EXPECT_EQ(gWinState.size.client_height, 480);
  EXPECT_EQ(gRender.display_width, 640);
  EXPECT_EQ(gRender.display_height, 480);
  EXPECT_EQ(gRender.screen_width, 640);
  EXPECT_EQ(gRender.screen_height, 480);

  QuitEngine();
}

// A popup menu drawn over window 0's picture: keys move through it and choose;
// the clipboard goes through the X server and back.
TEST_F(DesktopWindow, PopupMenuIsDrawnAndChosenWithKeysAndClipboardRoundTrips) {
  WindowContext* w0 = PrepareWindowZero(320, 240);
  ASSERT_NE(w0, nullptr);
  WinInitContext(0, "menu test");
  gWinRecords.object_ids[0] = 1;
  AppStartScreen();
  SpanInitKernels();
  BlendInitKernelTables();
  FontInitCatalog();
  ASSERT_EQ(WinCreate(0, 1, "talven-menu", w0->caption), 1);
  AppCreateObjectTrees();
  ObjectNode* ground = ObjCreateChild(w0->root, "ground", kObjLeaf, 0);
  LayerRecord* g = ObjAttachNewLayer(ground);
  ASSERT_EQ(CgResize(g, 320, 240, "ground"), 0);
  for (int i = 0; i < 320 * 240; ++i) std::memcpy(g->pixels + i * 4, "\x40\x20\x10\xFF", 4);
  LayerMarkDirty(ground);
  for (int i = 0; i < 20; ++i) {
    InputSample();
    ASSERT_EQ(AppFrameStep(), 0);
    AppDrainMessages();
    SDL_Delay(5);
  }
  // Open, a separator, a submenu, Quit.
  auto item = [](const char* path, uint8_t kind, int64_t order, const char* text, int64_t id) {
    ObjectNode* n = ObjCreateChild(gObjTrees.menu_root, path, kind, order);
    ASSERT_NE(n, nullptr);
    ObjAttachMenuPayload(n, text)->command_id = id;
  };
  item("M0/pop", kObjGroup, 1, "pop", 0);
  item("M0/pop/open", kObjLeaf, 1, "&Open\tCtrl+O", 11);
  item("M0/pop/sep", kObjLeaf, 2, "", 0);
  item("M0/pop/more", kObjGroup, 3, "More", 0);
  item("M0/pop/more/deep", kObjLeaf, 1, "Deep", 13);
  item("M0/pop/quit", kObjLeaf, 4, "&Quit", 14);
  ObjectNode* pop = ObjFindByPath(gObjTrees.menu_root, "M0/pop", 1);
  ASSERT_EQ(MenuBuildPopupSet(1, pop), 0);
  int ox = 0, oy = 0;
  ASSERT_TRUE(PlatWindowGetClientRect(w0->handle, &ox, &oy, nullptr, nullptr));
  // Down twice skips the separator to "More"; Right opens it; Return chooses "Deep".
  for (uint64_t key : {40u, 40u, 39u, 13u}) PlatPost(0, kWmKeyDown, key);
  EXPECT_EQ(MenuTrackPopup(1, ox + 20, oy + 30), 13u);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatWindowReadPixels(w0->handle, &px, &w, &h));
  if (const char* dump = std::getenv("TV_MENU_DUMP")) {
    FILE* f = std::fopen(dump, "wb");
    std::fprintf(f, "P6 %d %d 255\n", w, h);
    for (uint32_t p : px) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
  }
  EXPECT_EQ(px[35 * 320 + 25] & 0xFFFFFF, 0xF0F0F0u);    // inside the popup
  EXPECT_EQ(px[230 * 320 + 310] & 0xFFFFFF, 0x102040u);  // the picture beside it
  // A mnemonic chooses; Escape closes without a choice.
  PlatPost(0, kWmKeyDown, 'Q');
  EXPECT_EQ(MenuTrackPopup(1, ox + 20, oy + 30), 14u);
  PlatPost(0, kWmKeyDown, 27);
  EXPECT_EQ(MenuTrackPopup(1, ox + 20, oy + 30), 0u);

  // Asked for by the frame thread, the popup runs on the main thread (which
  // alone reads the desktop's events) while the frame thread waits.
  PlatMarkMainThread();
  PlatPost(0, kWmKeyDown, 'Q');
  std::atomic<bool> finished{false};
  uint32_t chosen = 0;
  std::thread frame([&] {
    chosen = MenuTrackPopup(1, ox + 20, oy + 30);
    finished = true;
  });
  {
    const WaitLimit limit("the popup to be chosen on the frame thread");
    while (!finished) {
      PlatServeMainRequests();
      SDL_Delay(1);
    }
  }
  JoinWithin(&frame, "the frame thread to end");
  EXPECT_EQ(chosen, 14u);

  // The input method's composition reaches window 0 as a message with the
  // text in Shift-JIS.
  PlatClearMessages();
  SDL_Event editing{};
  editing.type = SDL_TEXTEDITING;
  editing.edit.windowID = SDL_GetWindowID(FindWindowByTitle("menu test"));
  std::strcpy(editing.edit.text, reinterpret_cast<const char*>(u8"にほん"));
  SDL_PushEvent(&editing);
  bool composed = false;
  for (int i = 0; i < 50 && !composed; ++i) {
    PlatMessage m;
    while (!composed && PlatPeekMessage() && PlatGetMessage(&m))
      composed = m.message == kWmImeComposition && m.window == 0 && m.text == "にほん"_sj;
    SDL_Delay(2);
  }
  EXPECT_TRUE(composed);

  const std::string text = "copy " + std::string("日本"_sj);
  ASSERT_TRUE(PlatClipboardSetText(text));
  std::string back;
  ASSERT_TRUE(PlatClipboardGetText(&back));
  EXPECT_EQ(back, text);

  QuitEngine();
}

// The X window of an SDL window (0 when it has none).
Window XWindowOf(SDL_Window* sdl) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// The place of a top-level window in the root's stack, bottom first (-1: absent).
int StackIndex(Display* display, Window window) {
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_back, &parent, &children, &count)) return -1;
  int index = -1;
  for (unsigned int i = 0; i < count; ++i)
    if (children[i] == window) index = static_cast<int>(i);
  if (children) XFree(children);
  return index;
}

std::vector<XRectangle> ShapeOf(Display* display, Window window) {
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
  std::vector<XRectangle> out(rects, rects + (rects ? count : 0));
  if (rects) XFree(rects);
  return out;
}

// On the X server stacking "at the bottom" and "behind window 0" restack the
// real windows, and a shape cuts window 0 until it is cleared.
TEST_F(DesktopWindow, StackingAndShapesActOnTheXServer) {
  if (std::string(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "not an X11 desktop";
  const WaitLimit limit(std::string("the answers of the X server ") + display_name);
  // A second client's window, under the engine's windows from the start.
  Display* x = XOpenDisplay(display_name);
  ASSERT_NE(x, nullptr);
  const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 50, 50, 0, 0, 0);
  XMapRaised(x, other);
  XSync(x, False);

  WindowContext* w0 = PrepareWindowZero(200, 150);
  ASSERT_NE(w0, nullptr);
  WinInitContext(0, "stack zero");
  gWinRecords.object_ids[0] = 1;
  ASSERT_EQ(WinCreate(0, 1, "talven-stack", w0->caption), 1);
  WinShow(0, true);
  WindowContext* w1 = gWinRecords.windows[1];
  w1->client_width = 100;
  w1->client_height = 80;
  WinInitContext(1, "stack one");
  gWinRecords.object_ids[1] = 1;
  ASSERT_EQ(WinCreate(1, 1, "talven-stack_sub_1", w1->caption), 1);
  WinShow(1, true);
  auto settle = [] {
    for (int i = 0; i < 20; ++i) {
      AppDrainMessages();
      SDL_Delay(10);
    }
  };
  settle();
  const Window x0 = XWindowOf(FindWindowByTitle("stack zero"));
  const Window x1 = XWindowOf(FindWindowByTitle("stack one"));
  ASSERT_NE(x0, 0u);
  ASSERT_NE(x1, 0u);
  ASSERT_LT(StackIndex(x, other), StackIndex(x, x0));

  WinSetZOrder(0, kWinZBottom);
  settle();
  EXPECT_LT(StackIndex(x, x0), StackIndex(x, other));
  WinSetZOrder(1, kWinZBehindMain);
  settle();
  EXPECT_EQ(StackIndex(x, x1) + 1, StackIndex(x, x0));

  // A shape from a picture whose left half is opaque black keeps the right half.
  std::vector<uint8_t> picture(200 * 150 * 4, 0xFF);
  for (int y = 0; y < 150; ++y)
    for (int i = 0; i < 100 * 4; i += 4) std::memcpy(&picture[static_cast<size_t>(y * 800 + i)], "\0\0\0\xFF", 4);
  ASSERT_EQ(WinSetShapeFromPixels(0, picture.data(), 200, 150, 800), 0);
  auto shape = ShapeOf(x, x0);
  ASSERT_EQ(shape.size(), 1u);
  EXPECT_EQ(shape[0].x, 100);
  EXPECT_EQ(shape[0].y, 0);
  EXPECT_EQ(shape[0].width, 100);
  EXPECT_EQ(shape[0].height, 150);

  PlatWindowSetShape(w0->handle, {{10, 20, 60, 50}});
  shape = ShapeOf(x, x0);
  ASSERT_EQ(shape.size(), 1u);
  EXPECT_EQ(shape[0].x, 10);
  EXPECT_EQ(shape[0].y, 20);
  EXPECT_EQ(shape[0].width, 50);
  EXPECT_EQ(shape[0].height, 30);

  // Cleared: one rectangle, the whole window.
  PlatWindowClearShape(w0->handle);
  shape = ShapeOf(x, x0);
  ASSERT_EQ(shape.size(), 1u);
  EXPECT_EQ(shape[0].x, 0);
  EXPECT_EQ(shape[0].y, 0);
  EXPECT_EQ(shape[0].width, 200);
  EXPECT_EQ(shape[0].height, 150);
  EXPECT_FALSE(PlatWindowGetState(w0->handle).has_shape);

  XDestroyWindow(x, other);
  XCloseDisplay(x);
  QuitEngine();
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// A window that vanished from the X server under the engine: stacking and
// shaping it fail, and the process goes on.
TEST_F(DesktopWindow, StackingAndShapingAVanishedWindowFails) {
  if (std::string(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "not an X11 desktop";
  const WaitLimit limit(std::string("the answers of the X server ") + display_name);
  Display* x = XOpenDisplay(display_name);
  ASSERT_NE(x, nullptr);
  const Window foreign = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 40, 40, 0, 0, 0);
  XMapWindow(x, foreign);
  XSync(x, False);
  SDL_Window* sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(foreign));
  ASSERT_NE(sdl, nullptr);
  const PlatRect rect{0, 0, 10, 10};
  EXPECT_TRUE(PlatX11SetShape(sdl, &rect, 1, false));
  EXPECT_TRUE(PlatX11Lower(sdl));

  XDestroyWindow(x, foreign);
  XSync(x, False);
  EXPECT_FALSE(PlatX11Lower(sdl));
  EXPECT_FALSE(PlatX11SetShape(sdl, &rect, 1, false));
  EXPECT_FALSE(PlatX11SetShape(sdl, nullptr, 0, true));

  // SDL's own clean-up of the vanished window meets the same errors.
  XErrorHandler previous = XSetErrorHandler(&IgnoreXErrors);
  SDL_DestroyWindow(sdl);
  PlatShutdown();
  XSetErrorHandler(previous);
  XCloseDisplay(x);
}

}  // namespace
