// Preloaded into talven and the SDL peer by bench/desktop_compare.py: notes
// when the first picture reaches a shown window, by which path, and how many
// were presented. It stands between the program and SDL's two calls that put a
// window surface on the screen:
//   TV_PROBE_T0_NS   the launch time, CLOCK_MONOTONIC nanoseconds
//   TV_PROBE_OUT     the file it writes: "first_frame_ms X", "first_frame_cpu_ms C"
//                    (the process's processor time until then, which a loaded
//                    machine disturbs less than the wall time), "path
//                    texture|surface" at the first shown picture, "frames N" and "seconds S"
//                    (first to last picture) when the program ends, and
//                    "updates U" (the calls: a picture may be put on the
//                    screen in several pieces, calls less than 4 ms apart
//                    count as one picture)
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
long long gFrames = 0, gUpdates = 0;
double gFirst = -1, gLast = -1;  // seconds since launch

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  const char* t0 = std::getenv("TV_PROBE_T0_NS");
  const long long start = t0 ? std::atoll(t0) : 0;
  return (static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec) - static_cast<double>(start)) / 1e9;
}

void Write(const char* text) {
  const char* out = std::getenv("TV_PROBE_OUT");
  if (!out) return;
  if (FILE* f = std::fopen(out, "a")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

void Presented(SDL_Window* window) {
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) return;
  const double now = Now();
  ++gUpdates;
  if (gFrames > 0 && now - gLast < 0.004) {
    gLast = now;
    return;
  }
  if (gFrames++ == 0) {
    gFirst = now;
    timespec cpu;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    char line[160];
    std::snprintf(line, sizeof line, "first_frame_ms %.3f\nfirst_frame_cpu_ms %.3f\npath %s\n", now * 1000,
                  static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6,
                  SDL_GetRenderer(window) ? "texture" : "surface");
    Write(line);
  }
  gLast = now;
}

struct AtExit {
  ~AtExit() {
    char line[128];
    std::snprintf(line, sizeof line, "frames %lld\nupdates %lld\nseconds %.3f\n", gFrames, gUpdates,
                  gFrames > 1 ? gLast - gFirst : 0.0);
    Write(line);
  }
} gAtExit;
}  // namespace

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
  static auto real = reinterpret_cast<int (*)(SDL_Window*)>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"));
  const int r = real(window);
  Presented(window);
  return r;
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  static auto real =
      reinterpret_cast<int (*)(SDL_Window*, const SDL_Rect*, int)>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
  const int r = real(window, rects, count);
  Presented(window);
  return r;
}
