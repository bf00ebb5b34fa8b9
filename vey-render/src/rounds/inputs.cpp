/*
 * Gathers the buffers for one view's rounds draw from the scene, its missile mirror, the cull pass
 * and the mesh pass, without copying them.
 */
#include "vey-render/src/rounds/inputs.hpp"

#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/scene/scene.hpp"

namespace vey_render::rounds {

std::optional<RoundsFrame> rounds_frame(const scene::SceneHandle& handle, const vk::Buffer& view,
                                        const vk::Buffer& round_params, const cull::CullPass& cull,
                                        const mesh::MeshPass& mesh, bool culled) {
  const scene::Scene* scene = handle.scene();
  if (!scene) return std::nullopt;
  const auto& mirror = scene->part<missiles::Mirror>();
  // The frame holds references, so the scene and both passes must outlive its use. When `culled`
  // is false the pose count is 0, which makes `RoundsPass::draw` return early.
  return RoundsFrame{view,
                     round_params,
                     mirror.firing_table().get(),
                     mirror.round_latches().get(),
                     cull.poses().get(),
                     scene->ship_table().get(),
                     mesh.kind_buffers().effects.get(),
                     handle.firing_rows,
                     culled ? handle.ship_rows : 0};
}

}  // namespace vey_render::rounds
