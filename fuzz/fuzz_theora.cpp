// The Theora path: any file image handed to the movie library as a started movie
// is, then frames decoded forwards and backwards.
//
// Ogg pages carry a checksum, so bytes changed at random are almost always
// dropped by the page reader before the decoder sees them. Under libFuzzer the
// custom mutator below mutates as usual and then sets the checksum of every
// whole page it finds again, so the mutations reach the headers and the frames.
#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/siblings.h"
#include "media/media.h"
#include "media/movie_internal.h"

// libFuzzer's own mutator; absent (null) when the corpus is only replayed.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {
// Sets the checksum of each complete page in data[0..size).
void SealPages(uint8_t* data, size_t size) {
  size_t at = 0;
  while (at + 27 <= size) {
    if (std::memcmp(data + at, "OggS", 4) != 0) {
      ++at;
      continue;
    }
    const size_t segments = data[at + 26];
    const size_t header = 27 + segments;
    if (at + header > size) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += data[at + 27 + i];
    if (at + header + body > size) {
      ++at;
      continue;
    }
    ogg_page page;
    page.header = data + at;
    page.header_len = static_cast<long>(header);
    page.body = data + at + header;
    page.body_len = static_cast<long>(body);
    ogg_page_checksum_set(&page);
    at += header + body;
  }
}
}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int) {
  if (!LLVMFuzzerMutate) return size;
  size = LLVMFuzzerMutate(data, size, max_size);
  SealPages(data, size);
  return size;
}

// The movie library is a shared object of its own: loaded before the first
// input, so that libFuzzer sees its coverage from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SysLoadSibling(kLibTheora, nullptr, nullptr);
  return 0;
}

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
