#pragma once
// The parts every match scene opens with, named here above the features so that the scene below
// them holds them without knowing them:
//
//   auto scene = VEY_TRY(scene::Scene::open(context, field, kind_named, renderer::scene_parts()));
//
// In the order they open, take each change and settle, which is the order their refusals are
// reported in: the missile mirror, the effect rings, the trails and the kept overlays.
#include <span>

#include "vey-render/src/scene/part.hpp"

namespace vey_render::renderer {

[[nodiscard]] std::span<const scene::OpenPart> scene_parts();

}  // namespace vey_render::renderer
