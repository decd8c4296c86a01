// Movies: the window-movie player decoding a 300-frame 1920x1080 MPEG-2 file,
// converting each picture into a 1280x720 rectangle and placing it in a window
// picture, beside the ffmpeg program doing the same decode and scale on one
// thread (`ffmpeg -threads 1 -filter_threads 1 -i FILE -vf scale=1280:720 -pix_fmt
// bgra -threads 1 -f null -`; without -filter_threads the scale filter runs on a
// thread per core) in the same run; and the Theora movie library decoding,
// converting and copying 720p frames into a layer-sized picture, beside
// libtheora decoding alone. The fixtures are made once per run with the ffmpeg
// program (testsrc2 patterns).
//
// Both movie rows report real time and, as the counter cpu_ms, the processor
// time of the work per iteration: the whole process's (every thread of the
// player) for the engine, the finished child's for the ffmpeg program.
#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <theora/theoradec.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/theora_codec.h"
#include "core/siblings.h"
#include "media/movie_player.h"
#include "movie_files.h"

namespace {
namespace fs = std::filesystem;

using bench_movie::Run;
const fs::path& Folder() { return bench_movie::Folder("talven-bench-movie"); }

std::string Mpeg2() {
  static const std::string path = [] {
    std::string p = (Folder() / "hd.mpg").string();
    Run({"ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=10", "-c:v", "mpeg2video", "-b:v", "8M",
         "-f", "mpeg", p});
    return p;
  }();
  return path;
}

std::string Theora720() {
  static const std::string path = [] {
    std::string p = (Folder() / "hd.ogv").string();
    Run({"ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=3", "-an", "-c:v", "libtheora", "-q:v", "6",
         p});
    return p;
  }();
  return path;
}

// User and system time in seconds of this process (who = RUSAGE_SELF) or of
// its waited-for children (RUSAGE_CHILDREN).
double CpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(ru.ru_utime) + s(ru.ru_stime);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ---- Window movie -----------------------------------------------------------------------
// Plays the file through the window-movie player as the frame step does, each
// new picture copied into a window-sized picture: the pictures placed, or -1
// (why in *why) when the player did not open.
int64_t PlayWindowMovie(const std::string& file, std::vector<uint8_t>* window, std::string* why) {
  MoviePlayer* p = MoviePlayerOpen(file, 1280, 720, why);
  if (!p) return -1;
  int64_t ms = 0, frames = 0;
  bool changed = false;
  while (!MoviePlayerEnded(p, ms)) {
    const uint8_t* picture = MoviePlayerFrameAt(p, ms, &changed, true);
    if (picture && changed) {
      std::memcpy(window->data(), picture, window->size());  // placed into the window's picture
      ++frames;
    }
    ms += 10;
  }
  MoviePlayerClose(p);
  return frames;
}

// The peer on one thread: -threads 1 for the decoder (input) and the encoder
// (output), -filter_threads 1 for the scale filter.
int RunFfmpegPeer(const std::string& file) {
  return Run({"ffmpeg", "-nostdin", "-threads", "1", "-filter_threads", "1", "-i", file, "-vf",
              "scale=1280:720:flags=bilinear", "-pix_fmt", "bgra", "-threads", "1", "-f", "null", "-"});
}

void BM_WindowMovieMpeg2To720p(benchmark::State& state) {
  const std::string file = Mpeg2();
  std::vector<uint8_t> window(1280 * 720 * 4);
  int64_t frames = 0;
  const double cpu_before = CpuSeconds(RUSAGE_SELF);
  for (auto _ : state) {
    std::string why;
    const int64_t n = PlayWindowMovie(file, &window, &why);
    if (n < 0) {
      state.SkipWithError(why.c_str());
      return;
    }
    frames += n;
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["cpu_ms"] =
      benchmark::Counter((CpuSeconds(RUSAGE_SELF) - cpu_before) * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowMovieMpeg2To720p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

void BM_FfmpegProgramMpeg2To720p(benchmark::State& state) {
  const std::string file = Mpeg2();
  const double cpu_before = CpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    if (RunFfmpegPeer(file) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  state.counters["cpu_ms"] =
      benchmark::Counter((CpuSeconds(RUSAGE_CHILDREN) - cpu_before) * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FfmpegProgramMpeg2To720p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The two side by side, round after round (the engine, then the peer), so that
// both meet the same load: the medians of the per-round ratios engine / peer
// of real time and of processor time, and the median times of each.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_WindowMovieRoundsBesideFfmpeg(benchmark::State& state) {
  const std::string file = Mpeg2();
  std::vector<uint8_t> window(1280 * 720 * 4);
  std::string why;
  if (PlayWindowMovie(file, &window, &why) < 0) {  // loads the library before the first round
    state.SkipWithError(why.c_str());
    return;
  }
  std::vector<double> wall_ratio, cpu_ratio, engine_wall, engine_cpu, peer_wall, peer_cpu;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    const double c0 = CpuSeconds(RUSAGE_SELF);
    PlayWindowMovie(file, &window, &why);
    const double ew = std::chrono::duration<double>(Clock::now() - t0).count(), ec = CpuSeconds(RUSAGE_SELF) - c0;
    const Clock::time_point t1 = Clock::now();
    const double c1 = CpuSeconds(RUSAGE_CHILDREN);
    if (RunFfmpegPeer(file) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    const double pw = std::chrono::duration<double>(Clock::now() - t1).count(), pc = CpuSeconds(RUSAGE_CHILDREN) - c1;
    engine_wall.push_back(ew * 1000);
    engine_cpu.push_back(ec * 1000);
    peer_wall.push_back(pw * 1000);
    peer_cpu.push_back(pc * 1000);
    wall_ratio.push_back(ew / pw);
    cpu_ratio.push_back(pc > 0 ? ec / pc : 0);
  }
  state.counters["wall_ratio"] = Median(wall_ratio);
  state.counters["cpu_ratio"] = Median(cpu_ratio);
  state.counters["engine_ms"] = Median(engine_wall);
  state.counters["engine_cpu_ms"] = Median(engine_cpu);
  state.counters["ffmpeg_ms"] = Median(peer_wall);
  state.counters["ffmpeg_cpu_ms"] = Median(peer_cpu);
}
BENCHMARK(BM_WindowMovieRoundsBesideFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

// ---- Theora into a layer ------------------------------------------------------------------
struct TheoraBuffers {
  const std::vector<uint8_t>* file = nullptr;
  std::vector<uint8_t> frame;
  std::vector<uint8_t*> rows;
  int width = 0, height = 0;
};
TheoraBuffers gTb;

uint32_t Read(const uint8_t* data, uint8_t* dst, uint32_t pos, uint32_t count) {
  const uint32_t size = static_cast<uint32_t>(gTb.file->size());
  if (pos >= size) return 0;
  const uint32_t n = std::min(count, size - pos);
  std::memcpy(dst, data + pos, n);
  return n;
}
uint32_t Size() { return static_cast<uint32_t>(gTb.file->size()); }
uint8_t* Row(void*, int i) { return i >= 0 && i < gTb.height ? gTb.rows[i] : nullptr; }
int FrameSize(void*, int w, int h) {
  gTb.width = w;
  gTb.height = h;
  gTb.frame.assign(static_cast<size_t>(w) * h * 4, 0);
  gTb.rows.resize(h);
  for (int i = 0; i < h; ++i) gTb.rows[i] = gTb.frame.data() + static_cast<size_t>(i) * w * 4;
  return 0;
}

// The library's entries as the engine binds them (loaded from its shared object).
template <typename F>
F E(TheoraEntry e) {
  return reinterpret_cast<F>(gTheoraEntries[e]);
}

void BM_TheoraLibraryDecodeConvertCopy720p(benchmark::State& state) {
  const std::vector<uint8_t> file = ReadAll(Theora720());
  if (!SysLoadSibling(kLibTheora, nullptr, nullptr) || !gTheoraEntries[kThMCreate]) {
    state.SkipWithError("no movie library");
    return;
  }
  gTb.file = &file;
  std::vector<uint8_t> layer(1280 * 720 * 4);
  int64_t frames = 0;
  for (auto _ : state) {
    void* m = E<TheoraCreateFn>(kThMCreate)();
    E<TheoraSetFlagFn>(kThMSetVReverse)(m, 1);
    if (E<TheoraMovieLoadFn>(kThMLoad)(m, file.data(), Read, Size, nullptr, Row, FrameSize, 0) != 1) {
      state.SkipWithError("load failed");
      return;
    }
    const int total = E<TheoraCountFn>(kThMTotalFrame)(m);
    for (int f = 0; f < total; ++f) {
      if (E<TheoraDecodeFrameFn>(kThMDecodeFrame)(m, f) != 1) continue;
      const size_t line = static_cast<size_t>(gTb.width) * 4;
      for (int y = 0; y < gTb.height; ++y) std::memcpy(layer.data() + y * line, gTb.rows[y], line);
      ++frames;
    }
    E<TheoraFreeFn>(kThMFree)(m);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheoraLibraryDecodeConvertCopy720p)->Unit(benchmark::kMillisecond)->UseRealTime();

// libtheora alone: the same packets decoded, nothing converted.
void BM_LibtheoraDecodeOnly720p(benchmark::State& state) {
  const std::vector<uint8_t> file = ReadAll(Theora720());
  int64_t frames = 0;
  for (auto _ : state) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buf = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buf, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    ogg_stream_state stream;
    bool open = false;
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_dec_ctx* dec = nullptr;
    th_info_init(&info);
    th_comment_init(&comment);
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
      if (!open) {
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        open = true;
      }
      ogg_stream_pagein(&stream, &page);
      ogg_packet packet;
      while (ogg_stream_packetout(&stream, &packet) == 1) {
        if (!dec) {
          if (th_decode_headerin(&info, &comment, &setup, &packet) > 0) continue;
          dec = th_decode_alloc(&info, setup);
        }
        if (dec && th_decode_packetin(dec, &packet, nullptr) >= 0) {
          th_ycbcr_buffer ycbcr;
          th_decode_ycbcr_out(dec, ycbcr);
          benchmark::DoNotOptimize(ycbcr[0].data);
          ++frames;
        }
      }
    }
    if (dec) th_decode_free(dec);
    if (setup) th_setup_free(setup);
    th_info_clear(&info);
    th_comment_clear(&comment);
    if (open) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibtheoraDecodeOnly720p)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
