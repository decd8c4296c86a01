// State the frame reads before the movie and middleware code exist, and their entry points,
// present but empty until sound, movies and the middleware land. The middleware
// has no Linux form: it reports itself missing (gEmote.loaded stays 0).
#include "media/media.h"
#include "media/flash.h"

MovieState gMovie;

void MediaResetState() {
  gMovie = MovieState{};
  EmoteResetState();
  FlashResetState();
}


bool MovieMciDeviceOpen() { return false; }
bool MovieGraphPlaying() { return false; }
bool MovieDShowPollEnd() { return false; }
void MovieMciPlace() {}
void MovieDShowPlaceJump() {}
void MovieDShowClose() {}
void MovieMciClose() {}
void MovieTheoraClose() {}
void MovieTheoraFrame(ObjectNode*) {}
