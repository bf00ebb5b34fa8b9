#pragma once
// The rounds pass's view of a scene, as the frame hands it over in the view's scene pass: the
// scene's firing table, round latches and ship table, the cull pass's poses of this view and the
// installed kinds' effect rows.
//
//   if (auto frame = rounds_frame(handle, view_uniform, round_params, cull, mesh, culled))
//     renderer.rounds().draw(device, pass, *frame);
//
// The cull pass keeps one set of poses, which each view's cull overwrites: without this view's
// own cull they belong to another view, so the frame has no ship poses then and draws nothing.
#include <optional>

#include "vey-render/src/cull/pass.hpp"
#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/src/rounds/pass.hpp"
#include "vey-render/src/scene/handle.hpp"

namespace vey_render::rounds {

// Empty for a handle without a scene.
[[nodiscard]] std::optional<RoundsFrame> rounds_frame(const scene::SceneHandle& handle, const vk::Buffer& view,
                                                      const vk::Buffer& round_params, const cull::CullPass& cull,
                                                      const mesh::MeshPass& mesh, bool culled);

}  // namespace vey_render::rounds
