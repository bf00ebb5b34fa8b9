#include "vey-render/src/smoke/sprites/source.hpp"

namespace vey_render::smoke::sprites {

// FIXME: the scene's trails do not keep their pool's buffers yet; until they do, no scene has a
// live ring and the sprites record nothing for it.
std::optional<RingSource> ring_source(const scene::SceneHandle&) { return std::nullopt; }

std::uint32_t live_rings(const scene::SceneHandle& scene) {
  const auto source = ring_source(scene);
  return source ? source->live : 0;
}

}  // namespace vey_render::smoke::sprites
