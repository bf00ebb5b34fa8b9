#pragma once
// One open match scene on the GPU: the CPU rows of its ships and placed objects (`SceneRows`),
// the "ship table" and "placed table" that hold them on the GPU, and the parts its features
// registered (the missile mirror, the effects with the ship slots freed and not yet taken, the
// trails, the kept overlays), which it holds without knowing them (part.hpp).
//
//   auto scene = VEY_TRY(Scene::open(context, field, kind_named, renderer::scene_parts()));
//   PendingRows pending;                                              // kept by the scene's handle
//   VEY_TRY(scene.apply(context, tick, fraction, changes, pending, installed, tables));   // once a frame
//   scene.ship_row(ship)                                              // a moving ship's row
//   scene.part<missiles::Mirror>()                                    // a feature's part
//
// Changed rows wait in the pending rows until the cull pass uploads them; only two things empty
// them: the hand-over to the cull kernels once those exist, and a table that `apply` re-created
// with every row in it (its pending uploads are then stale). Main thread only.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vey-asset/src/field.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-render/src/assets/assets.hpp"
#include "vey-render/src/gpu_tables/tables.hpp"
#include "vey-render/src/scene/handle.hpp"
#include "vey-render/src/scene/open_error.hpp"
#include "vey-render/src/scene/part.hpp"
#include "vey-render/src/scene/records/rows.hpp"

namespace vey_render::scene {

// The installed model kind of an asset name, if any.
using KindNamed = std::function<std::optional<KindId>(const vey_protocol::AssetName&)>;

class Scene {
 public:
  // Opens a scene for the field (none: no placed rows): the rock kinds by name in the field's
  // order (the first without a kind fails with RockKindMissing), one placed row per rock, both
  // tables padded to a power of two, then each of `parts` in order. A refusal fails with
  // OutOfBudget and releases what was made.
  [[nodiscard]] static std::expected<Scene, OpenSceneError> open(const pass::ContextView& context,
                                                                 const vey_asset::field::FieldLayout* field,
                                                                 const KindNamed& kind_named,
                                                                 std::span<const OpenPart> parts);

  // Drains `changes` in order into the parts and the rows (the parts first, in their order, for
  // each change), then grows the tables and settles the parts. `installed` and `tables` are the
  // installed model kinds (by KindId) and their kind tables, which the parts read. Every step
  // runs; the first refusal is returned, in the order ship table, placed table, then each part's.
  // A refused table keeps its size: its changed rows still wait in `pending`, and a later growth
  // writes the whole table.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> apply(const pass::ContextView& context, std::uint32_t tick,
                                                               float fraction, SceneChanges& changes,
                                                               PendingRows& pending,
                                                               std::span<const assets::Installed> installed,
                                                               const assets::KindTables& tables);

  // The scene's (kind, count) pairs, then each part's.
  [[nodiscard]] std::vector<InstanceCount> instance_counts() const;

  [[nodiscard]] std::optional<std::uint32_t> owner_number(PlayerId player) const { return rows_.owner_number(player); }
  // A copy of the ship's row while the ship is moving.
  [[nodiscard]] std::optional<ShipRow> ship_row(ShipId ship) const;

  [[nodiscard]] const SceneRows& rows() const { return rows_; }
  [[nodiscard]] const gpu_tables::Table& ship_table() const { return ship_table_; }
  [[nodiscard]] const gpu_tables::Table& placed_table() const { return placed_table_; }
  [[nodiscard]] std::span<const std::unique_ptr<ScenePart>> parts() const { return parts_; }

  // The part of type `Part` the scene was opened with, if any.
  template <class Part>
  [[nodiscard]] Part* find_part() const {
    for (const std::unique_ptr<ScenePart>& part : parts_) {
      if (auto* found = dynamic_cast<Part*>(part.get())) return found;
    }
    return nullptr;
  }
  // The part of type `Part`; a scene opened without it is a fault of the caller that opened it.
  template <class Part>
  [[nodiscard]] Part& part() {
    return must_have(find_part<Part>());
  }
  template <class Part>
  [[nodiscard]] const Part& part() const {
    return must_have(find_part<Part>());
  }

 private:
  Scene(SceneRows rows, gpu_tables::Table ships, gpu_tables::Table placed,
        std::vector<std::unique_ptr<ScenePart>> parts)
      : rows_(std::move(rows)),
        ship_table_(std::move(ships)),
        placed_table_(std::move(placed)),
        parts_(std::move(parts)) {}

  template <class Part>
  static Part& must_have(Part* part) {
    if (!part) vey_common::isolation::panic("the scene was opened without a part it is asked for");
    return *part;
  }

  SceneRows rows_;
  gpu_tables::Table ship_table_;
  gpu_tables::Table placed_table_;
  std::vector<std::unique_ptr<ScenePart>> parts_;
  SceneRows::Changed changed_;  // reused by every apply, so a warm apply allocates nothing here
};

// Drains `changes` into the handle's scene and refreshes the figures the frame reads from the
// handle. A handle without a scene only drops the changes.
[[nodiscard]] std::expected<void, memory::OutOfBudget> apply(SceneHandle& handle, const pass::ContextView& context,
                                                             std::uint32_t tick, float fraction,
                                                             SceneChanges& changes,
                                                             std::span<const assets::Installed> installed,
                                                             const assets::KindTables& tables);

}  // namespace vey_render::scene
