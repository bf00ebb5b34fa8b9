#pragma once
// The clip frame's view of an open scene: a ship's row through the scene's map of ship ids, and
// the model kinds of its ship and placed rows.
//
//   const SceneClip clip_scene(handle);
//   const auto frame = view::ClipFrame::of(clip, pose.orbiting, pose.distance_m, near, clip_scene, groups);
//
// A handle without a scene has no rows: nothing resolves. Borrows the handle for its life.
#include "vey-render/src/scene/handle.hpp"
#include "vey-render/src/view/clip.hpp"

namespace vey_render::scene {

class SceneClip final : public view::ClipScene {
 public:
  explicit SceneClip(const SceneHandle& handle) : handle_(handle) {}

  // The handle's ship rows, capped at 2^32 − 1.
  [[nodiscard]] std::uint32_t ship_rows() const override;
  [[nodiscard]] std::optional<std::uint32_t> ship_row(std::uint64_t ship) const override;
  // The kind of a ship row's kind word; none for a free row or one without a model.
  [[nodiscard]] std::optional<view::KindId> ship_kind(std::uint32_t row) const override;
  [[nodiscard]] std::optional<view::KindId> placed_kind(std::uint32_t index) const override;

 private:
  const SceneHandle& handle_;
};

}  // namespace vey_render::scene
