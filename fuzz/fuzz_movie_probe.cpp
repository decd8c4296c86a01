// The window-movie path in front of FFmpeg: the input is a movie file, kept
// in a scratch folder of its own (fuzz_support.h). The file-kind probe reads
// its first bytes; the player opens it through the container and codec lists
// (only a local file, only the formats and codecs named there), and when it
// opens, the first pictures and some sound are decoded into a 16 x 12
// rectangle, the decoder waited for, as a window movie shows them. Inputs of
// odd length play as with no sound output: the sound is dropped while the
// reader runs.
//
// Pictures over 512 x 512 pixels are refused by the decoders (as a damaged
// picture is) unless the input is marked huge: a mutated header declares
// sizes up to 16383 a side, legal, and decoding such a picture (its frames
// zeroed, hundreds of megabytes) took a quarter of a second, so that the
// lineage of one such input held a whole run to under a quarter of its speed.
// The limit is FFmpeg's, which also bounds a decoder's working buffers: an
// MPEG-1 decoder needs 53,760 for a picture of 64 x 48 or less, so that a
// limit of 128 x 128 would have refused every MPEG picture of the corpus.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "media/movie_internal.h"
#include "media/movie_player.h"

namespace {
constexpr int64_t kSmallPicture = 512 * 512;
std::string gFile, gEnginePath;

void Setup() {
  fuzz::Headless();
  gFile = fuzz::ScratchFolder("movie") + "/movie.mpg";
  gEnginePath = PlatEnginePath(gFile);
}
}  // namespace

// The movie library is a shared object of its own: loaded before the first
// input, so that libFuzzer sees its coverage from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MoviePlayerLibraryLoad();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  // Marked entries keep pictures of any size, and carry the costly sound
  // codecs (AAC, Vorbis); the mark goes.
  const bool huge = fuzz::TakeHugeMark(&data, &size);
  {
    std::ofstream out(gFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const int kind = MovieProbeFile(gEnginePath);
  if (kind != 1 && kind != 2 && kind != 255) std::abort();
  std::string why;
  if (MoviePlayer* p = MoviePlayerOpen(gFile, 16, 12, &why, huge ? 0 : kSmallPicture)) {
    if (size & 1) MoviePlayerDropSound(p);
    bool changed = false;
    (void)MoviePlayerFrameAt(p, 0, &changed, true);
    int16_t sound[2 * 512];
    (void)MoviePlayerTakeSound(p, sound, 512, true);
    (void)MoviePlayerEnded(p, 200);
    (void)MoviePlayerDuration(p);
    MoviePlayerClose(p);
  }
  fuzz::DropBoxes();
  return 0;
}
