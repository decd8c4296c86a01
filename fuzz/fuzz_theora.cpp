// The Theora path: any file image handed to the movie library as a started movie
// is, then frames decoded forwards and backwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/siblings.h"
#include "media/media.h"
#include "media/movie_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  if (!SysLoadSibling(kLibTheora, nullptr, nullptr)) return 0;
  auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!copy) return 0;
  if (size) std::memcpy(copy, data, size);
  if (MovieTheoraStartBytes(copy, static_cast<uint32_t>(size)) == 0) {
    for (uint32_t frame : {0u, 1u, 5u, 2u, 40u}) {
      gMovie.theora.frame = frame;
      MovieTheoraFrame(nullptr);
    }
  }
  MovieTheoraClose();
  return 0;
}
