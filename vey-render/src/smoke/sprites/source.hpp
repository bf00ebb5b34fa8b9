#pragma once
// Where the sprites find a scene's trail pool: its rings, its joints and its live ring count.
#include <cstdint>
#include <optional>

#include "vey-render/src/scene/handle.hpp"
#include "vey-render/src/smoke/sprites/pass.hpp"

namespace vey_render::smoke::sprites {

// The pool of the handle's scene; none without a scene or while the scene keeps no pool.
[[nodiscard]] std::optional<RingSource> ring_source(const scene::SceneHandle& scene);
// The live ring count of the handle's scene, 0 without one.
[[nodiscard]] std::uint32_t live_rings(const scene::SceneHandle& scene);

}  // namespace vey_render::smoke::sprites
