// The Theora path: any file image handed to the movie library as a started movie
// is, then frames decoded forwards and backwards.
//
// Its custom mutator seals the Ogg pages again after each mutation (ogg_pages.h),
// and movies of frames over 64 x 64 run only from inputs marked huge.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/siblings.h"
#include "fuzz_support.h"
#include "ogg_pages.h"
#include "media/media.h"
#include "media/movie_internal.h"

namespace {
// Whether a Theora identification header in the input declares a frame of
// more than 64 x 64 pixels (its macroblock counts, 16-bit big-endian, follow
// the version). Such movies are legal up to 8192 a side, but decoding one on
// every input would slow the run a hundredfold: only inputs marked huge keep them.
bool DeclaresLargeFrame(const uint8_t* data, size_t size) {
  static const uint8_t kMagic[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
  for (size_t at = 0; at + 14 <= size; ++at) {
    // The first byte alone first: a comparison call at every offset is one the
    // fuzzer records, and took a tenth of the harness's time.
    if (data[at] != kMagic[0] || std::memcmp(data + at, kMagic, sizeof kMagic) != 0) continue;
    const uint32_t mb_w = uint32_t{data[at + 10]} << 8 | data[at + 11];
    const uint32_t mb_h = uint32_t{data[at + 12]} << 8 | data[at + 13];
    if (mb_w * mb_h > 16) return true;
  }
  return false;
}
}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int) {
  return fuzz::MutateOggPages(data, size, max_size);
}

// The movie library is a shared object of its own: loaded before the first
// input, so that libFuzzer sees its coverage from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SysLoadSibling(kLibTheora, nullptr, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  if (!fuzz::TakeHugeMark(&data, &size) && DeclaresLargeFrame(data, size)) return 0;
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
