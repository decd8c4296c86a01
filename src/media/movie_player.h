// The window movie player. It lives in the window-movie library
// (common/movie_library.h), which is loaded the first time a movie opens; these
// calls reach it through the sibling table. One reader thread reads the file
// and decodes while a converter thread turns each picture into the destination
// rectangle's size (32-bit blue, green, red, alpha 255); up to three pictures
// wait ready. The sound is resampled to the mixer's 44.1 kHz stereo 16-bit and
// queued for whoever feeds the mixer. The caller owns the clock: it asks for the
// picture due at a movie time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct MoviePlayer;

// Loads the library when it is not loaded yet: false when it is missing or
// lacks an entry (nothing is then bound).
bool MoviePlayerLibraryLoad();
// Opens a local file (host path; no other protocol, only the container formats
// and codecs of the whitelists). Null with a reason when it cannot play (also
// when the library cannot be loaded). max_pixels > 0 has the decoders refuse a
// picture of more pixels as they refuse a damaged one (the fuzz harness keeps
// its inputs' pictures small with it); 0 takes every size the codecs allow.
MoviePlayer* MoviePlayerOpen(const std::string& host_path, int width, int height, std::string* why,
                             int64_t max_pixels = 0);
void MoviePlayerClose(MoviePlayer* player);
bool MoviePlayerHasSound(const MoviePlayer* player);
// The picture due at movie time ms (the latest whose time is not after ms);
// null before the first one. *changed tells whether it differs from the last
// call's. Pixels are width x height, stride width x 4. With wait, the call
// waits for the decoder to reach ms (a virtual clock, where the engine's time
// does not wait for the decoder: the pictures are then the same every run).
const uint8_t* MoviePlayerFrameAt(MoviePlayer* player, int64_t ms, bool* changed, bool wait = false);
// Takes up to `frames` stereo frames of sound; the count taken. With wait, the
// call first waits until that much is decoded or the file is at its end.
size_t MoviePlayerTakeSound(MoviePlayer* player, int16_t* out, size_t frames, bool wait = false);
// Nothing will take the sound (no output could play it): from now on it is
// not decoded or kept, and the movie ends when its pictures end.
void MoviePlayerDropSound(MoviePlayer* player);
// True when no more sound will come: the file is read and its sound taken.
bool MoviePlayerSoundFinished(MoviePlayer* player);
// True when the file is read to its end, every picture was due and shown
// (by ms) and the sound is used up (or dropped).
bool MoviePlayerEnded(MoviePlayer* player, int64_t ms);
// The movie's length in ms (0 when the container does not tell).
int64_t MoviePlayerDuration(const MoviePlayer* player);
