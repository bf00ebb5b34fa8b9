/*
 * Finds the X11 connection behind an SDL window and blocks on it with XSync, leaving queued events
 * in place.
 */
#include "vey-client/tests/first_picture/window_sync.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace vey_client::first_picture {

void sync_with_x_server(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads this version to learn the struct's layout, so it must be set before the query.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) XSync(info.info.x11.display, False);
}

}  // namespace vey_client::first_picture
