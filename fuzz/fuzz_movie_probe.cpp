// The window-movie path in front of FFmpeg: the input is a movie file, kept
// in a scratch folder of its own (fuzz_support.h). The file-kind probe reads
// its first bytes; the player opens it through the container and codec lists
// (only a local file, only the formats and codecs named there), and when it
// opens, the first pictures and some sound are decoded into a 16 x 12
// rectangle, the decoder waited for, as a window movie shows them. Inputs of
// odd length play as with no sound output: the sound is dropped while the
// reader runs.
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
std::string gFile;

void Setup() {
  fuzz::Headless();
  gFile = fuzz::ScratchFolder("movie") + "/movie.mpg";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  // Marked entries carry the costly sound codecs (AAC, Vorbis); the mark goes.
  fuzz::TakeHugeMark(&data, &size);
  {
    std::ofstream out(gFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const int kind = MovieProbeFile(PlatEnginePath(gFile));
  if (kind != 1 && kind != 2 && kind != 255) std::abort();
  std::string why;
  if (MoviePlayer* p = MoviePlayerOpen(gFile, 16, 12, &why)) {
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
