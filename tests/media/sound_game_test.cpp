// Sound commands in a compiled game run by tvrun: the null output keeps time with
// the virtual clock, so positions and levels come out the same every run.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
  r.Go(
      "global int BPOS\nglobal int BLOOPS\nglobal int BPLAY\nglobal int BLEN\nglobal int SLEVEL\n"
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

// A pause that reaches a playing sound releases its buffer: every later pass
// must leave it alone (a stream without a buffer is a fatal sound error) until a
// resume that no other pause holds back. Each game records the sound's position
// and peek (-1 without a buffer: silent) into P and K at three points: after
// the pause, after more time under it, and after the resume.
struct HeldCase {
  const char* what;
  const char* setup;     // plays the sound "s" (path relative to S0)
  const char* pause;     // the pause
  const char* resume;    // the resume (or a step that must not resume)
  int64_t after_resume;  // the position expected 300 ms after the resume step
};

TEST(SoundGame, APausedSoundStaysSilentWithoutErrorAndResumesWithItsPause) {
  const HeldCase kCases[] = {
      {"a group's pause holds its child", "sound path=\"g/\"\nsound path=\"g/s\" file=\"tune\" loops=0 play=1\n",
       "sound path=\"g/\" pause=1\n", "sound path=\"g/\" pause=0\n", 500},
      {"a grandparent's pause holds the grandchild",
       "sound path=\"g/\"\nsound path=\"g/h/\"\nsound path=\"g/h/s\" file=\"tune\" loops=0 play=1\n",
       "sound path=\"g/\" pause=1\n", "sound path=\"g/\" pause=0\n", 500},
      {"a child resumes only when no ancestor is paused",
       "sound path=\"g/\"\nsound path=\"g/h/\"\nsound path=\"g/h/s\" file=\"tune\" loops=0 play=1\n",
       "sound path=\"g/h/\" pause=1\nsound path=\"g/\" pause=1\n",
       "sound path=\"g/h/\" pause=0\nwait ms=300\nsound path=\"g/\" pause=0\n", 500},
      {"a sound started in a paused group waits for the group",
       "sound path=\"g/\" pause=1\nsound path=\"g/s\" file=\"tune\" loops=0 play=1\n", "",
       "sound path=\"g/\" pause=0\n", 300},
      {"a new file for a paused sound plays on the resume", "sound path=\"s\" file=\"tune\" loops=0 play=1\n",
       "sound path=\"s\" pause=1\nsound path=\"s\" file=\"tune\" loops=0 play=1\n", "sound path=\"s\" pause=0\n", 300},
      {"a disabled sound's resume is held back, silently",
       "sound path=\"s\" file=\"tune\" loops=0 play=1\nsound path=\"s\" enable=0\n", "sound path=\"s\" pause=1\n",
       "sound path=\"s\" pause=0\n", -1},
      {"a disabled group holds back its child's resume",
       "sound path=\"g/\"\nsound path=\"g/s\" file=\"tune\" loops=0 play=1\nsound path=\"g/\" enable=0\n",
       "sound path=\"g/\" pause=1\n", "sound path=\"g/\" pause=0\n", -1},
  };
  for (const HeldCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string path = std::string(c.setup).find("g/h/s") != std::string::npos ? "g/h/s"
                       : std::string(c.setup).find("g/s") != std::string::npos ? "g/s"
                                                                               : "s";
    auto record = [&](int i) {
      return "soundquery path=\"" + path + "\" position=1 result=P[" + std::to_string(i) + "]\n" +
             "soundquery path=\"" + path + "\" peek=1 result=K[" + std::to_string(i) + "]\n";
    };
    ToolRun r;
    WriteFile(r.dir.path / "game" / "tune.wav", Tune());
    r.Go(std::string("global int P[3]\nglobal int K[3]\nglobal int PLAYING\nlabel SYSTEM_START\n") + c.setup +
             "wait ms=200\n" + c.pause + "wait ms=100\n" + record(0) + "wait ms=300\n" + record(1) + c.resume +
             "wait ms=300\n" + record(2) + "soundquery path=\"" + path + "\" playing=1 result=PLAYING\n",
         90, {"P", "K", "PLAYING"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err.find("DEBUG Message"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
    EXPECT_TRUE(r.Has("quit no")) << r.out;
    EXPECT_TRUE(r.Has("var PLAYING = 1")) << r.out;
    // Under the pause the position stands and nothing sounds.
    auto three = [&](const char* name) {
      std::vector<int64_t> v(3, -2);
      const size_t at = r.out.find(std::string("var ") + name + " = ");
      if (at != std::string::npos)
        std::sscanf(r.out.c_str() + at + 7 + std::strlen(name), "%" SCNd64 ", %" SCNd64 ", %" SCNd64, &v[0], &v[1],
                    &v[2]);
      return v;
    };
    const std::vector<int64_t> pos = three("P"), peek = three("K");
    EXPECT_EQ(pos[0], pos[1]) << r.out;
    EXPECT_EQ(peek[0], -1) << r.out;
    EXPECT_EQ(peek[1], -1) << r.out;
    if (c.after_resume < 0) {
      // Still held: silent, where the pause left it.
      EXPECT_EQ(pos[2], pos[1]) << r.out;
      EXPECT_EQ(peek[2], -1) << r.out;
    } else {
      // Resumed from where it stood: it sounds again and its position moved on.
      EXPECT_GE(pos[2], c.after_resume - 20) << r.out;
      EXPECT_LE(pos[2], c.after_resume + 20) << r.out;
      EXPECT_GE(peek[2], 0) << r.out;
    }
  }
}

// A fade-out asked for while the sound is paused runs its own length from the
// resume on: the time the sound stood paused before the request is no part of it.
TEST(SoundGame, AFadeAskedForUnderAPauseRunsItsLengthAfterTheResume) {
  for (const char* pause : {"s", "g/"}) {
    SCOPED_TRACE(pause);
    ToolRun r;
    WriteFile(r.dir.path / "game" / "tune.wav", Tune());
    const std::string p = pause;
    r.Go(
        "global int L[5]\nglobal int S[5]\nglobal int I\nlabel SYSTEM_START\n"
        "sound path=\"g/\"\n"
        "sound path=\"g/s\" file=\"tune\" loops=0 play=1\n"
        "wait ms=200\n"
        "sound path=\"g/" +
            std::string(p == "s" ? "s" : "") +
            "\" pause=1\n"
            "wait ms=1000\n"
            "sound path=\"g/s\" play=0 fade=300\n"
            "wait ms=300\n"
            "sound path=\"g/" +
            std::string(p == "s" ? "s" : "") +
            "\" pause=0\n"
            "loop 5\n"
            "soundquery path=\"g/s\" level=1 result=L[I]\n"
            "soundquery path=\"g/s\" playing=1 result=S[I]\n"
            "wait ms=100\n"
            "let I += 1\n"
            "end\n",
        160, {"L", "S"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
    // From the full level at the resume down by a third every 100 ms, then gone.
    EXPECT_TRUE(r.Has("var L = 256, 171, 86, 1, 256")) << r.out;
    EXPECT_TRUE(r.Has("var S = 1, 1, 1, 1, 0")) << r.out;
  }
}

// A group plays no file: a file for a group path stops with 101292, whether
// the group is new or already there.
TEST(SoundGame, AGroupTakesNoFile) {
  for (const char* before : {"", "sound path=\"g/\"\n"}) {
    SCOPED_TRACE(before);
    ToolRun r;
    WriteFile(r.dir.path / "game" / "tune.wav", Tune());
    r.Go(std::string("global int LOADED = 7\nlabel SYSTEM_START\n") + before +
             "sound path=\"g/\" file=\"tune\" play=1\n"
             "soundquery path=\"g/\" loaded=1 result=LOADED\n",
         3, {"LOADED"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("error 101292 stop=1"), std::string::npos) << r.out;
    EXPECT_TRUE(r.Has("var LOADED = 7")) << r.out;
    EXPECT_TRUE(r.Has("quit yes")) << r.out;
  }
}

TEST(SoundGame, AMissingFileLeavesTheObjectAloneAndTheScriptGoesOn) {
  ToolRun r;
  r.Go(
      "global int AFTER\nglobal int LOADED\nlabel SYSTEM_START\n"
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
