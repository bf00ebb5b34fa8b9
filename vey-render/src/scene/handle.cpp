/*
 * Owns the scene and copies its figures onto the handle, at construction and again on each
 * refresh, so readers of the figures need no access to the scene.
 */
#include "vey-render/src/scene/handle.hpp"

#include <algorithm>

#include "vey-render/src/scene/scene.hpp"

namespace vey_render::scene {

// The special members are defined here because the header only declares Scene, and unique_ptr
// needs the complete type to delete it.
SceneHandle::SceneHandle() = default;
SceneHandle::SceneHandle(Scene scene) : scene_(std::make_unique<Scene>(std::move(scene))) { refresh(); }
SceneHandle::SceneHandle(SceneHandle&&) noexcept = default;
SceneHandle& SceneHandle::operator=(SceneHandle&&) noexcept = default;
SceneHandle::~SceneHandle() = default;

void SceneHandle::refresh() {
  // Without a scene the figures stay as they are, including those set by hand.
  if (!scene_) return;
  const SceneRows& rows = scene_->rows();
  ship_rows = rows.ship_rows().size();
  placed_rows = rows.placed_rows().size();
  live_ships = static_cast<std::uint64_t>(std::ranges::count_if(
      rows.ship_states(), [](const ShipState& state) { return state.state != RowState::Free; }));
  // Refilled in place: once the kinds are known this allocates nothing.
  instances.clear();
  for (const auto& [kind, count] : rows.kind_counts()) instances.push_back({kind, count});
  // Parts go last, so each is handed a handle that already carries the scene's own figures.
  for (const std::unique_ptr<ScenePart>& part : scene_->parts()) part->refresh(*this);
}

std::optional<vey_shader_common::ShipRow> SceneHandle::ship_row(vey_protocol::ShipId ship) const {
  if (!scene_) return std::nullopt;
  return scene_->ship_row(ship);
}

}  // namespace vey_render::scene
