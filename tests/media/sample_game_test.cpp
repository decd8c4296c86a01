// The sample game built by samples/build.sh: its generated pictures are packed
// with it, loaded into layers and moved every frame, and its line of text is
// drawn into a layer of its own; its Theora movie plays into a layer and its
// window movie over the window, and the window movie's end arrives; its menu
// bar and popup take the player's choices (full screen and back, quit).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace {
const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Pixels of exactly this colour.
  int Count(uint8_t r, uint8_t g, uint8_t b) const {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
    return n;
  }
  // Pixels near a colour inside the rectangle x0..x1-1, y0..y1-1.
  int NearIn(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int r, int g, int b) const {
    int n = 0;
    for (uint32_t y = y0; y < y1 && y < height; ++y)
      for (uint32_t x = x0; x < x1 && x < width; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        n += std::abs(p[0] - r) < 48 && std::abs(p[1] - g) < 48 && std::abs(p[2] - b) < 48;
      }
    return n;
  }
};

// Builds the sample game with samples/build.sh into dir; *game is its folder.
void BuildSample(const TempDir& dir, std::string* game) {
  std::string err;
  ASSERT_EQ(
      RunProgram({std::string(TV_SOURCE_DIR) + "/samples/build.sh", TV_BINARY_DIR, (dir.path / "sample").string()},
                 game, &err),
      0)
      << err;
  while (!game->empty() && game->back() == '\n') game->pop_back();
}

// Runs the game for the given frames and reads back tvrun's picture of window 0.
// Options in `extra` (popup answers, words for the game) go before the
// variables; standard error is kept in `err` when given. A null `shot` takes
// none (a game that quit has no window left).
void RunAndShoot(const std::string& game, int frames, const TempDir& dir, Shot* shot, std::string* out,
                 const std::vector<std::string>& vars = {"FRAMES"}, const std::vector<std::string>& extra = {},
                 std::string* err_out = nullptr) {
  const std::string png = (dir.path / ("frame" + std::to_string(frames) + ".png")).string();
  std::string err;
  std::vector<std::string> argv = {std::string(TV_TOOLS_DIR) + "/tvrun", "--game", game, "--frames",
                                   std::to_string(frames)};
  if (shot) argv.insert(argv.end(), {"--shot", png});
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back("--var");
  argv.insert(argv.end(), vars.begin(), vars.end());
  ASSERT_EQ(RunProgram(argv, out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}), 0) << err;
  if (err_out) *err_out = err;
  if (!shot) return;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << png;
  image.format = PNG_FORMAT_RGBA;
  shot->width = image.width;
  shot->height = image.height;
  shot->rgba.resize(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, shot->rgba.data(), 0, nullptr));
}

TEST(SampleGame, ShowsItsGeneratedPicturesAndMovesThem) {
  TempDir dir;
  std::string game;
  ASSERT_NO_FATAL_FAILURE(BuildSample(dir, &game));

  Shot early, late;
  std::string out;
  ASSERT_NO_FATAL_FAILURE(RunAndShoot(game, 2, dir, &early, &out));
  ASSERT_NO_FATAL_FAILURE(RunAndShoot(game, 60, dir, &late, &out));
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  EXPECT_EQ(out.find("var FRAMES = 0"), std::string::npos) << out;

  for (const Shot* s : {&early, &late}) {
    EXPECT_EQ(s->width, 640u);
    EXPECT_EQ(s->height, 480u);
    // The body colours of the ball, the box and the diamond (hard-edged, so
    // they come through the composition unchanged).
    EXPECT_GT(s->Count(0xE0, 0x30, 0x30), 500);
    EXPECT_GT(s->Count(0x40, 0xE0, 0x40), 500);
    EXPECT_GT(s->Count(0xF0, 0xD0, 0x20), 300);
  }
  // The layers moved between the two frames.
  EXPECT_NE(early.rgba, late.rgba);
  // The line of Japanese text drawn through the image-edit command: light ink
  // in its band (x 20..619, y 220..259) and nowhere else in that row range's
  // margins.
  int ink = 0, margin = 0;
  for (uint32_t y = 220; y < 260; ++y)
    for (uint32_t x = 0; x < 640; ++x) {
      const uint8_t* p = &early.rgba[(static_cast<size_t>(y) * 640 + x) * 4];
      if (p[0] > 160 && p[1] > 160 && p[2] > 160) (x >= 20 && x < 620 ? ink : margin) += 1;
    }
  EXPECT_GT(ink, 1500);
  EXPECT_EQ(margin, 0);
}

// The movies, on the virtual clock at 60 frames a second: the Theora movie
// (orange, sky blue and white seconds) in the 160 x 120 layer at 460, 330 from
// the start; the window movie (teal, then violet, 2 seconds) over 160, 120 to
// 480, 360 from frame 240 on, after which the engine's picture comes back.
TEST(SampleGame, PlaysItsTheoraMovieIntoALayerAndItsWindowMovieToTheEnd) {
  TempDir dir;
  std::string game;
  ASSERT_NO_FATAL_FAILURE(BuildSample(dir, &game));
  const std::vector<std::string> vars = {"MOVIESTARTS", "MOVIEENDS", "MOVIEPLAYING"};
  struct Case {
    int frames;
    uint32_t x0, y0, x1, y1;
    int r, g, b, at_least;
    const char* state;  // the movie variables after the frames
  } cases[] = {
      {40, 460, 330, 620, 450, 0xF0, 0x80, 0x20, 12000, "var MOVIESTARTS = 0"},    // Theora, 0.65 s
      {100, 460, 330, 620, 450, 0x40, 0xA0, 0xF0, 12000, "var MOVIESTARTS = 0"},   // Theora, 1.65 s
      {270, 160, 120, 480, 360, 0x20, 0xA0, 0xA0, 60000, "var MOVIEPLAYING = 1"},  // window movie, 0.5 s
      {330, 160, 120, 480, 360, 0x80, 0x40, 0xC0, 60000, "var MOVIEPLAYING = 1"},  // window movie, 1.5 s
  };
  for (const Case& c : cases) {
    Shot shot;
    std::string out;
    ASSERT_NO_FATAL_FAILURE(RunAndShoot(game, c.frames, dir, &shot, &out, vars));
    EXPECT_GT(shot.NearIn(c.x0, c.y0, c.x1, c.y1, c.r, c.g, c.b), c.at_least) << c.frames << "\n" << out;
    EXPECT_NE(out.find(c.state), std::string::npos) << c.frames << "\n" << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
  }
  // The end message came and the script saw it; the engine's picture is back.
  Shot after;
  std::string out;
  ASSERT_NO_FATAL_FAILURE(RunAndShoot(game, 420, dir, &after, &out, vars));
  EXPECT_NE(out.find("var MOVIESTARTS = 1"), std::string::npos) << out;
  EXPECT_NE(out.find("var MOVIEENDS = 1"), std::string::npos) << out;
  EXPECT_NE(out.find("var MOVIEPLAYING = 0"), std::string::npos) << out;
  EXPECT_LT(after.NearIn(160, 120, 480, 360, 0x80, 0x40, 0xC0), 1000);
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
}
// The menu bar: the light strip along the top of window 0 with the titles'
// dark text on it.
void ExpectMenuBar(const Shot& s) {
  ASSERT_EQ(s.width, 640u);
  ASSERT_GE(s.height, 16u);
  int strip = 0, ink = 0;
  for (uint32_t x = 0; x < 640; ++x) {
    const uint8_t* p = &s.rgba[(2u * 640 + x) * 4];
    strip += p[0] == 0xF0 && p[1] == 0xF0 && p[2] == 0xF0;
  }
  for (uint32_t y = 3; y < 14; ++y)
    for (uint32_t x = 0; x < 160; ++x) {
      const uint8_t* p = &s.rgba[(static_cast<size_t>(y) * 640 + x) * 4];
      ink += p[0] < 64 && p[1] < 64 && p[2] < 64;
    }
  EXPECT_GT(strip, 500);
  EXPECT_GT(ink, 20);
}

// Started with the word "popup", the game opens its popup half a second in and
// then every second (frames 30, 90, ...); tvrun answers each with the next
// --choose id: 101 full screen, 102 windowed, 103 quit.
TEST(SampleGame, ShowsAMenuBarAndActsOnMenuChoices) {
  TempDir dir;
  std::string game;
  ASSERT_NO_FATAL_FAILURE(BuildSample(dir, &game));
  const std::vector<std::string> vars = {"FULL", "FULLFRAMES", "CHOICES"};

  // The bar is there from the start; without the word no popup opens.
  Shot start;
  std::string out, err;
  ASSERT_NO_FATAL_FAILURE(RunAndShoot(game, 40, dir, &start, &out, vars, {}, &err));
  ExpectMenuBar(start);
  EXPECT_EQ(err.find("[menu]"), std::string::npos) << err;
  EXPECT_NE(out.find("var CHOICES = 0"), std::string::npos) << out;

  struct Case {
    int frames;
    std::vector<std::string> choices;
    std::vector<const char*> expect;  // lines of tvrun's output
    const char* absent;               // a line that must not be there
    bool windowed;                    // the shot is the 640 x 480 window with its bar
    bool quits;                       // no window is left for a shot
  } cases[] = {
      {60, {"101"}, {"var FULL = 1", "var CHOICES = 1", "quit no"}, "var FULLFRAMES = 0", false, false},
      // Back from full screen, which it was in between.
      {120, {"101", "102"}, {"var FULL = 0", "var CHOICES = 2", "quit no"}, "var FULLFRAMES = 0", true, false},
      // Quit ends the run soon after the popup at frame 30.
      {300, {"103"}, {"var FULL = 0", "var CHOICES = 1", "quit yes"}, "frames 300", false, true},
      // Dismissed: nothing happens.
      {70, {}, {"var FULLFRAMES = 0", "var CHOICES = 0", "quit no"}, "var FULL = 1", true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> extra;
    for (const std::string& id : c.choices) extra.insert(extra.end(), {"--choose", id});
    extra.push_back("popup");
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(RunAndShoot(game, c.frames, dir, c.quits ? nullptr : &shot, &out, vars, extra, &err));
    for (const char* line : c.expect)
      EXPECT_NE(out.find(line), std::string::npos) << c.frames << ": " << line << "\n" << out;
    EXPECT_EQ(out.find(c.absent), std::string::npos) << c.frames << "\n" << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    // The popup offered the three choices with a separator.
    EXPECT_NE(err.find(Utf8(u8"[menu] フルスクリーン(&F)| ウィンドウ(&W)| -| 終了(&X)|")), std::string::npos) << err;
    if (c.windowed) {
      EXPECT_EQ(shot.height, 480u) << c.frames;
      ExpectMenuBar(shot);
    } else if (!c.quits) {
      EXPECT_GT(shot.height, 480u);  // the picture fitted to the whole desktop
    }
  }
}
}  // namespace
