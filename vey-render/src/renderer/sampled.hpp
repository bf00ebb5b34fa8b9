#pragma once
// Every view state and sampler state the renderer and its UI sample, gathered from the tables and
// descriptions their own code makes them from, and the pairs of them its programs read together
// (a view by texel alone, where no sampler): what the helpers that compile ahead make and probe on
// their devices first (see pipeline/ahead.hpp), so that the frame's device finds the sampling
// functions of its views and samplers in the driver's cache.
//
//   pipeline::Ahead::start(node, jobs, device, {.helpers = n, .sampled = renderer::sampled()});
//
// A pure value; any thread.
#include "vey-render/src/vk/sampled.hpp"

namespace vey_render::renderer {

// Each state and pair once, in no particular order.
[[nodiscard]] vk::Sampled sampled();

}  // namespace vey_render::renderer
