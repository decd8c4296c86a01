// State the frame reads before the media Parts exist, and their entry points,
// present but empty until sound, movies and the middleware land. The middleware
// has no Linux form: it reports itself missing (gEmote.loaded stays 0).
#include "media/media.h"

MovieState gMovie;
EmoteState gEmote;

void MediaResetState() {
  gMovie = MovieState{};
  gEmote = EmoteState{};
}


int SndCreateDevice() { return 0; }
int SndInit() { return 0; }
void SndReleaseDevice() {}
void SndAttachRootRecords(ObjectNode*, ObjectNode*) {}
bool MovieMciDeviceOpen() { return false; }
bool MovieGraphPlaying() { return false; }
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
