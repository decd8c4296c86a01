// Sound: sound objects of the sound tree, the request ring that the script
// commands fill and the sound thread drains, streaming into the mixer's looping
// one-second buffers, WAV and Ogg Vorbis decoding.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object_tree.h"

class CmdArgs;

struct PlatSoundBuffer;
struct OggVorbis_File;

inline constexpr size_t kSndNameSize = 261;     // a record's file path
inline constexpr size_t kSndRequestName = 256;  // a request's file path
inline constexpr uint32_t kSndRingSize = 1024;
inline constexpr int64_t kSndRootMark = 999999999;  // order value of the built-in silent sound
inline constexpr uint32_t kSndPieceBytes = 4096;

enum : int8_t { kSndTypeOgg = 1, kSndTypeWav = 2 };
enum : int8_t { kSndDecodePcm = 0, kSndDecodeOgg = 1, kSndDecodeConverted = 2 };
enum : int8_t { kSndUnloaded = 0, kSndLoaded = 1, kSndFadingIn = 2, kSndPlaying = 3, kSndFadingOut = 4 };

enum : uint8_t {
  kSndOpLoad = 1,
  kSndOpPlay,
  kSndOpPause,
  kSndOpFadeOut,
  kSndOpSetVolume,
  kSndOpSetTarget,
  kSndOpSetLoopCount,
  kSndOpSetLoopEnd,
  kSndOpSetStart,
  kSndOpSetLoopStart,
  kSndOpSetPan,
  kSndOpSetFrequency,
  kSndOpSync,
  kSndOpUnload,
};

struct SndWaveFormat {
  uint16_t tag;
  uint16_t channels;
  uint32_t rate;
  uint32_t bytes_per_second;
  uint16_t block_align;
  uint16_t bits;
};

struct SoundObjectRecord {
  char name[kSndNameSize];
  int8_t type;
  int8_t enable;
  int8_t decode_kind;
  std::atomic<int8_t> state;  // read by waiting commands without the lock
  int8_t pause;
  int32_t tracker_loops;  // loops for the position tracker (the play command's count)
  int32_t loops_done;
  int32_t decoder_loops;  // 0 endless, 1 once, n n times
  uint64_t bytes_played;
  int64_t length_ms;
  int32_t start_ms;
  int32_t loop_start_ms;
  uint32_t pause_time;
  int32_t loop_end_ms;
  int32_t once_loop_start_ms, once_loop_end_ms;
  int32_t pan;
  int32_t pitch;
  int32_t level;
  int32_t fade_start_level, target_level, previous_target;
  int32_t fade_time;
  int64_t fade_step;  // level change per ms x 1024
  uint32_t fade_start_time, fade_reached_time;
  uint8_t* image;  // the whole file
  uint32_t image_size;
  uint8_t* staging;
  uint8_t* carry;
  uint32_t half_to_fill;
  uint32_t last_play_cursor;
  uint64_t decoded_position;
  uint8_t half_flag;
  uint64_t pcm_read_position;  // Ogg: sample position; WAV: byte offset into the data
  uint32_t carry_length;
  uint64_t silence_pending;
  uint64_t bytes_per_second;
  PlatSoundBuffer* buffer;
  uint32_t mem_read_position;
  uint8_t* pcm;          // WAV data used in place, or the converted block
  uint32_t pcm_size;     // bytes of it
  uint8_t* converted;    // owned when the data was converted
  uint32_t buffer_size;  // S: one second of PCM
  SndWaveFormat format;
  OggVorbis_File* ogg;  // the open Vorbis stream while the sound is open (closed with the buffers)
};

// One request of the ring.
struct SoundRequest {
  ObjectNode* target;
  uint8_t opcode;
  uint8_t name_too_long;  // the load fails: never load a cut-off, different name
  char name[kSndRequestName];
  int32_t value;
  std::atomic<int32_t> done;
};

struct SoundState {
  SoundRequest* ring = nullptr;             // kSndRingSize entries
  std::atomic<uint32_t> read{0}, write{0};  // the thread peeks at them to choose its sleep
  std::atomic<uint8_t> focus_paused{0};
  uint8_t device = 0;              // the mixer opened (sound on)
  uint8_t by_hand = 0;             // passes run by the frame and by waits, not by a thread
  std::atomic<int> last_error{0};  // the fatal sound error that ended the passes
  uint8_t thread_started = 0;
  // Every live record: the reset frees them also when their tree went first.
  std::vector<SoundObjectRecord*> records;
};
extern SoundState gSound;

// ---- Device and thread -------------------------------------------------------------
int SndCreateDevice();
int SndInit();
void SndReleaseDevice();
void SndAttachRootRecords(ObjectNode* root, ObjectNode* s0);
// Runs passes by hand instead of on a thread (tests; runs on a virtual clock).
void SndSetDrivenByHand(bool on);
bool SndDrivenByHand();
// One pass of the sound thread's loop (without its sleep): 0, 1 when the loop
// ends (quit flag), or a negative sound error, already shown.
int SndThreadPass();
// The frame's turn when passes run by hand.
void SndFramePass();
// Stops the thread (tests); a thread that was not started is left alone.
void SndJoinThread();
void SndResetState();
// The message of a fatal sound error (Shift-JIS, number shown positive).
std::string SndErrorMessage(int error);

// ---- Requests ----------------------------------------------------------------------
// Puts a request; the ring index, or -1 when the ring is full (110200 reported
// and the request dropped).
int SndPut(ObjectNode* target, uint8_t opcode, int32_t value, const char* name = nullptr);
// Waits until the request at index is done, the sound thread has ended or the
// engine quits.
void SndWaitDone(int index);
// Waits until the node's state is unloaded (or the thread ended or the engine quits).
void SndWaitUnloaded(SoundObjectRecord* rec);
uint32_t SndPendingRequests();

// ---- Objects -----------------------------------------------------------------------
SoundObjectRecord* SndNewRecord();
void SndFreeRecord(SoundObjectRecord* rec);
int SndDeleteNode(ObjectNode* node);
int SndDeleteNodeTree(ObjectNode* node);
int SndCreateRootSound();
int SndEffectiveLevel(ObjectNode* node);
int32_t SndLevelToDb(int32_t level);
int32_t SndPanToDb(int32_t pan);
int SndPeekLevel(SoundObjectRecord* rec, bool second_channel);

// ---- Operations and passes (sound thread, gGlobalLock held) --------------------------
int SndRunOp(uint32_t ring_index);
int SndPauseTree(ObjectNode* first, int mode);
int SndUpdateFades(ObjectNode* first);
int SndTrackPositions(ObjectNode* first);
int SndRefillStreams(ObjectNode* first);
int SndStopAll();

// ---- Decoding -----------------------------------------------------------------------
// WAV: walks the RIFF chunks of the image; fills the format and the PCM (in
// place, or converted into a new block the caller frees). 0 or a sound error.
struct SndWavData {
  SndWaveFormat format;  // of the PCM handed out
  const uint8_t* pcm;
  uint32_t pcm_size;
  uint8_t* converted;  // null when the data is used in place
};
int SndParseWav(const uint8_t* image, size_t size, SndWavData* out);
int SndOpenData(ObjectNode* node, SoundObjectRecord* rec);
int SndOpenOgg(SoundObjectRecord* rec);
int SndFillOggPieces(SoundObjectRecord* rec, uint8_t* dst, uint32_t want, uint32_t* got);
int SndSeekOggMs(SoundObjectRecord* rec, int64_t ms);
int SndOggLoopSeek(SoundObjectRecord* rec, int64_t ms);
int SndOggBeginFill(SoundObjectRecord* rec);
void SndOggEndFill(SoundObjectRecord* rec);
// Closes the record's open Vorbis stream, if any (the buffers' release does).
void SndOggClose(SoundObjectRecord* rec);

// ---- Commands ------------------------------------------------------------------------
void SndRegisterCommands();
int CmdArgsOnly88(const CmdArgs& args);
int CmdSoundPlay(const CmdArgs& args);
int CmdSoundDelete(const CmdArgs& args);
int CmdSoundQuery(const CmdArgs& args);

inline SoundObjectRecord* SndRecordOf(ObjectNode* node) {
  return node ? static_cast<SoundObjectRecord*>(node->payload) : nullptr;
}
