/*
 * Keeps the CPU books of missiles, firings and ship parts in step with the GPU tables that the
 * missile programs use. A batch of scene changes starts by taking the newest volley sums read back
 * and gathering the installed kinds, then hands each change to the ledger and after it to the
 * firing books. Once the changes are in, the tables are grown to the books' row counts, and the
 * changed firing rows, part bases, part targets and new part blocks are written. Changed-row marks
 * are dropped only after their sync went through, so a refused one is tried again in a later
 * batch.
 */
#include "vey-render/src/missiles/mirror.hpp"

#include <array>
#include <limits>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/gpu_tables/grow_table.hpp"
#include "vey-render/src/gpu_tables/sync_table.hpp"
#include "vey-render/src/scene/records/descriptors.hpp"
#include "vey-render/src/vk/limits.hpp"

namespace vey_render::missiles {

namespace {

using Done = std::expected<void, memory::OutOfBudget>;

}  // namespace

// The result holds spans into `scratch` and `installed`, not copies, so it is good only until
// either changes or the next call with the same scratch. Both vectors get one entry per installed
// kind in the same order, which is what lets a kind index address them.
InstalledKinds InstalledKinds::of(std::span<const assets::Installed> installed, const assets::KindTables* tables,
                                  Scratch& scratch) {
  scratch.missile_models.clear();
  scratch.mounts.clear();
  for (const assets::Installed& kind : installed) {
    scratch.missile_models.push_back(kind.mounts.missile_kind);
    scratch.mounts.push_back(firing::KindMounts{kind.mounts.turrets, kind.mounts.cone_frames});
  }
  return InstalledKinds{installed, tables, scratch.missile_models, scratch.mounts};
}

std::expected<Mirror, memory::OutOfBudget> Mirror::open(const pass::ContextView& context) {
  // The order must match `TableIndex`, because every later access picks its table by that
  // position; the params table is appended after the loop as the last one.
  constexpr std::array kOneRow{scene::kPartBases,   scene::kPartTargets, scene::kPartTable,   scene::kAimParams,
                               scene::kMissileTable, scene::kChainTable,  scene::kMemberTable, scene::kVolleySums,
                               scene::kBlastList,   scene::kFiringTable, scene::kRoundLatches};
  std::vector<gpu_tables::Table> tables;
  tables.reserve(kOneRow.size() + 1);
  for (const gpu_tables::TableDescriptor& descriptor : kOneRow) {
    tables.push_back(VEY_TRY(gpu_tables::shared_buffer(context, descriptor, 1)));
  }
  const std::uint64_t alignment = context.device.limits()[vk::Limit::min_uniform_buffer_offset_alignment];
  // The size depends on the device's uniform alignment, so this descriptor is built here instead
  // of being a constant. All the slots together count as its one row.
  const gpu_tables::TableDescriptor params{scene::kMirrorParams.label, scene::mirror_params_bytes(alignment),
                                           scene::kMirrorParams.usage};
  tables.push_back(VEY_TRY(gpu_tables::shared_buffer(context, params, 1)));
  auto ring = VEY_TRY(VolleyRing::make(context, readback::kVolleyLabel, memory::Subsystem::Mesh,
                                       readback::kVolleyFirstSize));
  return Mirror(std::move(tables), std::move(ring));
}

void Mirror::read_volleys() {
  // A fresh choice each call: only the slots mapped since the last one compete.
  readback::VolleySums newest;
  volley_ring_.drain(newest);
  // With nothing newly mapped, or with sums that carry no chain list, the previous volley list
  // stays in place.
  if (!newest.meta || !newest.meta->chains) return;
  volley_list_ = VolleyList{volleys(*newest.meta->chains, std::as_bytes(std::span(newest.records))),
                            newest.meta->time};
}

void Mirror::apply(const scene::SceneChange& change, std::uint32_t now, float fraction, const scene::SceneRows& rows,
                   const InstalledKinds& kinds) {
  // The ledger takes the change first because the firing books are handed the ledger as it stands
  // afterwards. The borrow lasts until the end of the call.
  const auto ledger = ledger_.borrow();
  ledger->apply(change, rows, kinds.missile_models);
  firings_.apply(change, now, fraction, rows, *ledger, kinds.mounts);
}

Done Mirror::grow(const pass::ContextView& context) {
  const auto ledger = ledger_.borrow();
  // The cursors are read once under the borrow, so the chain table, the volley sums and the
  // read-back ring are all sized from the same chain count.
  const std::uint64_t missiles = ledger->missile_ranges().cursor;
  const std::uint64_t chains = ledger->chain_ranges().cursor;
  const std::uint64_t members = ledger->member_ranges().cursor;
  VEY_TRY(gpu_tables::grow_table(context, tables_[kMissiles], scene::kMissileTable, missiles));
  VEY_TRY(gpu_tables::grow_table(context, tables_[kChains], scene::kChainTable, chains));
  VEY_TRY(gpu_tables::grow_table(context, tables_[kMembers], scene::kMemberTable, members));
  VEY_TRY(gpu_tables::grow_table(context, tables_[kVolleySums], scene::kVolleySums, chains));
  // The pass writes the pending blasts after those the effects pass has not taken yet.
  const std::uint64_t blasts = std::uint64_t{carried_blasts(blasts_)} + ledger->blasts_pending();
  VEY_TRY(gpu_tables::grow_table(context, tables_[kBlasts], scene::kBlastList, blasts));
  VEY_TRY(volley_ring_.grow(context, gpu_tables::table_bytes(scene::kVolleySums, chains)));
  return {};
}

Done Mirror::sync_firings(const pass::ContextView& context, std::uint32_t now) {
  (void)firings_.free_ended(now);
  VEY_TRY(gpu_tables::sync_table(context, scene::kFiringTable, tables_[kFirings], firings_.rows(),
                                 vey_shader_common::FiringRow{}, firings_.changed()));
  // Reached only after a successful sync: a refusal returns above and leaves the rows marked for
  // the next call.
  firings_.clear_changed();
  // Three firing rows need 96 latches. The product is formed in 64 bits and capped at the 32-bit
  // maximum.
  const std::uint64_t latches = std::min<std::uint64_t>(firing_rows() * 32, std::numeric_limits<std::uint32_t>::max());
  VEY_TRY(gpu_tables::grow_table(context, tables_[kRoundLatches], scene::kRoundLatches, latches));
  return {};
}

Done Mirror::sync_parts(const pass::ContextView& context, const scene::SceneRows& rows,
                        std::span<const std::uint32_t> changed, std::span<const std::uint32_t> cleared,
                        const InstalledKinds& kinds) {
  static const assets::KindTables kNoKinds{};
  // This comes first because the cursor, the changed sets and the made blocks used below are its
  // results.
  parts_.update(rows, changed, cleared, kinds.tables ? *kinds.tables : kNoKinds, firings_);
  VEY_TRY(gpu_tables::sync_table(context, scene::kPartBases, tables_[kPartBases], parts_.bases(), 0u,
                                 parts_.changed_bases()));
  VEY_TRY(gpu_tables::sync_table(context, scene::kPartTargets, tables_[kPartTargets], parts_.targets(), 0u,
                                 parts_.changed_targets()));
  VEY_TRY(gpu_tables::grow_table(context, tables_[kPartTable], scene::kPartTable, parts_.cursor()));
  std::vector<parts::PartRow> block;
  for (const parts::Made& made : parts_.made()) {
    block.assign(made.count, parts::fresh_part(made.ship_row));
    const std::uint64_t offset = std::uint64_t{made.base} * sizeof(parts::PartRow);
    const auto bytes = std::as_bytes(std::span(block));
    // A block that would end past the table is skipped whole, so no write leaves the buffer.
    if (offset + bytes.size() > tables_[kPartTable].size()) continue;
    context.device.queue().write_buffer(tables_[kPartTable].get(), offset, bytes);
  }
  // An early return above keeps the changed sets and the made blocks, so the next call writes them
  // again.
  parts_.clear_pending();
  return {};
}

std::expected<std::unique_ptr<scene::ScenePart>, memory::OutOfBudget> Mirror::open_part(
    const pass::ContextView& context) {
  return std::make_unique<Mirror>(VEY_TRY(open(context)));
}

void Mirror::begin_changes(std::span<const assets::Installed> installed, const assets::KindTables& tables) {
  // The spans and the tables pointer kept here are used until `settle`, so the caller's storage
  // must outlive the batch.
  kinds_ = InstalledKinds::of(installed, &tables, kinds_scratch_);
  read_volleys();
}

void Mirror::take_change(const pass::ContextView& /*context*/, const scene::SceneChange& change, std::uint32_t tick,
                         float fraction, const scene::SceneRows& rows) {
  apply(change, tick, fraction, rows, kinds_);
}

std::expected<void, memory::OutOfBudget> Mirror::settle(const pass::ContextView& context, std::uint32_t tick,
                                                        const scene::SceneRows& rows,
                                                        const scene::SceneRows::Changed& changed) {
  scene::FirstRefusal first;
  // Each step runs even if an earlier one was refused, so a missile table that cannot grow does
  // not hold back the firing rows or the part blocks.
  first.note(grow(context));
  first.note(sync_firings(context, tick));
  first.note(sync_parts(context, rows, changed.ships, changed.cleared, kinds_));
  return first.result();
}

void Mirror::add_instances(std::vector<scene::InstanceCount>& counts) const {
  // Appends without clearing, because `counts` may already hold the scene's own instances.
  for (const auto& [kind, count] : instance_counts()) counts.push_back({kind, count});
}

void Mirror::refresh(scene::SceneHandle& handle) const {
  handle.missile_rows = missile_rows();
  handle.firing_rows = firing_rows();
  // Refilled in place: once the kinds are known this allocates nothing.
  handle.missile_instances.clear();
  for (const auto& [kind, count] : instance_counts()) handle.missile_instances.push_back({kind, count});
}

}  // namespace vey_render::missiles
