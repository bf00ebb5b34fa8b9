#pragma once
// The client's owning handle on an open scene, and what the renderer reads of it each frame: the
// row counts, the instance counts by kind, the class effect values and the rows waiting to be
// uploaded. Dropping the handle closes the scene and releases its GPU tables.
//
//   SceneHandle scene(VEY_TRY(Scene::open(context, field, kind_named, renderer::scene_parts())));
//   VEY_TRY(scene::apply(scene, context, tick, fraction, changes));   // the scene.hpp helper
//   renderer.upload(context, encoder, kernels, plan);   // takes the rows only once the kernels exist
//
// A handle made without a scene carries only its figures (the frame's tests set them by hand).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/scene_rows.hpp"

namespace vey_render::scene {

using KindId = std::uint32_t;

using PlacedRow = vey_shader_common::PlacedRow;

// Rows changed since the cull pass last took them, by row index; a later change of a row replaces
// the earlier one.
struct PendingRows {
  std::map<std::uint32_t, vey_shader_common::ShipRow> ships;
  std::map<std::uint32_t, PlacedRow> placed;
  [[nodiscard]] bool empty() const { return ships.empty() && placed.empty(); }
  // Takes back the rows an upload left in `left`; a row changed since keeps its newer value.
  void give_back(PendingRows& left) {
    ships.merge(left.ships);
    placed.merge(left.placed);
  }
};

// How many instances of a kind a scene holds.
struct InstanceCount {
  KindId kind = 0;
  std::uint32_t count = 0;
  friend bool operator==(const InstanceCount&, const InstanceCount&) = default;
};

class Scene;

class SceneHandle {
 public:
  SceneHandle();
  explicit SceneHandle(Scene scene);
  SceneHandle(SceneHandle&&) noexcept;
  SceneHandle& operator=(SceneHandle&&) noexcept;
  ~SceneHandle();

  // The figures below as the scene's rows and its parts now give them.
  void refresh();

  [[nodiscard]] Scene* scene() { return scene_.get(); }
  [[nodiscard]] const Scene* scene() const { return scene_.get(); }
  // A copy of the ship's row while the ship is moving; none without a scene.
  [[nodiscard]] std::optional<vey_shader_common::ShipRow> ship_row(vey_protocol::ShipId ship) const;

  std::uint64_t ship_rows = 0;
  std::uint64_t placed_rows = 0;
  std::uint64_t live_ships = 0;  // ship rows that hold a ship
  // Counts the batches of changes and the new overlays the scene took: its picture may differ
  // after each, with the same view and render time.
  std::uint64_t changes = 0;
  // Filled by the scene's parts (part.hpp): the missile mirror's rows and instances, the effects'
  // class values.
  std::uint64_t missile_rows = 0;
  std::uint64_t firing_rows = 0;
  std::vector<InstanceCount> instances;          // the scene's ships and placed objects
  std::vector<InstanceCount> missile_instances;  // the missile mirror's, chained after them
  std::array<float, 16> class_values{};          // the effect value per class id; 0 for a class without one
  std::vector<KindId> rock_kinds;                // by the field's rock index
  // Rows changed since the cull pass last took them; `Scene::apply` fills them.
  PendingRows pending;

 private:
  std::unique_ptr<Scene> scene_;
};

}  // namespace vey_render::scene
