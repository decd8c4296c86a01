// Sound at full load: 32 streaming Ogg Vorbis channels and 32 WAV channels, all
// 44.1 kHz stereo, for 10 s of audio on the null output as fast as the passes
// run, beside libvorbisfile decoding the same files alone, and the mixer alone.
// The counter "share" is the CPU time over the 10 s of audio: the part of one
// core the work takes in real time.
#include <benchmark/benchmark.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../tests/media/sound_fixture.h"
#include "app/app.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "media/sound.h"
#include "platform/platform.h"
#include "platform/sound_out.h"
#include "resource/source_locator.h"

namespace {
constexpr int kChannels = 32;
constexpr uint32_t kSeconds = 10;

// Process CPU time summed over all of the process's threads, not only the calling one.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

const std::string& OggFile() {
  // Built once: 441,000 frames of stereo 44.1 kHz sine, the same samples WavFile stores as 16-bit
  // PCM.
  static const std::string f = sndfx::Ogg(sndfx::Sine(44100 * kSeconds, 2, 44100, 8000), 2, 44100);
  return f;
}
const std::string& WavFile() {
  static const std::string f =
      sndfx::Wav({1, 2, 44100, 4, 16}, sndfx::Pcm16(sndfx::Sine(44100 * kSeconds, 2, 44100, 8000)));
  return f;
}

// The files live in the memory cache, as a game's preloaded sounds do.
void Cache(const char* name, const std::string& bytes) {
  // Appends to list 0 under gCacheLock. The cache keeps its own malloc'd copy, so the caller's
  // string is not needed afterwards.
  std::lock_guard<std::mutex> g(gCacheLock);
  uint32_t slot = gMemCache.count[0]++;
  gMemCache.names[0][slot] = name;
  gMemCache.sizes[0][slot] = static_cast<uint32_t>(bytes.size());
  gMemCache.types[0][slot] = 0;
  gMemCache.data[0][slot] = static_cast<uint8_t*>(std::malloc(bytes.size()));
  std::memcpy(gMemCache.data[0][slot], bytes.data(), bytes.size());
}

// Resets the engine and sets up the virtual clock at 1000, the sound root, hand-driven passes and
// the null output. The cache is filled before the channel loads because those loads name the
// cached files.
void StartSound(int ogg, int wav) {
  AppResetState();
  PlatClockUseVirtual(true);
  PlatClockSet(1000);
  ObjRootNodes n{};
  ObjCreateRoots(&n);
  SndAttachRootRecords(gObjTrees.sound_root, n.s0);
  SndSetDrivenByHand(true);
  PlatSoundOpen(PlatSoundOutput::kNull);
  gSound.device = 1;
  SndInit();
  Cache("music.ogg", OggFile());
  Cache("voice.wav", WavFile());
  // The first ogg channels play the Ogg file and the rest the WAV. With 32 and 32, S0/ch0 to
  // S0/ch31 are Ogg and S0/ch32 to S0/ch63 are WAV.
  for (int i = 0; i < ogg + wav; ++i) {
    std::string path = "S0/ch" + std::to_string(i);
    ObjectNode* node = ObjCreateChild(gObjTrees.sound_root, path.c_str(), kObjLeaf, 0);
    SoundObjectRecord* r = SndNewRecord();
    r->type = i < ogg ? kSndTypeOgg : kSndTypeWav;
    node->payload = r;
    // Each command is awaited before the next, so every channel is loaded, at volume 64 and
    // playing before timing resumes.
    SndWaitDone(SndPut(node, kSndOpLoad, 0, i < ogg ? "music.ogg" : "voice.wav"));
    SndWaitDone(SndPut(node, kSndOpSetVolume, 64));
    SndWaitDone(SndPut(node, kSndOpPlay, 0));
  }
}

// 10 s of passes every 10 ms; the null output mixes as the clock moves.
void BM_Engine32Ogg32Wav(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state) {
    // Setup and teardown are paused out, so the time covers only the 1,000 passes.
    state.PauseTiming();
    StartSound(kChannels, kChannels);
    state.ResumeTiming();
    double t0 = CpuSeconds();
    for (uint32_t ms = 0; ms < kSeconds * 1000; ms += 10) {
      // The virtual clock moves 10 ms before each pass, so 1,000 passes cover the 10 s of audio
      // however fast they run.
      PlatClockAdvance(10);
      SndThreadPass();
    }
    cpu += CpuSeconds() - t0;
    state.PauseTiming();
    AppResetState();
    // Returns to the real clock so later benchmarks do not inherit the virtual one.
    PlatClockUseVirtual(false);
    state.ResumeTiming();
  }
  // For example, 0.8 s of CPU per 10 s of audio gives 0.08, or 8% of one core.
  state.counters["share"] = cpu / state.iterations() / kSeconds;
}
BENCHMARK(BM_Engine32Ogg32Wav)->Unit(benchmark::kMillisecond)->Iterations(3);

// libvorbisfile alone: the same file decoded 32 times from memory.
struct MemFile {
  const std::string* bytes;
  size_t at;
};
const ov_callbacks kMemCallbacks = {[](void* p, size_t size, size_t count, void* d) -> size_t {
                                      auto* m = static_cast<MemFile*>(d);
                                      // Returns whole elements only: size 1 and count 4,096 with
                                      // 100 bytes left gives 100. At the end it returns 0, which
                                      // ends decoding.
                                      size_t n = std::min(size * count, m->bytes->size() - m->at) / size;
                                      std::memcpy(p, m->bytes->data() + m->at, n * size);
                                      m->at += n * size;
                                      return n;
                                    },
                                    [](void* d, ogg_int64_t off, int whence) -> int {
                                      auto* m = static_cast<MemFile*>(d);
                                      int64_t base = whence == SEEK_SET   ? 0
                                                     : whence == SEEK_CUR ? static_cast<int64_t>(m->at)
                                                                          : static_cast<int64_t>(m->bytes->size());
                                      // Positions from 0 up to and including the file size are
                                      // accepted; any other target returns -1 and leaves at
                                      // unchanged.
                                      if (base + off < 0 || base + off > static_cast<int64_t>(m->bytes->size()))
                                        return -1;
                                      m->at = static_cast<size_t>(base + off);
                                      return 0;
                                    },
                                    nullptr,
                                    [](void* d) -> long { return static_cast<long>(static_cast<MemFile*>(d)->at); }};
void BM_VorbisfileAlone32(benchmark::State& state) {
  const std::string& f = OggFile();
  double cpu = 0;
  std::vector<char> buf(4096);
  for (auto _ : state) {
    double t0 = CpuSeconds();
    for (int i = 0; i < kChannels; ++i) {
      MemFile src{&f, 0};
      OggVorbis_File vf;
      // There are no initial bytes, and the callbacks read through src, which stays in scope until
      // ov_clear.
      ov_open_callbacks(&src, &vf, nullptr, 0, kMemCallbacks);
      int section;
      // Asks for little-endian, 16-bit signed output. The loop ends at the end of the stream (0)
      // or on an error (negative).
      while (ov_read(&vf, buf.data(), static_cast<int>(buf.size()), 0, 2, 1, &section) > 0) {
      }
      ov_clear(&vf);
    }
    cpu += CpuSeconds() - t0;
  }
  state.counters["share"] = cpu / state.iterations() / kSeconds;
}
BENCHMARK(BM_VorbisfileAlone32)->Unit(benchmark::kMillisecond)->Iterations(3);

// The mixer alone: n buffers looping, 10 s of output in device-sized periods.
void BM_MixerOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PlatSoundOpen(PlatSoundOutput::kNull);
  std::vector<PlatSoundBuffer*> buffers;
  for (int i = 0; i < n; ++i) {
    // 176,400 bytes is one second of 16-bit stereo at 44.1 kHz (44,100 × 4).
    PlatSoundBuffer* b = PlatSoundCreateBuffer({2, 16, 44100, 4}, 176400);
    PlatSoundSetVolume(b, -1200);
    // Pans repeat -500, 0, 500 across the buffers.
    PlatSoundSetPan(b, (i % 3 - 1) * 500);
    PlatSoundPlay(b);
    buffers.push_back(b);
  }
  // 512 stereo frames, or 1,024 samples.
  std::vector<int16_t> out(2 * 512);
  double cpu = 0;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    // 862 calls of 512 frames make 441,344 frames, just over the 441,000 of 10 s.
    for (uint32_t f = 0; f < 44100 * kSeconds; f += 512) PlatSoundMix(out.data(), 512);
    cpu += CpuSeconds() - t0;
    benchmark::DoNotOptimize(out.data());
  }
  PlatSoundClose();
  state.counters["share"] = cpu / state.iterations() / kSeconds;
}
// Runs with 32 and with 64 buffers.
BENCHMARK(BM_MixerOnly)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
