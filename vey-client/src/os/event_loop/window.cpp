#include "vey-client/src/os/event_loop/window.hpp"

#include <SDL2/SDL_vulkan.h>

#include <cstdint>

#include "vey-common/src/logging/log.hpp"

namespace vey_client::os::event_loop {

namespace {
VEY_LOG_TARGET("vey_client::os");
}  // namespace

Window::~Window() {
  // After SDL_Quit the window is gone with the video subsystem.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_DestroyWindow(window_);
}

void Window::set_visible(bool visible) {
  if (visible) {
    SDL_ShowWindow(window_);
    // Without a window manager the window keeps its size whatever mode was asked, so the layer's
    // own flags are what the log can tell about the full screen.
    VEY_INFO(kWindowShown, "flags"_f = std::uint64_t{SDL_GetWindowFlags(window_)});
  } else {
    SDL_HideWindow(window_);
  }
}

bool Window::is_visible() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }

void Window::focus() { SDL_RaiseWindow(window_); }

void Window::request_user_attention() { static_cast<void>(SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY)); }

window_event::Resized Window::inner_size() const {
  int width = 0;
  int height = 0;
  SDL_Vulkan_GetDrawableSize(window_, &width, &height);
  return {static_cast<std::uint32_t>(width < 0 ? 0 : width), static_cast<std::uint32_t>(height < 0 ? 0 : height)};
}

int Window::refresh_rate() const {
  const int display = SDL_GetWindowDisplayIndex(window_);
  SDL_DisplayMode mode{};
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

double Window::scale_factor() const {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  const auto pixels = inner_size();
  if (width <= 0 || pixels.width == 0) return 1.0;
  return static_cast<double>(pixels.width) / static_cast<double>(width);
}

}  // namespace vey_client::os::event_loop
