// The plain SDL2 program the desktop comparison (bench/desktop_compare.py) runs
// beside talven:
//   sdl_peer init                 initialises SDL (events) and quits
//   sdl_peer window [W H]         opens a W x H window (640 x 480) and presents
//                                 its surface 60 times a second, black, until
//                                 it is closed or sent SIGTERM or SIGINT
// It uses SDL's defaults throughout, so the hint variables of the environment
// (SDL_FRAMEBUFFER_ACCELERATION ...) choose its presentation path.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "init") == 0) {
    if (SDL_Init(SDL_INIT_EVENTS) != 0) return 1;
    SDL_Quit();
    return 0;
  }
  if (argc < 2 || std::strcmp(argv[1], "window") != 0) {
    SDL_Log("usage: sdl_peer init | window [WIDTH HEIGHT]");
    return 2;
  }
  const int width = argc >= 4 ? std::atoi(argv[2]) : 640, height = argc >= 4 ? std::atoi(argv[3]) : 480;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("sdl_peer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
  if (!window) return 1;
  const Uint64 period = SDL_GetPerformanceFrequency() / 60;
  Uint64 next = SDL_GetPerformanceCounter();
  for (bool running = true; running;) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) running = false;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return 1;
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(window);
    next += period;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (next > now) SDL_Delay(static_cast<Uint32>((next - now) * 1000 / SDL_GetPerformanceFrequency()));
    else next = now;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
