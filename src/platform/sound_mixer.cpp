#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

// After <cstdarg>: the header needs va_list and does not include it.
#include <alsa/error.h>

#include "common/trace.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/sound_out.h"

// A mixer buffer: one ring of PCM and what the mixer needs to play it.
struct PlatSoundBuffer {
  PlatSoundFormat format{};
  uint8_t* data = nullptr;  // what the engine writes
  // What the output has taken: the bytes up to the write cursor, copied when
  // the cursor passes them, so that later writes behind it are not heard (the
  // engine refills a half while the play cursor may still be in it).
  uint8_t* taken = nullptr;
  uint32_t taken_to = 0;  // frame of the write cursor
  uint32_t bytes = 0;
  uint32_t frames = 0;
  uint64_t position = 0;  // play position in frames, 32.32 fixed point
  bool playing = false;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;
  float gain_left = 1.0f, gain_right = 1.0f;
  // A stream (see PlatSoundSetStreamMark): sound is there up to `stream_mark`
  // frames from the start; `stream_played` counts what the mixer took (32.32).
  bool streaming = false;
  bool starved = false;
  uint64_t stream_mark = 0;
  uint64_t stream_played = 0;
  PlatSoundStreamStats stream_stats{};
  PlatSoundBuffer* next = nullptr;
};

namespace {
// How far the write cursor leads the play cursor: what the output may already
// have taken (one SDL period) plus a margin.
constexpr uint32_t kLeadMs = 15;
constexpr int kMaxBuffers = 4096;

struct MixerState {
  std::recursive_mutex lock;  // guards the buffer list and every buffer's playback fields
  PlatSoundOutput output = PlatSoundOutput::kNone;
  PlatSoundBuffer* buffers = nullptr;
  int buffer_count = 0;
  SDL_AudioDeviceID sdl_device = 0;
  bool sdl_audio_init = false;
  // Null output: frames mixed since the clock mark.
  uint32_t null_mark_ms = 0;
  uint64_t null_elapsed_ms = 0;
  uint64_t null_frames_done = 0;
  bool capture = false;
  std::vector<int16_t> captured;
  std::vector<int32_t> accum;  // mixing accumulator, stereo
  std::vector<int16_t> scratch;
};
MixerState& M() {
  static MixerState* state = new MixerState;  // outlives every thread that mixes
  return *state;
}

float GainOf(int32_t hundredths_db) {
  if (hundredths_db <= kPlatSoundSilence) return 0.0f;
  if (hundredths_db >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

void UpdateGains(PlatSoundBuffer* b) {
  float v = GainOf(b->volume);
  b->gain_left = v * (b->pan > 0 ? GainOf(-b->pan) : 1.0f);
  b->gain_right = v * (b->pan < 0 ? GainOf(b->pan) : 1.0f);
}

uint32_t LeadFrames(const PlatSoundBuffer* b) {
  uint64_t lead = static_cast<uint64_t>(b->frequency) * kLeadMs / 1000u;
  return static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(lead, 1), b->frames / 4));
}

// Moves the write cursor to the play cursor plus the lead, taking the bytes it passes.
void TakeUpToLead(PlatSoundBuffer* b) {
  uint32_t play = static_cast<uint32_t>(b->position >> 32);
  uint32_t target = (play + LeadFrames(b)) % b->frames;
  const uint32_t ba = b->format.block_align;
  uint32_t from = b->taken_to;
  if (from == target) return;
  if (from < target) {
    std::memcpy(b->taken + static_cast<size_t>(from) * ba, b->data + static_cast<size_t>(from) * ba,
                static_cast<size_t>(target - from) * ba);
  } else {
    std::memcpy(b->taken + static_cast<size_t>(from) * ba, b->data + static_cast<size_t>(from) * ba,
                static_cast<size_t>(b->frames - from) * ba);
    std::memcpy(b->taken, b->data, static_cast<size_t>(target) * ba);
  }
  b->taken_to = target;
}

inline int32_t SampleAt(const PlatSoundBuffer* b, uint32_t frame, int channel) {
  const uint8_t* p = b->taken + static_cast<size_t>(frame) * b->format.block_align;
  if (b->format.bits == 8) return (static_cast<int32_t>(p[channel]) - 128) << 8;
  // 16, 24 and 32 bits, signed little-endian: the mix takes the top 16 bits.
  const uint32_t bytes = b->format.bits / 8u;
  const uint8_t* s = p + static_cast<size_t>(channel) * bytes + bytes - 2;
  return static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8)));
}

// Adds one buffer into the accumulator and moves its cursor, in pieces no longer
// than the write cursor's lead: each piece reads only bytes already taken, so a
// long mix (a large SDL period, a null-output pump) never plays the ring's old lap.
void MixPiece(PlatSoundBuffer* b, int32_t* acc, uint32_t frames);
void MixOne(PlatSoundBuffer* b, int32_t* acc, uint32_t frames) {
  if (b->frames == 0 || b->frequency == 0) return;
  const uint64_t step = (static_cast<uint64_t>(b->frequency) << 32) / kPlatSoundRate;
  const uint64_t piece =
      step ? std::max<uint64_t>(1, (static_cast<uint64_t>(std::max<uint32_t>(LeadFrames(b), 2) - 1) << 32) / step)
           : frames;
  while (frames > 0) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, piece));
    MixPiece(b, acc, n);
    acc += 2u * n;
    frames -= n;
  }
}

void MixPiece(PlatSoundBuffer* b, int32_t* acc, uint32_t frames) {
  if (b->frames == 0 || b->frequency == 0) return;
  const uint64_t step = (static_cast<uint64_t>(b->frequency) << 32) / kPlatSoundRate;
  const uint64_t wrap = static_cast<uint64_t>(b->frames) << 32;
  const int32_t gl = static_cast<int32_t>(b->gain_left * 32768.0f);
  const int32_t gr = static_cast<int32_t>(b->gain_right * 32768.0f);
  const bool stereo = b->format.channels >= 2;
  uint64_t pos = b->position;
  if (b->streaming) {
    // A stream plays only what was written: past the mark it is silent and its
    // cursor waits, so the sound that comes late is heard in full and in order.
    const uint64_t mark = b->stream_mark << 32;
    const uint64_t room = mark > b->stream_played ? (mark - b->stream_played) / step : 0;
    if (room < frames) {
      if (!b->starved) ++b->stream_stats.underruns;
      b->starved = true;
      b->stream_stats.silent_frames += frames - room;
      frames = static_cast<uint32_t>(room);
    }
    b->stream_played += step * frames;
  }
  if (gl == 0 && gr == 0) {
    b->position = (pos + step * frames) % wrap;
    TakeUpToLead(b);
    return;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    uint32_t f0 = static_cast<uint32_t>(pos >> 32);
    uint32_t f1 = f0 + 1 == b->frames ? 0 : f0 + 1;
    int32_t frac = static_cast<int32_t>((pos >> 17) & 0x7FFF);  // 15 bits
    int32_t l0 = SampleAt(b, f0, 0), l1 = SampleAt(b, f1, 0);
    int32_t l = l0 + (((l1 - l0) * frac) >> 15);
    int32_t r = l;
    if (stereo) {
      int32_t r0 = SampleAt(b, f0, 1), r1 = SampleAt(b, f1, 1);
      r = r0 + (((r1 - r0) * frac) >> 15);
    }
    acc[2 * i] += (l * gl) >> 15;
    acc[2 * i + 1] += (r * gr) >> 15;
    pos += step;
    if (pos >= wrap) pos -= wrap;
  }
  b->position = pos;
  TakeUpToLead(b);
}

void MixLocked(int16_t* out, uint32_t frames) {
  MixerState& m = M();
  if (m.accum.size() < 2u * frames) m.accum.resize(2u * frames);
  int32_t* acc = m.accum.data();
  std::fill(acc, acc + 2u * frames, 0);
  for (PlatSoundBuffer* b = m.buffers; b; b = b->next)
    if (b->playing) MixOne(b, acc, frames);
  for (uint32_t i = 0; i < 2u * frames; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}

// Set by the output's first callback.
std::atomic<bool> gOutputRunning{false};

void SdlCallback(void*, Uint8* stream, int len) {
  MixerState& m = M();
  gOutputRunning = true;
  std::lock_guard<std::recursive_mutex> g(m.lock);
  MixLocked(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4u);
}

void PumpNullLocked() {
  MixerState& m = M();
  if (m.output != PlatSoundOutput::kNull) return;
  uint32_t now = PlatTimeMs();
  m.null_elapsed_ms += static_cast<uint32_t>(now - m.null_mark_ms);
  m.null_mark_ms = now;
  uint64_t due = m.null_elapsed_ms * kPlatSoundRate / 1000u;
  while (m.null_frames_done < due) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(due - m.null_frames_done, 4096));
    m.scratch.resize(2u * n);
    MixLocked(m.scratch.data(), n);
    if (m.capture) m.captured.insert(m.captured.end(), m.scratch.begin(), m.scratch.end());
    m.null_frames_done += n;
  }
}
}  // namespace

// ALSA (SDL's output on Linux) prints what goes wrong straight to standard
// error: eight lines on a machine without a sound card, before the engine's
// own box says so. Its messages go to the trace instead. The library is looked
// up rather than linked: SDL brings it, or loads it itself and then finds this
// same instance; without it there is nothing to quiet. The handle stays open:
// the library, and the handler set in it, stay for the whole run even when SDL
// lets go of it.
namespace {
void AlsaMessage(const char* file, int line, const char* function, int err, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void AlsaMessage(const char* file, int line, const char* function, int err, const char* format, ...) {
  char text[512] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  LogTrace(0, "sound library: %s:%d (%s) %s%s%s", file ? file : "", line, function ? function : "", text,
           err ? ": " : "", err ? std::strerror(err < 0 ? -err : err) : "");
}
}  // namespace

void PlatSoundQuietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using SetHandler = int (*)(snd_lib_error_handler_t);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(AlsaMessage);
  });
}

int PlatSoundOpenFailure(const char* sdl_error) {
  if (!sdl_error) return kPlatSoundNoDriver;
  if (std::strcmp(sdl_error, "Out of memory") == 0) return kPlatSoundNoMemory;  // SDL_OutOfMemory's text
  // The drivers name the system's reason in its own words (the same locale).
  const char* busy = std::strerror(EBUSY);
  return busy && *busy && std::strstr(sdl_error, busy) ? kPlatSoundBusy : kPlatSoundNoDriver;
}

PlatSoundOutput PlatSoundDefaultOutput() {
  const char* choice = std::getenv("TALVEN_SOUND");
  if (choice && std::strcmp(choice, "none") == 0) return PlatSoundOutput::kNone;
  if (choice && std::strcmp(choice, "null") == 0) return PlatSoundOutput::kNull;
  if (choice && std::strcmp(choice, "sdl") == 0) return PlatSoundOutput::kSdl;
  return PlatBackendNow().sound_output;
}

int PlatSoundOpen(PlatSoundOutput output) {
  MixerState& m = M();
  PlatSoundClose();
  if (output == PlatSoundOutput::kNone) return kPlatSoundNoDriver;
  // The output holds a lock of its own around each callback, and the callback
  // takes the mixer's lock: the device is opened and started outside the
  // mixer's lock, so that the two are only ever taken in that one order.
  SDL_AudioDeviceID device = 0;
  if (output == PlatSoundOutput::kSdl) {
    PlatSoundQuietLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kPlatSoundNoDriver;
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(kPlatSoundRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = SdlCallback;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
      const int why = PlatSoundOpenFailure(SDL_GetError());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return why;
    }
  }
  {
    std::lock_guard<std::recursive_mutex> g(m.lock);
    if (output == PlatSoundOutput::kNull) {
      m.null_mark_ms = PlatTimeMs();
      m.null_elapsed_ms = 0;
      m.null_frames_done = 0;
      m.captured.clear();
    } else {
      m.sdl_audio_init = true;
      m.sdl_device = device;
    }
    m.output = output;
  }
  if (device) {
    gOutputRunning = false;
    SDL_PauseAudioDevice(device, 0);
    // The output's thread reads SDL's settings as it starts, while SDL calls
    // on this thread (the joysticks' start among them) may add to them: the
    // caller goes on once the output runs (or after a second without it).
    for (int i = 0; i < 1000 && !gOutputRunning; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return kPlatSoundOk;
}

void PlatSoundClose() {
  MixerState& m = M();
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard<std::recursive_mutex> g(m.lock);
    device = m.sdl_device;
    m.sdl_device = 0;
  }
  // Closing waits for a running callback, which takes the lock.
  if (device) SDL_CloseAudioDevice(device);
  bool quit_audio = false;
  {
    std::lock_guard<std::recursive_mutex> g(m.lock);
    quit_audio = m.sdl_audio_init;
    m.sdl_audio_init = false;
    while (m.buffers) {
      PlatSoundBuffer* b = m.buffers;
      m.buffers = b->next;
      std::free(b->data);
      std::free(b->taken);
      delete b;
    }
    m.buffer_count = 0;
    m.output = PlatSoundOutput::kNone;
    m.capture = false;
  }
  if (quit_audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool PlatSoundIsOpen() { return M().output != PlatSoundOutput::kNone; }
PlatSoundOutput PlatSoundCurrentOutput() { return M().output; }

PlatSoundBuffer* PlatSoundCreateBuffer(const PlatSoundFormat& f, uint32_t bytes) {
  MixerState& m = M();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  if (m.output == PlatSoundOutput::kNone || m.buffer_count >= kMaxBuffers) return nullptr;
  if (f.channels < 1 || f.channels > 8 || (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) ||
      f.rate == 0 || f.block_align != f.channels * f.bits / 8 || bytes == 0 || bytes % f.block_align != 0)
    return nullptr;
  auto* b = new (std::nothrow) PlatSoundBuffer;
  if (!b) return nullptr;
  b->data = static_cast<uint8_t*>(std::malloc(bytes));
  b->taken = static_cast<uint8_t*>(std::malloc(bytes));
  if (!b->data || !b->taken) {
    std::free(b->data);
    std::free(b->taken);
    delete b;
    return nullptr;
  }
  std::memset(b->data, f.bits == 8 ? 0x80 : 0, bytes);
  std::memset(b->taken, f.bits == 8 ? 0x80 : 0, bytes);
  b->format = f;
  b->bytes = bytes;
  b->frames = bytes / f.block_align;
  b->frequency = f.rate;
  UpdateGains(b);
  b->next = m.buffers;
  m.buffers = b;
  ++m.buffer_count;
  return b;
}

void PlatSoundReleaseBuffer(PlatSoundBuffer* buffer) {
  if (!buffer) return;
  MixerState& m = M();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  PumpNullLocked();
  for (PlatSoundBuffer** p = &m.buffers; *p; p = &(*p)->next) {
    if (*p == buffer) {
      *p = buffer->next;
      --m.buffer_count;
      std::free(buffer->data);
      std::free(buffer->taken);
      delete buffer;
      return;
    }
  }
}

void PlatSoundPlay(PlatSoundBuffer* b) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  PumpNullLocked();
  if (!b->playing) {
    // Starting takes the bytes from the play cursor to the write cursor.
    b->taken_to = static_cast<uint32_t>(b->position >> 32);
    TakeUpToLead(b);
  }
  b->playing = true;
}

void PlatSoundStop(PlatSoundBuffer* b) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  PumpNullLocked();
  b->playing = false;
}

bool PlatSoundIsPlaying(PlatSoundBuffer* b) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  PumpNullLocked();
  return b->playing;
}

void PlatSoundGetPosition(PlatSoundBuffer* b, uint32_t* play, uint32_t* write) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  PumpNullLocked();
  uint32_t frame = static_cast<uint32_t>(b->position >> 32);
  if (play) *play = frame * b->format.block_align;
  if (write) *write = (b->playing ? b->taken_to : frame) * b->format.block_align;
}

bool PlatSoundLock(PlatSoundBuffer* b, uint32_t offset, uint32_t bytes, uint8_t** part1, uint32_t* size1,
                   uint8_t** part2, uint32_t* size2) {
  if (offset >= b->bytes || bytes > b->bytes) return false;
  uint32_t first = std::min(bytes, b->bytes - offset);
  *part1 = b->data + offset;
  *size1 = first;
  *part2 = first < bytes ? b->data : nullptr;
  *size2 = bytes - first;
  return true;
}

void PlatSoundUnlock(PlatSoundBuffer*) {}

void PlatSoundSetStreamMark(PlatSoundBuffer* b, uint64_t frames_written) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  PumpNullLocked();
  b->streaming = true;
  b->stream_mark = frames_written;
  if ((frames_written << 32) > b->stream_played) b->starved = false;
  // What lies between the play and the write cursor was taken before the engine
  // wrote it when the stream ran dry: take it again.
  if (b->playing) {
    b->taken_to = static_cast<uint32_t>(b->position >> 32);
    TakeUpToLead(b);
  }
}

PlatSoundStreamStats PlatSoundStreamStatsOf(PlatSoundBuffer* b) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  PumpNullLocked();
  return b->stream_stats;
}

void PlatSoundSetVolume(PlatSoundBuffer* b, int32_t v) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  PumpNullLocked();
  b->volume = std::clamp(v, kPlatSoundSilence, 0);
  UpdateGains(b);
}

void PlatSoundSetPan(PlatSoundBuffer* b, int32_t v) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  PumpNullLocked();
  b->pan = std::clamp(v, -10000, 10000);
  UpdateGains(b);
}

void PlatSoundSetFrequency(PlatSoundBuffer* b, uint32_t hz) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  PumpNullLocked();
  b->frequency = std::min<uint32_t>(hz, 200000u * 4);
}

int32_t PlatSoundVolume(PlatSoundBuffer* b) { return b->volume; }
int32_t PlatSoundPan(PlatSoundBuffer* b) { return b->pan; }
uint32_t PlatSoundFrequency(PlatSoundBuffer* b) { return b->frequency; }

void PlatSoundMix(int16_t* out, uint32_t frames) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  MixLocked(out, frames);
}

void PlatSoundPumpNull() {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  PumpNullLocked();
}

void PlatSoundCaptureNull(bool on) {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  M().capture = on;
  if (!on) M().captured.clear();
}

std::vector<int16_t> PlatSoundTakeCaptured() {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  std::vector<int16_t> out;
  out.swap(M().captured);
  return out;
}
