// The window-movie library: the player over FFmpeg's libraries that talven
// loads the first time a window movie plays, so that a game that shows none
// never maps them. Its entries are bound by name, as the other on-demand
// sibling library's are; the player's behaviour is described in
// media/movie_player.h, which calls through them.
#pragma once
#include <cstddef>
#include <cstdint>

// Opens a local file (host path) into pictures of width x height: the player,
// or null with a reason (NUL-terminated, at most why_size bytes) in why. With
// max_pixels > 0 the decoders refuse pictures of more pixels (0: any size).
using MovieOpenFn = void* (*)(const char* host_path, int width, int height, int64_t max_pixels, char* why,
                              size_t why_size);
using MovieCloseFn = void (*)(void* player);
using MovieHasSoundFn = int (*)(const void* player);
// The picture due at ms (null before the first); *changed = 1 when it differs
// from the last call's.
using MovieFrameAtFn = const uint8_t* (*)(void* player, int64_t ms, int* changed, int wait);
using MovieTakeSoundFn = size_t (*)(void* player, int16_t* out, size_t frames, int wait);
// The sound will not be taken (nothing can play it): the player stops
// decoding it and ends with its pictures.
using MovieDropSoundFn = void (*)(void* player);
using MovieSoundFinishedFn = int (*)(void* player);
using MovieEndedFn = int (*)(void* player, int64_t ms);
using MovieDurationFn = int64_t (*)(const void* player);

enum MovieEntry : size_t {
  kMvOpen,
  kMvClose,
  kMvHasSound,
  kMvFrameAt,
  kMvTakeSound,
  kMvDropSound,
  kMvSoundFinished,
  kMvEnded,
  kMvDuration,
  kMvEntryCount
};

inline constexpr const char* kMovieEntryNames[kMvEntryCount] = {
    "tvmovie_open",       "tvmovie_close",          "tvmovie_has_sound", "tvmovie_frame_at", "tvmovie_take_sound",
    "tvmovie_drop_sound", "tvmovie_sound_finished", "tvmovie_ended",     "tvmovie_duration"};

// The shared object that holds the library (beside the executable).
inline constexpr char kMovieModuleFile[] = "talven-movie.so";
