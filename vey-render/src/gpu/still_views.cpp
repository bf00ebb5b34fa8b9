/*
 * Gives a key for a frame's views that stays the same while their picture stands still, and none
 * while it may change. Each call compares the views' inputs with those stored by the last one; a
 * difference raises the epoch, and a difference or movement restarts the settling time.
 */
#include "vey-render/src/gpu/still_views.hpp"

#include <algorithm>

#include "vey-render/src/scene/handle.hpp"

namespace vey_render::gpu {
namespace {

StillViews::Inputs inputs_of(const pass::ViewRequest& view) {
  return StillViews::Inputs{.pose = view.pose,
                            .near = view.near,
                            .view = view.view,
                            .scene = view.scene,
                            .scene_changes = view.scene->changes,
                            .quality = *view.quality,
                            .tuning = *view.tuning,
                            .origin = view.origin,
                            .size = view.size};
}

// Ships and missiles move with the render time alone, and so do the effects, marks and smoke that
// follow them.
bool moves(const scene::SceneHandle& scene) {
  return scene.live_ships > 0 ||
         std::ranges::any_of(scene.missile_instances, [](const scene::InstanceCount& c) { return c.count > 0; });
}

}  // namespace

std::optional<std::uint64_t> StillViews::key(std::span<const pass::ViewRequest> views,
                                             std::optional<std::uint64_t> renderer, Instant now) {
  if (views.empty()) {
    // Forgetting the inputs makes the next frame with views count as changed.
    inputs_.clear();
    since_.reset();
    return 0;
  }
  // An absent renderer state never counts as the same, even if it was absent before.
  bool same = renderer && renderer == renderer_ && inputs_.size() == views.size();
  for (std::size_t i = 0; same && i < views.size(); ++i) same = inputs_[i] == inputs_of(views[i]);
  if (!same) {
    ++epoch_;
    renderer_ = renderer;
    inputs_.clear();
    for (const pass::ViewRequest& view : views) inputs_.push_back(inputs_of(view));
  }
  if (!same || std::ranges::any_of(views, [](const pass::ViewRequest& v) { return moves(*v.scene); }) || !since_) {
    since_ = now;
    return std::nullopt;
  }
  if (now - *since_ < kSettle) return std::nullopt;
  // Differs from the 0 of a frame without views, as the first frame with views raised it.
  return epoch_;
}

}  // namespace vey_render::gpu
