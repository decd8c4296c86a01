// A window movie's sound through the SDL output at real time: a 60-second movie
// (pictures and a tone) is played through the mixer with SDL's "dummy" audio
// driver (or the one SDL_AUDIODRIVER names, e.g. "disk"), the frame step's
// movie work runs 60 times a second, and the mixer counts how often its
// callback found the movie's sound stream not refilled (underruns) and the
// silence it gave meanwhile. Also reported: how far the movie clock (the
// played sound) fell behind the wall clock over the whole movie.
//   build/bench/bench_movie_sound            (about three minutes: three runs)
// The fixtures are made once per run with the ffmpeg program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "media/media.h"
#include "media/movie_internal.h"
#include "platform/platform.h"
#include "platform/sound_out.h"
#include "movie_files.h"

namespace {
namespace fs = std::filesystem;

using bench_movie::Run;
const fs::path& Folder() { return bench_movie::Folder("talven-bench-movie-sound"); }

// 60 seconds of a moving test pattern with a 440 Hz tone.
std::string Movie(int kind) {
  const std::string name = kind == 0 ? "sd.mpg" : "hd.mpg";
  const std::string path = (Folder() / name).string();
  if (fs::exists(path)) return name;
  const std::string size = kind == 0 ? "640x360" : "1280x720";
  const std::string codec = kind == 0 ? "mpeg1video" : "mpeg2video";
  Run({"ffmpeg", "-y",
       "-f",     "lavfi",
       "-i",     "testsrc2=s=" + size + ":r=30:d=60",
       "-f",     "lavfi",
       "-i",     "sine=frequency=440:sample_rate=44100:duration=60",
       "-c:v",   codec,
       "-b:v",   kind == 0 ? "1500k" : "6M",
       "-c:a",   "mp2",
       "-b:a",   "128k",
       "-f",     "mpeg",
       path});
  return name;
}

// Arg 0: 640x360 MPEG-1 into a 640x360 rectangle; 1: 1280x720 MPEG-2 into
// 1280x720; 2: as 0, but the movie work runs only every 40th frame (every 667
// ms, longer than the half second written ahead), so the stream runs dry again
// and again: the underruns are counted, and the movie clock, which follows the
// played sound, falls behind the wall clock by about the silence given.
void BM_WindowMovieSoundThroughSdl60s(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0)) == 1 ? 1 : 0;
  const int every = state.range(0) == 2 ? 40 : 1;
  const std::string file = Movie(kind);
  if (!fs::exists(Folder() / file)) {
    state.SkipWithError("ffmpeg failed");
    return;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  AppResetState();
  PlatSetCurrentDirHost(Folder().string());
  PlatHostPathForget();
  if (PlatSoundOpen(PlatSoundOutput::kSdl) != kPlatSoundOk) {
    state.SkipWithError("no SDL audio");
    return;
  }
  const int64_t w = kind == 0 ? 640 : 1280, h = kind == 0 ? 360 : 720;
  double underruns = 0, silent_ms = 0, behind_ms = 0, frames = 0;
  for (auto _ : state) {
    gMovie.use_direct_show = 0;
    if (MovieMciOpen(file, MovieRect{0, 0, w, h}) != 1) {
      state.SkipWithError("the movie did not open");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    for (int64_t frame = 0; gMovie.ended_serial != gMovie.serial; ++frame) {
      if (frame % every == 0) MovieWindowTick();
      ++frames;
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) break;
    }
    const double wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    behind_ms = wall_ms - static_cast<double>(MovieWindowTime());
    underruns = static_cast<double>(gMovie.sound_underruns);
    silent_ms = static_cast<double>(gMovie.sound_silent_frames) * 1000.0 / kPlatSoundRate;
    MovieMciClose();
  }
  PlatSoundClose();
  state.counters["underruns"] = underruns;
  state.counters["silent_ms"] = silent_ms;
  state.counters["wall_minus_movie_ms"] = behind_ms;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_WindowMovieSoundThroughSdl60s)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
}  // namespace
