#include "vey-render/src/overlay/kept/scene_overlays.hpp"

#include "vey-common/src/error/try.hpp"

namespace vey_render::overlay {

std::expected<std::unique_ptr<scene::ScenePart>, memory::OutOfBudget> SceneOverlays::make_part(
    const pass::ContextView& /*context*/) {
  return std::make_unique<SceneOverlays>();
}

std::expected<bool, memory::OutOfBudget> SceneOverlays::set_overlays(const pass::ContextView& context,
                                                                     const Overlays& overlays) {
  // Kept ones are only ever kept with their class tables, so equal ones need nothing.
  if (kept_ && overlays_ == overlays) return false;
  if (!kept_ || !overlays_ || !same_class_marks(overlays_->class_marks, overlays.class_marks)) {
    kept_ = VEY_TRY(KeptOverlays::make(context, overlays));
  }
  overlays_ = overlays;
  return true;
}

}  // namespace vey_render::overlay
