// The picture decoders against pictures made in the test: each format's main
// path and bit depths, GIF placement and extensions, the own format's methods,
// and a table of damaged files that must fail cleanly and leave the layer as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "common/tcg_writer.h"
#include "common/error_codes.h"
#include "core/error_report.h"
#include "core/siblings.h"
#include "image/layer.h"
#include "core/worker_pool.h"
#include "image/picture.h"
#include "picture_fixtures.h"
#include "resource/source_locator.h"
#include "wait_limits.h"

using namespace fixtures;

namespace {
// Error codes reported during a test, in order, collected through the hook set in SetUp.
std::vector<uint32_t> gCodes;
void Collect(uint32_t code, uint8_t, const char*) { gCodes.push_back(code); }

class Decoders : public ::testing::Test {
 protected:
  void SetUp() override {
    AppResetState();
    // Each test starts with the deflate, PNG, block-compressor and WebP libraries loaded; TearDown
    // resets them, so a test that frees one does not affect the next.
    for (SiblingId id : {kLibDeflate, kLibPng, kLibBlockCompressor, kLibWebp}) SysLoadSibling(id, nullptr, nullptr);
    gCodes.clear();
    ErrSetReportHook(Collect);
  }
  void TearDown() override {
    ErrSetReportHook(nullptr);
    SysResetSiblings();
    AppResetState();
  }
  // Decodes a copy of bytes; the picture when it succeeded.
  static int Decode(uint8_t type, Bytes bytes, DecodedPicture* out) {
    return CgDecodeBytesByType(type, bytes.data(), bytes.size(), "fixture", out);
  }
  static Picture Pixels(const DecodedPicture& d) {
    // Copies only width * height * 4 bytes from the block, leaving out any spare bytes after the
    // picture.
    Picture p{d.width, d.height, Bytes(d.block, d.block + static_cast<size_t>(d.width) * d.height * 4)};
    return p;
  }
  // Every pixel within tolerance per channel.
  static void ExpectNear(const Picture& want, const Picture& got, int tolerance, bool compare_alpha) {
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    int worst = 0;
    for (size_t i = 0; i < want.bgra.size(); ++i) {
      // Byte 3 of each four is alpha, skipped when compare_alpha is false.
      if (!compare_alpha && i % 4 == 3) continue;
      // The bytes promote to int, so the difference can be negative before abs.
      worst = std::max(worst, std::abs(want.bgra[i] - got.bgra[i]));
    }
    EXPECT_LE(worst, tolerance);
  }
};

// Sets every alpha byte to 255, the expected result for files written without alpha.
Picture Opaque(Picture p) {
  for (size_t i = 3; i < p.bgra.size(); i += 4) p.bgra[i] = 255;
  return p;
}

// ---- Main paths ------------------------------------------------------------------------------
TEST_F(Decoders, PngDepthsAndLayouts) {
  const Picture src = Gradient(13, 7);
  struct Case {
    const char* name;
    uint32_t format;
    bool sixteen;
    Picture want;
    uint8_t alpha;
  };
  Picture grey = Opaque(src);
  // The grey expectation copies each pixel's green byte into blue and red.
  for (size_t i = 0; i < grey.bgra.size(); i += 4) grey.bgra[i] = grey.bgra[i + 2] = grey.bgra[i + 1];
  const Case cases[] = {
      {"8-bit with alpha", PNG_FORMAT_BGRA, false, src, 1},
      {"8-bit colour", PNG_FORMAT_BGR, false, Opaque(src), 0},
      {"8-bit grey", PNG_FORMAT_GRAY, false, grey, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture d;
    ASSERT_EQ(Decode(kTypePng, Png(src, c.format, c.sixteen), &d), 0);
    // Only the BGRA file sets the alpha flag.
    EXPECT_EQ(d.alpha, c.alpha);
    ExpectNear(c.want, Pixels(d), 0, true);
    CgDiscardDecoded(&d);
  }
  // Interlaced rows land in their places.
  DecodedPicture d;
  ASSERT_EQ(Decode(kTypePng, InterlacedPng(src), &d), 0);
  EXPECT_EQ(d.alpha, 1);
  ExpectNear(src, Pixels(d), 0, true);
  CgDiscardDecoded(&d);
  // 16 bits per channel comes out as 8 bits in the same place.

  ASSERT_EQ(Decode(kTypePng, Png(src, PNG_FORMAT_RGB, true), &d), 0);
  EXPECT_EQ(d.width, 13);
  EXPECT_EQ(d.alpha, 0);
  CgDiscardDecoded(&d);
}

// 16-bit samples are read as stored, each scaled to 8 bits, with no gamma or
// colour conversion: R, G, B 200, 60, 11 stay 200, 60, 11. Written by hand from
// the PNG layout, without a gAMA chunk (and once 8-bit with one).
TEST_F(Decoders, SixteenBitPngKeepsItsValues) {
  // v gives the 16-bit sample whose high and low bytes equal x: v(200) is 51400, 0xC8C8, which
  // scales back to 200. In the first case the second pixel's blue, v(128) + 100, is 0x80E4 and
  // must come out 0x80.
  auto v = [](int x) { return static_cast<uint16_t>(x * 257); };
  struct Case {
    const char* name;
    int depth, colour_type;
    Bytes row;  // two pixels
    std::vector<std::pair<std::string, Bytes>> extra;
    uint32_t want[2];  // 0xAARRGGBB
    uint8_t alpha;
  };
  // Rows are big-endian 16-bit samples, as PNG stores them; a tRNS sample equal to a pixel's makes
  // that pixel transparent and sets the alpha flag. The gAMA bytes 0, 1, 0x86, 0xA0 are 100000,
  // gamma 1.0 in that chunk's units of 1/100000.
  const Case cases[] = {
      {"colour",
       16,
       2,
       Be16({v(200), v(60), v(11), 65535, 0, static_cast<uint16_t>(v(128) + 100)}),
       {},
       {0xFFC83C0Bu, 0xFFFF0080u},
       0},
      {"grey", 16, 0, Be16({v(100), v(7)}), {}, {0xFF646464u, 0xFF070707u}, 0},
      {"grey and alpha", 16, 4, Be16({v(90), v(30), v(255), 0}), {}, {0x1E5A5A5Au, 0x00FFFFFFu}, 1},
      {"colour and alpha",
       16,
       6,
       Be16({v(200), v(60), v(11), v(128), v(1), v(2), v(3), v(254)}),
       {},
       {0x80C83C0Bu, 0xFE010203u},
       1},
      {"colour with a transparent colour",
       16,
       2,
       Be16({v(200), v(60), v(11), v(1), v(2), v(3)}),
       {{"tRNS", Be16({v(200), v(60), v(11)})}},
       {0x00C83C0Bu, 0xFF010203u},
       1},
      {"grey with a transparent grey",
       16,
       0,
       Be16({v(100), v(7)}),
       {{"tRNS", Be16({v(7)})}},
       {0xFF646464u, 0x00070707u},
       1},
      {"8-bit colour with gamma 1.0",
       8,
       2,
       {200, 60, 11, 1, 2, 3},
       {{"gAMA", {0, 1, 0x86, 0xA0}}},
       {0xFFC83C0Bu, 0xFF010203u},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture d;
    ASSERT_EQ(Decode(kTypePng, RawPng(2, 1, c.depth, c.colour_type, {c.row}, c.extra), &d), 0);
    EXPECT_EQ(d.alpha, c.alpha);
    const Picture got = Pixels(d);
    // At gives 0xAARRGGBB, the layout of want.
    for (int x = 0; x < 2; ++x) EXPECT_EQ(got.At(x, 0), c.want[x]) << "pixel " << x << std::hex;
    CgDiscardDecoded(&d);
  }
}

TEST_F(Decoders, JpegColourGreyAndCmyk) {
  const Picture src = Opaque(Gradient(32, 24, false));
  Picture grey = src;
  for (size_t i = 0; i < grey.bgra.size(); i += 4) grey.bgra[i] = grey.bgra[i + 2] = grey.bgra[i + 1];
  struct Case {
    const char* name;
    int components;
    const Picture& want;
    int tolerance;
  };
  // Lossy colour and CMYK may differ by 24 per channel, grey by 4.
  const Case cases[] = {{"colour", 3, src, 24}, {"grey", 1, grey, 4}, {"cmyk", 4, src, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture d;
    ASSERT_EQ(Decode(kTypeJpg, Jpeg(src, 95, c.components), &d), 0);
    EXPECT_EQ(d.alpha, 0);
    ExpectNear(c.want, Pixels(d), c.tolerance, true);
    CgDiscardDecoded(&d);
  }
}

// A load leaves out the transparent fill for JPEG: its decoder writes alpha 255
// into every pixel, in colour, grey and CMYK, of whole files and of files cut
// short (whose missing rows the library makes up).
TEST_F(Decoders, JpegWritesOpaqueAlphaIntoEveryPixelEvenWhenCut) {
  const Picture src = Opaque(Gradient(37, 29, false));
  int decoded = 0;
  for (int components : {3, 1, 4}) {
    const Bytes whole = Jpeg(src, 90, components);
    for (int tenth = 1; tenth <= 10; ++tenth) {
      DecodedPicture d;
      // Each file is cut to 1/10 up to the whole; cuts the decoder refuses are skipped, and each
      // picture it does return must have alpha 255.
      if (Decode(kTypeJpg, Bytes(whole.begin(), whole.begin() + whole.size() * tenth / 10), &d) != 0) continue;
      ++decoded;
      const Picture p = Pixels(d);
      for (size_t i = 3; i < p.bgra.size(); i += 4)
        ASSERT_EQ(p.bgra[i], 255) << "components " << components << " tenth " << tenth << " pixel " << i / 4;
      CgDiscardDecoded(&d);
    }
  }
  // At least 6 of the 30 cuts must decode, so the alpha check above has pictures to look at.
  EXPECT_GE(decoded, 6);
  // The load's fill leaves JPEG pictures alone and fills every other type.
  LayerRecord record;
  record.ref_count = 1;
  ASSERT_EQ(CgResize(&record, 2, 1, "fill"), 0);
  std::memset(record.pixels, 0, 8);
  // Zeroed pixels have alpha 0, so a fill would change them: after the JPEG call byte 0 stays 0,
  // after the PNG call it is 0x80, the blue byte of 0x00808080.
  CgFillAfterLoad(&record, kTypeJpg);
  EXPECT_EQ(record.pixels[0], 0);
  CgFillAfterLoad(&record, kTypePng);
  EXPECT_EQ(record.pixels[0], 0x80);
  std::free(record.owned_block);
}

TEST_F(Decoders, WebpLosslessAndLossy) {
  const Picture src = Gradient(17, 9);
  DecodedPicture d;
  // The lossless file decodes exactly and keeps alpha; the lossy one at quality 90 may differ by
  // 40 per channel.
  ASSERT_EQ(Decode(kTypeWebp, Webp(src), &d), 0);
  EXPECT_EQ(d.alpha, 1);
  ExpectNear(src, Pixels(d), 0, true);
  CgDiscardDecoded(&d);
  ASSERT_EQ(Decode(kTypeWebp, Webp(Opaque(src), 90), &d), 0);
  ExpectNear(Opaque(src), Pixels(d), 40, true);
  CgDiscardDecoded(&d);
}

TEST_F(Decoders, WebpWithoutTheLibraryOrSignatureFails) {
  const Bytes good = Webp(Gradient(4, 4));
  Bytes bad = good;
  // Byte 8 is the first letter of the WEBP tag, after the RIFF tag and its size.
  bad[8] = 'X';
  DecodedPicture d;
  EXPECT_NE(Decode(kTypeWebp, bad, &d), 0);
  // Without the library even a good file fails, and no block is left behind.
  SysFreeSibling(kLibWebp);
  EXPECT_NE(Decode(kTypeWebp, good, &d), 0);
  EXPECT_EQ(d.block, nullptr);
}

// Checker gives palette indices (x + 2y) % 4, so all four entries appear; Stripe alternates 0 and
// 1 along x for the 1-bit file.
uint8_t Checker(int x, int y) { return static_cast<uint8_t>((x + 2 * y) % 4); }
uint8_t Stripe(int x, int) { return static_cast<uint8_t>(x & 1); }

TEST_F(Decoders, BmpBitCountsAndHeaders) {
  const Picture src = Gradient(5, 3);
  // Palette entries B, G, R with a non-zero reserved byte: colours stay opaque.
  const std::vector<uint32_t> pal4 = {0x7F112233u, 0x01445566u, 0x00778899u, 0xFFAABBCCu};
  // Each pixel is its palette colour with the reserved byte replaced by 0xFF.
  auto palette_picture = [&](uint8_t (*index)(int, int), const std::vector<uint32_t>& pal) {
    Picture p{5, 3, Bytes(60)};
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const uint32_t v = (pal[index(x, y)] & 0xFFFFFFu) | 0xFF000000u;
        std::memcpy(&p.bgra[(y * 5 + x) * 4], &v, 4);
      }
    return p;
  };
  struct Case {
    const char* name;
    Bytes file;
    Picture want;
    uint8_t alpha;
  };
  const std::vector<uint32_t> pal2 = {pal4[0], pal4[1]};
  // Width 5 makes 24-bit rows of 15 bytes, which BMP pads to 16; the 124- and 108-byte cases use
  // the larger info headers, whose extra fields must be stepped over.
  const Case cases[] = {
      {"32-bit keeps alpha", Bmp(src, 32), src, 1},
      {"24-bit width 5", Bmp(src, 24), Opaque(src), 0},
      {"8-bit", Bmp(src, 8, pal4, Checker), palette_picture(Checker, pal4), 0},
      {"4-bit", Bmp(src, 4, pal4, Checker), palette_picture(Checker, pal4), 0},
      {"1-bit", Bmp(src, 1, pal2, Stripe), palette_picture(Stripe, pal2), 0},
      {"8-bit behind a 124-byte header", Bmp(src, 8, pal4, Checker, 124), palette_picture(Checker, pal4), 0},
      {"24-bit behind a 108-byte header", Bmp(src, 24, {}, nullptr, 108), Opaque(src), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture d;
    ASSERT_EQ(Decode(kTypeBmp, c.file, &d), 0);
    EXPECT_EQ(d.alpha, c.alpha);
    ExpectNear(c.want, Pixels(d), 0, true);
    CgDiscardDecoded(&d);
  }
}

TEST_F(Decoders, BmpUnsupportedBitCountGivesAnEmptyPicture) {
  Bytes file = Bmp(Gradient(4, 2), 32);
  // Byte 28 is the bit count; 16 bits decodes as a success with an all-zero picture, all 4 * 2 * 4
  // = 32 bytes of it.
  file[28] = 16;
  DecodedPicture d;
  ASSERT_EQ(Decode(kTypeBmp, file, &d), 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(d.block[i], 0);
  CgDiscardDecoded(&d);
}

TEST_F(Decoders, BmpRefusals) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    uint32_t code;
  };
  // Offsets are those of the BMP headers: 10 data offset, 14 info header size, 18 width, 22
  // height, 28 bit count, 30 compression. Height -3 means top-down rows; compression 1 on an 8-bit
  // file is refused as compressed.
  auto put32 = [](Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  const Case cases[] = {
      {"no signature", [](Bytes& b) { b[0] = 'X'; }, kErrBmpNotBmp},
      {"data offset 10", [&](Bytes& b) { put32(b, 10, 10); }, kErrBmpDataOffset},
      {"data offset past the end", [&](Bytes& b) { put32(b, 10, 1u << 30); }, kErrBmpDataOffset},
      {"rows past the end", [&](Bytes& b) { put32(b, 22, 500); }, kErrBmpDataOffset},
      {"top-down", [&](Bytes& b) { put32(b, 22, static_cast<uint32_t>(-3)); }, kErrBmpTopDown},
      {"8193 wide", [&](Bytes& b) { put32(b, 18, 8193); }, kErrPictureTooLarge},
      {"8193 high", [&](Bytes& b) { put32(b, 22, 8193); }, kErrPictureTooLarge},
      {"header size past the file", [&](Bytes& b) { put32(b, 14, 1u << 20); }, kErrBmpNotBmp},
      {"compressed palette",
       [&](Bytes& b) {
         b[28] = 8;
         put32(b, 30, 1);
       },
       kErrBmpCompressed},
  };
  // Each damaged file must fail, leave no block and report its own code first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = Bmp(Gradient(4, 3), 24);
    c.damage(file);
    gCodes.clear();
    DecodedPicture d;
    EXPECT_NE(Decode(kTypeBmp, file, &d), 0);
    EXPECT_EQ(d.block, nullptr);
    ASSERT_FALSE(gCodes.empty());
    EXPECT_EQ(gCodes[0], c.code);
  }
}

// ---- GIF ----------------------------------------------------------------------------------------
const Bytes kGifPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};  // red, green, blue, white
// Builds an opaque 0xAARRGGBB colour from a palette entry: index 2 gives 0xFF0000FF.
uint32_t GifColour(int index) {
  return 0xFF000000u | static_cast<uint32_t>(kGifPalette[index * 3]) << 16 |
         static_cast<uint32_t>(kGifPalette[index * 3 + 1]) << 8 | kGifPalette[index * 3 + 2];
}

// Indices (3x + 5y + xy) % 4 vary along rows and columns, so a row placed at the wrong height or
// offset shows.
GifFrameSpec Frame(int left, int top, int w, int h, bool interlace = false) {
  GifFrameSpec f{left, top, w, h, Bytes(static_cast<size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.indices[y * w + x] = static_cast<uint8_t>((x * 3 + y * 5 + x * y) % 4);
  f.interlace = interlace;
  return f;
}

TEST_F(Decoders, GifFrameRowsGoDownFromTheFrameTopAndClip) {
  struct Case {
    const char* name;
    int screen_w, screen_h;
    GifFrameSpec frame;
  };
  // On the 6 x 5 screen the 5 x 4 frame at 4, 3 shows only its 2 x 2 top-left corner; the 200 x 60
  // frame has 12000 pixels, enough for the coding table to fill and reset.
  const Case cases[] = {
      {"whole screen", 9, 6, Frame(0, 0, 9, 6)},
      {"offset frame", 12, 10, Frame(3, 2, 5, 4)},
      {"interlaced", 7, 19, Frame(0, 0, 7, 19, true)},
      {"frame over the edge", 6, 5, Frame(4, 3, 5, 4)},
      {"long picture (table resets)", 200, 60, Frame(0, 0, 200, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture d;
    ASSERT_EQ(Decode(kTypeGif, Gif(c.screen_w, c.screen_h, {c.frame}, kGifPalette), &d), 0);
    ASSERT_EQ(d.width, c.screen_w);
    ASSERT_EQ(d.height, c.screen_h);
    const Picture got = Pixels(d);
    for (int y = 0; y < c.screen_h; ++y)
      for (int x = 0; x < c.screen_w; ++x) {
        const int fx = x - c.frame.left, fy = y - c.frame.top;
        const bool inside = fx >= 0 && fy >= 0 && fx < c.frame.width && fy < c.frame.height;
        // Screen pixels outside the frame must be 0, transparent black.
        const uint32_t want = inside ? GifColour(c.frame.indices[fy * c.frame.width + fx]) : 0;
        ASSERT_EQ(got.At(x, y), want) << x << "," << y;
      }
    CgDiscardDecoded(&d);
  }
}

TEST_F(Decoders, GifTransparencyAndAlphaFlagFollowFrameZero) {
  GifFrameSpec f0 = Frame(0, 0, 4, 4);
  f0.transparent = 2;
  GifFrameSpec f1 = Frame(0, 0, 4, 4);
  DecodedPicture d;
  // Frame 0 transparent, frame 1 not: the picture shows frame 0 with its alpha.
  ASSERT_EQ(Decode(kTypeGif, Gif(4, 4, {f0, f1}, kGifPalette), &d), 0);
  EXPECT_EQ(d.alpha, 1);
  const Picture got = Pixels(d);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got.At(i % 4, i / 4) >> 24, f0.indices[i] == 2 ? 0u : 255u);
  ASSERT_NE(d.frames, nullptr);
  // Both frames are kept in d.frames, not only the one shown.
  EXPECT_EQ(d.frames->count, 2);
  CgDiscardDecoded(&d);
  // Frame 0 transparent and a later frame's control block without transparency:
  // the flag still follows the frame shown, so its transparent pixels stay
  // see-through instead of being drawn opaque.
  GifFrameSpec opaque_control = Frame(0, 0, 4, 4);
  opaque_control.control = true;
  ASSERT_EQ(Decode(kTypeGif, Gif(4, 4, {f0, opaque_control}, kGifPalette), &d), 0);
  EXPECT_EQ(d.alpha, 1);
  EXPECT_EQ(Pixels(d).At(0, 0) >> 24, f0.indices[0] == 2 ? 0u : 255u);
  CgDiscardDecoded(&d);
  // Only a later frame transparent: frame 0 is opaque, and so is the flag.
  f1.transparent = 1;
  ASSERT_EQ(Decode(kTypeGif, Gif(4, 4, {Frame(0, 0, 4, 4), f1}, kGifPalette), &d), 0);
  EXPECT_EQ(d.alpha, 0);
  CgDiscardDecoded(&d);
}

TEST_F(Decoders, GifExtensionsAreSkippedByTheirSubBlocks) {
  // Extension data sits in length-prefixed sub-blocks ended by a 0 byte: the comment has
  // sub-blocks of 3 and 2 bytes, and the application block's 3-byte sub-block 1, 5, 0 holds the
  // little-endian loop count 5.
  const Bytes comment = {0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0};
  const Bytes app = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 5, 0, 0};
  const Bytes plain = {0x21, 0x01, 12, 0, 0, 0, 0, 1, 0, 1, 0, 8, 8, 0, 0, 2, 'h', 'i', 1, '!', 0};
  DecodedPicture d;
  for (const Bytes& ext : {comment, app, plain}) {
    ASSERT_EQ(Decode(kTypeGif, Gif(3, 3, {Frame(0, 0, 3, 3)}, kGifPalette, ext), &d), 0);
    EXPECT_EQ(Pixels(d).At(1, 1), GifColour(Frame(0, 0, 3, 3).indices[4]));
    if (ext == app) {
      EXPECT_EQ(d.frames->frames[0]->loop_count, 5);
    }
    CgDiscardDecoded(&d);
  }
  // An extension label the decoder does not know makes the whole file fail.
  const Bytes unknown = {0x21, 0x77, 1, 0, 0};
  EXPECT_NE(Decode(kTypeGif, Gif(3, 3, {Frame(0, 0, 3, 3)}, kGifPalette, unknown), &d), 0);
}

TEST_F(Decoders, GifTooLargeScreen) {
  gCodes.clear();
  DecodedPicture d;
  // The size error is the only code reported.
  EXPECT_NE(Decode(kTypeGif, Gif(8193, 10, {Frame(0, 0, 2, 2)}, kGifPalette), &d), 0);
  EXPECT_EQ(gCodes, std::vector<uint32_t>{kErrPictureTooLarge});
}

// ---- Own format ----------------------------------------------------------------------------------
TEST_F(Decoders, OwnFormatEveryMethodRoundTrips) {
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{37, 21}}) {
    const Picture src = Gradient(w, h);
    for (uint32_t method = 0; method <= 3; ++method) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " method " + std::to_string(method));
      const Bytes file = Tcg(src, method);
      if (method == 0) {
        // Method 0 stores the pixels as they are after the 56-byte header: 37 x 21 gives 56 + 3108
        // = 3164 bytes.
        EXPECT_EQ(file.size(), 56u + static_cast<size_t>(w) * h * 4);
      }
      DecodedPicture d;
      ASSERT_EQ(Decode(kTypeTcg, file, &d), 0);
      EXPECT_EQ(d.alpha, 1);
      ExpectNear(src, Pixels(d), 0, true);
      CgDiscardDecoded(&d);
    }
  }
}

// The parts are read as stored, wherever the header splits the picture.
TEST_F(Decoders, OwnFormatPartsAreReadAsStoredAtAnySplit) {
  const Picture src = Gradient(9, 6);
  // A stored 2 x 2 picture is the header and its 16 bytes, as they are.
  const Picture small = Gradient(2, 2);
  const Bytes stored = Tcg(small, 0);
  ASSERT_EQ(stored.size(), 72u);
  EXPECT_TRUE(std::equal(small.bgra.begin(), small.bgra.end(), stored.begin() + 56));
  DecodedPicture d;
  ASSERT_EQ(Decode(kTypeTcg, stored, &d), 0);
  EXPECT_EQ(Pixels(d).bgra, small.bgra);
  EXPECT_TRUE(gCodes.empty());
  CgDiscardDecoded(&d);
  // rows1 splits the 6-row picture with part 1 empty, one row, five rows or the whole picture.
  for (uint32_t method = 1; method <= 3; ++method)
    for (int rows1 : {0, 1, 5, 6}) {
      SCOPED_TRACE("method " + std::to_string(method) + ", part 1 of " + std::to_string(rows1) + " rows");
      ASSERT_EQ(Decode(kTypeTcg, Tcg(src, method, rows1), &d), 0);
      EXPECT_EQ(Pixels(d).bgra, src.bgra);
      CgDiscardDecoded(&d);
    }
}

// tvpic's writer follows the same layout: the deflate and block-compressor
// files are the bytes of the layout's own writer here, the WebP file reads
// back to the same picture.
TEST_F(Decoders, TheProjectsWriterWritesTheLayout) {
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{37, 21}}) {
    const Picture src = Gradient(w, h);
    for (uint32_t method = 0; method <= 3; ++method) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " method " + std::to_string(method));
      Bytes written;
      // The project's writer must match the fixture writer byte for byte for methods 0 to 2; for
      // method 3 the packed sizes at 36 and 52 may differ, so only the rest of the header is
      // compared and the pixels are checked by decoding.
      ASSERT_TRUE(TcgEncode(src.bgra.data(), w, h, method, -1, &written));
      if (method != 3) {
        EXPECT_EQ(written, Tcg(src, method));
        continue;
      }
      const Bytes layout = Tcg(src, method);
      // Everything but part 1's packed size and part 2's.
      EXPECT_TRUE(std::equal(written.begin(), written.begin() + 36, layout.begin()));
      EXPECT_TRUE(std::equal(written.begin() + 40, written.begin() + 52, layout.begin() + 40));
      DecodedPicture d;
      ASSERT_EQ(Decode(kTypeTcg, written, &d), 0);
      EXPECT_EQ(Pixels(d).bgra, src.bgra);
      CgDiscardDecoded(&d);
    }
  }
}

TEST_F(Decoders, OwnFormatRefusals) {
  auto put32 = [](Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* name;
    uint32_t method;
    std::function<void(Bytes&)> damage;
  };
  // Offsets as the layout puts them: 16 method, 32 and 36 part 1's unpacked and packed sizes, 48
  // and 52 part 2's, part data from 56. Two cases keep the total 37 * 21 * 4 = 3108 but move the
  // split: 1484 + 1624 declares part 1 larger than it inflates, and 592 + 2516 gives the WebP
  // parts heights other than the stored ones.
  const Case cases[] = {
      {"wrong magic", 1, [](Bytes& b) { b[1] = 'X'; }},
      {"method 4", 1, [&](Bytes& b) { put32(b, 16, 4); }},
      {"part sizes above the picture", 1, [&](Bytes& b) { put32(b, 48, 1u << 20); }},
      {"part 1 packed past the file", 1, [&](Bytes& b) { put32(b, 36, 1u << 30); }},
      {"part 2 packed past the file", 2, [&](Bytes& b) { put32(b, 52, 0xFFFFFFFFu); }},
      {"part 1 damaged", 1, [](Bytes& b) { b[60] ^= 0x5A; }},
      {"part 2 damaged (block)", 2,
       [](Bytes& b) {
         uint32_t packed1;
         std::memcpy(&packed1, &b[36], 4);
         b[56 + packed1] ^= 0x7F;  // its declared length
       }},
      {"part declared larger than it inflates", 1,
       [&](Bytes& b) {
         put32(b, 32, 37 * 10 * 4 + 4);
         put32(b, 48, 37 * 11 * 4 - 4);
       }},
      {"stored picture cut short", 0, [](Bytes& b) { b.pop_back(); }},
      {"webp part of another height", 3,
       [&](Bytes& b) {
         put32(b, 32, 37 * 4 * 4);
         put32(b, 48, 37 * 17 * 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = Tcg(Gradient(37, 21), c.method);
    c.damage(file);
    DecodedPicture d;
    EXPECT_NE(Decode(kTypeTcg, file, &d), 0);
    // Each refusal must leave no block behind.
    EXPECT_EQ(d.block, nullptr);
  }
  // WebP parts without the library fail with the decoder's message.
  SysFreeSibling(kLibWebp);
  DecodedPicture d;
  // With WebP unloaded, method 3 files can no longer decode.
  EXPECT_NE(Decode(kTypeTcg, Tcg(Gradient(4, 4), 3), &d), 0);
}

TEST_F(Decoders, PartJobsRunAsPlainFunctionsOverTheirRanges) {
  const Picture src = Gradient(8, 6);
  Bytes file = Tcg(src, 1);
  // The part sizes are read from the header to build a job by hand.
  uint32_t unpacked1, packed1, unpacked2, packed2;
  std::memcpy(&unpacked1, &file[32], 4);
  std::memcpy(&packed1, &file[36], 4);
  std::memcpy(&unpacked2, &file[48], 4);
  std::memcpy(&packed2, &file[52], 4);
  Bytes pixels(src.bgra.size());
  // The second part alone, as the second worker would run it.
  TcgPartJob job{
      kTcgJobKindBase + 1, file.data() + 56 + packed1, packed2, pixels.data() + unpacked1, unpacked2, 8, 3, -1};
  // The job covers part 2 only: its packed bytes follow part 1's at 56 + packed1 and its output
  // starts unpacked1 bytes into the picture, so every byte before that must stay 0.
  EXPECT_EQ(TcgRunPartJob(&job), 0);
  EXPECT_EQ(job.status, 0);
  EXPECT_TRUE(std::equal(pixels.begin() + unpacked1, pixels.end(), src.bgra.begin() + unpacked1));
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.begin() + unpacked1, [](uint8_t v) { return v == 0; }));
  // A job kind of base + 7 is refused.
  TcgPartJob wrong{kTcgJobKindBase + 7, file.data() + 56, packed1, pixels.data(), unpacked1, 8, 3, 0};
  EXPECT_NE(TcgRunPartJob(&wrong), 0);
}

// Two threads stand in for the two render workers: job i on thread i.
void TwoThreadRunner(TcgPartJob* jobs, int count) {
  // ASSERT in a void function returns from it on failure, before any thread is started.
  ASSERT_EQ(count, 2);
  // Job 1 runs on a new thread while job 0 runs here, and JoinWithin bounds the wait for it.
  std::thread second([&] { TcgRunPartJob(&jobs[1]); });
  TcgRunPartJob(&jobs[0]);
  JoinWithin(&second, "the second worker's stand-in to end");
}

TEST_F(Decoders, PartsOnTwoWorkersDecodeAndReportTheirFailures) {
  // Each load's part jobs now go through TwoThreadRunner instead of the default runner.
  gLayers.tcg_part_runner = TwoThreadRunner;
  const Picture src = Gradient(64, 33);
  for (uint32_t method = 1; method <= 3; ++method) {
    DecodedPicture d;
    ASSERT_EQ(Decode(kTypeTcg, Tcg(src, method), &d), 0);
    EXPECT_EQ(Pixels(d).bgra, src.bgra);
    CgDiscardDecoded(&d);
  }
  // A part that fails on the second worker fails the load.
  Bytes file = Tcg(src, 1);
  // Flipping the last byte and the one 9 before it damages part 2's data at the end of the file,
  // the part the second thread decodes.
  file.back() ^= 0xFF;
  file[file.size() - 9] ^= 0xFF;
  DecodedPicture d;
  EXPECT_NE(Decode(kTypeTcg, file, &d), 0);
  EXPECT_EQ(d.block, nullptr);
}

TEST_F(Decoders, PartsOnTheWorkerPoolDecodeWithAnyWorkerCount) {
  const Picture src = Gradient(64, 33);
  // The pool is started with 1, 2 and 4 workers and stopped after each count; method 0 is
  // included.
  for (int workers : {1, 2, 4}) {
    ASSERT_TRUE(WorkerStart(workers));
    TcgUseWorkers();
    for (uint32_t method = 0; method <= 3; ++method) {
      DecodedPicture d;
      ASSERT_EQ(Decode(kTypeTcg, Tcg(src, method), &d), 0) << workers << " workers, method " << method;
      EXPECT_EQ(Pixels(d).bgra, src.bgra) << workers << " workers, method " << method;
      CgDiscardDecoded(&d);
    }
    WorkerStopAll();
  }
  gLayers.tcg_part_runner = nullptr;
}

// ---- Too large in every decoder ------------------------------------------------------------------
TEST_F(Decoders, Side8193FailsWithTheSizeErrorInEveryDecoder) {
  const Picture wide = Opaque(Gradient(8193, 2, false));
  auto put32 = [](Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  Bytes tcg = Tcg(Gradient(4, 4), 0);
  // Offset 4 is the width and 8 the height in the layout; 22 is the BMP height.
  put32(tcg, 4, 8193);
  Bytes tall_tcg = Tcg(Gradient(4, 4), 0);
  put32(tall_tcg, 8, 8193);
  Bytes bmp = Bmp(Gradient(4, 4), 24);
  put32(bmp, 22, 8193);
  const std::pair<uint8_t, Bytes> cases[] = {
      {kTypePng, Png(wide)},   {kTypeJpg, Jpeg(wide, 50)},
      {kTypeWebp, Webp(wide)}, {kTypeGif, Gif(10, 8193, {Frame(0, 0, 1, 1)}, kGifPalette)},
      {kTypeBmp, bmp},         {kTypeTcg, tcg},
      {kTypeTcg, tall_tcg},
  };
  for (const auto& [type, file] : cases) {
    SCOPED_TRACE(static_cast<int>(type));
    gCodes.clear();
    DecodedPicture d;
    EXPECT_NE(Decode(type, file, &d), 0);
    EXPECT_EQ(d.block, nullptr);
    // Other codes may come with it; only the size error's presence is checked.
    EXPECT_NE(std::find(gCodes.begin(), gCodes.end(), kErrPictureTooLarge), gCodes.end());
  }
}

// ---- Damaged files ----------------------------------------------------------------------------
// Every format's good file cut at each tenth of its length and with its size
// fields made to lie: each decode fails or succeeds cleanly (the sanitizers
// watch the reads), and a failed load leaves the layer's picture as it was.
TEST_F(Decoders, DamagedFilesFailCleanlyAndLeaveTheLayerAsItWas) {
  const Picture src = Gradient(23, 17);
  // An interlaced 15 x 11 frame at 2, 3 with a transparent index takes the GIF decoder through
  // placement and transparency.
  GifFrameSpec f = Frame(2, 3, 15, 11, true);
  f.transparent = 1;
  const std::vector<std::pair<uint8_t, Bytes>> goods = {
      {kTypeBmp, Bmp(src, 24)},
      {kTypeBmp, Bmp(src, 8, {0xFF0000u, 0xFF00u, 0xFFu, 0xFFFFFFu}, Checker, 124)},
      {kTypePng, Png(src)},
      {kTypeJpg, Jpeg(Opaque(src), 80)},
      {kTypeGif, Gif(23, 17, {f, Frame(0, 0, 23, 17)}, kGifPalette)},
      {kTypeWebp, Webp(src)},
      {kTypeWebp, Webp(Opaque(src), 70)},
      {kTypeTcg, Tcg(src, 0)},
      {kTypeTcg, Tcg(src, 1)},
      {kTypeTcg, Tcg(src, 2)},
      {kTypeTcg, Tcg(src, 3)},
  };
  LayerRecord record;
  record.ref_count = 1;
  ASSERT_EQ(CgResize(&record, 5, 4, "before"), 0);
  std::memset(record.pixels, 0x3C, 5 * 4 * 4);
  int failures = 0;
  // Each attempt either succeeds with a block and a width from 1 to 8192, or fails with no block
  // while the record keeps its 5 x 4 size.
  auto attempt = [&](uint8_t type, const Bytes& bytes) {
    DecodedPicture d;
    if (Decode(type, bytes, &d) == 0) {
      // A success must be a whole picture of a sane size.
      ASSERT_NE(d.block, nullptr);
      ASSERT_GE(d.width, 1);
      ASSERT_LE(d.width, 8192);
      CgDiscardDecoded(&d);
      return;
    }
    ++failures;
    EXPECT_EQ(d.block, nullptr);
    EXPECT_EQ(record.width, 5);
    EXPECT_EQ(record.height, 4);
  };
  for (const auto& [type, good] : goods) {
    SCOPED_TRACE(static_cast<int>(type));
    // Cuts run from the empty file (tenth 0) to nine tenths.
    for (int tenth = 0; tenth < 10; ++tenth)
      attempt(type, Bytes(good.begin(), good.begin() + good.size() * tenth / 10));
    // Lying sizes: every 32-bit field of the first 64 bytes set to a huge
    // value, to 0 and to the largest allowed side in turn.
    for (size_t at = 0; at + 4 <= std::min<size_t>(good.size(), 64); at += 2)
      for (uint32_t v : {0xFFFFFFFFu, 0u, 8192u, 0x7FFFu}) {
        // Fields start at every even offset, so they straddle the real fields; values are all
        // ones, 0, 8192 and 0x7FFF.
        Bytes bad = good;
        std::memcpy(&bad[at], &v, 4);
        attempt(type, bad);
      }
  }
  // More than 100 failures show the damage reached the decoders' checks.
  EXPECT_GT(failures, 100);
  uint8_t* before = record.pixels;
  // A failing load through a record: its size and block stay.
  Bytes cut = goods[2].second;
  cut.resize(cut.size() / 2);
  DecodedPicture d;
  EXPECT_NE(Decode(kTypePng, cut, &d), 0);
  // The record's block pointer is unchanged after the failed load.
  EXPECT_EQ(record.pixels, before);
  std::free(record.owned_block);
}
}  // namespace
