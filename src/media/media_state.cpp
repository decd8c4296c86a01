// State the frame reads before the media Parts exist, and their entry points,
// present but empty until sound, movies and the middleware land. The middleware
// has no Linux form: it reports itself missing (gEmoteLoaded stays 0).
#include "media/media.h"

uint8_t gUseDirectShow = 1;
TheoraPlayback gTheora{};
uint8_t gEmoteLoaded = 0;
void* gEmotePlayers[kEmotePlayerSlots] = {};
float gEmotePending[kEmotePlayerSlots] = {};

int SndCreateDevice() { return 0; }
int SndInit() { return 0; }
void SndReleaseDevice() {}
void SndAttachRootRecords(ObjectNode*, ObjectNode*) {}
bool MovieMciDeviceOpen() { return false; }
bool MovieGraphPlaying() { return false; }
uint8_t gMoviePlaying = 0;
bool MovieDShowPollEnd() { return false; }
void MovieMciPlace() {}
void MovieDShowPlaceJump() {}
void MovieFlashPlace() {}
void MovieDShowClose() {}
void MovieMciClose() {}
void MovieFlashRelease() {}
void MovieFlashDestroyHost() {}
void MovieTheoraClose() {}
void MovieTheoraFrame(ObjectNode*) {}
void EmoteLoadLibrary() {}
bool EmoteAnyAnimating() { return false; }
void EmoteProgress(int, float) {}
void GpuReleasePlayers() {}
void EmoteResetView() {}
