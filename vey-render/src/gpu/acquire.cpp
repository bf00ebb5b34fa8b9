/*
 * Makes a single attempt at the surface's texture and turns its status into the frame's result. A
 * repair does not try again here: it skips the frame with retry set, so a later call meets the
 * repaired surface.
 */
#include "vey-render/src/gpu/acquire.hpp"

namespace vey_render::gpu {

SurfaceMaker default_surface_maker() {
  return [](const vk::Instance& instance, SDL_Window* window) { return vk::Surface::create(instance, window); };
}

std::variant<Acquired, Skipped, SurfaceRepairFailed> acquire(vk::Surface& surface, const vk::Instance& instance,
                                                             const Context& context, SDL_Window* window,
                                                             const SurfaceMaker& make_surface) {
  auto got = surface.acquire();
  switch (got.status) {
    case vk::AcquireStatus::Good:
    case vk::AcquireStatus::Suboptimal:
      // The status alone does not prove a texture is there; this check keeps the dereference below
      // valid.
      if (!got.texture) return Skipped{true};
      return Acquired{std::move(*got.texture), got.status == vk::AcquireStatus::Suboptimal};
    case vk::AcquireStatus::Occluded:
      return Skipped{false};
    case vk::AcquireStatus::Outdated:
      if (context.has_area()) surface.configure(context.device, context.config);
      return Skipped{true};
    case vk::AcquireStatus::Lost: {
      auto made = make_surface(instance, window);
      // Returning before the assignment leaves the caller's `surface` as it was, still the lost
      // one.
      if (!made) return SurfaceRepairFailed{vk::display(made.error())};
      // The old surface and its swapchain go before the new one is configured: a window takes one
      // swapchain at a time.
      surface = std::move(*made);
      if (context.has_area()) surface.configure(context.device, context.config);
      return Skipped{true};
    }
    case vk::AcquireStatus::Timeout:
    case vk::AcquireStatus::Failed:
      break;
  }
  return Skipped{true};
}

}  // namespace vey_render::gpu
