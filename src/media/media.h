// Sound, movies and the animation middleware: the state and entry points the
// frame uses.
#pragma once
#include <cstdint>

struct ObjectNode;

// ---- Sound ---------------------------------------------------------------------
// Sound device: 1 when it was created.
int SndCreateDevice();
// The sound thread: 0 when started.
int SndInit();
// Shutdown: leave the device at normal cooperation and release it.
void SndReleaseDevice();
// The sound records of the sound tree's root and of "S0", made when the trees are created.
void SndAttachRootRecords(ObjectNode* root, ObjectNode* s0);

// ---- Movies ----------------------------------------------------------------------
extern uint8_t gUseDirectShow;  // settings value 0: 1 = the movie graph, 0 = MCI
bool MovieMciDeviceOpen();
bool MovieGraphPlaying();
extern uint8_t gMoviePlaying;  // a movie plays in a window
// The movie graph's event: true when the movie has ended.
bool MovieDShowPollEnd();
// Movie and Flash windows follow window 0's client size.
void MovieMciPlace();
void MovieDShowPlaceJump();
void MovieFlashPlace();
void MovieDShowClose();
void MovieMciClose();
void MovieFlashRelease();
void MovieFlashDestroyHost();

// A Theora movie playing into a layer.
struct TheoraPlayback {
  uint8_t playing;
  uint32_t start_time;
  uint32_t elapsed;
  uint32_t frame;
  uint32_t frame_count;
  ObjectNode* target;
};
extern TheoraPlayback gTheora;
void MovieTheoraClose();
void MovieTheoraFrame(ObjectNode* target);

// ---- Animation middleware ------------------------------------------------------------
inline constexpr int kEmotePlayerSlots = 128;
extern uint8_t gEmoteLoaded;
extern void* gEmotePlayers[kEmotePlayerSlots];
extern float gEmotePending[kEmotePlayerSlots];
void EmoteLoadLibrary();
bool EmoteAnyAnimating();
void EmoteProgress(int slot, float milliseconds);
void GpuReleasePlayers();
void EmoteResetView();
