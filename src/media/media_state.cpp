// State the frame reads before the movie and middleware code exist, and their entry points,
// present but empty until sound, movies and the middleware land. The middleware
// has no Linux form: it reports itself missing (gEmote.loaded stays 0).
#include "media/media.h"

MovieState gMovie;
EmoteState gEmote;

void MediaResetState() {
  // What is open is closed first: a reset between tests must not leave a decode
  // thread or a library behind.
  MovieDShowClose();
  MovieMciClose();
  MovieTheoraClose();
  gMovie = MovieState{};
  gEmote = EmoteState{};
}


void MovieFlashPlace() {}
void MovieFlashRelease() {}
void MovieFlashDestroyHost() {}
void EmoteLoadLibrary() {}
bool EmoteAnyAnimating() { return false; }
void EmoteProgress(int, float) {}
void GpuReleasePlayers() {}
void EmoteResetView() {}
