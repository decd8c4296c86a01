// Sound, movies and the animation middleware: the state and entry points the
// frame uses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ObjectNode;

// ---- Sound ---------------------------------------------------------------------
// Sound device (1 when it opened; a failure shows its message), the sound thread
// (0 when started), the device's release at shutdown, the sound records of the
// tree's root and "S0", the frame's sound pass and the commands: media/sound.h.
#include "media/sound.h"

// ---- Movies ----------------------------------------------------------------------
bool MovieMciDeviceOpen();
bool MovieGraphPlaying();
// The movie graph's event: true when the movie has ended.
bool MovieDShowPollEnd();
// Movie and Flash windows follow window 0's client size.
void MovieMciPlace();
void MovieDShowPlaceJump();
void MovieDShowClose();
void MovieMciClose();

// A Theora movie playing into a layer.
struct TheoraPlayback {
  uint8_t playing;
  uint32_t start_time;
  uint32_t elapsed;
  uint32_t frame;
  uint32_t frame_count;
  ObjectNode* target;
  // The movie library's handles (null when no movie is loaded).
  void* movie;
  void* audio;
  // The whole movie file.
  uint8_t* file_data;
  uint32_t file_size;
  // The frame the library decodes into: width x height 32-bit pixels and a
  // table of row starts.
  uint8_t* frame_buffer;
  uint8_t** rows;
  int32_t width, height;
};

struct MoviePlayer;
struct PlatSoundBuffer;
// A window movie: the rectangle and volume the scripts set, and the player.
struct MovieState {
  uint8_t use_direct_show = 1;                  // settings value 0: 1 = the movie graph, 0 = MCI
  uint8_t playing = 0;                          // a movie plays in a window
  uint8_t device_open = 0;                      // the MCI front end has a movie open
  uint8_t graph_open = 0;                       // the movie-graph front end has a movie open
  int32_t x = 0, y = 0, width = 0, height = 0;  // logical rectangle (shared with the Theora command)
  std::string file;                             // the file last given
  int64_t volume = 256;                         // as given; applied clamped to 0..256
  // The open movie, its sound stream and where it is painted in window 0.
  MoviePlayer* player = nullptr;
  PlatSoundBuffer* sound = nullptr;
  uint32_t sound_cursor = 0;     // where the next samples go in the stream
  uint32_t sound_last_play = 0;  // play cursor at the last look
  uint64_t sound_played = 0;     // frames the mixer has played of the stream
  uint64_t sound_written = 0;    // frames written into the stream (the mixer plays up to here)
  uint32_t sound_dry_since = 0;  // PlatTimeMs when the stream ran dry and the decoder had nothing
  // The mixer's count of the times it found the stream not refilled, and the
  // frames of silence it gave meanwhile (kept after the movie closes).
  uint64_t sound_underruns = 0;
  uint64_t sound_silent_frames = 0;
  uint32_t clock_start = 0;  // PlatTimeMs at play (movies without sound)
  uint32_t paused_at = 0;    // movie time when stopped
  uint8_t paused = 0;
  int32_t paint_x = 0, paint_y = 0, paint_w = 0, paint_h = 0;
  // Each open gets a new serial; the end message carries it and a stale one is ignored.
  uint32_t serial = 0;
  uint32_t ended_serial = 0;           // the end message of this serial was posted
  std::vector<uint32_t> graph_events;  // serials of ended movies the graph reports
  TheoraPlayback theora{};
};
extern MovieState gMovie;
void MovieTheoraClose();
// The movie frame due after elapsed ms at 30 frames per second (the product
// taken as 32 bits, as the clock always has).
inline uint32_t MovieTheoraFrameAt(uint32_t elapsed_ms) {
  return static_cast<uint32_t>(static_cast<uint32_t>(elapsed_ms * 30u) / 1000.0);
}
void MovieTheoraFrame(ObjectNode* target);
// A layer is being released: a Theora movie that targets it goes on without it.
void MovieTheoraForgetLayer(ObjectNode* node);
// An MCI completion notification carrying this serial belongs to the open movie.
bool MovieMciNotifyIsCurrent(int64_t serial);
// Paints the window movie's current frame over window 0 and posts its end
// (the frame step calls it after presenting).
void MovieWindowTick();
// Binds the movie commands (slots 70 to 76).
void MovieRegisterCommands();

// ---- Animation middleware (media/emote.h) -------------------------------------------
#include "media/emote.h"
#include "media/flash.h"

// Movies and the middleware back to their start values (start-up and tests).
void MediaResetState();
