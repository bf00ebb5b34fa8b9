/*
 * Names the makers of the four parts; a further part needs an entry here and a larger array count.
 */
#include "vey-render/src/renderer/scene_parts.hpp"

#include <array>

#include "vey-render/src/effects/scene/scene_effects.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/overlay/kept/scene_overlays.hpp"
#include "vey-render/src/smoke/trails/scene_trails.hpp"

namespace vey_render::renderer {

std::span<const scene::OpenPart> scene_parts() {
  // Static because the returned span only points at this array, which must outlive the call.
  static const std::array<scene::OpenPart, 4> kParts{
      &missiles::Mirror::open_part, &effects::scene::SceneEffects::make_part, &smoke::trails::SceneTrails::make_part,
      &overlay::SceneOverlays::make_part};
  return kParts;
}

}  // namespace vey_render::renderer
