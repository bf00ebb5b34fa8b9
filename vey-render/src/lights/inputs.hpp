#pragma once
// The lights pass's view of a scene, as the frame hands it over right after the view's cull: the
// scene's light sources, the cull pass's poses and decisions of that view, and the kind tables.
//
//   if (auto scene = lights_scene(handle, renderer.cull(), renderer.mesh())) pass.record(…, *scene, …);
//   else pass.record_empty(…);
//
// The cull pass keeps one set of poses and decisions, which each view's cull overwrites: they are
// this view's only between its "Cull" and the next view's, so the lights record in between.
#include <optional>

#include "vey-render/src/cull/pass.hpp"
#include "vey-render/src/lights/pass.hpp"
#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/src/scene/handle.hpp"

namespace vey_render::lights {

// Empty for a handle without a scene, which has no sources.
[[nodiscard]] std::optional<LightsScene> lights_scene(const scene::SceneHandle& handle, const cull::CullPass& cull,
                                                      const mesh::MeshPass& mesh);

}  // namespace vey_render::lights
