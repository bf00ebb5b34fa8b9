/*
 * Opens a match scene and brings its GPU tables up to date with the changes of a frame.
 * Scene::open builds the rocks' rows, makes both tables and then opens the parts. Scene::apply
 * runs the changes through the parts and the rows, grows the tables, queues the touched rows in
 * the caller's pending maps and lets the parts settle. The free function apply does the same for a
 * handle, which may have no scene.
 */
#include "vey-render/src/scene/scene.hpp"

#include <algorithm>
#include <limits>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/gpu_tables/grow_table.hpp"
#include "vey-render/src/scene/records/descriptors.hpp"

namespace vey_render::scene {

namespace {


using Done = std::expected<void, memory::OutOfBudget>;

const auto kRefused = [](memory::OutOfBudget refused) { return OpenSceneError{OpenSceneError::OutOfBudget{refused}}; };

// After a growth: a re-created table already holds every row, so what waited is stale; otherwise
// each changed row waits (again) with its current value.
template <class Row, class Grown>
void queue_uploads(const Grown& grown, std::span<const Row> rows, std::span<const std::uint32_t> changed,
                   std::map<std::uint32_t, Row>& pending) {
  // True only when the growth succeeded and re-created the table. A refusal takes the path below,
  // so its changed rows are kept waiting.
  if (grown && *grown) {
    pending.clear();
    return;
  }
  for (const std::uint32_t index : changed) {
    // An index listed twice in a batch ends as one entry with the row's latest value, since rows
    // are read here and not when they changed.
    if (index < rows.size()) pending.insert_or_assign(index, rows[index]);
  }
}

}  // namespace

std::expected<Scene, OpenSceneError> Scene::open(const pass::ContextView& context,
                                                 const vey_asset::field::FieldLayout* field,
                                                 const KindNamed& kind_named, std::span<const OpenPart> parts) {
  SceneRows rows;
  if (field) {
    // Kinds are resolved before any table is made, so a missing one fails without touching the
    // GPU.
    std::vector<KindId> kinds;
    kinds.reserve(field->rock_kinds.size());
    for (const vey_protocol::AssetName& name : field->rock_kinds) {
      const std::optional<KindId> kind = kind_named(name);
      if (!kind) return std::unexpected(OpenSceneError{OpenSceneError::RockKindMissing{name}});
      kinds.push_back(*kind);
    }
    for (const vey_asset::field::RockPlacement& rock : field->rocks) {
      PlacedRow row{};
      row.position = rock.pose.position;
      // The rock's kind is a position in the field's list, not a KindId: with kinds {4, 7},
      // position 1 gives word 8. A position past the list gives 0, a row without a kind.
      row.kind_word = rock.kind < kinds.size() ? kinds[rock.kind] + 1 : 0;
      row.rotation[0] = rock.pose.rotation.x;
      row.rotation[1] = rock.pose.rotation.y;
      row.rotation[2] = rock.pose.rotation.z;
      row.rotation[3] = rock.pose.rotation.w;
      row.scale = rock.scale;
      rows.add_fixed_placed(row);
    }
  }
  const ShipRow empty_ship = empty_ship_row();
  const PlacedRow empty_placed = empty_placed_row();
  auto ships = VEY_TRY(gpu_tables::padded_table(context, kShipTable, std::as_bytes(rows.ship_rows()),
                                          std::as_bytes(std::span(&empty_ship, 1))),
                       kRefused);
  auto placed = VEY_TRY(gpu_tables::padded_table(context, kPlacedTable, std::as_bytes(rows.placed_rows()),
                                           std::as_bytes(std::span(&empty_placed, 1))),
                        kRefused);
  std::vector<std::unique_ptr<ScenePart>> opened;
  opened.reserve(parts.size());
  // A refusal returns from here, and the locals going out of scope release both tables and the
  // parts already opened.
  for (const OpenPart& open_part : parts) opened.push_back(VEY_TRY(open_part(context), kRefused));
  return Scene(std::move(rows), std::move(ships), std::move(placed), std::move(opened));
}

Done Scene::apply(const pass::ContextView& context, std::uint32_t tick, float fraction, SceneChanges& changes,
                  PendingRows& pending, std::span<const assets::Installed> installed,
                  const assets::KindTables& tables) {
  for (const std::unique_ptr<ScenePart>& part : parts_) part->begin_changes(installed, tables);
  changed_.clear();
  for (const SceneChange& change : changes) {
    // Parts go first so that they see the rows as they were before the change: on ShipGone the
    // leaving ship can still be looked up.
    for (const std::unique_ptr<ScenePart>& part : parts_) part->take_change(context, change, tick, fraction, rows_);
    rows_.apply(tick, fraction, change, changed_);
  }
  // The changes are in the rows by now, so they are dropped even if a growth below is refused.
  changes.clear();

  FirstRefusal first;
  const auto ships = gpu_tables::grow_padded(context, kShipTable, ship_table_, rows_.ship_rows(), empty_ship_row());
  // A refusal is noted rather than returned, so the placed table and the parts still get their
  // turn this frame.
  first.note(ships);
  queue_uploads(ships, rows_.ship_rows(), changed_.ships, pending.ships);
  const auto placed = gpu_tables::grow_padded(context, kPlacedTable, placed_table_, rows_.placed_rows(), empty_placed_row());
  first.note(placed);
  queue_uploads(placed, rows_.placed_rows(), changed_.placed, pending.placed);

  // Parts settle last, once the rows are final and changed_ holds the whole batch, including the
  // cleared ship rows.
  for (const std::unique_ptr<ScenePart>& part : parts_) first.note(part->settle(context, tick, rows_, changed_));
  return first.result();
}

std::vector<InstanceCount> Scene::instance_counts() const {
  std::vector<InstanceCount> counts;
  counts.reserve(rows_.kind_counts().size());
  // Kinds come in ascending order and with counts above zero, as the map keeps them.
  for (const auto& [kind, count] : rows_.kind_counts()) counts.push_back({kind, count});
  for (const std::unique_ptr<ScenePart>& part : parts_) part->add_instances(counts);
  return counts;
}

std::optional<ShipRow> Scene::ship_row(ShipId ship) const {
  const auto found = rows_.ship(ship);
  // Ships that have only appeared are left out because their row is still empty. The index is in
  // range, as SceneRows::ship has checked it.
  if (!found || rows_.ship_states()[found->index].state != RowState::Moving) return std::nullopt;
  return found->row;
}

Done apply(SceneHandle& handle, const pass::ContextView& context, std::uint32_t tick, float fraction,
           SceneChanges& changes, std::span<const assets::Installed> installed, const assets::KindTables& tables) {
  Scene* scene = handle.scene();
  if (!scene) {
    changes.clear();
    return {};
  }
  // Counted before the call below, which empties the changes.
  if (!changes.empty()) ++handle.changes;
  const Done applied = scene->apply(context, tick, fraction, changes, handle.pending, installed, tables);
  // Runs after a refusal as well, since one table may have grown while another was refused.
  handle.refresh();
  return applied;
}

}  // namespace vey_render::scene
