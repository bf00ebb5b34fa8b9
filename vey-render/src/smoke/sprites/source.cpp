/*
 * Finds a scene's trail buffers and live ring count for the sprites, without copying any buffer.
 */
#include "vey-render/src/smoke/sprites/source.hpp"

#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/smoke/trails/scene_trails.hpp"

namespace vey_render::smoke::sprites {

std::optional<RingSource> ring_source(const scene::SceneHandle& handle) {
  const scene::Scene* scene = handle.scene();
  if (scene == nullptr) return std::nullopt;
  const auto& trails = scene->part<smoke::trails::SceneTrails>();
  const trails::Pool& pool = trails.pool().read();
  // Both buffers are held by reference, so the result must not outlive the pool; the count is a
  // snapshot.
  return RingSource{pool.rings.get(), pool.joints.get(), trails.live_rings()};
}

std::uint32_t live_rings(const scene::SceneHandle& scene) {
  const auto source = ring_source(scene);
  return source ? source->live : 0;
}

}  // namespace vey_render::smoke::sprites
