// The random generator's seeding (at start-up) and its state.
#include <cstdlib>
#include <ctime>

#include "script/script.h"

MtState gMt{};

void SysSeedRandom(uint32_t seed) {
  gMt.mt[0] = seed;
  for (int i = 1; i < kMtStateWords; ++i)
    gMt.mt[i] = 1812433253u * (gMt.mt[i - 1] ^ (gMt.mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
  gMt.index = kMtStateWords;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}
