// Sound commands in a compiled game run by tvrun: the null output keeps time with
// the virtual clock, so positions and levels come out the same every run.
#include <gtest/gtest.h>

#include <string>

#include "../script/game_run.h"
#include "sound_fixture.h"

namespace {
using namespace sndfx;

// One second of stereo at 44.1 kHz.
std::string Tune() { return Wav({1, 2, 44100, 4, 16}, Pcm16(Sine(44100, 2, 44100))); }

TEST(SoundGame, MusicLoopsAndEffectsFadeOnTheEngineClock) {
  ToolRun r;
  WriteFile(r.dir.path / "game" / "bgm.wav", Tune());
  WriteFile(r.dir.path / "game" / "se.ogg", Ogg(Sine(22050, 1, 22050), 1, 22050));
  r.Go("global int BPOS\nglobal int BLOOPS\nglobal int BPLAY\nglobal int BLEN\nglobal int SLEVEL\n"
       "global int SPLAY\nglobal int SRATE\nglobal int MISSING\nglobal text BFILE\nglobal int TYPE\n"
       "label SYSTEM_START\n"
       "sound path=\"bgm\" file=\"bgm\" loopstart=250 loopend=750 loops=0 play=1\n"
       "sound path=\"se\" file=\"se\" level=256 play=1 fade=200\n"
       "wait ms=300\n"
       "soundquery path=\"se\" level=1 result=SLEVEL\n"
       "soundquery path=\"se\" rate=1 result=SRATE\n"
       "sound path=\"se\" play=0 fade=100\n"
       "wait ms=900\n"
       "soundquery path=\"bgm\" position=1 result=BPOS\n"
       "soundquery path=\"bgm\" done=1 result=BLOOPS\n"
       "soundquery path=\"bgm\" playing=1 result=BPLAY\n"
       "soundquery path=\"bgm\" length=1 result=BLEN\n"
       "soundquery path=\"bgm\" file=1 result=BFILE\n"
       "soundquery path=\"bgm\" type=1 result=TYPE\n"
       "soundquery path=\"se\" playing=1 result=SPLAY\n"
       "soundquery path=\"nothing\" level=1 result=MISSING\n"
       "sounddelete path=\"se\"\n",
       80, {"BPOS", "BLOOPS", "BPLAY", "BLEN", "SLEVEL", "SPLAY", "SRATE", "MISSING", "BFILE", "TYPE"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not available"), std::string::npos) << r.out;
  EXPECT_TRUE(r.Has("var SLEVEL = 256")) << r.out;  // the fade-in reached its target
  EXPECT_TRUE(r.Has("var SRATE = 22050")) << r.out;
  EXPECT_TRUE(r.Has("var SPLAY = 0")) << r.out;  // faded out and released
  EXPECT_TRUE(r.Has("var BPLAY = 1")) << r.out;
  EXPECT_TRUE(r.Has("var BLEN = 1000")) << r.out;
  EXPECT_TRUE(r.Has("var BLOOPS = 1")) << r.out;  // 1.2 s: once from 0 to 750, then from 250
  EXPECT_TRUE(r.Has("var TYPE = 2")) << r.out;
  EXPECT_TRUE(r.Has("var BFILE = \"bgm.wav\"")) << r.out;
  EXPECT_TRUE(r.Has("var MISSING = 0")) << r.out;
  // 1.2 s after the start the music stands near 250 + 450 ms; a pass runs per frame.
  const size_t at = r.out.find("var BPOS = ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const int pos = std::stoi(r.out.substr(at + 11));
  EXPECT_GE(pos, 650);
  EXPECT_LT(pos, 750);

  // The same run gives the same output.
  ToolRun again;
  WriteFile(again.dir.path / "game" / "bgm.wav", Tune());
  WriteFile(again.dir.path / "game" / "se.ogg", Ogg(Sine(22050, 1, 22050), 1, 22050));
  again.Go(ReadFile(r.dir.path / "main.tvs"), 80,
           {"BPOS", "BLOOPS", "BPLAY", "BLEN", "SLEVEL", "SPLAY", "SRATE", "MISSING", "BFILE", "TYPE"});
  EXPECT_EQ(again.out, r.out);
}

TEST(SoundGame, AMissingFileLeavesTheObjectAloneAndTheScriptGoesOn) {
  ToolRun r;
  r.Go("global int AFTER\nglobal int LOADED\nlabel SYSTEM_START\n"
       "sound path=\"bgm\" file=\"nowhere\" play=1\n"
       "soundquery path=\"bgm\" loaded=1 result=LOADED\n"
       "let AFTER = 1\n",
       3, {"AFTER", "LOADED"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("var AFTER = 1")) << r.out;
  EXPECT_TRUE(r.Has("var LOADED = 0")) << r.out;
  EXPECT_TRUE(r.Has("quit no")) << r.out;
}
}  // namespace

namespace {
// The sample game plays its generated tune from the first frame on, and
// measures its Japanese line's characters with the usual gothic face (fixed
// pitch: a full cell for a double-byte character).
TEST(SoundGame, TheSampleGamePlaysItsTune) {
  std::string game, err;
  ASSERT_EQ(RunProgram({std::string(TV_SOURCE_DIR) + "/samples/build.sh", TV_BINARY_DIR}, &game, &err), 0) << err;
  while (!game.empty() && game.back() == '\n') game.pop_back();
  TempDir run;
  std::string out;
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", game, "--frames", "60", "--var", "PLAYING",
                        "LINEWIDTH"},
                       &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()}),
            0)
      << err;
  EXPECT_NE(out.find("var PLAYING = 1"), std::string::npos) << out;
  EXPECT_NE(out.find("var LINEWIDTH = 32"), std::string::npos) << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
}
}  // namespace
