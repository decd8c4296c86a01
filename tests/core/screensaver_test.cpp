// Screen-saver mode: the command words, the preview picture read from the
// package trailer (damaged ones included), and the preview on a real X server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <thread>

#include "common/sjis_text.h"
#include "core/dev_support.h"
#include "platform/platform.h"
#include "platform/screensaver_preview.h"
#include "test_support.h"

namespace {
// Stores v little-endian over four bytes that must already exist at offset at, since nothing is
// appended. For example 54 becomes 36 00 00 00.
void Put32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}
// A 24-bit BMP of w x h (bottom-up unless h < 0), pixel (x, y) = colour x + 16 * y.
std::string Bmp(int w, int h) {
  // A negative height marks a top-down file. rows is its size either way, so Bmp(2, -2) still has
  // two rows.
  const int rows = h < 0 ? -h : h;
  // Rows are padded to a multiple of 4 bytes: width 3 needs 9 bytes and gets 12, width 5 needs 15
  // and gets 16.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  // 54 is the 14-byte file header plus the 40-byte info header. The pixels follow at once, all
  // zero except the blue bytes set below.
  std::string s(54 + stride * rows, '\0');
  s[0] = 'B';
  s[1] = 'M';
  // The fields follow the usual BMP layout: size at 2, pixel offset at 10, info header size at 14,
  // width at 18, height at 22 (two's complement when negative), planes at 26 and bit count at 28.
  // Compression at 30 stays 0.
  Put32(&s, 2, static_cast<uint32_t>(s.size()));
  Put32(&s, 10, 54);
  Put32(&s, 14, 40);
  Put32(&s, 18, static_cast<uint32_t>(w));
  Put32(&s, 22, static_cast<uint32_t>(h));
  s[26] = 1;
  s[28] = 24;
  for (int y = 0; y < rows; ++y) {
    // A bottom-up file stores the lowest picture row first, so with h = 2 picture row 0 lands in
    // file row 1.
    const int file_row = h < 0 ? y : rows - 1 - y;
    // Only blue is set, so x + 16 * y must fit in a byte. The 8 x 8 picture used below peaks at 7
    // + 112 = 119.
    for (int x = 0; x < w; ++x) s[54 + file_row * stride + 3 * x] = static_cast<char>(x + 16 * y);  // blue
  }
  return s;
}

TEST(ScreenSaver, CommandWords) {
  PlatSetBackend(PlatBackend::kHeadless);
  // Draining the message-box log first lets each case count only the boxes its own words produced.
  PlatMessageBoxTakeLog();
  struct Case {
    std::vector<std::string> words;
    int result;
    bool info_box;
  } cases[] = {
      {{"ss"}, -1, true},
      {{"ss", "/c"}, -1, true},
      {{"ss", "-C"}, -1, true},
      {{"ss", "/c:123"}, -1, true},
      {{"ss", "/a", "1"}, -1, false},
      {{"ss", "-A", "1"}, -1, false},
      {{"ss", "/p", "1234"}, -1, false},  // no display here: the preview ends at once
      {{"ss", "/s"}, 0, false},
      {{"ss", "x"}, 0, false},
      {{"ss", "/"}, 0, false},
      {{"ss", "/c", "1"}, 0, false},
      {{"ss", "/p"}, 0, false},
      {{"ss", "/s", "1", "2"}, 0, false},
  };
  for (const auto& c : cases) {
    // Per the table, the configure forms (/c, -C, /c:123, and no word at all) show the information
    // box and return -1. /a or /p with exactly one value returns -1 without a box. /s and words
    // that are malformed or have the wrong count return 0.
    EXPECT_EQ(AppScreenSaverWords(c.words), c.result) << c.words.size() << " " << c.words.back();
    auto boxes = PlatMessageBoxTakeLog();
    ASSERT_EQ(boxes.size(), c.info_box ? 1u : 0u) << c.words.back();
    if (c.info_box) {
      EXPECT_EQ(boxes[0].caption, "情報"_sj);
      EXPECT_EQ(boxes[0].text, "スクリーンセーバー\n\nVersion 1.00"_sj);
    }
  }
}

TEST(ScreenSaver, PreviewPictureIsBoundedByItsBytes) {
  PreviewPicture p;
  ASSERT_TRUE(ParsePreviewBmp(reinterpret_cast<const uint8_t*>(Bmp(3, 2).data()), Bmp(3, 2).size(), &p));
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  // Pixels are kept top-down and row-major, so pixel (2, 1) of the 3 x 2 file is index 1 * 3 + 2 =
  // 5, holding 2 + 16 = 18.
  EXPECT_EQ(p.pixels[1 * 3 + 2], 2u + 16u);  // rows come top-down
  const std::string top_down = Bmp(2, -2);
  ASSERT_TRUE(ParsePreviewBmp(reinterpret_cast<const uint8_t*>(top_down.data()), top_down.size(), &p));
  // In the top-down 2 x 2 file, index 2 is pixel (0, 1), so its value 16 shows those rows were not
  // flipped.
  EXPECT_EQ(p.pixels[2], 16u);

  // Each damaged copy changes one field of a valid 5 x 4 file: 16-byte rows, 54 + 64 = 118 bytes.
  const std::string good = Bmp(5, 4);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header cut", good.substr(0, 40)},
      {"last row cut", good.substr(0, good.size() - 1)},
      {"32-bit",
       [&] {
         std::string s = good;
         s[28] = 32;
         return s;
       }()},
      {"compressed",
       [&] {
         std::string s = good;
         Put32(&s, 30, 1);
         return s;
       }()},
      {"width 0",
       [&] {
         std::string s = good;
         Put32(&s, 18, 0);
         return s;
       }()},
      {"width negative",
       [&] {
         std::string s = good;
         // Read as a signed 32-bit value this is a width of -1.
         Put32(&s, 18, 0xFFFFFFFFu);
         return s;
       }()},
      {"too wide",
       [&] {
         std::string s = good;
         Put32(&s, 18, 8193);
         return s;
       }()},
      {"height 0",
       [&] {
         std::string s = good;
         Put32(&s, 22, 0);
         return s;
       }()},
      {"rows past the end",
       [&] {
         std::string s = good;
         // Five rows would need 80 pixel bytes, but the file holds only 64.
         Put32(&s, 22, 5);
         return s;
       }()},
      {"most negative height",
       [&] {
         std::string s = good;
         // This height has no positive counterpart in 32 bits, so it cannot be turned into a
         // top-down row count.
         Put32(&s, 22, 0x80000000u);
         return s;
       }()},
      {"offset past the end",
       [&] {
         std::string s = good;
         // The pixel offset points far beyond the 118 bytes, and adding it to a size could wrap
         // around in 32 bits.
         Put32(&s, 10, 0xFFFFFFF0u);
         return s;
       }()},
      {"not BM",
       [&] {
         std::string s = good;
         s[0] = 'X';
         return s;
       }()},
      {"short info header",
       [&] {
         std::string s = good;
         // 12 is the size of the older, smaller BMP core header rather than the 40-byte info
         // header.
         Put32(&s, 14, 12);
         return s;
       }()},
  };
  for (const auto& c : cases) {
    PreviewPicture q;
    // Setting a width first proves that a failed parse clears the picture, not merely that it left
    // a default.
    q.width = 9;
    EXPECT_FALSE(ParsePreviewBmp(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &q)) << c.what;
    EXPECT_EQ(q.width, 0) << c.what;
    EXPECT_TRUE(q.pixels.empty()) << c.what;
  }
}

TEST(ScreenSaver, PreviewIsReadOnlyBetweenTrailerAndArchive) {
  TempDir dir;
  const std::string bmp = Bmp(4, 4);
  const uint32_t offset = 100;
  // Builds the file as 100 filler bytes, then a 16-byte trailer ("TVER", base at +4, size at +8, 4
  // zero bytes), the picture and "archive". base counts from the trailer, so a good file has 16 +
  // n. cut trims that many bytes off the end.
  auto exe = [&](uint32_t n, uint32_t base, size_t cut) {
    std::string s(offset, 'E');
    s += "TVER";
    s += std::string(12, '\0');
    Put32(&s, offset + 4, base);
    Put32(&s, offset + 8, n);
    s += bmp + "archive";
    s.resize(s.size() - cut);
    WriteFile(dir.path / "exe", s);
    return (dir.path / "exe").string();
  };
  const uint32_t n = static_cast<uint32_t>(bmp.size());
  struct Case {
    const char* what;
    uint32_t n, base;
    size_t cut;
    int width;
  } cases[] = {
      {"good", n, 16 + n, 0, 4},
      {"size past the archive's start", n, 16 + n - 1, 0, 0},
      {"size past the file", n + 1000, 16 + n + 1000, 0, 0},
      {"file cut inside the picture", n, 16 + n, 10, 0},
      {"size 0", 0, 16, 0, 0},
      {"huge size", 0xFFFFFFF0u, 0xFFFFFFFFu, 0, 0},
  };
  for (const auto& c : cases) {
    const PreviewPicture p = WinPreviewLoadBitmap(exe(c.n, c.base, c.cut), offset, c.base);
    EXPECT_EQ(p.width, c.width) << c.what;
  }
  // A file that cannot be opened gives an empty picture, width 0, instead of an error.
  EXPECT_EQ(WinPreviewLoadBitmap((dir.path / "missing").string(), offset, 16).width, 0);
}

TEST(ScreenSaver, PreviewOnARealXServer) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  PlatSetBackend(PlatBackend::kSdl);
  PreviewPicture picture;
  const std::string bmp = Bmp(8, 8);
  ParsePreviewBmp(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), &picture);
  // The test's own connection first: an X server that lost its last client
  // resets and refuses connections for a moment. A busy server may be slow to
  // answer, so the connection is tried a few times.
  const WaitLimit limit(std::string("the answers of the X server ") + std::getenv("DISPLAY"));
  Display* d = nullptr;
  // Up to 50 tries, 20 ms apart, gives the server about a second.
  for (int i = 0; i < 50 && !d; ++i) {
    d = XOpenDisplay(nullptr);
    if (!d) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(d, nullptr);
  // Ids that name no window end the preview without ending the process.
  for (uint64_t bad : {uint64_t{0}, uint64_t{1}, uint64_t{0x7FFFFFFF}})
    EXPECT_EQ(PlatScreenSaverPreview(bad, picture), -1) << bad;

  // A 64 x 48 black parent. XSync makes sure the server has created and mapped it before the
  // preview thread uses its id.
  Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 48, 0, 0, 0);
  XMapWindow(d, parent);
  XSync(d, False);
  int result = 99;
  // The preview blocks until its parent goes away, so it runs on its own thread. result is read
  // only after that thread has been joined.
  std::thread preview([&] { result = PlatScreenSaverPreview(parent, picture); });
  // The preview's child appears, then the parent goes and the preview ends.
  Window root, up, *children = nullptr;
  unsigned count = 0;
  // XQueryTree allocates a new list on each call, so the previous one is freed before every retry:
  // up to 200 polls, 10 ms apart.
  for (int i = 0; i < 200 && count == 0; ++i) {
    if (children) XFree(children);
    children = nullptr;
    XQueryTree(d, parent, &root, &up, &children, &count);
    if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (children) XFree(children);
  EXPECT_EQ(count, 1u);
  // The picture is painted at the top left: pixel (2, 1) has blue 2 + 16.
  unsigned long blue = 0;
  // Painting is asynchronous, so the pixel is polled. Its low 8 bits are taken as blue, and 18 is
  // the value Bmp puts at (2, 1).
  for (int i = 0; i < 100 && blue != 18; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (XImage* img = XGetImage(d, parent, 0, 0, 8, 8, AllPlanes, ZPixmap)) {
      blue = XGetPixel(img, 2, 1) & 0xFF;
      XDestroyImage(img);
    }
  }
  EXPECT_EQ(blue, 18u);
  // Destroying the parent is what ends the preview. XSync sends the request before the join waits
  // on it.
  XDestroyWindow(d, parent);
  XSync(d, False);
  JoinWithin(&preview, "the preview to end with its parent window");
  EXPECT_EQ(result, 0);
  XCloseDisplay(d);
  // Puts the headless backend back so later tests do not open windows.
  PlatSetBackend(PlatBackend::kHeadless);
}
}  // namespace
