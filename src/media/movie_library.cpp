// The engine's side of the window-movie library: each call goes through the
// entry the sibling table bound when the library loaded. A player exists only
// while the library is loaded (it stays loaded once a movie opened), so every
// call but the opening one finds its entry.
#include <algorithm>

#include "common/movie_library.h"
#include "core/siblings.h"
#include "media/movie_player.h"

namespace {
template <typename F>
F Entry(MovieEntry e) {
  return reinterpret_cast<F>(gMovieEntries[e]);
}
void* Handle(const MoviePlayer* p) { return const_cast<MoviePlayer*>(p); }
}  // namespace

bool MoviePlayerLibraryLoad() {
  if (gSiblings[kLibMovie].loaded) return true;
  if (!SysLoadSibling(kLibMovie, nullptr, nullptr)) return false;
  if (std::all_of(gMovieEntries, gMovieEntries + kMovieEntryCount, [](void* e) { return e != nullptr; })) return true;
  SysFreeSibling(kLibMovie);
  return false;
}

MoviePlayer* MoviePlayerOpen(const std::string& host_path, int width, int height, std::string* why,
                             int64_t max_pixels) {
  if (!MoviePlayerLibraryLoad()) {
    if (why) *why = "no movie library";
    return nullptr;
  }
  char reason[128] = "";
  void* p = Entry<MovieOpenFn>(kMvOpen)(host_path.c_str(), width, height, max_pixels, reason, sizeof reason);
  if (!p && why) *why = reason;
  return static_cast<MoviePlayer*>(p);
}

void MoviePlayerClose(MoviePlayer* player) {
  if (player) Entry<MovieCloseFn>(kMvClose)(player);
}

bool MoviePlayerHasSound(const MoviePlayer* player) {
  return player && Entry<MovieHasSoundFn>(kMvHasSound)(Handle(player)) != 0;
}

const uint8_t* MoviePlayerFrameAt(MoviePlayer* player, int64_t ms, bool* changed, bool wait) {
  if (changed) *changed = false;
  if (!player) return nullptr;
  int c = 0;
  const uint8_t* picture = Entry<MovieFrameAtFn>(kMvFrameAt)(player, ms, &c, wait ? 1 : 0);
  if (changed) *changed = c != 0;
  return picture;
}

size_t MoviePlayerTakeSound(MoviePlayer* player, int16_t* out, size_t frames, bool wait) {
  return player ? Entry<MovieTakeSoundFn>(kMvTakeSound)(player, out, frames, wait ? 1 : 0) : 0;
}

void MoviePlayerDropSound(MoviePlayer* player) {
  if (player) Entry<MovieDropSoundFn>(kMvDropSound)(player);
}

bool MoviePlayerSoundFinished(MoviePlayer* player) {
  return !player || Entry<MovieSoundFinishedFn>(kMvSoundFinished)(player) != 0;
}

bool MoviePlayerEnded(MoviePlayer* player, int64_t ms) {
  return !player || Entry<MovieEndedFn>(kMvEnded)(player, ms) != 0;
}

int64_t MoviePlayerDuration(const MoviePlayer* player) {
  return player ? Entry<MovieDurationFn>(kMvDuration)(Handle(player)) : 0;
}
