// The sound device: a software mixer of our own. Each buffer is a looping ring
// of PCM with a play cursor and a write cursor, volume and pan in hundredths of
// a decibel (gain = 10^(v/2000)) and a playback frequency. The mixer's output is
// 44.1 kHz stereo 16-bit and goes to SDL audio (the device callback only mixes)
// or to a null output that mixes as far as the engine clock has moved, so that
// runs on a virtual clock are exact to the sample.
#pragma once
#include <cstdint>
#include <vector>

enum class PlatSoundOutput : uint8_t { kNone, kNull, kSdl };

inline constexpr uint32_t kPlatSoundRate = 44100;     // output frames per second
inline constexpr int32_t kPlatSoundSilence = -10000;  // hundredths of a decibel

// Why the device did not open.
enum : int { kPlatSoundOk = 0, kPlatSoundNoDriver = 1, kPlatSoundBusy = 2, kPlatSoundNoMemory = 3 };

// Why SDL's output did not open, from SDL's error text: a device that another
// program holds (the driver's reason is EBUSY) is busy, memory that ran out is
// memory; anything else (no sound card, no sound server, no driver at all)
// leaves no device to play on.
int PlatSoundOpenFailure(const char* sdl_error);

// Output chosen from TALVEN_SOUND ("none", "null", "sdl"); without it the SDL
// back-end uses SDL audio and the headless one the null output.
PlatSoundOutput PlatSoundDefaultOutput();
// Opens the device on the given output; kPlatSoundOk or why not.
int PlatSoundOpen(PlatSoundOutput output);
void PlatSoundClose();  // releases every buffer too
bool PlatSoundIsOpen();
PlatSoundOutput PlatSoundCurrentOutput();

struct PlatSoundFormat {
  uint16_t channels;     // 1..8; channels beyond the second are not heard
  uint16_t bits;         // 8 (unsigned), or 16, 24 or 32 (signed little-endian)
  uint32_t rate;         // frames per second
  uint16_t block_align;  // channels x bits / 8
};
struct PlatSoundBuffer;
// A looping buffer of `bytes` (a whole number of blocks), zeroed; null when the
// device is not open, the format is not one the mixer plays, or memory fails.
PlatSoundBuffer* PlatSoundCreateBuffer(const PlatSoundFormat& format, uint32_t bytes);
void PlatSoundReleaseBuffer(PlatSoundBuffer* buffer);
void PlatSoundPlay(PlatSoundBuffer* buffer);  // looping, from the play cursor
void PlatSoundStop(PlatSoundBuffer* buffer);  // the cursor stays
bool PlatSoundIsPlaying(PlatSoundBuffer* buffer);
// Play cursor and write cursor in bytes; the write cursor leads by the mixer's
// look-ahead, and bytes between the two must not be changed any more.
void PlatSoundGetPosition(PlatSoundBuffer* buffer, uint32_t* play, uint32_t* write);
// The bytes at offset..offset+bytes (wrapping) as up to two parts.
bool PlatSoundLock(PlatSoundBuffer* buffer, uint32_t offset, uint32_t bytes, uint8_t** part1, uint32_t* size1,
                   uint8_t** part2, uint32_t* size2);
void PlatSoundUnlock(PlatSoundBuffer* buffer);
void PlatSoundSetVolume(PlatSoundBuffer* buffer, int32_t hundredths_db);  // -10000..0
void PlatSoundSetPan(PlatSoundBuffer* buffer, int32_t hundredths_db);     // -10000 left .. 10000 right
void PlatSoundSetFrequency(PlatSoundBuffer* buffer, uint32_t frames_per_second);
int32_t PlatSoundVolume(PlatSoundBuffer* buffer);
int32_t PlatSoundPan(PlatSoundBuffer* buffer);
uint32_t PlatSoundFrequency(PlatSoundBuffer* buffer);

// Streaming: the buffer holds sound only up to `frames_written` frames counted
// from its start (the engine raises the mark as it writes). The mixer never
// plays past the mark: it gives silence and keeps the play cursor where it is
// until more is written, so a cursor-based clock stops with the sound. Each
// time it runs dry counts as one underrun.
void PlatSoundSetStreamMark(PlatSoundBuffer* buffer, uint64_t frames_written);
struct PlatSoundStreamStats {
  uint64_t underruns = 0;      // times the mixer found the stream not refilled
  uint64_t silent_frames = 0;  // output frames it gave silence for meanwhile
};
PlatSoundStreamStats PlatSoundStreamStatsOf(PlatSoundBuffer* buffer);

// Mixes `frames` output frames of every playing buffer into out (interleaved
// stereo) and moves their cursors. The outputs call it; so do the benchmark and
// tests that drive the mixer directly.
void PlatSoundMix(int16_t* out, uint32_t frames);
// Null output: mixes what the clock has advanced since the last call. Every
// buffer call runs it first, so a cursor read sees the clock's time.
void PlatSoundPumpNull();
// Null output: keep (true) or drop (false) what it mixes; tests read it back.
void PlatSoundCaptureNull(bool on);
std::vector<int16_t> PlatSoundTakeCaptured();
