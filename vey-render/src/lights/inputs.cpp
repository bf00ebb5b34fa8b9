/*
 * Gathers the buffers that the light kernels read from three owners: the scene's parts, the cull
 * pass and the mesh pass's kind tables.
 */
#include "vey-render/src/lights/inputs.hpp"

#include "vey-render/src/effects/scene/scene_effects.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/scene/scene.hpp"

namespace vey_render::lights {

std::optional<LightsScene> lights_scene(const scene::SceneHandle& handle, const cull::CullPass& cull,
                                        const mesh::MeshPass& mesh) {
  const scene::Scene* scene = handle.scene();
  // Tested before any part is looked up, since the scene pointer is dereferenced from here on. The
  // caller records the empty chain instead.
  if (!scene) return std::nullopt;
  const auto& mirror = scene->part<missiles::Mirror>();
  const auto& effects = scene->part<effects::scene::SceneEffects>();
  const auto& kinds = mesh.kind_buffers();
  // The values are matched by position, so their order has to follow the members of `LightsScene`.
  return LightsScene{scene->ship_table().get(),
                     cull.poses().get(),
                     mirror.missile_table().get(),
                     mirror.chain_table().get(),
                     mirror.firing_table().get(),
                     mirror.round_latches().get(),
                     effects.beam_ring().get(),
                     effects.blast_ring().get(),
                     cull.decisions().get(),
                     kinds.kinds.get(),
                     kinds.effects.get()};
}

}  // namespace vey_render::lights
