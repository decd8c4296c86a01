// A game on the GPU drawing path, switched on by the middleware double under
// tvrun: its shown picture equals the same game drawn by the CPU compositor.
#include <gtest/gtest.h>

#include <string>

#include "picture_fixtures.h"
#include "../script/game_run.h"

namespace {
using namespace fixtures;

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

Picture Opaque(int w, int h, uint32_t seed) {
  Picture p = Gradient(w, h, false);
  for (size_t i = 0; i < p.bgra.size(); ++i)
    if (i % 4 != 3) p.bgra[i] = static_cast<uint8_t>(p.bgra[i] * 3 + seed * 41 + i / 7);
  return p;
}

TEST(EmoteGame, TheGpuFrameShowsWhatTheCpuCompositorShows) {
  const std::string game =
      "config width=160 height=120\n"
      "label SYSTEM_START\n"
      "cg name=\"copy\" file=\"clear.bmp\" priority=1 offscreen=1\n"
      "cg name=\"bg\" file=\"bg.bmp\" priority=2 upload=1\n"
      "cg name=\"a\" file=\"a.bmp\" x=30 y=20 priority=3 upload=1\n"
      "cg name=\"b\" file=\"b.bmp\" x=100 y=90 priority=4 blend=1 upload=1\n"
      "cg name=\"c\" file=\"a.bmp\" x=-10 y=70 priority=5 blend=6 upload=1\n"
      "cg name=\"anim\" file=\"m.psb\" priority=6 opacity=0\n"
      "loop\nwait frames=1\nend\n";
  std::string shots[2];
  for (int gpu = 0; gpu < 2; ++gpu) {
    ToolRun r;
    const auto folder = r.dir.path / "game";
    // The copy layer is opaque: the GPU frame replaces it whole, and on the
    // CPU path the background covers it.
    WriteFile(folder / "clear.bmp", Str(Bmp(Gradient(160, 120, false), 24)));
    WriteFile(folder / "bg.bmp", Str(Bmp(Opaque(160, 120, 1), 24)));
    WriteFile(folder / "a.bmp", Str(Bmp(Opaque(50, 40, 2), 24)));
    WriteFile(folder / "b.bmp", Str(Bmp(Opaque(600, 30, 3), 24)));
    WriteFile(folder / "m.psb", "PSB animation");
    const std::string png = (r.dir.path / "shot.png").string();
    std::vector<std::string> words = {"--shot", png};
    if (gpu) words.insert(words.end(), {"--middleware-double", "--gpu-point-filter"});
    r.Go(game, 4, {}, words);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out.find("error "), std::string::npos) << r.out;
    if (gpu) {
      EXPECT_NE(r.out.find(" faults 0 gpu 1\n"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("middleware calls 0 "), std::string::npos) << r.out;
    }
    shots[gpu] = ReadFile(png);
  }
  ASSERT_FALSE(shots[0].empty());
  EXPECT_TRUE(shots[0] == shots[1]);
}

}  // namespace
