#pragma once
// Acquiring the surface texture of a frame, repairing the surface when the window system asks.
//
//   auto got = acquire(surface, instance, context, window, remake_surface);
//   if (auto* skip = std::get_if<Skipped>(&got)) return Frame{*skip};       // retry or not
//   if (auto* lost = std::get_if<SurfaceRepairFailed>(&got)) return fail(*lost);
//   auto& texture = std::get<Acquired>(got).texture;
//
// | surface state   | action                                                  | result                        |
// |-----------------|---------------------------------------------------------|-------------------------------|
// | good            | take the texture                                        | Acquired, not suboptimal      |
// | suboptimal      | take the texture                                        | Acquired, suboptimal          |
// | timeout         | nothing                                                 | Skipped, retry                |
// | occluded        | nothing                                                 | Skipped, no retry             |
// | outdated        | configure again (both sides non-zero)                   | Skipped, retry                |
// | lost            | make a new surface for the window, configure it         | Skipped, retry; or the repair |
// |                 | (both sides non-zero)                                   | failure with the API's text   |
// | any other state | nothing (a lost device or exhausted memory is already   | Skipped, retry                |
// |                 | in the failure slot, so the next frame ends the run)    |                               |
//
// Main thread only; waits inside the GPU layer for a free image.
#include <expected>
#include <functional>
#include <string>
#include <variant>

#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/gpu/context.hpp"
#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/vk/surface.hpp"

struct SDL_Window;

namespace vey_render::gpu {

// The frame was not drawn. `retry` is false when there is nothing to draw into (an occluded
// surface or a window with a zero side), so the client waits for the window to change.
struct Skipped {
  bool retry = true;
  friend bool operator==(const Skipped&, const Skipped&) = default;
};

struct Acquired {
  vk::SurfaceTexture texture;
  bool suboptimal = false;
};

// The surface was lost and a new one could not be made for the window.
struct SurfaceRepairFailed {
  std::string error;  // the GPU layer's text of the failed creation
  friend bool operator==(const SurfaceRepairFailed&, const SurfaceRepairFailed&) = default;
};
inline auto describe(const SurfaceRepairFailed& e) {
  using namespace vey_common::error::describing;
  return record("SurfaceRepairFailed", field("error", e.error));
}

// Makes a surface for the window (the layer's `Surface::create`; tests put a failing one here).
using SurfaceMaker = std::function<std::expected<vk::Surface, vk::SetupError>(const vk::Instance&, SDL_Window*)>;

[[nodiscard]] SurfaceMaker default_surface_maker();

// Acquires the next texture of `surface`, replacing `surface` when it was lost and a new one was made.
[[nodiscard]] std::variant<Acquired, Skipped, SurfaceRepairFailed> acquire(vk::Surface& surface,
                                                                           const vk::Instance& instance,
                                                                           const Context& context, SDL_Window* window,
                                                                           const SurfaceMaker& make_surface);

}  // namespace vey_render::gpu
