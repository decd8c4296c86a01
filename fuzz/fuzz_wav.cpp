// The WAV reader: any file image, parsed and converted as a sound load does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SndWavData w;
  if (SndParseWav(data, size, &w) == 0) {
    // Touch every byte handed out: a bound that is off shows here.
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < w.pcm_size; ++i) sum = sum + w.pcm[i];
  }
  std::free(w.converted);
  return 0;
}
