// Window movies and Theora movies into layers. The fixtures are made here with the
// ffmpeg program from solid colours and a tone: a 2-second MPEG-1 system stream
// (red for the first second, blue for the second) and a 3-second Theora movie at
// 30 frames per second (red, green, blue seconds).
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../script/game_run.h"
#include "common/movie_library.h"
#include "common/sjis_text.h"
#include "common/theora_codec.h"
#include "core/siblings.h"
#include "image/image.h"
#include "media/movie_internal.h"
#include "media/movie_player.h"
#include "platform/messages.h"
#include "platform/sound_out.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {
namespace fs = std::filesystem;

// Runs ffmpeg: one second of each colour at 30 frames per second, and a tone as long.
void MakeMovie(const fs::path& out, const std::vector<std::string>& colours, const std::string& size,
               const std::vector<std::string>& codec) {
  std::string graph;
  for (size_t i = 0; i < colours.size(); ++i)
    graph += "color=c=" + colours[i] + ":s=" + size + ":r=30:d=1[v" + std::to_string(i) + "];";
  for (size_t i = 0; i < colours.size(); ++i) graph += "[v" + std::to_string(i) + "]";
  graph += "concat=n=" + std::to_string(colours.size()) + ":v=1:a=0";
  std::vector<std::string> argv = {"/usr/bin/ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-y",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   graph,
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(colours.size())};
  argv.insert(argv.end(), codec.begin(), codec.end());
  argv.push_back(out.string());
  std::string err;
  ASSERT_EQ(RunProgram(argv, nullptr, &err), 0) << err;
}

void MakeMpeg1(const fs::path& out) {
  MakeMovie(out, {"red", "blue"}, "64x48", {"-c:v", "mpeg1video", "-c:a", "mp2", "-b:a", "64k", "-f", "mpeg"});
}
void MakeTheora(const fs::path& out) {
  MakeMovie(out, {"red", "lime", "blue"}, "64x48", {"-an", "-c:v", "libtheora", "-q:v", "7"});
}

// A 1 x 1 black 24-bit BMP: layers are pictures set on a canvas of the size asked.
std::string BlackBmp() {
  std::string b = std::string("BM", 2) + std::string("\x3A\0\0\0\0\0\0\0\x36\0\0\0", 12);
  b += std::string("\x28\0\0\0\1\0\0\0\1\0\0\0\1\0\x18\0", 16) + std::string(24, '\0');
  return b + std::string(4, '\0');
}

bool Near(uint32_t bgra, uint8_t r, uint8_t g, uint8_t b) {
  auto close = [](int a, int b) { return std::abs(a - b) < 48; };
  return close((bgra >> 16) & 0xFF, r) && close((bgra >> 8) & 0xFF, g) && close(bgra & 0xFF, b);
}

// ---- Tables ----------------------------------------------------------------------------------
TEST(MovieVolume, CurvesOfBothFrontEnds) {
  struct Case {
    int64_t volume;
    int mci_level;
    int32_t mci_db, graph_db;
  } cases[] = {
      {256, 1000, 0, 0},      {128, 500, -602, -1204}, {1, 3, -5045, -9632},
      {0, 0, -10000, -10000}, {-5, 0, -10000, -10000}, {300, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MovieMciLevel(c.volume), c.mci_level) << c.volume;
    EXPECT_EQ(MovieMciVolumeDb(c.volume), c.mci_db) << c.volume;
    EXPECT_EQ(MovieGraphVolumeDb(c.volume), c.graph_db) << c.volume;
  }
}

TEST(MovieRectangle, ScaledDisplayBothFrontEndsAndFitMode2) {
  MovieRectInput scaled;
  scaled.display_width = 1280, scaled.display_height = 720;
  scaled.offset_x = 8, scaled.offset_y = 4;
  scaled.client_width = 640, scaled.client_height = 360;
  MovieRectInput fit = scaled;
  fit.fit_mode = 2;
  fit.drawing_width = 1000, fit.drawing_height = 1000;
  MovieRectInput zero = scaled;
  zero.client_width = zero.client_height = 0;
  struct Case {
    MovieRectInput in;
    uint8_t direct_show;
    int64_t x, y, w, h;
    MovieRect want;
  } cases[] = {
      {scaled, 0, 10, 20, 320, 180, {18, 24, 640, 360}},  // MCI: offset + position, size scaled
      {scaled, 1, 10, 20, 320, 180, {28, 44, 640, 360}},  // graph: position scaled too
      {fit, 0, 0, 0, 640, 360, {0, 219, 1000, 562}},      // letterboxed in a square drawing area
      {zero, 1, 5, 6, 7, 8, {13, 10, 7, 8}},              // no client size: unscaled
      {scaled, 0, 0, 0, INT32_MAX, INT32_MAX, {8, 4, 2LL * INT32_MAX, 2LL * INT32_MAX}},  // no 32-bit overflow
  };
  for (Case& c : cases) {
    c.in.direct_show = c.direct_show;
    const MovieRect r = MovieComputeRect(c.in, c.x, c.y, c.w, c.h);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.width, c.want.width);
    EXPECT_EQ(r.height, c.want.height);
  }
}

TEST(MovieProbe, KindsOfFiles) {
  TempDir dir;
  const std::string old = PlatCurrentDirHost();
  PlatSetCurrentDirHost(dir.str());
  PlatHostPathForget();
  const struct {
    const char* name;
    std::string bytes;
    int want;
  } cases[] = {
      {"m1.mpg", std::string("\0\0\1\xBA\x21rest", 9), 1},
      {"m2.mpg", std::string("\0\0\1\xBA\x44rest", 9), 2},
      {"other.mpg", std::string("RIFF....AVI ", 12), 255},
      {"four.mpg", std::string("\0\0\1\xBA", 4), 255},
      {"empty.mpg", std::string(), 255},
  };
  for (const auto& c : cases) {
    WriteFile(dir.path / c.name, c.bytes);
    EXPECT_EQ(MovieProbeFile(c.name), c.want) << c.name;
  }
  EXPECT_EQ(MovieProbeFile("missing.mpg"), 0);
  PlatSetCurrentDirHost(old);
  PlatHostPathForget();
}

TEST(TheoraClock, FrameIndexAt30FramesPerSecond) {
  const struct { uint32_t ms, frame; } cases[] = {{0, 0}, {33, 0}, {34, 1}, {1000, 30}, {2999, 89}, {3000, 90}};
  for (const auto& c : cases) EXPECT_EQ(MovieTheoraFrameAt(c.ms), c.frame) << c.ms;
}

// ---- The player and the front ends --------------------------------------------------------
struct MovieGame : GameRun {
  void SetUp() override {
    GameRun::SetUp();
    AppResetState();
    for (SiblingId id : {kLibDeflate, kLibPng, kLibBlockCompressor, kLibWebp}) SysLoadSibling(id, nullptr, nullptr);
    AppBindCommands();
    std::filesystem::create_directories(dir.path / "game");
  }
  void TearDown() override {
    MediaResetState();
    GameRun::TearDown();
    SysResetSiblings();
    AppResetState();
  }
};

struct MovieFailures : MovieGame, ::testing::WithParamInterface<uint8_t> {};

TEST_P(MovieFailures, NeverSetPlaying) {
  const uint8_t graph = GetParam();
  Compile({{"main.tvs",
            "global int P1\nglobal int P2\nglobal int P3\nglobal int V\nlabel SYSTEM_START\n"
            "movie play=1\n"  // no file ever given
            "moviequery playing=1 result=P1\n"
            "movie file=\"text.mpg\" play=1 volume=-5\n"  // a text file named .mpg
            "moviequery playing=1 result=P2\n"
            "moviequery volume=1 result=V\n"
            "moviestop\n"
            "movie file=\"missing.mpg\" play=1\n"  // a missing file does nothing
            "moviequery playing=1 result=P3\n"}});
  WriteFile(dir.path / "game" / "text.mpg", "this is not a movie\n");
  gMovie.use_direct_show = graph;
  Load();
  Frames(5);
  EXPECT_EQ(Int("P1"), 0);
  EXPECT_EQ(Int("P2"), 0);
  EXPECT_EQ(Int("P3"), 0);
  EXPECT_EQ(Int("V"), -5);  // the query gives the value as set
  EXPECT_FALSE(MovieMciDeviceOpen());
  EXPECT_FALSE(MovieGraphPlaying());
  // The graph reports an empty name and a file it cannot play; MCI stays silent.
  if (graph) {
    EXPECT_EQ(reports, (std::vector<uint32_t>{101510, 101520}));
  } else {
    EXPECT_TRUE(reports.empty());
  }
}
INSTANTIATE_TEST_SUITE_P(FrontEnds, MovieFailures, ::testing::Values(uint8_t{1}, uint8_t{0}));

TEST_F(MovieGame, CompletionWithCurrentAndStaleSerial) {
  Compile({{"main.tvs", "label SYSTEM_START\nwait frames=1\n"}});
  MakeMpeg1(dir.path / "game" / "m.mpg");
  Load();
  const MovieRect rect{0, 0, 32, 24};
  // The graph: an end reported for an earlier movie is consumed without effect.
  ASSERT_EQ(MovieDirectShowGraph("m.mpg", rect, 256), 0);
  gMovie.playing = 1;
  gMovie.graph_events.push_back(gMovie.serial - 1);
  EXPECT_FALSE(MovieDShowPollEnd());
  EXPECT_TRUE(MovieGraphPlaying());
  gMovie.graph_events.push_back(gMovie.serial);
  EXPECT_TRUE(MovieDShowPollEnd());
  EXPECT_FALSE(MovieGraphPlaying());
  // MCI: the notification must carry the open movie's serial.
  ASSERT_EQ(MovieMciOpen("m.mpg", rect), 1);
  EXPECT_TRUE(MovieMciNotifyIsCurrent(gMovie.serial));
  EXPECT_FALSE(MovieMciNotifyIsCurrent(gMovie.serial - 1));
  MovieMciClose();
  EXPECT_FALSE(MovieMciNotifyIsCurrent(gMovie.serial));
  // Without an open movie every operation does nothing.
  MovieMciClose();
  MovieDShowClose();
  MovieMciPlace();
  MovieDShowPlaceJump();
  MovieWindowTick();
  EXPECT_FALSE(MovieDShowPollEnd());
}

TEST(MoviePlayer, PicturesFollowTheClockAndTheSoundIsResampled) {
  TempDir dir;
  MakeMpeg1(dir.path / "m.mpg");
  std::string why;
  MoviePlayer* p = MoviePlayerOpen((dir.path / "m.mpg").string(), 40, 30, &why);
  ASSERT_NE(p, nullptr) << why;
  EXPECT_TRUE(MoviePlayerHasSound(p));
  const uint8_t* picture = nullptr;
  bool changed = false;
  // The decode thread fills the queue; wait for the first picture.
  for (int i = 0; i < 2000 && !picture; ++i) {
    picture = MoviePlayerFrameAt(p, 500, &changed);
    if (!picture) PlatSleepMs(1);
  }
  ASSERT_NE(picture, nullptr);
  uint32_t px;
  for (int i = 0; i < 2000; ++i) {
    picture = MoviePlayerFrameAt(p, 500, &changed);
    std::memcpy(&px, picture + (15 * 40 + 20) * 4, 4);
    if (Near(px, 255, 0, 0)) break;
    PlatSleepMs(1);
  }
  EXPECT_TRUE(Near(px, 255, 0, 0)) << std::hex << px;
  std::vector<int16_t> sound(44100 * 2);
  size_t got = 0;
  for (int i = 0; i < 2000 && got < 22050; ++i) {
    got += MoviePlayerTakeSound(p, sound.data() + got * 2, 22050 - got);
    MoviePlayerFrameAt(p, 1500, &changed);
    if (got < 22050) PlatSleepMs(1);
  }
  EXPECT_EQ(got, 22050u);
  int16_t peak = 0;
  for (size_t i = 2000; i < got * 2; ++i) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(sound[i])));
  EXPECT_GT(peak, 1000);  // the tone, not silence
  EXPECT_FALSE(MoviePlayerEnded(p, 1500));
  MoviePlayerClose(p);

  // Only local files: another protocol is refused.
  EXPECT_EQ(MoviePlayerOpen("", 40, 30, &why), nullptr);
  EXPECT_EQ(MoviePlayerOpen((dir.path / "m.mpg").string(), 0, 30, &why), nullptr);
}

// An engine whose frames come far apart (a stall, a slow frame rate): the
// pictures already due are not converted one queue at a time; the decoder
// catches up between two frames and the next one shows the picture due then.
TEST(MoviePlayer, CatchesUpWhenTheClockJumps) {
  TempDir dir;
  MakeMpeg1(dir.path / "m.mpg");
  std::string why;
  MoviePlayer* p = MoviePlayerOpen((dir.path / "m.mpg").string(), 40, 30, &why);
  ASSERT_NE(p, nullptr) << why;
  bool changed = false;
  const uint8_t* picture = nullptr;
  for (int i = 0; i < 2000 && !picture; ++i) {
    picture = MoviePlayerFrameAt(p, 0, &changed);
    if (!picture) PlatSleepMs(1);
  }
  ASSERT_NE(picture, nullptr);
  PlatSleepMs(200);  // the queue is full of early (red) pictures
  // Three engine frames, far apart, at 1.5 s: blue by the last one at the latest
  // (one queue's worth of pictures per frame would still be in the red second).
  uint32_t px = 0;
  for (int i = 0; i < 3; ++i) {
    picture = MoviePlayerFrameAt(p, 1500, &changed);
    if (i < 2) PlatSleepMs(400);
  }
  std::memcpy(&px, picture + (15 * 40 + 20) * 4, 4);
  EXPECT_TRUE(Near(px, 0, 0, 255)) << std::hex << px;
  // The sound read beside the pictures is all there.
  std::vector<int16_t> sound(44100 * 2);
  EXPECT_EQ(MoviePlayerTakeSound(p, sound.data(), 44100, true), 44100u);
  MoviePlayerClose(p);
}

// Every picture of a file decoded on one thread and converted in one plain
// pass, as the player did before it split the work: bilinear into 32-bit blue,
// green, red, alpha of width x height.
std::vector<std::vector<uint8_t>> PlainPictures(const std::string& path, int width, int height) {
  std::vector<std::vector<uint8_t>> out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "threads", "1", 0);
  if (!ctx || avcodec_parameters_to_context(ctx, format->streams[index]->codecpar) < 0 ||
      avcodec_open2(ctx, codec, &options) < 0) {
    av_dict_free(&options);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return out;
  }
  av_dict_free(&options);
  SwsContext* sws = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                 height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
      std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4 + kConvertSlack);
      uint8_t* dst[4] = {picture.data(), nullptr, nullptr, nullptr};
      int stride[4] = {width * 4, 0, 0, 0};
      if (sws && sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride) > 0) {
        picture.resize(static_cast<size_t>(width) * height * 4);
        out.push_back(std::move(picture));
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(ctx, packet) == 0) drain();
    av_packet_unref(packet);
  }
  avcodec_send_packet(ctx, nullptr);
  drain();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  avformat_close_input(&format);
  return out;
}

// The player decodes on one thread while the next picture's conversion runs on
// others, in bands of rows (from 320 x 240 on; smaller ones in one pass): each
// picture it shows is, byte for byte, the one a plain pass gives (downscaled,
// upscaled to an odd size, same size, upscaled to an odd size that is
// converted in bands; 4:2:0, full-range 4:2:2 and 4:4:4 pictures).
TEST(MoviePlayer, PicturesAreThoseOfOnePlainConversion) {
  TempDir dir;
  const std::string source = "testsrc2=s=96x64:r=30:d=1";
  const struct {
    const char* name;
    std::vector<std::string> codec;
  } movies[] = {
      {"m2.mpg", {"-c:v", "mpeg2video", "-f", "mpeg"}},
      {"mj.avi", {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"}},
      {"h4.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv444p"}},
  };
  for (const auto& m : movies) {
    const fs::path file = dir.path / m.name;
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f",
                                     "lavfi",           "-i",           source};
    argv.insert(argv.end(), m.codec.begin(), m.codec.end());
    argv.push_back(file.string());
    std::string err;
    ASSERT_EQ(RunProgram(argv, nullptr, &err), 0) << err;
    for (const auto& [w, h] : {std::pair{40, 30}, std::pair{97, 61}, std::pair{96, 64}, std::pair{331, 245}}) {
      const std::vector<std::vector<uint8_t>> plain = PlainPictures(file.string(), w, h);
      ASSERT_EQ(plain.size(), 30u) << m.name;
      std::string why;
      MoviePlayer* p = MoviePlayerOpen(file.string(), w, h, &why);
      ASSERT_NE(p, nullptr) << m.name << ": " << why;
      size_t shown = 0;
      bool changed = false;
      for (int64_t ms = 0; !MoviePlayerEnded(p, ms) && ms < 5000; ms += 10) {
        const uint8_t* picture = MoviePlayerFrameAt(p, ms, &changed, true);
        if (!picture || !changed) continue;
        ASSERT_LT(shown, plain.size()) << m.name;
        EXPECT_EQ(std::memcmp(picture, plain[shown].data(), plain[shown].size()), 0)
            << m.name << " " << w << "x" << h << " picture " << shown;
        ++shown;
      }
      EXPECT_EQ(shown, plain.size()) << m.name << " " << w << "x" << h;
      MoviePlayerClose(p);
    }
  }
}

// Without the window-movie library (or with one that lacks an entry) a movie
// does not play: the engine says it cannot load the library, as for the Theora
// movie library, and each front end then fails as for a file it cannot open.
TEST_P(MovieFailures, WithoutTheLibraryShowTheMessageAndPlayNothing) {
  const uint8_t graph = GetParam();
  std::string script = "global int STEP\nlabel SYSTEM_START\n";
  for (int step = 1; step <= 3; ++step)
    script += "movie file=\"m.mpg\" play=1\nlet STEP = " + std::to_string(step) + "\nwait frames=1\n";
  Compile({{"main.tvs", script}});
  MakeMpeg1(dir.path / "game" / "m.mpg");
  gMovie.use_direct_show = graph;
  SysFreeSibling(kLibMovie);
  SysSetSiblingAvailable(kLibMovie, false);  // first missing, then lacking an entry
  Load();
  // Runs the frames of one attempt: until the script is past its movie command.
  auto attempt = [&](int step) {
    for (int i = 0; i < 5 && Int("STEP") < step; ++i) Frames(1);
    ASSERT_EQ(Int("STEP"), step);
  };
  for (int missing_entry = 0; missing_entry < 2; ++missing_entry) {
    reports.clear();
    PlatMessageBoxTakeLog();
    attempt(missing_entry + 1);
    EXPECT_EQ(gMovie.playing, 0);
    EXPECT_FALSE(MovieMciDeviceOpen());
    EXPECT_FALSE(MovieGraphPlaying());
    EXPECT_FALSE(gSiblings[kLibMovie].loaded);
    // The message first, once (the graph's error report follows it).
    const std::vector<PlatShownBox> boxes = PlatMessageBoxTakeLog();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "DLLの読み込みに失敗しました。"_sj);
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const PlatShownBox& b) { return b.text == "DLLの読み込みに失敗しました。"_sj; }),
              1);
    if (graph) {
      EXPECT_EQ(reports, std::vector<uint32_t>{101520});
    } else {
      EXPECT_TRUE(reports.empty());
    }
    SysSetSiblingAvailable(kLibMovie, true);
    SysSetSiblingEntry(kLibMovie, kMvFrameAt, nullptr);
  }
  // With the whole library the same movie plays.
  SysResetSiblings();
  for (SiblingId id : {kLibDeflate, kLibPng, kLibBlockCompressor, kLibWebp}) SysLoadSibling(id, nullptr, nullptr);
  attempt(3);
  EXPECT_EQ(gMovie.playing, 1);
  EXPECT_TRUE(gSiblings[kLibMovie].loaded);
  EXPECT_TRUE(PlatMessageBoxTakeLog().empty());
}

// A sound stream that changes its channels and rate part-way (two MPEG-1
// system streams one after the other: stereo at 44.1 kHz, then mono at
// 22.05 kHz) plays on: the converter is made again for the new frames instead
// of reading a second channel that the mono frames do not have.
TEST(MoviePlayer, SoundThatChangesItsChannelsAndRatePlaysOn) {
  TempDir dir;
  MakeMovie(dir.path / "a.mpg", {"red"}, "64x48", {"-c:v", "mpeg1video", "-c:a", "mp2", "-ac", "2", "-f", "mpeg"});
  MakeMovie(dir.path / "b.mpg", {"blue"}, "64x48",
            {"-c:v", "mpeg1video", "-c:a", "mp2", "-ac", "1", "-ar", "22050", "-f", "mpeg"});
  auto read = [](const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  {
    std::ofstream out(dir.path / "ab.mpg", std::ios::binary);
    out << read(dir.path / "a.mpg") << read(dir.path / "b.mpg");
  }
  std::string why;
  MoviePlayer* p = MoviePlayerOpen((dir.path / "ab.mpg").string(), 40, 30, &why);
  ASSERT_NE(p, nullptr) << why;
  std::vector<int16_t> sound;
  std::vector<int16_t> piece(2 * 4410);
  bool changed = false;
  for (int i = 0; i < 200 && !MoviePlayerSoundFinished(p); ++i) {
    const size_t n = MoviePlayerTakeSound(p, piece.data(), 4410, true);
    sound.insert(sound.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n * 2));
    MoviePlayerFrameAt(p, 100000, &changed);
  }
  MoviePlayerClose(p);
  // Both seconds, each at the mixer's 44.1 kHz (a few frames either way).
  EXPECT_NEAR(static_cast<double>(sound.size() / 2), 2 * 44100.0, 4000.0);
  // The tone goes on in the mono second, on both sides.
  int16_t left = 0, right = 0;
  for (size_t i = 2 * 50000; i + 1 < sound.size() && i < 2 * 80000; i += 2) {
    left = std::max<int16_t>(left, static_cast<int16_t>(std::abs(sound[i])));
    right = std::max<int16_t>(right, static_cast<int16_t>(std::abs(sound[i + 1])));
  }
  EXPECT_GT(left, 1000);
  EXPECT_GT(right, 1000);
}

// Decode threads outlive their movies and serve the next: players open at
// the same time each get one, players closed at once (before their reader
// took them, or while it decodes) end, and every player opened after others
// closed still plays to its end, its sound whole.
TEST(MoviePlayer, DecodeThreadsServeOneMovieAfterAnother) {
  TempDir dir;
  MakeMpeg1(dir.path / "m.mpg");
  const std::string file = (dir.path / "m.mpg").string();
  for (int round = 0; round < 3; ++round) {
    std::string why;
    MoviePlayer* closed_at_once = MoviePlayerOpen(file, 40, 30, &why);
    ASSERT_NE(closed_at_once, nullptr) << why;
    MoviePlayerClose(closed_at_once);
    MoviePlayer* players[3] = {};
    for (MoviePlayer*& p : players) {
      p = MoviePlayerOpen(file, 40, 30, &why);
      ASSERT_NE(p, nullptr) << why;
    }
    for (MoviePlayer* p : players) {
      bool changed = false;
      EXPECT_NE(MoviePlayerFrameAt(p, 0, &changed, true), nullptr) << round;
    }
    // The middle one closes while its reader may still be decoding.
    MoviePlayerClose(players[1]);
    for (MoviePlayer* p : {players[0], players[2]}) {
      std::vector<int16_t> sound(2 * 4410);
      size_t taken = 0, got = 0;
      while ((got = MoviePlayerTakeSound(p, sound.data(), 4410, true)) > 0) taken += got;
      EXPECT_NEAR(static_cast<double>(taken), 2 * 44100.0, 4410.0) << round;  // the two seconds of tone
      bool changed = false;
      int64_t ms = 0;
      while (!MoviePlayerEnded(p, ms) && ms < 10000) {
        (void)MoviePlayerFrameAt(p, ms, &changed, true);
        ms += 10;
      }
      EXPECT_LT(ms, 10000) << round;
      MoviePlayerClose(p);
    }
  }
}

// An AVI from ffmpeg (red pictures, 8 kHz PCM sound) whose sound's wave
// format is made to say `rate` samples a second, opened into 16 x 12.
struct RatePlay {
  bool opened = false, sound = false, picture = false;
};
RatePlay PlayWithSoundRate(const TempDir& dir, uint32_t rate) {
  MakeMovie(dir.path / "m.avi", {"red"}, "32x24", {"-c:v", "mjpeg", "-c:a", "pcm_s16le", "-ar", "8000", "-ac", "1"});
  std::string avi;
  {
    std::ifstream in(dir.path / "m.avi", std::ios::binary);
    avi.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The sound stream's header ("auds"), then its format chunk: tag, channels, rate.
  const size_t format = avi.find("strf", avi.find("auds"));
  RatePlay play;
  if (format == std::string::npos) {
    ADD_FAILURE() << "no sound format chunk";
    return play;
  }
  std::memcpy(&avi[format + 8 + 4], &rate, 4);
  {
    std::ofstream out(dir.path / "m.avi", std::ios::binary | std::ios::trunc);
    out << avi;
  }
  std::string why;
  MoviePlayer* p = MoviePlayerOpen((dir.path / "m.avi").string(), 16, 12, &why);
  if (!p) {
    ADD_FAILURE() << rate << ": " << why;
    return play;
  }
  play.opened = true;
  play.sound = MoviePlayerHasSound(p);
  bool changed = false;
  play.picture = MoviePlayerFrameAt(p, 0, &changed, true) != nullptr;
  MoviePlayerClose(p);
  return play;
}

// A sound stream whose header claims a rate no sound hardware plays (an AVI
// from ffmpeg whose wave format says twelve million, or a billion, samples a
// second) is left out: the movie plays its pictures without sound, instead of
// the converter building a filter of megabytes to gigabytes.
TEST(MoviePlayer, ASoundRateBeyondAnyHardwareIsLeftOut) {
  TempDir dir;
  for (uint32_t rate : {12000000u, 1040195392u}) {
    const RatePlay play = PlayWithSoundRate(dir, rate);
    ASSERT_TRUE(play.opened) << rate;
    EXPECT_FALSE(play.sound) << rate;
    EXPECT_TRUE(play.picture) << rate;
  }
}

// So is one below any that a recording uses (six, or 999, samples a second):
// each sample would become thousands, minutes of sound from every packet. The
// rates at both ends of the range keep their sound.
TEST(MoviePlayer, ASoundRateBelowAnyRecordingIsLeftOut) {
  TempDir dir;
  for (uint32_t rate : {6u, 999u, 1000u, 768000u}) {
    const RatePlay play = PlayWithSoundRate(dir, rate);
    ASSERT_TRUE(play.opened) << rate;
    EXPECT_EQ(play.sound, rate >= 1000) << rate;
    EXPECT_TRUE(play.picture) << rate;
  }
}

// Given a pixel limit (the fuzz harness gives 512 x 512), the decoders refuse
// a larger picture as they refuse a damaged one: a 64 x 48 MPEG-1 movie plays
// without a limit and within that one, and shows no picture under 32 x 32 or
// 16 x 16 (the player then refuses the picture codec, or opens and has nothing
// to show). The limit also bounds a decoder's working buffers, which for
// MPEG-1 are larger than such a small picture.
TEST(MoviePlayer, PicturesOverTheGivenSizeAreRefusedAsDamagedOnes) {
  TempDir dir;
  MakeMpeg1(dir.path / "m.mpg");
  for (const int64_t max_pixels : {int64_t{0}, int64_t{512 * 512}, int64_t{32 * 32}, int64_t{16 * 16}}) {
    const bool fits = max_pixels == 0 || max_pixels >= 64 * 48;
    std::string why;
    MoviePlayer* p = MoviePlayerOpen((dir.path / "m.mpg").string(), 40, 30, &why, max_pixels);
    if (!p) {
      EXPECT_FALSE(fits) << max_pixels << ": " << why;
      EXPECT_EQ(why, "picture codec refused") << max_pixels;
      continue;
    }
    bool changed = false;
    EXPECT_EQ(MoviePlayerFrameAt(p, 0, &changed, true) != nullptr, fits) << max_pixels;
    MoviePlayerClose(p);
  }
}

// ---- Headless runs through tvrun -------------------------------------------------------------
struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool Near(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    auto close = [](int a, int b) { return std::abs(a - b) < 48; };
    return close(p[0], r) && close(p[1], g) && close(p[2], b);
  }
  std::string At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  }
};

std::string RunShot(const fs::path& game, int frames, const TempDir& dir, Shot* shot, const std::string& vars) {
  const std::string png = (dir.path / ("f" + std::to_string(frames) + ".png")).string();
  std::string out, err;
  EXPECT_EQ(RunProgram({std::string(TV_TOOLS_DIR) + "/tvrun", "--game", game.string(), "--frames",
                        std::to_string(frames), "--shot", png, "--var", vars},
                       &out, &err, {"TALVEN_PLATFORM=headless", "XDG_RUNTIME_DIR=" + dir.str()}),
            0)
      << err;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png.c_str())) {
    ADD_FAILURE() << png;
    return out;
  }
  image.format = PNG_FORMAT_RGBA;
  shot->width = image.width;
  shot->height = image.height;
  shot->rgba.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, shot->rgba.data(), 0, nullptr));
  return out;
}

TEST(MovieHeadless, WindowMoviePlaysOnTheVirtualClockAndEnds) {
  TempDir dir;
  std::string err;
  ASSERT_EQ(CompileGame(dir,
                        {{"main.tvs",
                          "config width=160 height=120\nglobal int PLAYING\n"
                          "label SYSTEM_START\nmovie file=\"m.mpg\" play=1\n"
                          "loop\nmoviequery playing=1 result=PLAYING\nwait frames=1\nend\n"}},
                        &err),
            0)
      << err;
  MakeMpeg1(dir.path / "game" / "m.mpg");
  Shot a, b, c;
  // 31 frames: 0.5 s; 91 frames: 1.5 s; 150 frames: 2.5 s.
  std::string out = RunShot(dir.path / "game", 31, dir, &a, "PLAYING");
  EXPECT_TRUE(a.Near(80, 60, 255, 0, 0)) << a.At(80, 60) << out;
  EXPECT_NE(out.find("var PLAYING = 1"), std::string::npos) << out;
  out = RunShot(dir.path / "game", 91, dir, &b, "PLAYING");
  EXPECT_TRUE(b.Near(80, 60, 0, 0, 255)) << b.At(80, 60) << out;
  EXPECT_NE(out.find("var PLAYING = 1"), std::string::npos) << out;
  // The end message came near the end of the 2-second movie.
  out = RunShot(dir.path / "game", 150, dir, &c, "PLAYING");
  EXPECT_NE(out.find("var PLAYING = 0"), std::string::npos) << out;
  EXPECT_FALSE(c.Near(80, 60, 0, 0, 255)) << "the engine's picture is presented again";
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

// A window movie with sound ends when its pictures end, whether its sound
// plays (the null output, whose played samples are the movie's clock) or no
// sound device opened (the player dismissed the box and plays on: the clock
// then). The movie is 5 seconds of pictures with a tone as long, more than the
// player keeps decoded ahead for an output. The script's flag reads 0 first in
// the frame after the one whose time reaches the movie's length (300 frame
// lengths after the start, so frame 301), give or take a frame; under both
// front ends (the settings' value 0: 1 the movie graph, 0 MCI).
TEST(MovieHeadless, WindowMovieEndsWithItsPicturesWithOrWithoutASoundDevice) {
  TempDir dir;
  std::string err;
  ASSERT_EQ(CompileGame(dir,
                        {{"main.tvs",
                          "config width=160 height=120 sound=1\n"
                          "global int PLAYING\nglobal int FRAMES\nglobal int ENDED\n"
                          "label SYSTEM_START\nmovie file=\"m.mpg\" play=1\nlet PLAYING = 1\n"
                          "loop\nlet FRAMES += 1\nif PLAYING == 1\nmoviequery playing=1 result=PLAYING\n"
                          "if PLAYING == 0\nlet ENDED = FRAMES\nend\nend\nwait frames=1\nend\n"}},
                        &err),
            0)
      << err;
  const fs::path game = dir.path / "game";
  MakeMovie(game / "m.mpg", {"red", "lime", "blue", "yellow", "white"}, "64x48",
            {"-c:v", "mpeg1video", "-c:a", "mp2", "-b:a", "64k", "-f", "mpeg"});
  struct Case {
    const char* output;
    uint32_t front_end;
  } cases[] = {{"null", 1}, {"none", 1}, {"null", 0}, {"none", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output) + (c.front_end ? " graph" : " mci"));
    uint32_t settings[32] = {c.front_end};
    WriteFile(game / "tvcfg.dat", std::string(reinterpret_cast<const char*>(settings), sizeof settings));
    std::string out;
    ASSERT_EQ(
        RunProgram(
            {std::string(TV_TOOLS_DIR) + "/tvrun", "--game", game.string(), "--frames", "400", "--var", "ENDED"}, &out,
            &err,
            {"TALVEN_PLATFORM=headless", "TALVEN_SOUND=" + std::string(c.output), "XDG_RUNTIME_DIR=" + dir.str()}),
        0)
        << err;
    const size_t at = out.find("var ENDED = ");
    ASSERT_NE(at, std::string::npos) << out;
    const int ended = std::atoi(out.c_str() + at + 12);
    EXPECT_GE(ended, 301) << out;
    EXPECT_LE(ended, 302) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
  }
}

TEST(MovieHeadless, TheoraMoviePlaysIntoALayer) {
  TempDir dir;
  std::string err;
  ASSERT_EQ(CompileGame(dir,
                        {{"main.tvs",
                          "config width=160 height=120\nglobal int POS\n"
                          "label SYSTEM_START\ncg name=\"mv\" file=\"b.bmp\" priority=1 width=64 height=48\n"
                          "theora name=\"mv\" file=\"t.ogv\"\n"
                          "loop\nmoviequeryex position=1 result=POS\nwait frames=1\nend\n"}},
                        &err),
            0)
      << err;
  MakeTheora(dir.path / "game" / "t.ogv");
  WriteFile(dir.path / "game" / "b.bmp", BlackBmp());
  Shot a, b;
  std::string out = RunShot(dir.path / "game", 31, dir, &a, "POS");
  EXPECT_TRUE(a.Near(32, 24, 255, 0, 0)) << out;
  EXPECT_NE(out.find("var POS = 0"), std::string::npos) << out;
  out = RunShot(dir.path / "game", 91, dir, &b, "POS");
  EXPECT_TRUE(b.Near(32, 24, 0, 255, 0)) << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

// ---- Theora into layers ------------------------------------------------------------------------
struct TheoraGame : MovieGame {
  LayerRecord* Rec(const char* path) {
    ObjectNode* n = ObjFindByPath(gObjTrees.layer_root, path, 0);
    return n ? static_cast<LayerRecord*>(n->payload) : nullptr;
  }
  uint32_t Pixel(LayerRecord* r, int x, int y) {
    uint32_t v;
    std::memcpy(&v, r->pixels + (static_cast<size_t>(y) * r->width + x) * 4, 4);
    return v;
  }
};

TEST_F(TheoraGame, LayersLargerAndSmallerThanTheMovieGetTheCommonRectangle) {
  Compile({{"main.tvs",
            "label SYSTEM_START\ncg name=\"big\" file=\"b.bmp\" priority=1 width=100 height=70\n"
            "cg name=\"small\" file=\"b.bmp\" priority=2 width=20 height=10\n"
            "theora name=\"big\" file=\"t.ogv\"\n"}});
  MakeTheora(dir.path / "game" / "t.ogv");
  WriteFile(dir.path / "game" / "b.bmp", BlackBmp());
  Load();
  Frames(1);
  ASSERT_TRUE(gMovie.theora.playing);
  // The encoder may end the movie a few frames early; the granules tell.
  EXPECT_GE(gMovie.theora.frame_count, 85u);
  EXPECT_LE(gMovie.theora.frame_count, 90u);
  LayerRecord* big = Rec("W0/big");
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(Near(Pixel(big, 63, 47), 255, 0, 0)) << std::hex << Pixel(big, 63, 47);
  EXPECT_EQ(Pixel(big, 64, 47), 0xFF000000u);  // beyond the frame: the canvas as it was
  EXPECT_EQ(Pixel(big, 10, 48), 0xFF000000u);
  // The same movie into a smaller layer: only its 20 x 10 corner, at the layer's stride.
  gMovie.theora.target = ObjFindByPath(gObjTrees.layer_root, "W0/small", 0);
  gMovie.theora.frame = 45;
  MovieTheoraFrame(gMovie.theora.target);
  LayerRecord* small = Rec("W0/small");
  for (int y : {0, 9})
    for (int x : {0, 19}) EXPECT_TRUE(Near(Pixel(small, x, y), 0, 255, 0)) << x << "," << y;
  // Backwards works too (the library starts again).
  gMovie.theora.frame = 2;
  MovieTheoraFrame(gMovie.theora.target);
  EXPECT_TRUE(Near(Pixel(small, 5, 5), 255, 0, 0));
}

TEST_F(TheoraGame, ReleasedLayerSecondStartMissingLayerAndMissingLibrary) {
  Compile({{"main.tvs",
            "global int STEP\nlabel SYSTEM_START\ncg name=\"mv\" file=\"b.bmp\" priority=1 width=64 height=48\n"
            "theora name=\"mv\" file=\"t.ogv\"\n"
            "wait frames=1\ncgrelease name=\"mv\"\nlet STEP = 1\n"
            "wait frames=1\ncg name=\"mv\" file=\"b.bmp\" priority=1 width=64 height=48\n"
            "theora name=\"mv\" file=\"t.ogv\"\ntheora name=\"mv\" file=\"t.ogv\"\nlet STEP = 2\n"
            "wait frames=1\ntheora file=\"t.ogv\"\nlet STEP = 3\n"
            "wait frames=1\ntheora name=\"nothing\" file=\"t.ogv\"\n"}});
  MakeTheora(dir.path / "game" / "t.ogv");
  WriteFile(dir.path / "game" / "b.bmp", BlackBmp());
  Load();
  Frames(2);
  ASSERT_EQ(Int("STEP"), 1);
  // The target went away: the movie goes on and nothing is written.
  EXPECT_TRUE(gMovie.theora.playing);
  EXPECT_EQ(gMovie.theora.target, nullptr);
  gMovie.theora.frame = 40;
  MovieTheoraFrame(gMovie.theora.target);
  Frames(1);
  ASSERT_EQ(Int("STEP"), 2);
  EXPECT_TRUE(gMovie.theora.playing);  // the second start replaced the first
  EXPECT_NE(gMovie.theora.target, nullptr);
  Frames(1);
  ASSERT_EQ(Int("STEP"), 3);
  EXPECT_TRUE(gMovie.theora.playing);  // no layer given: nothing new started
  Frames(1);
  EXPECT_EQ(reports, std::vector<uint32_t>{101250});
  MovieTheoraClose();
  gMovie.theora = TheoraPlayback{};

  // Without the library nothing plays and nothing decodes.
  SysSetSiblingAvailable(kLibTheora, false);
  EXPECT_EQ(MovieTheoraPlayback("t.ogv"), -1);
  EXPECT_EQ(gMovie.theora.movie, nullptr);
  MovieTheoraFrame(nullptr);
  // A file the library cannot read leaves the engine idle.
  SysSetSiblingAvailable(kLibTheora, true);
  WriteFile(dir.path / "game" / "bad.ogv", "OggS but not really a movie");
  EXPECT_EQ(MovieTheoraPlayback("bad.ogv"), -1);
  EXPECT_EQ(gMovie.theora.movie, nullptr);
  EXPECT_FALSE(gSiblings[kLibTheora].loaded);
}

// The movie's sound stream: the mixer never plays past what was written; it
// gives silence and holds the cursor (so the movie clock waits with the sound),
// counts the underrun, and plays what comes late in full.
TEST(MovieSoundStream, RunsDryWithoutMovingAndPlaysWhatComesLate) {
  PlatClockUseVirtual(true);
  PlatClockSet(1000);
  ASSERT_EQ(PlatSoundOpen(PlatSoundOutput::kNull), kPlatSoundOk);
  PlatSoundBuffer* b = PlatSoundCreateBuffer(PlatSoundFormat{2, 16, kPlatSoundRate, 4}, 4000 * 4);
  ASSERT_NE(b, nullptr);
  auto write = [&](uint32_t from, uint32_t frames, int16_t value) {
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    ASSERT_TRUE(PlatSoundLock(b, from * 4, frames * 4, &p1, &n1, &p2, &n2));
    std::vector<int16_t> v(frames * 2, value);
    std::memcpy(p1, v.data(), n1);
    if (p2) std::memcpy(p2, reinterpret_cast<uint8_t*>(v.data()) + n1, n2);
  };
  write(0, 1000, 1000);
  PlatSoundSetStreamMark(b, 1000);
  PlatSoundPlay(b);
  std::vector<int16_t> out(2 * 1500);
  PlatSoundMix(out.data(), 1500);
  uint32_t play = 0;
  PlatSoundGetPosition(b, &play, nullptr);
  EXPECT_EQ(play, 1000u * 4);  // held at the mark
  EXPECT_EQ(out[2 * 999], 1000);
  EXPECT_EQ(out[2 * 1000], 0);    // silence past it, not old or unwritten sound
  PlatSoundMix(out.data(), 100);  // still dry: the same underrun
  PlatSoundStreamStats stats = PlatSoundStreamStatsOf(b);
  EXPECT_EQ(stats.underruns, 1u);
  EXPECT_EQ(stats.silent_frames, 600u);
  // The sound comes late: it is heard from its first frame on.
  write(1000, 500, 2000);
  PlatSoundSetStreamMark(b, 1500);
  PlatSoundMix(out.data(), 600);
  EXPECT_EQ(out[0], 2000);
  EXPECT_EQ(out[2 * 499], 2000);
  EXPECT_EQ(out[2 * 500], 0);
  stats = PlatSoundStreamStatsOf(b);
  EXPECT_EQ(stats.underruns, 2u);
  EXPECT_EQ(stats.silent_frames, 700u);
  PlatSoundGetPosition(b, &play, nullptr);
  EXPECT_EQ(play, 1500u * 4);
  PlatSoundClose();
  PlatClockUseVirtual(false);
}

// Pictures of a pixel or two: the converter writes whole blocks, which must
// stay inside the room kept after the last row.
uint8_t* gTinyBlock = nullptr;
int gTinyWidth = 0, gTinyHeight = 0;
std::vector<uint8_t> gTinyFile;
uint32_t TinyRead(const uint8_t*, uint8_t* to, uint32_t at, uint32_t n) {
  if (at >= gTinyFile.size()) return 0;
  n = std::min<uint32_t>(n, static_cast<uint32_t>(gTinyFile.size()) - at);
  std::memcpy(to, gTinyFile.data() + at, n);
  return n;
}
uint32_t TinySize() { return static_cast<uint32_t>(gTinyFile.size()); }
uint8_t* TinyRow(void*, int i) { return gTinyBlock + static_cast<size_t>(i) * gTinyWidth * 4; }
int TinyFrameSize(void*, int w, int h) {
  gTinyWidth = w;
  gTinyHeight = h;
  return 0;
}

// The library's entry as the engine binds it, from the loaded shared object.
void* TheoraEntryImpl(size_t i) {
  if (!gSiblings[kLibTheora].loaded) {
    EXPECT_TRUE(SysLoadSibling(kLibTheora, nullptr, nullptr));
  }
  return gTheoraEntries[i];
}

TEST(TheoraLibrary, TinyPicturesStayInsideTheirRows) {
  TempDir dir;
  for (const char* size : {"2x2", "3x5", "18x2"}) {
    ASSERT_NO_FATAL_FAILURE(MakeMovie(dir.path / "t.ogv", {"red"}, size, {"-an", "-c:v", "libtheora"}));
    std::ifstream in(dir.path / "t.ogv", std::ios::binary);
    gTinyFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::vector<uint8_t> block(64 * 64 * 4 + kConvertSlack + 64, 0xAB);
    gTinyBlock = block.data();
    void* movie = reinterpret_cast<TheoraCreateFn>(TheoraEntryImpl(kThMCreate))();
    ASSERT_EQ(reinterpret_cast<TheoraMovieLoadFn>(TheoraEntryImpl(kThMLoad))(
                  movie, gTinyFile.data(), TinyRead, TinySize, block.data(), TinyRow, TinyFrameSize, 0),
              1)
        << size;
    // The canary beyond the picture and its room is untouched.
    const size_t end = static_cast<size_t>(gTinyWidth) * gTinyHeight * 4 + kConvertSlack;
    std::fill(block.begin(), block.end(), 0xAB);
    EXPECT_EQ(reinterpret_cast<TheoraDecodeFrameFn>(TheoraEntryImpl(kThMDecodeFrame))(movie, 0), 1) << size;
    for (size_t i = end; i < block.size(); ++i) ASSERT_EQ(block[i], 0xAB) << size << " byte " << i;
    uint32_t px;
    std::memcpy(&px, block.data(), 4);
    EXPECT_TRUE(Near(px, 255, 0, 0)) << size << " " << std::hex << px;
    reinterpret_cast<TheoraFreeFn>(TheoraEntryImpl(kThMFree))(movie);
  }
  SysFreeOptionalModule();
}

TEST(TheoraFrameBuffer, SizesOutsideTheRangeAreRefusedBeforeAllocation) {
  const struct {
    int w, h, result;
  } cases[] = {{64, 48, 0}, {1, 1, 0}, {8192, 1, 0}, {0, 5, -1}, {8193, 1, -1}, {5, 8193, -1}, {5, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(MovieTheoraAllocFrame(c.w, c.h), c.result) << c.w << "x" << c.h;
    if (c.result == 0 && c.h >= 1) {
      EXPECT_NE(gMovie.theora.rows, nullptr);
    }
  }
  MovieTheoraClose();
  EXPECT_EQ(gMovie.theora.frame_buffer, nullptr);
}
}  // namespace
