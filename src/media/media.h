// Sound, movies and the animation middleware: the state and entry points the
// frame uses.
#pragma once
#include <cstdint>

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
};

struct MovieState {
  uint8_t use_direct_show = 1;  // settings value 0: 1 = the movie graph, 0 = MCI
  uint8_t playing = 0;          // a movie plays in a window
  TheoraPlayback theora{};
};
extern MovieState gMovie;
void MovieTheoraClose();
void MovieTheoraFrame(ObjectNode* target);

// ---- Animation middleware (media/emote.h) -------------------------------------------
#include "media/emote.h"
#include "media/flash.h"

// Movies and the middleware back to their start values (start-up and tests).
void MediaResetState();
