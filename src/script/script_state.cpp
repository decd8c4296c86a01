// The random generator's seeding (at start-up) and its state.
#include <cstdlib>
#include <ctime>

#include "script/script.h"

std::mt19937 gRandom;

void SysSeedRandom(uint32_t seed) {
  gRandom.seed(seed);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}
