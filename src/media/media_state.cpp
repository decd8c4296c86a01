// The media subsystem's movie state and the one reset of everything it opens:
// window and Theora movies, the animation middleware's bridge and the Flash
// window.
#include "media/media.h"
#include "media/flash.h"

MovieState gMovie;

void MediaResetState() {
  // What is open is closed first: a reset between tests must not leave a decode
  // thread or a library behind.
  MovieDShowClose();
  MovieMciClose();
  MovieTheoraClose();
  gMovie = MovieState{};
  EmoteResetState();
  FlashResetState();
}
