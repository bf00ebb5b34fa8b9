#pragma once
// One open match scene on the GPU: the CPU rows of its ships and placed objects (`SceneRows`),
// the "ship table" and "placed table" that hold them on the GPU, and the scene's missile mirror,
// effects (with the ship slots freed and not yet taken), trails and kept overlays.
//
//   auto scene = VEY_TRY(Scene::open(context, field, kind_named));   // the field's rocks as placed rows
//   PendingRows pending;                                              // kept by the scene's handle
//   VEY_TRY(scene.apply(context, tick, fraction, changes, pending, installed, tables));   // once a frame
//   scene.ship_row(ship)                                              // a moving ship's row
//
// Changed rows wait in the pending rows until the cull pass uploads them; only two things empty
// them: the hand-over to the cull kernels once those exist, and a table that `apply` re-created
// with every row in it (its pending uploads are then stale). Main thread only.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "vey-asset/src/field.hpp"
#include "vey-render/src/effects/scene/scene_effects.hpp"
#include "vey-render/src/gpu_tables/tables.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/overlay/kept/kept.hpp"
#include "vey-render/src/scene/handle.hpp"
#include "vey-render/src/scene/open_error.hpp"
#include "vey-render/src/scene/records/rows.hpp"
#include "vey-render/src/smoke/trails/scene_trails.hpp"

namespace vey_render::scene {

// The installed model kind of an asset name, if any.
using KindNamed = std::function<std::optional<KindId>(const vey_protocol::AssetName&)>;

class Scene {
 public:
  // Opens a scene for the field (none: no placed rows): the rock kinds by name in the field's
  // order (the first without a kind fails with RockKindMissing), one placed row per rock, both
  // tables padded to a power of two, then the mirror's tables and ring, the effects and the
  // trails. A refusal fails with OutOfBudget and releases what was made.
  [[nodiscard]] static std::expected<Scene, OpenSceneError> open(const pass::ContextView& context,
                                                                 const vey_asset::field::FieldLayout* field,
                                                                 const KindNamed& kind_named);

  // Drains `changes` in order into the mirror, the effects and the rows (in that order for each
  // change), then grows the tables. `installed` and `tables` are the installed model kinds (by
  // KindId) and their kind tables, which the mirror's books read. Every step runs; the first refusal is returned, in the order
  // ship table, placed table, mirror growth, firing sync, part sync, ribbon rings, cleared slots.
  // A refused table keeps its size: its changed rows still wait in `pending`, and a later growth
  // writes the whole table.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> apply(const pass::ContextView& context, std::uint32_t tick,
                                                               float fraction, SceneChanges& changes,
                                                               PendingRows& pending,
                                                               std::span<const assets::Installed> installed,
                                                               const assets::KindTables& tables);

  // The scene's (kind, count) pairs, then the missile mirror's.
  [[nodiscard]] std::vector<InstanceCount> instance_counts() const;

  // Keeps the client's overlays. When the kept ones have the same class marks (bit for bit), only
  // the description is replaced; otherwise new class tables replace the old ones, which stay (with
  // the old description) on a refusal.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> set_overlays(const pass::ContextView& context,
                                                                      overlay::Overlays overlays);

  [[nodiscard]] std::optional<std::uint32_t> owner_number(PlayerId player) const { return rows_.owner_number(player); }
  // A copy of the ship's row while the ship is moving.
  [[nodiscard]] std::optional<ShipRow> ship_row(ShipId ship) const;

  [[nodiscard]] const SceneRows& rows() const { return rows_; }
  [[nodiscard]] const gpu_tables::Table& ship_table() const { return ship_table_; }
  [[nodiscard]] const gpu_tables::Table& placed_table() const { return placed_table_; }
  [[nodiscard]] const missiles::Mirror& mirror() const { return mirror_; }
  [[nodiscard]] missiles::Mirror& mirror() { return mirror_; }
  [[nodiscard]] const effects::scene::SceneEffects& effects() const { return effects_; }
  [[nodiscard]] effects::scene::SceneEffects& effects() { return effects_; }
  [[nodiscard]] const smoke::trails::SceneTrails& trails() const { return trails_; }
  [[nodiscard]] smoke::trails::SceneTrails& trails() { return trails_; }
  [[nodiscard]] const std::optional<overlay::Overlays>& overlays() const { return overlays_; }
  [[nodiscard]] const std::optional<overlay::KeptOverlays>& kept_overlays() const { return kept_; }

 private:
  Scene(SceneRows rows, gpu_tables::Table ships, gpu_tables::Table placed, missiles::Mirror mirror,
        effects::scene::SceneEffects effects, smoke::trails::SceneTrails trails)
      : rows_(std::move(rows)), ship_table_(std::move(ships)), placed_table_(std::move(placed)),
        mirror_(std::move(mirror)), effects_(std::move(effects)), trails_(std::move(trails)) {}

  SceneRows rows_;
  gpu_tables::Table ship_table_;
  gpu_tables::Table placed_table_;
  missiles::Mirror mirror_;
  missiles::InstalledKinds::Scratch kinds_scratch_;  // refilled by every apply
  std::vector<std::span<const vey_asset::body::MountFrame>> lasers_scratch_;  // likewise
  effects::scene::SceneEffects effects_;
  smoke::trails::SceneTrails trails_;
  std::optional<overlay::Overlays> overlays_;
  std::optional<overlay::KeptOverlays> kept_;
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
