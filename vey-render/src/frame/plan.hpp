#pragma once
// Which of the frame's requests have pixels, where they land in the render targets, and which
// scenes the frame shows.
//
//   FramePlan plan = frame::plan(renderer, requests, {1280, 720});
//   plan.views[i]            // none when request i has no pixels at the targets' scale
//   plan.scenes[0].time      // the latest render time among the scene's requests, drawn or not
//
// Planning never fails and keeps nothing between frames.
#include <span>

#include "vey-render/src/pass/request.hpp"
#include "vey-render/src/pass/targets.hpp"

namespace vey_render::renderer {
class Renderer;
}

namespace vey_render::frame {

using pass::FramePlan;
using pass::Size;
using pass::ViewRequest;

// What the plan reads of the renderer: the RenderScale level the targets were built with and
// their size.
struct TargetShape {
  std::uint32_t level = 0;
  Size size;
};

[[nodiscard]] FramePlan plan(const renderer::Renderer& renderer, std::span<const ViewRequest> requests, Size surface);
[[nodiscard]] FramePlan plan(TargetShape targets, std::span<const ViewRequest> requests, Size surface);

// round(x) half away from zero, as unsigned 32-bit with saturation (negative or NaN: 0).
[[nodiscard]] std::uint32_t round_to_pixel(float x);

}  // namespace vey_render::frame
