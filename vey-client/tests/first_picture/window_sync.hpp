#pragma once
// Waiting for the X server: kept apart because Xlib's macros break the GPU layer's headers.
struct SDL_Window;

namespace vey_client::first_picture {

// Returns once the X server has handled every request the window's connection sent (the driver's
// image puts included); does nothing for a window not on X11.
void sync_with_x_server(SDL_Window* window);

}  // namespace vey_client::first_picture
