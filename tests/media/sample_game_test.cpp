// The sample game built by samples/build.sh: its generated pictures are packed
// with it, loaded into layers and moved every frame, and its line of text is
// drawn into a layer of its own.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace {
struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Pixels of exactly this colour.
  int Count(uint8_t r, uint8_t g, uint8_t b) const {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
    return n;
  }
};

// Runs the game for the given frames and reads back tvrun's picture of window 0.
void RunAndShoot(const std::string& game, int frames, const TempDir& dir, Shot* shot, std::string* out) {
  const std::string png = (dir.path / ("frame" + std::to_string(frames) + ".png")).string();
  std::string err;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", game, "--frames", std::to_string(frames),
                        "--shot", png, "--var", "FRAMES"},
                       out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}),
            0)
      << err;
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
  std::string game, err;
  ASSERT_EQ(RunProgram({std::string(TV_SOURCE_DIR) + "/samples/build.sh", TV_BINARY_DIR, (dir.path / "sample").string()},
                       &game, &err),
            0)
      << err;
  while (!game.empty() && game.back() == '\n') game.pop_back();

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
}  // namespace
