// Games compiled by tvasm and run by tvrun: every opcode, every element operator
// and every computing command, checked through the values tvrun prints.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "game_run.h"
#include "signal_run.h"

namespace {

std::string G(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

TEST(TvrunGames, EveryOpcodeOperatorAndComputingCommand) {
  ToolRun r;
  r.Go(ReadFile(std::string(TV_SOURCE_DIR) + "/tests/script/e2e/compute.tvs"), 3,
       {"I",  "R",  "ARR", "WHOLE",  "T",      "U",      "IOP",    "ROP",    "DI",     "DR",
        "DT", "MR", "M",   "CB[31]", "CB[32]", "CB[33]", "CB[34]", "CI[31]", "CI[32]", "SI"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::vector<std::string> want = {
      // B W I L literals and +; R; i * - % /; = ! > < Z S; A O ^; & |; V , ); F
      "var I = 5000100100, -7, 21, 21, 11, 2, 100, 0",
      "var R = 5, 3.5",
      "var ARR = 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 0, 0",  // the 3x4 array at (2,1) is element 9
      "var WHOLE = 5, 5, 5, 5, 5, 5, 5, 5, 5, 5",       // v: the whole variable
      "var T = \"ab7\"",                                // M s +
      "var U = \"abcd\", \"a\xE3\x81\x82"
      "b\"",
      "var IOP = 3, 23, 17, 60, 6, 2, 4, 23, 18",
      "var ROP = 3, 23.5, 17.5, 41, 10.25, 2, 4, 23, 18",
      "var DI = 4, 4, 4, 4, 4, 4",
      "var DR = 1.5, 1.5",
      "var DT = \"qr\", \"qr\"",
      "var MR = " + G(std::sin(0.5)) + ", " + G(std::cos(0.5)) + ", " + G(std::tan(0.5)) + ", " + G(std::asin(0.5)) +
          ", " + G(std::acos(0.5)) + ", " + G(std::sinh(0.5)) + ", " + G(std::cosh(0.5)) + ", " + G(std::tanh(0.5)) +
          ", " + G(std::atan(0.5)) + ", " + G(std::atan2(1.0, 2.0)) + ", " + G(std::exp(0.5)) + ", " +
          G(std::log(0.5)) + ", " + G(std::log10(0.5)) + ", " + G(std::pow(2.0, 0.5)) + ", 7, 0",
      "var CB[31] = 95",
      "var CB[32] = 0",
      "var CB[33] = 50",
      "var CB[34] = 200",
      "var CI[31] = 2",
      "var CI[32] = 2",
      "var SI = 3, 1, 3, 3, 1, 1, 3, 1, 0, 0",
      "text \"A=7 5.000000-7\xE3\x81\x82\"",
      "clock 99",  // three frames at the 30 frames per second the script set
      "quit no",
  };
  for (const std::string& line : want) EXPECT_TRUE(r.Has(line)) << line << "\n---\n" << r.out;
  // The random value lies in 1..6, the CRC of "123456789" is the check value,
  // the text parser gives -14, a real truncates into an integer, NaN gives 0.
  size_t m = r.out.find("var M = ");
  ASSERT_NE(m, std::string::npos);
  int rnd = std::atoi(r.out.c_str() + m + 8);
  EXPECT_GE(rnd, 1);
  EXPECT_LE(rnd, 6);
  EXPECT_NE(r.out.find(", 3421780262, -14, 2, 0, 0\n", m), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
}

TEST(TvrunGames, ErrorsAreReportedAndStopTheEngine) {
  struct Case {
    const char* body;
    const char* report;
  } cases[] = {
      {"dimint var=BIG[2001, 2000] default=0", "error 101100 stop=1"},
      {"dimint var=BIG[3, 0] default=0", "error 101110 stop=1"},
      {"framerate fps=0", "error 101010 stop=1"},
      {"let BIG = num(\"12a\")", "error 108210 stop=1"},
      {"let BIG = BIG[5]", "error 107010 stop=1"},
  };
  for (const Case& c : cases) {
    ToolRun r;
    r.Go(std::string("global int BIG[2]\nglobal int AFTER\nlabel SYSTEM_START\n") + c.body + "\nlet AFTER = 1\n", 5,
         {"AFTER"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find(c.report), std::string::npos) << c.body << "\n" << r.out;
    EXPECT_TRUE(r.Has("var AFTER = 0")) << c.body << "\n" << r.out;
    EXPECT_TRUE(r.Has("quit yes")) << c.body << "\n" << r.out;
  }
}

// A report made without the running task's place (the layer command's, for
// one: a new layer without its priority) still came from a command: tvrun's line names the script
// file and line of that command, in whichever script it stands. A report that
// carries the place in its text is printed as it is.
TEST(TvrunGames, ErrorLinesNameTheCommandThatStopped) {
  struct Case {
    const char* main;
    const char* sub;
    const char* report;  // the start of the error line
    const char* place;   // the end of the error line, after the text
  } cases[] = {
      {"label SYSTEM_START\ncg name=\"a\" file=\"\" priority=1\ncg name=\"b\" file=\"\"\ncg "
       "name=\"c\" file=\"\" priority=3\n",
       "", "error 100240 stop=1 [cg]", " (at main.tvs:3)"},
      {"label SYSTEM_START\ncall SHOW\n", "\nlabel SHOW\ncg name=\"a\" file=\"\" priority=1\ncg name=\"b\" file=\"\"\n",
       "error 100240 stop=1 [cg]", " (at sub.tvs:4)"},
      {"label SYSTEM_START\nwait frames=1\nframerate fps=0\n", "",
       "error 101010 stop=1 "
       "[\xE5\xAF\xBE\xE8\xB1\xA1\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB]\\nmain.tvs\\n\\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    const std::string out = RunGame(Sources{{"main.tvs", c.main}, {"sub.tvs", c.sub}}, 3, {});
    const size_t at = out.find(c.report);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    if (*c.place) {
      EXPECT_EQ(line.rfind(c.place), line.size() - std::strlen(c.place)) << line;
    } else {
      EXPECT_EQ(line.find(" (at "), std::string::npos) << line;
    }
    EXPECT_EQ(out.find("error", at + 1), std::string::npos) << out;
    EXPECT_NE(out.find("\nquit yes\n"), std::string::npos) << out;
  }
}

// Every command is built: a game using the commands built last runs through
// them with no "not available" line, and a value out of range stops the task
// with the command's error.
TEST(TvrunGames, EveryCommandIsBuiltAndArgumentErrorsStop) {
  ToolRun r;
  r.Go(
      "global int N\nglobal int AFTER\nlabel SYSTEM_START\n"
      "loop 3\n"
      "emote name=\"bg\" num=N motion=N * 2\n"
      "let N += 1\n"
      "end\n"
      "flashquery playing=AFTER\n"
      "moviequery playing=AFTER\n"
      "let AFTER = 1\n",
      3, {"N", "AFTER"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("var N = 3")) << r.out;
  EXPECT_TRUE(r.Has("var AFTER = 1")) << r.out;
  EXPECT_EQ(r.out.find("not available"), std::string::npos) << r.out;

  // A value out of range is the same stop error as for a built command.
  ToolRun bad;
  bad.Go("global int AFTER\nlabel SYSTEM_START\nwindowhide window=9\nlet AFTER = 1\n", 3, {"AFTER"});
  ASSERT_EQ(bad.rc, 0) << bad.err;
  EXPECT_NE(bad.out.find("error 101000 stop=1"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("not available"), std::string::npos) << bad.out;
  EXPECT_TRUE(bad.Has("var AFTER = 0")) << bad.out;
  EXPECT_TRUE(bad.Has("quit yes")) << bad.out;
}

// A game packed from tvasm's folder carries its symbol file in the archive:
// tvrun finds it there as the engine finds the game's files, with no copy
// beside the archive.
TEST(TvrunGames, PackedGameVariablesPrintByName) {
  TempDir dir, run;
  std::string err, out;
  ASSERT_EQ(CompileGame(dir,
                        {{"main.tvs",
                          "global int COUNT = 41\nglobal text NAME = \"packed\"\nglobal int ARR[3] = 2\n"
                          "label SYSTEM_START\nlet COUNT += 1\nlet ARR[1] = 7\n"}},
                        &err),
            0)
      << err;
  const std::filesystem::path packed = dir.path / "packed";
  std::filesystem::create_directories(packed);
  ASSERT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvpack", "-o", (packed / "data.tpf").string(),
                        (dir.path / "game").string()},
                       nullptr, &err),
            0)
      << err;
  ASSERT_FALSE(std::filesystem::exists(packed / "symbols.txt"));
  EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", packed.string(), "--var", "COUNT", "NAME",
                        "ARR[1]", "NOPE"},
                       &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + run.str()}),
            0)
      << err;
  for (const char* line : {"var COUNT = 42\n", "var NAME = \"packed\"\n", "var ARR[1] = 7\n", "var NOPE = (unknown)\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n---\n" << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

// A game that makes another folder current still has its variables printed by
// name: the symbols are found where the engine found the game's files.
TEST(TvrunGames, VariablesPrintAfterTheGameChangesFolder) {
  ToolRun r;
  const std::filesystem::path elsewhere = r.dir.path / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  r.Go("global int COUNT = 41\nlabel SYSTEM_START\nsystem func=32 t1=\"" + elsewhere.string() + "\"\nlet COUNT += 1\n",
       1, {"COUNT"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("var COUNT = 42")) << r.out;
}

TEST(TvrunGames, ShotWritesTheLastPresentedPictureAsPng) {
  ToolRun r;
  const std::string png = (r.dir.path / "out.png").string();
  r.Go("config width=160 height=120\nlabel SYSTEM_START\nloop\nwait frames=1\nend\n", 5, {}, {"--shot", png});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("shot " + png)) << r.out;
  const std::string bytes = ReadFile(png);
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8) | static_cast<uint8_t>(bytes[at + 3]);
  };
  EXPECT_EQ(be32(16), 160u);  // IHDR width and height
  EXPECT_EQ(be32(20), 120u);

  // A relative path is taken from the folder tvrun started in, not the game's.
  {
    ToolRun rel;
    rel.Go("config width=160 height=120\nlabel SYSTEM_START\nwait frames=1\n", 1, {});
    ASSERT_EQ(rel.rc, 0) << rel.err;
    const std::filesystem::path here = rel.dir.path / "here";
    std::filesystem::create_directories(here);
    std::string out, err;
    ASSERT_EQ(RunProgramIn(here,
                           {std::string(TV_TOOLS_DIR) + "/tvrun", "--game", (rel.dir.path / "game").string(),
                            "--frames", "2", "--shot", "x.png"},
                           &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + rel.dir.str()}),
              0)
        << err;
    EXPECT_NE(out.find("shot x.png\n"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(here / "x.png").substr(1, 3), "PNG");
    EXPECT_FALSE(std::filesystem::exists(rel.dir.path / "game" / "x.png"));
  }

  // A window that is not open has no picture: no file, and a failing status.
  ToolRun none;
  const std::string other = (none.dir.path / "none.png").string();
  none.Go("label SYSTEM_START\nwait frames=1\n", 2, {}, {"--shot", other, "--window", "2"});
  EXPECT_NE(none.rc, 0);
  EXPECT_NE(none.err.find("no shot"), std::string::npos) << none.err;
  EXPECT_FALSE(std::filesystem::exists(other));
}

// A game that quits (every example of commands.md ends with halt) closes its
// windows: the shot is the picture window 0 last showed before the frame that
// quit, which is not drawn. A game that quits in its first frame showed none.
TEST(TvrunGames, ShotAfterTheGameQuitIsTheLastPictureShown) {
  ToolRun r;
  const std::string png = (r.dir.path / "last.png").string();
  r.Go(
      "config width=160 height=120\nlabel SYSTEM_START\ncg name=\"bg\" file=\"\" priority=1\n"
      "cgedit a=\"bg\" canvas=1 x2=159 y2=119\ncgedit a=\"bg\" fill=1 value=0xFF0000 x1=0 y1=0 x2=159 y2=119\n"
      "wait frames=2\ncgedit a=\"bg\" fill=1 value=0x0000FF x1=0 y1=0 x2=159 y2=119\nhalt\n",
      10, {}, {"--shot", png});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("frames 3")) << r.out;
  EXPECT_TRUE(r.Has("quit yes")) << r.out;
  EXPECT_TRUE(r.Has("shot " + png)) << r.out << r.err;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, 160u);
  ASSERT_EQ(image.height, 120u);
  for (size_t at : {size_t{0}, rgb.size() / 2 / 3 * 3, rgb.size() - 3})
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + static_cast<long>(at), rgb.begin() + static_cast<long>(at) + 3),
              (std::vector<uint8_t>{0xFF, 0, 0}))
        << at;

  ToolRun first;
  const std::string none = (first.dir.path / "none.png").string();
  first.Go("label SYSTEM_START\nhalt\n", 5, {}, {"--shot", none});
  EXPECT_EQ(first.rc, 1);
  EXPECT_NE(first.err.find("tvrun: no shot: window 0 showed no picture before the game quit"), std::string::npos)
      << first.err;
  EXPECT_FALSE(std::filesystem::exists(none));
}

// Every numeric option takes a whole number in its range; anything else is a
// usage error (status 2) before anything runs.
TEST(TvrunGames, NumericOptionsTakeWholeNumbersOnly) {
  TempDir dir;
  std::string err;
  ASSERT_EQ(CompileGame(dir, {{"main.tvs", "label SYSTEM_START\nloop\nwait frames=1\nend\n"}}, &err), 0) << err;
  const std::vector<std::vector<std::string>> bad = {
      {"--frames", "abc"}, {"--frames", "3x"}, {"--frames", ""},    {"--frames", "-3"}, {"--frames", "1.5"},
      {"--window", "x"},   {"--window", "4"},  {"--choose", "abc"}, {"--choose", "-1"}, {"--choose", "4294967296"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> argv = {std::string(TV_TOOLS_DIR) + "/tvrun", "--game", (dir.path / "game").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    EXPECT_EQ(RunProgram(argv, &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}), 2)
        << args[0] << " " << args[1];
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("usage: tvrun", 0), 0u) << err;
  }
  std::string out;
  EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", (dir.path / "game").string(), "--frames",
                        "0012", "--choose", "4294967295"},
                       &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}),
            0)
      << err;
  EXPECT_NE(out.find("frames 12\n"), std::string::npos) << out;
}

// The frames on their own thread: the workers, the frame thread and the main
// thread's request queue run together (the ThreadSanitizer tree runs this too).
TEST(TvrunGames, FramesOnTheFrameThreadComposeAndPresent) {
  ToolRun r;
  const std::string png = (r.dir.path / "thread.png").string();
  r.Go(
      "config width=160 height=120 frame_thread=1\nglobal int N\nlabel SYSTEM_START\nloop\nlet N += 1\nwait "
      "frames=1\nend\n",
      30, {"N"}, {"--shot", png});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(r.Has("frames 30")) << r.out;
  EXPECT_TRUE(r.Has("shot " + png)) << r.out;
  EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace

namespace {
// A quit signal ends a tvrun whose game never waits (the frames stop at the
// next command, in both frame modes) and tvrun says where each task stood, so
// that the author finds the loop; a run stuck where no request reaches (its
// standard output a pipe that nobody reads, as a terminal paused with Ctrl+S
// is, while it prints a long variable) ends at once a few seconds after the
// signal, or at a second one, and says so on standard error. Status 1: the
// frames asked for did not run.
TEST(TvrunGames, AQuitSignalEndsAGameThatNeverWaitsAndSaysWhereItStood) {
  const std::string tvrun = std::string(TV_TOOLS_DIR) + "/tvrun";
  struct Case {
    const char* what;
    std::string config;
    const char* body;
    std::vector<int> signals;
    StuckStream stuck;
    std::vector<std::string> printed, said;
  };
  const char* loop =
      "label SYSTEM_START\n"
      "system func=52 t1=\"looping\"\n"
      "loop\n"        // line 5 (6 after a config line)
      "let N += 1\n"  // line 6
      "end\n";        // line 7
  // BIG prints as some 200 KB, far more than the pipe holds.
  const char* printing =
      "label SYSTEM_START\n"
      "system func=52 t1=\"printing\"\n"
      "halt\n";
  const char* ended = "tvrun: the game did not end after the quit signal: ended at once";
  const Case cases[] = {
      {"frames on the main thread",
       "",
       loop,
       {SIGINT},
       StuckStream::kNone,
       {"quit yes\n", "quit signal\n", "task SYSTEM at main.tvs:"},
       {}},
      {"frames on their own thread",
       "config frame_thread=1\n",
       loop,
       {SIGTERM},
       StuckStream::kNone,
       {"quit yes\n", "quit signal\n", "task SYSTEM at main.tvs:"},
       {}},
      {"stuck printing, one signal", "", printing, {SIGTERM}, StuckStream::kOut, {"var BIG = \"\", \"\""}, {ended}},
      {"stuck printing, two signals",
       "",
       printing,
       {SIGTERM, 0, SIGINT},
       StuckStream::kOut,
       {"var BIG = \"\", \"\""},
       {ended}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, run;
    std::string err;
    const std::string source = c.config + "global int N\nglobal text BIG[50000]\n" + c.body;
    ASSERT_EQ(CompileGame(dir, {{"main.tvs", source}}, &err), 0) << err;
    const std::filesystem::path game = dir.path / "game";
    const SignalledRun r =
        RunAndSignal({tvrun, "--game", game.string(), "--frames", "5", "--var", "BIG"},
                     {"XDG_RUNTIME_DIR=" + run.str()}, game / "debuglog.txt", "ing\n", c.signals, c.stuck);
    EXPECT_EQ(r.status, 1) << r.out.substr(0, 1000) << r.err;
    for (const std::string& p : c.printed)
      EXPECT_NE(r.out.find(p), std::string::npos) << p << "\n" << r.out.substr(0, 1000);
    for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
    // The looping task stood in its loop.
    if (c.body == loop) {
      const size_t at = r.out.find("task SYSTEM at main.tvs:");
      ASSERT_NE(at, std::string::npos);
      const int line = std::atoi(r.out.c_str() + at + 24), first = c.config.empty() ? 5 : 6;
      EXPECT_TRUE(line >= first && line <= first + 2) << r.out.substr(0, 1000);
    }
  }
}
}  // namespace
