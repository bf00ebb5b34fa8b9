// A bare SDL2 program for the start-up comparison: it makes a window titled "Korvane" for Vulkan,
// shows it, and waits for events until it is closed or signalled.
#include <SDL2/SDL.h>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("Korvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600,
                                        SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
  if (window == nullptr) return 1;
  SDL_Event event;
  while (SDL_WaitEvent(&event) == 1 && event.type != SDL_QUIT) {
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
