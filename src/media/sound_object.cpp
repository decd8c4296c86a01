// Sound objects: the operations the sound thread runs for requests, streaming
// into the mixer's one-second buffers half by half, fades, position tracking,
// and pausing channels. Everything here runs with gGlobalLock held.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "core/error_report.h"
#include "core/run_state.h"
#include "media/sound.h"
#include "platform/platform.h"
#include "platform/sound_out.h"
#include "resource/source_locator.h"

namespace {
// The built-in sound of the root: a second of 8-bit silence at 8 kHz.
const uint8_t* RootImage(uint32_t* size) {
  // The image is built once in static storage and each load copies it. The RIFF size is the whole
  // image less the 8 bytes of the RIFF header (4044 - 8 = 4036), and 128 is the zero level of
  // unsigned 8-bit samples.
  static uint8_t image[4044];
  static bool made = false;
  if (!made) {
    auto put32 = [](uint8_t* p, uint32_t v) {
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(image, "RIFF", 4);
    put32(image + 4, 4036);
    std::memcpy(image + 8, "WAVEfmt ", 8);
    put32(image + 16, 16);
    const uint8_t fmt[16] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0};
    std::memcpy(image + 20, fmt, 16);
    std::memcpy(image + 36, "data", 4);
    put32(image + 40, 4000);
    std::memset(image + 44, 128, 4000);
    made = true;
  }
  *size = sizeof image;
  return image;
}

bool IsLeaf(ObjectNode* node) { return node->kind != kObjGroup; }
bool NoDevice() { return !gSound.device; }

// The level of the nearest named ancestor (the root has no name) as it acts on
// its children; 256 without one.
int ParentLevel(ObjectNode* node) {
  // The unnamed root ends the walk. SndEffectiveLevel multiplies the parent's own level by the
  // level of each named ancestor above it.
  ObjectNode* p = node->parent;
  if (!p || !p->name) return 256;
  return SndEffectiveLevel(p);
}

// Checks the node itself and each ancestor; unnamed nodes such as the root are skipped, so they
// never disable anything.
bool ChainAllEnabled(ObjectNode* node) {
  for (ObjectNode* n = node; n; n = n->parent)
    if (SoundObjectRecord* r = SndRecordOf(n); r && n->name && r->enable == 0) return false;
  return true;
}

bool ChainAnyPaused(ObjectNode* node) {
  for (ObjectNode* n = node; n; n = n->parent)
    if (SoundObjectRecord* r = SndRecordOf(n); r && n->name && r->pause) return true;
  return false;
}

// A channel stays paused while any pause acts on it: the focus pause of the
// whole tree, its own pause byte or an ancestor's, or a pause that released its
// buffer and whose resume a disabled ancestor held back. The passes leave such a
// channel alone; it has no buffer to stream into.
bool Held(ObjectNode* node, const SoundObjectRecord* r) {
  return gSound.focus_paused || r->pause_time != 0 || ChainAnyPaused(node);
}

void SetLeafVolume(ObjectNode* node, int32_t level) {
  SoundObjectRecord* r = SndRecordOf(node);
  if (!r || !r->buffer) return;
  // The own level is scaled by the ancestors' effective level. For example, 128 under a parent at
  // 128 gives 64. A disabled node anywhere on the chain gives 0, which SndLevelToDb turns into
  // silence.
  int64_t v = static_cast<int64_t>(level) * ParentLevel(node) / 256;
  if (!ChainAllEnabled(node)) v = 0;
  PlatSoundSetVolume(r->buffer, SndLevelToDb(static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX))));
}

// Each leaf is recomputed from its own stored level, so a group's change reaches every leaf below
// it, subgroups included.
void ApplyTreeLevel(ObjectNode* group) {
  for (ObjectNode* c = group->first_child; c; c = c->next_sibling) {
    SoundObjectRecord* r = SndRecordOf(c);
    if (!r) continue;
    if (IsLeaf(c)) SetLeafVolume(c, r->level);
    else ApplyTreeLevel(c);
  }
}

void ApplyLevel(ObjectNode* node, int32_t level) {
  if (NoDevice()) return;
  if (IsLeaf(node)) SetLeafVolume(node, level);
  else ApplyTreeLevel(node);
}

// The near-silence a leaf gets while it waits or while the engine quits.
void Hush(ObjectNode* node) {
  if (!IsLeaf(node)) {
    ApplyTreeLevel(node);
    return;
  }
  SoundObjectRecord* r = SndRecordOf(node);
  if (!r || !r->buffer) return;
  ObjectNode* p = node->parent;
  // The parent's effective level divided by 128, or 2 without a named parent. For example, at 256
  // this gives 2, and SndLevelToDb(2) = round(4000 × log10(2/256)) = -8429.
  int level = (p && p->name) ? SndEffectiveLevel(p) / 128 : 2;
  PlatSoundSetVolume(r->buffer, SndLevelToDb(level));
}

// A group is not silenced; its leaves get their computed volumes again.
void SilenceLeaf(ObjectNode* node) {
  if (IsLeaf(node)) {
    if (SoundObjectRecord* r = SndRecordOf(node); r && r->buffer) PlatSoundSetVolume(r->buffer, kPlatSoundSilence);
  } else {
    ApplyTreeLevel(node);
  }
}

// The image and the PCM stay, so a paused channel can later reopen its data and build new buffers
// from them. The staging and carry pointers are cleared so that CreateBuffer can allocate them
// again.
void ReleaseBuffers(SoundObjectRecord* r) {
  SndOggClose(r);
  if (r->buffer) {
    PlatSoundStop(r->buffer);
    PlatSoundReleaseBuffer(r->buffer);
    r->buffer = nullptr;
  }
  std::free(r->staging);
  std::free(r->carry);
  r->staging = r->carry = nullptr;
}

void UnloadData(SoundObjectRecord* r) {
  ReleaseBuffers(r);
  // Nothing is left to resume: a later load starts a channel of its own.
  r->pause_time = 0;
  std::free(r->image);
  std::free(r->converted);
  r->image = nullptr;
  r->image_size = 0;
  r->converted = nullptr;
  r->pcm = nullptr;
  r->pcm_size = 0;
  r->start_ms = 0;
  r->loop_start_ms = 0;
}

// For example, 250 ms at 176400 bytes per second gives 44100.
int64_t MsToBytes(const SoundObjectRecord* r, int64_t ms) {
  return ms * static_cast<int64_t>(r->bytes_per_second) / 1000;
}
// For example, 4098 bytes with a block of 4 gives 4096. A block align of 0 counts as 1.
uint64_t AlignDown(const SoundObjectRecord* r, uint64_t bytes) {
  uint32_t ba = r->format.block_align ? r->format.block_align : 1;
  return bytes - bytes % ba;
}
bool IsOgg(const SoundObjectRecord* r) { return r->decode_kind == kSndDecodeOgg; }

// CreateBuffer needs the carry and the staging to be absent, as ReleaseBuffers leaves them;
// otherwise it returns its own negative code. Staging holds half a buffer plus one piece, because
// the last piece may run past the half, and that excess becomes the carry. Without a device, the
// work buffers are still made but no mixer buffer is.
int CreateBuffer(SoundObjectRecord* r, uint16_t channels, uint32_t rate, uint16_t block_align, uint16_t bits) {
  r->format.tag = 1;
  r->format.channels = channels;
  r->format.rate = rate;
  r->format.block_align = block_align;
  r->format.bits = bits;
  r->format.bytes_per_second = rate * block_align;
  r->bytes_per_second = static_cast<uint64_t>(rate) * block_align;
  // Both halves hold whole blocks, also for odd rates.
  uint64_t s = static_cast<uint64_t>(rate) * block_align;
  uint64_t unit = 2ull * block_align;
  // Round up to two blocks. For example, at 11025 Hz with 3-byte blocks, 33075 becomes 33078, and
  // each half is 16539 bytes, which is 5513 whole blocks.
  s = (s + unit - 1) / unit * unit;
  r->buffer_size = static_cast<uint32_t>(s);
  if (r->carry) return -1060;
  r->carry = static_cast<uint8_t*>(std::malloc(kSndPieceBytes));
  if (!r->carry) return -1070;
  if (r->staging) return -1080;
  r->staging = static_cast<uint8_t*>(std::calloc(r->buffer_size / 2 + kSndPieceBytes, 1));
  if (!r->staging) return -1090;
  if (NoDevice()) return 0;
  PlatSoundFormat f{channels, bits, rate, block_align};
  r->buffer = PlatSoundCreateBuffer(f, r->buffer_size);
  if (!r->buffer) return -1120;
  return 0;
}

int OpenWav(SoundObjectRecord* r) {
  // A resume reopens the data, so a converted block from the earlier open is freed first.
  std::free(r->converted);
  r->converted = nullptr;
  SndWavData w;
  if (int e = SndParseWav(r->image, r->image_size, &w)) return e;
  r->pcm = const_cast<uint8_t*>(w.pcm);
  r->pcm_size = w.pcm_size;
  r->converted = w.converted;
  r->decode_kind = w.converted ? kSndDecodeConverted : kSndDecodePcm;
  uint64_t unit = static_cast<uint64_t>(w.format.block_align) * w.format.rate;
  // Rounded to the nearest ms. For example, 66150 bytes at 44100 bytes per second: (66150000 +
  // 22050) / 44100 = 1500.
  r->length_ms = unit ? static_cast<int64_t>((static_cast<uint64_t>(w.pcm_size) * 1000 + unit / 2) / unit) : 0;
  // Each open resets the loop end to the full length; ResumeChannel saves it before reopening and
  // restores it after.
  r->loop_end_ms = static_cast<int32_t>(std::min<int64_t>(r->length_ms, INT32_MAX));
  return CreateBuffer(r, w.format.channels, w.format.rate, w.format.block_align, w.format.bits);
}

int LoadFile(ObjectNode* node, SoundObjectRecord* r, bool name_too_long) {
  // The load needs an empty image slot; UnloadData clears it.
  if (r->image) return -1010;
  // The node marked with the root's order value gets the built-in silence instead of a file.
  if (node->order == kSndRootMark) {
    uint32_t size;
    const uint8_t* image = RootImage(&size);
    r->image = static_cast<uint8_t*>(std::malloc(size));
    if (!r->image) return -1020;
    std::memcpy(r->image, image, size);
    r->image_size = size;
  } else {
    // A missing file, a name cut off in the request and a read failure all give the same -1020.
    if (name_too_long || !r->name[0]) return -1020;
    SourceItem item;
    // The readers' own reports would come from this thread: the sound path
    // reports a file that cannot be read, with its own message.
    ErrQuietScope quiet;
    if (SrcLocate(&item, r->name, 0) <= 0 || SrcLoadItem(&item, r->name) != 0 || !item.data) {
      std::free(item.data);
      return -1020;
    }
    r->image = item.data;
    r->image_size = item.size;
  }
  return SndOpenData(node, r);
}

void WriteBuffer(SoundObjectRecord* r, const uint8_t* src, uint32_t offset, uint32_t bytes) {
  if (!r->buffer) return;
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  // The locked range may wrap around the end of the buffer, so it comes in two parts. When the
  // lock fails, the half is left as it was.
  if (!PlatSoundLock(r->buffer, offset, bytes, &p1, &n1, &p2, &n2)) return;
  std::memcpy(p1, src, n1);
  if (p2) std::memcpy(p2, src + n1, n2);
  PlatSoundUnlock(r->buffer);
}

int SeekMs(SoundObjectRecord* r, int64_t ms) {
  // A seek drops any silence still pending from an earlier seek.
  r->silence_pending = 0;
  if (ms < 0) {
    // A start before the beginning plays silence first.
    r->silence_pending = AlignDown(r, static_cast<uint64_t>(MsToBytes(r, -ms)));
    ms = 0;
  }
  if (IsOgg(r)) return SndSeekOggMs(r, ms);
  // A WAV start at or past the end is moved to 10 ms before the end, and the byte position is kept
  // within the last whole block.
  if (ms >= r->length_ms) ms = std::max<int64_t>(r->length_ms - 10, 0);
  uint64_t pos = AlignDown(r, static_cast<uint64_t>(MsToBytes(r, ms)));
  uint64_t last = r->pcm_size >= r->format.block_align ? r->pcm_size - r->format.block_align : 0;
  r->pcm_read_position = std::min(pos, last);
  r->decoded_position = r->pcm_read_position;
  return 0;
}

// Produces the bytes of one half into the staging buffer and writes them.
int FillHalf(ObjectNode*, SoundObjectRecord* r) {
  // The staging and carry come from CreateBuffer; without them there is nothing to fill into.
  if (!r->staging || !r->carry) return -3030;
  const uint32_t half = r->buffer_size / 2;
  // Silence is 0x80 for unsigned 8-bit samples and 0 for signed 16-bit samples.
  const uint8_t zero = r->format.bits == 8 ? 0x80 : 0;
  uint32_t staged = r->carry_length;
  // The bytes the previous fill produced past its half come first, so that no data is lost between
  // halves.
  std::memcpy(r->staging, r->carry, r->carry_length);
  r->carry_length = 0;
  if (IsOgg(r)) {
    if (int e = SndOggBeginFill(r)) return e;
  }
  bool produced_since_seek = true;  // a loop that yields nothing must not spin
  int error = 0;
  while (staged < half) {
    if (r->silence_pending) {
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(r->silence_pending, half - staged));
      std::memset(r->staging + staged, zero, n);
      staged += n;
      r->silence_pending -= n;
      continue;
    }
    // Whole blocks only, so that a loop's end never cuts a block (a block of
    // 3 or 6 bytes does not divide the piece).
    uint64_t piece = AlignDown(r, kSndPieceBytes);
    // A piece is cut at the loop end. For example, with the loop end at byte 10000 and the decoded
    // position at 8000, a 4096-byte piece becomes 2000 bytes; when the position is already at or
    // past the end, it becomes 0.
    uint64_t loop_end = static_cast<uint64_t>(std::max<int64_t>(MsToBytes(r, r->loop_end_ms), 0));
    if (r->decoded_position + piece > loop_end)
      piece = loop_end > r->decoded_position ? AlignDown(r, loop_end - r->decoded_position) : 0;
    uint32_t got = 0;
    if (IsOgg(r)) {
      if ((error = SndFillOggPieces(r, r->staging + staged, static_cast<uint32_t>(piece), &got)) != 0) break;
    } else {
      uint64_t left = r->pcm_read_position < r->pcm_size ? r->pcm_size - r->pcm_read_position : 0;
      got = static_cast<uint32_t>(std::min(piece, left));
      if (got) std::memcpy(r->staging + staged, r->pcm + r->pcm_read_position, got);
      r->pcm_read_position += got;
    }
    if (got > 0) {
      r->decoded_position += got;
      staged += got;
      produced_since_seek = true;
      continue;
    }
    // The loop end is reached.
    if (r->decoder_loops == 1 || !produced_since_seek) {
      // Played out, or a loop that holds no bytes: the rest is silence.
      r->decoder_loops = 1;
      std::memset(r->staging + staged, zero, half - staged);
      staged = half;
      break;
    }
    // A count of 0 stays 0 and loops endlessly; a count n > 1 counts down towards 1, the last
    // pass.
    if (r->decoder_loops > 1) --r->decoder_loops;
    if (r->loop_start_ms >= r->loop_end_ms) r->loop_start_ms = 0;
    // The loop points in use at this jump are noted for the position tracker, which uses them for
    // the next loop end it reaches. A later change of the loop points would otherwise move that
    // end.
    r->once_loop_end_ms = r->loop_end_ms;
    r->once_loop_start_ms = r->loop_start_ms;
    // Until a piece arrives after this seek, a second empty read ends the stream in silence
    // instead of seeking forever.
    produced_since_seek = false;
    if (IsOgg(r)) {
      if ((error = SndOggLoopSeek(r, r->loop_start_ms)) != 0) break;
    } else {
      SeekMs(r, r->loop_start_ms);
    }
  }
  if (IsOgg(r)) SndOggEndFill(r);
  if (error) return error;
  if (staged > half) {
    r->carry_length = staged - half;
    std::memcpy(r->carry, r->staging + half, r->carry_length);
  }
  // The half comes from StartChannel (0) or from the refill pass, which picks the half the play
  // cursor has left.
  WriteBuffer(r, r->staging, r->half_to_fill, half);
  return 0;
}

// The first half from the current position, then play.
int StartChannel(ObjectNode* node, SoundObjectRecord* r, int play_error) {
  // The position count starts at the byte offset the seek left, so queries report from the start
  // point. The first half is filled now, and half_flag 1 makes the refill pass fill the second
  // half while the cursor is in the first.
  r->bytes_played = r->decoded_position;
  r->half_flag = 1;
  r->half_to_fill = 0;
  r->last_play_cursor = 0;
  if (int e = FillHalf(node, r)) return e;
  // play_error is the caller's code for a channel that got no mixer buffer.
  return r->buffer ? 0 : play_error;
}

int PauseChannel(SoundObjectRecord* r);

// A fade begins now. On a paused channel the time it already stood paused is
// no part of this fade: the passes move a paused fade on by the time since the
// pause mark, so the mark moves to now as well.
void StartFadeClock(SoundObjectRecord* r) {
  const uint32_t now = PlatTimeMs();
  r->fade_start_time = now;
  r->fade_reached_time = 0;
  // Zero marks "not paused", so a time of 0 is stored as 1.
  if (r->pause_time) r->pause_time = now ? now : 1;
}

// The level change per ms × 1024. For example, 256 over 1000 ms gives 262. A time of 0 or less
// still gives a step, but the fade pass then jumps straight to the target.
int64_t Step(int64_t delta, int32_t time) { return time > 0 ? delta * 1024 / time : delta * 1024; }

int OpPlay(ObjectNode* node, SoundObjectRecord* r, int32_t fade_ms) {
  int play_error = -120;
  switch (r->state.load()) {
    case kSndUnloaded:
      // An unloaded sound without a name has nothing to load.
      if (!r->name[0]) return 1;
      r->half_flag = 1;
      r->start_ms = 0;
      r->bytes_played = 0;
      r->loops_done = 0;
      r->fade_start_time = PlatTimeMs();
      if (int e = LoadFile(node, r, false)) return e;
      play_error = -110;
      [[fallthrough]];
    case kSndLoaded: {
      // A start at or past the loop end restarts from 0.
      if (r->start_ms >= r->loop_end_ms) r->start_ms = 0;
      if (int e = SeekMs(r, r->start_ms)) return e;
      if (int e = StartChannel(node, r, play_error)) return e;
      // The channel starts at volume 0 and the fade pass raises it. For example, target 256 over
      // 500 ms gives a step of 524, and after 250 ms the level is 250 × 524 / 1024 = 127.
      if (IsLeaf(node)) SetLeafVolume(node, 0);
      else ApplyTreeLevel(node);
      if (r->buffer) {
        PlatSoundSetPan(r->buffer, SndPanToDb(r->pan));
        PlatSoundPlay(r->buffer);
      }
      r->fade_time = fade_ms;
      r->fade_start_level = 0;
      r->fade_start_time = PlatTimeMs();
      r->fade_reached_time = 0;
      r->fade_step = Step(r->target_level, fade_ms);
      r->state = kSndFadingIn;
      // Started under a pause, it waits for the resume like the channels the
      // pause found playing, instead of looping its first buffer.
      if (Held(node, r)) PauseChannel(r);
      return 1;
    }
    case kSndFadingIn:
    case kSndPlaying: {
      // A new play on a sound already playing fades from the current level. The step spans the
      // change towards the new target from the previous target (while fading in) or from the
      // current level.
      int64_t from = r->state == kSndFadingIn ? r->previous_target : r->level;
      r->fade_time = fade_ms;
      StartFadeClock(r);
      r->fade_start_level = r->level;
      r->fade_step = Step(static_cast<int64_t>(r->target_level) - from, fade_ms);
      r->state = kSndFadingIn;
      return 1;
    }
    case kSndFadingOut:
      // A play during a fade-out stops the sound at once and unloads it, instead of fading back
      // in.
      std::swap(r->fade_start_level, r->target_level);
      SilenceLeaf(node);
      UnloadData(r);
      r->state = kSndUnloaded;
      return 0;
  }
  return 1;
}

int OpFadeOut(SoundObjectRecord* r, int32_t ms) {
  int8_t s = r->state;
  // Only a playing or fading sound starts a fade-out; its step runs from the previous target
  // (while fading in) or from the current level down to 0.
  if (s < kSndFadingIn) return 1;
  int64_t x = s == kSndFadingIn ? r->previous_target : r->level;
  r->fade_time = ms;
  StartFadeClock(r);
  r->fade_start_level = r->level;
  r->target_level = 0;
  r->fade_step = Step(-x, ms);
  r->state = kSndFadingOut;
  return 1;
}

int PauseChannel(SoundObjectRecord* r) {
  if (r->state < kSndFadingIn || r->pause_time != 0) return 0;
  // A channel without a buffer (sound off, or a group) has nothing to stop.
  if (!r->buffer) return 0;
  uint32_t play = 0;
  PlatSoundGetPosition(r->buffer, &play, nullptr);
  // The cursor movement since the last tracking pass is added, with wrap-around. For example, with
  // last 80000, play 1000 and a size of 88200, this adds 9200.
  r->bytes_played +=
      play >= r->last_play_cursor ? play - r->last_play_cursor : play + r->buffer_size - r->last_play_cursor;
  // The buffer is released, not just stopped; the resume rebuilds it from the bytes played.
  ReleaseBuffers(r);
  r->pause_time = PlatTimeMs();
  if (r->pause_time == 0) r->pause_time = 1;
  return 0;
}

int ResumeChannel(ObjectNode* node, SoundObjectRecord* r) {
  if (r->state < kSndFadingIn || r->pause_time == 0) return 0;
  // The resume point in ms comes from the bytes played before the pause. The counters restart
  // because StartChannel counts from the new seek.
  r->start_ms = r->bytes_per_second
                    ? static_cast<int32_t>(std::min<uint64_t>(r->bytes_played * 1000 / r->bytes_per_second, INT32_MAX))
                    : 0;
  r->bytes_played = 0;
  r->last_play_cursor = 0;
  r->carry_length = 0;
  r->silence_pending = 0;
  int32_t loop_end = r->loop_end_ms;
  if (int e = SndOpenData(node, r)) return e;
  r->loop_end_ms = loop_end;
  if (r->start_ms >= r->loop_end_ms) r->start_ms = 0;
  if (int e = SeekMs(r, r->start_ms)) return e;
  if (int e = StartChannel(node, r, -430)) return e;
  r->pause_time = 0;
  if (!r->buffer) return NoDevice() ? 0 : -430;
  SetLeafVolume(node, r->level);
  PlatSoundSetPan(r->buffer, SndPanToDb(r->pan));
  int p = r->pitch < 0 || r->pitch > 512 ? 256 : r->pitch;
  // Pitch p in 0..512 scales the rate from half to 1.5 times; anything outside is taken as 256.
  // For example, 44100 Hz at p 384 gives 44100 + 128 × 22050 / 256 = 55125.
  PlatSoundSetFrequency(
      r->buffer, static_cast<uint32_t>(r->format.rate + ((p - 256) * static_cast<int64_t>(r->format.rate / 2)) / 256));
  PlatSoundPlay(r->buffer);
  return 0;
}

int PauseNode(ObjectNode* node, int mode) {
  SoundObjectRecord* r = SndRecordOf(node);
  if (!r) return 0;
  // While the engine quits, each node is hushed and marked unloaded instead of being paused or
  // resumed.
  if (gRun.quit_flag) {
    Hush(node);
    r->state = kSndUnloaded;
    return 0;
  }
  if (mode == 1) return PauseChannel(r);
  // Any mode other than 1 resumes, but only when no focus pause, no pause byte on the chain and no
  // disabled ancestor remains.
  if (!gSound.focus_paused && ChainAllEnabled(node) && !ChainAnyPaused(node)) return ResumeChannel(node, r);
  return 0;
}

int PauseNodeTree(ObjectNode* node, int mode) {
  if (int e = PauseNode(node, mode); e < 0) return e;
  if (!IsLeaf(node)) return SndPauseTree(node->first_child, mode);
  return 0;
}
}  // namespace

// ---- Records -----------------------------------------------------------------------
SoundObjectRecord* SndNewRecord() {
  // calloc leaves every field zeroed; the atomic state is then built in place. 256 is full level,
  // centre pan and normal pitch.
  auto* r = static_cast<SoundObjectRecord*>(std::calloc(1, sizeof(SoundObjectRecord)));
  if (!r) return nullptr;
  new (&r->state) std::atomic<int8_t>(kSndUnloaded);
  r->level = r->target_level = r->previous_target = 256;
  r->pan = 256;
  r->pitch = 256;
  r->enable = 1;
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  // The record is listed so that the reset can free it even after its tree is gone.
  gSound.records.push_back(r);
  return r;
}

void SndFreeRecord(SoundObjectRecord* r) {
  if (!r) return;
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  auto& all = gSound.records;
  auto it = std::find(all.begin(), all.end(), r);
  // A record not in the list is left untouched.
  if (it == all.end()) return;
  all.erase(it);
  UnloadData(r);
  std::free(r);
}

int SndEffectiveLevel(ObjectNode* node) {
  SoundObjectRecord* r = SndRecordOf(node);
  int64_t level = r ? r->level : 256;
  for (ObjectNode* p = node->parent; p && p->name; p = p->parent)
    if (SoundObjectRecord* pr = SndRecordOf(p)) level = level * pr->level / 256;
  return static_cast<int>(std::clamp<int64_t>(level, INT32_MIN, INT32_MAX));
}

int32_t SndLevelToDb(int32_t level) {
  if (level <= 0) return kPlatSoundSilence;
  // For example, 128 gives round(4000 × log10(0.5)) = -1204. The result is clamped to -10000..0,
  // so levels above 256 give 0.
  double v = std::round(4000.0 * std::log10(level / 256.0));
  return static_cast<int32_t>(std::clamp(v, -10000.0, 0.0));
}

int32_t SndPanToDb(int32_t p) {
  if (p < 0 || p > 512) p = 256;
  // q is the distance from the nearer edge; the sign tells the side. For example, 128 gives -1204
  // and 384 gives +1204; 0 and 512 give ∓10000, and values outside 0..512 give 0.
  int32_t q = p > 256 ? 512 - p : p;
  int32_t v =
      q == 0 ? -10000 : static_cast<int32_t>(std::clamp(std::round(4000.0 * std::log10(q / 256.0)), -10000.0, 0.0));
  return p > 256 ? -v : v;
}

int SndOpenData(ObjectNode*, SoundObjectRecord* r) {
  // Without a device the data is left unopened and 0 returned.
  if (NoDevice()) return 0;
  if (r->type != kSndTypeOgg) return OpenWav(r);
  if (int e = SndOpenOgg(r)) return e;
  // Ogg data is decoded as 16-bit samples, two bytes per channel in each block.
  return CreateBuffer(r, r->format.channels, r->format.rate, static_cast<uint16_t>(r->format.channels * 2), 16);
}

// ---- Operations ----------------------------------------------------------------------
int SndRunOp(uint32_t index) {
  SoundRequest& q = gSound.ring[index];
  ObjectNode* node = q.target;
  SoundObjectRecord* r = SndRecordOf(node);
  // A request whose node has no record does nothing.
  if (!r) return 1;
  const int32_t v = q.value;
  const bool loaded = r->state != kSndUnloaded;
  switch (q.opcode) {
    case kSndOpLoad:
      if (r->state == kSndUnloaded) {
        // The request's 256 name bytes are copied and ended at the request's size inside the
        // longer record field.
        std::memcpy(r->name, q.name, kSndRequestName);
        r->name[kSndRequestName] = 0;
        r->decoder_loops = 0;
        r->start_ms = r->loop_start_ms = r->loop_end_ms = 0;
        r->bytes_played = 0;
        r->once_loop_start_ms = r->once_loop_end_ms = 0;
        r->pan = r->pitch = 256;
        r->half_flag = 1;
        if (int e = LoadFile(node, r, q.name_too_long)) return e;
        r->state = kSndLoaded;
        return 1;
      }
      // A load on a sound that is loaded or playing unloads it instead.
      SilenceLeaf(node);
      UnloadData(r);
      r->state = kSndUnloaded;
      return 0;
    case kSndOpPlay: return OpPlay(node, r, v);
    case kSndOpPause:
      r->pause = static_cast<int8_t>(v);
      if (int e = PauseNodeTree(node, v); e < 0) return e;
      return 1;
    case kSndOpFadeOut: return OpFadeOut(r, v);
    case kSndOpSetVolume:
      // Level, target and previous target are all set, so a running fade aims at this level.
      r->level = r->target_level = r->previous_target = v;
      ApplyLevel(node, v);
      return 1;
    case kSndOpSetTarget:
      // Only the fade's aim changes; OpPlay reads both values for its step.
      r->previous_target = r->target_level;
      r->target_level = v;
      return 1;
    case kSndOpSetLoopCount:
      if (loaded) r->decoder_loops = v;
      return 1;
    case kSndOpSetLoopEnd:
      // The setters below act only on a loaded sound. The loop end is clamped to the length, and a
      // start or loop start at or past the length becomes 0.
      if (loaded) r->loop_end_ms = static_cast<int32_t>(std::min<int64_t>(v, r->length_ms));
      return 1;
    case kSndOpSetStart:
      if (loaded) r->start_ms = v < r->length_ms ? v : 0;
      return 1;
    case kSndOpSetLoopStart:
      if (loaded) r->loop_start_ms = v < r->length_ms ? v : 0;
      return 1;
    case kSndOpSetPan:
      if (loaded) {
        r->pan = v;
        if (r->buffer) PlatSoundSetPan(r->buffer, SndPanToDb(v));
      }
      return 1;
    case kSndOpSetFrequency:
      if (loaded) {
        r->pitch = v;
        if (r->buffer) {
          int p = v < 0 || v > 512 ? 256 : v;
          int64_t rate = r->format.rate;
          PlatSoundSetFrequency(r->buffer, static_cast<uint32_t>(rate + ((p - 256) * (rate / 2)) / 256));
        }
      }
      return 1;
    case kSndOpSync: return 1;
    case kSndOpUnload:
      if (loaded) {
        r->name[0] = 0;
        SilenceLeaf(node);
        UnloadData(r);
        r->state = kSndUnloaded;
      }
      return 1;
  }
  return 1;
}

// ---- Passes over the tree --------------------------------------------------------------
int SndPauseTree(ObjectNode* first, int mode) {
  // Each node is handled before its subtree, siblings in turn; the first error ends the walk.
  for (ObjectNode* n = first; n; n = n->next_sibling) {
    if (int e = PauseNode(n, mode); e < 0) return e;
    if (!IsLeaf(n))
      if (int e = SndPauseTree(n->first_child, mode); e < 0) return e;
  }
  return 0;
}

int SndUpdateFades(ObjectNode* first) {
  const uint32_t now = PlatTimeMs();
  for (ObjectNode* n = first; n; n = n->next_sibling) {
    // Children are updated before their group.
    if (!IsLeaf(n)) SndUpdateFades(n->first_child);
    SoundObjectRecord* r = SndRecordOf(n);
    if (!r || (r->state != kSndFadingIn && r->state != kSndFadingOut)) continue;
    // While held, the fade start moves on by the time since the pause mark, so the fade resumes
    // where it stood.
    if (Held(n, r)) {
      if (r->pause_time) {
        r->fade_start_time += now - r->pause_time;
        r->pause_time = now;
        if (r->pause_time == 0) r->pause_time = 1;
      }
      continue;
    }
    int32_t since = static_cast<int32_t>(now - r->fade_start_time);
    // A fade-in whose start still lies ahead keeps the hushed level.
    if (r->state == kSndFadingIn && since < 0) {
      Hush(n);
      continue;
    }
    int64_t level;
    bool reached;
    if (r->fade_time <= 0) {
      level = r->target_level;
      reached = true;
    } else {
      // A linear level. For example, a fade-out from 256 over 1000 ms (step -262) is at 256 + 500
      // × -262 / 1024 = 129 after 500 ms.
      level = r->fade_start_level + static_cast<int64_t>(since) * r->fade_step / 1024;
      reached = r->fade_step >= 0 ? level >= r->target_level : level <= r->target_level;
    }
    if (reached) {
      level = r->target_level;
      r->fade_reached_time = now;
    }
    r->level = static_cast<int32_t>(level);
    ApplyLevel(n, r->level);
    if (!reached) continue;
    if (r->state == kSndFadingIn) {
      r->state = kSndPlaying;
    } else {
      // A finished fade-out resets the levels to full and unloads the sound.
      r->level = 256;
      r->fade_start_level = 0;
      r->target_level = r->previous_target = 256;
      UnloadData(r);
      r->state = kSndUnloaded;
    }
  }
  return 0;
}

namespace {
// The first steps of the position and refill walks over the sound tree: 1 when
// the node's stream is to be worked on (*record set), 0 when it is skipped (not
// playing, paused, or hushed because the engine quits), or no_buffer when a
// playing stream has lost its buffer while a device exists.
int StreamStep(ObjectNode* n, int no_buffer, SoundObjectRecord** record) {
  SoundObjectRecord* r = SndRecordOf(n);
  if (!r || r->state < kSndFadingIn || Held(n, r)) return 0;
  if (gRun.quit_flag) {
    Hush(n);
    r->state = kSndUnloaded;
    return 0;
  }
  // A playing stream without a buffer is an error only while a device is open.
  if (!r->buffer) return NoDevice() ? 0 : no_buffer;
  *record = r;
  return 1;
}
}  // namespace

int SndTrackPositions(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->next_sibling) {
    if (!IsLeaf(n)) {
      if (int e = SndTrackPositions(n->first_child)) return e;
    }
    SoundObjectRecord* r = nullptr;
    if (int step = StreamStep(n, -310, &r); step != 1) {
      if (step < 0) return step;
      continue;
    }
    uint32_t play = 0;
    PlatSoundGetPosition(r->buffer, &play, nullptr);
    // The play cursor's movement since the last pass, with wrap-around, adds to the bytes played.
    r->bytes_played +=
        play >= r->last_play_cursor ? play - r->last_play_cursor : play + r->buffer_size - r->last_play_cursor;
    r->last_play_cursor = play;
    if (!r->bytes_per_second) continue;
    uint64_t ms = r->bytes_played * 1000 / r->bytes_per_second;
    // The loop points FillHalf noted at its last jump take precedence over the current ones, once.
    int64_t end = r->once_loop_end_ms ? r->once_loop_end_ms : r->loop_end_ms;
    if (static_cast<int64_t>(ms) < end) continue;
    int64_t loop_start = r->once_loop_start_ms ? r->once_loop_start_ms : r->loop_start_ms;
    r->once_loop_start_ms = r->once_loop_end_ms = 0;
    int32_t done = r->loops_done + 1;
    // A count of 2 jumps back at the first end (done 1) and unloads at the second (done 2). With a
    // count of 0, done never reaches it and the sound loops on.
    if (done != r->tracker_loops) {
      r->bytes_played = static_cast<uint64_t>(std::max<int64_t>(MsToBytes(r, loop_start), 0));
      r->loops_done = done;
    } else {
      r->tracker_loops = r->loops_done = 0;
      r->bytes_played = 0;
      UnloadData(r);
      r->state = kSndUnloaded;
    }
  }
  return 0;
}

int SndRefillStreams(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->next_sibling) {
    if (!IsLeaf(n)) {
      if (int e = SndRefillStreams(n->first_child)) return e;
    }
    SoundObjectRecord* r = nullptr;
    if (int step = StreamStep(n, -330, &r); step != 1) {
      if (step < 0) return step;
      continue;
    }
    uint32_t write = 0;
    PlatSoundGetPosition(r->buffer, nullptr, &write);
    const uint32_t half = r->buffer_size / 2;
    // Two halves alternate: while the write cursor is in the first half, the second half is
    // filled, and once it has passed into the second half, the first half is filled. Each half is
    // filled once per turn.
    if (r->half_flag == 1 && write < half) {
      r->half_flag = 2;
      r->half_to_fill = half;
    } else if (r->half_flag == 2 && write > half) {
      r->half_flag = 1;
      r->half_to_fill = 0;
    } else {
      continue;
    }
    if (int e = FillHalf(n, r)) return e;
  }
  return 0;
}

int SndStopAll() {
  std::function<void(ObjectNode*)> walk = [&](ObjectNode* n) {
    for (; n; n = n->next_sibling) {
      if (SoundObjectRecord* r = SndRecordOf(n)) {
        UnloadData(r);
        r->state = kSndUnloaded;
      }
      walk(n->first_child);
    }
  };
  std::lock_guard<std::recursive_mutex> lock(gGlobalLock);
  // Every node under the root is unloaded; the root itself is not touched.
  if (gObjTrees.sound_root) walk(gObjTrees.sound_root->first_child);
  return 0;
}

int SndPeekLevel(SoundObjectRecord* r, bool second_channel) {
  // Only 8- or 16-bit mono or stereo with a buffer is read; the second channel needs stereo.
  if (!r->buffer || r->format.channels < 1 || r->format.channels > 2 || (r->format.bits != 8 && r->format.bits != 16))
    return -1;
  if (second_channel && r->format.channels != 2) return -1;
  uint32_t play = 0;
  PlatSoundGetPosition(r->buffer, &play, nullptr);
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  uint32_t block = r->format.bits / 8u * r->format.channels;
  if (!PlatSoundLock(r->buffer, play, block, &p1, &n1, &p2, &n2)) return -1;
  int v = -1;
  if (n1 >= block) {
    int c = second_channel ? 1 : 0;
    // One block at the play cursor is read. A 16-bit sample is little-endian and signed, and an
    // 8-bit sample is offset by 128, so an 8-bit 100 gives 28 after the absolute value.
    if (r->format.bits == 16) v = static_cast<int16_t>(static_cast<uint16_t>(p1[2 * c] | (p1[2 * c + 1] << 8)));
    else v = p1[c] - 128;
    v = std::abs(v) & 0xFFFF;
  }
  PlatSoundUnlock(r->buffer);
  return v;
}
