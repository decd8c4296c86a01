// State the frame reads before the movie and middleware code exist, and their entry points,
// present but empty until sound, movies and the middleware land. The middleware
// has no Linux form: it reports itself missing (gEmote.loaded stays 0).
#include "media/media.h"

MovieState gMovie;
EmoteState gEmote;

void MediaResetState() {
  gMovie = MovieState{};
  gEmote = EmoteState{};
}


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
