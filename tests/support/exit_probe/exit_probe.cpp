// exit_probe MODULE: ends while one of its threads holds the thread-local block
// of MODULE (a library it loads, tests/support/exit_probe/thread_word.cpp) at
// 16 bytes into a page, so that the leak check of a checked build runs over
// it. Prints "placed" once the block lies there; status 0, or 2 when the
// module cannot be loaded and 3 when no thread's block came to lie there.
// Carries the engine's sanitizer defaults, so that it ends as the engine would.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
using WordFn = void** (*)();

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kSpot = 16;  // where the block's start is misread
constexpr int kSmall = 512;

enum : int { kWaiting, kPlaced, kMissed };

// One thread: small blocks from this thread's allocator (the size the word's
// block takes) until the last one ends just before the spot, then the word.
// On the spot the thread stays, holding its blocks, until the process ends.
void Try(WordFn word, std::atomic<int>* result) {
  void* held[kSmall];
  int n = 0;
  while (n < kSmall) {
    held[n] = std::malloc(sizeof(void*));
    if (reinterpret_cast<uintptr_t>(held[n++]) % kPage == kPage - kSpot) break;
  }
  void** w = word();
  *w = held;
  if (reinterpret_cast<uintptr_t>(w) % kPage == kSpot) {
    *result = kPlaced;
    for (;;) pause();
  }
  for (int i = 0; i < n; ++i) std::free(held[i]);
  *result = kMissed;
}
}  // namespace

int main(int argc, char** argv) {
  void* module = argc > 1 ? dlopen(argv[1], RTLD_NOW) : nullptr;
  const auto word = module ? reinterpret_cast<WordFn>(dlsym(module, "ThreadWord")) : nullptr;
  if (!word) return 2;
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::atomic<int> result{kWaiting};
    std::thread t(Try, word, &result);
    while (result == kWaiting) usleep(100);
    if (result == kPlaced) {
      std::puts("placed");
      std::fflush(stdout);
      t.detach();
      return 0;
    }
    t.join();
  }
  return 3;
}
