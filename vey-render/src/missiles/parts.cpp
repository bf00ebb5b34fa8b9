/*
 * Gives each ship whose kind has turret parts a block of part rows and records which missile each
 * turret aims at. An update first finds the kinds whose part list differs from the stored one,
 * then visits the ships of those kinds along with the changed and cleared rows, freeing and taking
 * blocks as needed. Aims are written last, since they are placed through the blocks just settled.
 * The changed sets and the list of made blocks pile up over updates until `clear_pending`.
 */
#include "vey-render/src/missiles/parts.hpp"

#include <algorithm>

namespace vey_render::missiles::parts {

namespace {

using assets::tables::KindTables;
using PartList = std::vector<std::optional<std::uint32_t>>;

// Lets `part_list` return a reference even for a kind beyond the tables.
const PartList kNoParts;

// The kind's current part list: per turret in body order, its part (pose) index.
const PartList& part_list(const KindTables& tables, KindId kind) {
  return kind < tables.mount_poses.size() ? tables.mount_poses[kind] : kNoParts;
}

// The kind's mount groups, clamped to the group list: [first, end).
std::pair<std::uint32_t, std::uint32_t> groups_of(const KindTables& tables, KindId kind) {
  // Kinds at or past `fallback` count as having no groups, and so no parts.
  if (kind >= tables.kinds.size() || kind >= tables.fallback) return {0, 0};
  const auto& row = tables.kinds[kind];
  const auto size = static_cast<std::uint32_t>(tables.groups.size());
  // Clamping `first` before the subtraction keeps `size - first` from wrapping. With 10 groups, a
  // first group of 8 and a count of 5 give [8, 10).
  const std::uint32_t first = std::min(row.first_group, size);
  const std::uint32_t end = first + std::min(row.group_count, size - first);
  return {first, end};
}

std::uint32_t part_count(const KindTables& tables, KindId kind) {
  const auto [first, end] = groups_of(tables, kind);
  // Summed in 64 bits and capped, so large counts cannot wrap round to a small block.
  std::uint64_t count = 0;
  for (std::uint32_t g = first; g < end; ++g) count += tables.groups[g].count;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX));
}

}  // namespace

PartRow fresh_part(std::uint32_t ship_row) {
  PartRow row{};
  row.rotation[3] = 1.0f;
  row.ship_word = ship_row + 1;
  return row;
}

void PartBooks::update(const scene::SceneRows& rows, std::span<const std::uint32_t> changed,
                       std::span<const std::uint32_t> cleared, const KindTables& tables,
                       firing::FiringBooks& firings) {
  // 1. Kinds whose part list changed since their blocks were made.
  std::set<KindId> changed_kinds;
  for (auto& [kind, stored] : kind_parts_) {
    const PartList& now = part_list(tables, kind);
    if (stored == now) continue;
    changed_kinds.insert(kind);
    // Storing the new list means the difference is seen only once, so this same call has to redo
    // every block of the kind.
    stored = now;
  }
  std::set<std::uint32_t> redo;
  for (std::uint32_t p = 0; p < ranges_.size(); ++p) {
    if (ranges_[p] && changed_kinds.contains(ranges_[p]->kind)) redo.insert(p);
  }
  const std::set<std::uint32_t> cleared_set(cleared.begin(), cleared.end());
  // As a set, a ship named in several lists is handled once, in row order.
  std::set<std::uint32_t> visit = redo;
  visit.insert(changed.begin(), changed.end());
  visit.insert(cleared.begin(), cleared.end());

  // 2, 3. Each ship's block as its kind word now asks.
  std::set<std::uint32_t> made_ships;
  const auto ship_rows = rows.ship_rows();
  for (const std::uint32_t p : visit) {
    // The kind index is the kind word − 1; a word of 0 (no kind) has no parts.
    const std::uint32_t word = p < ship_rows.size() ? ship_rows[p].kind_word : 0;
    const KindId kind = word == 0 ? 0 : word - 1;
    const std::uint32_t parts = word == 0 ? 0 : part_count(tables, kind);
    const bool has_block = p < ranges_.size() && ranges_[p].has_value();
    const ShipRange block = has_block ? *ranges_[p] : ShipRange{};
    const bool forced = cleared_set.contains(p) || redo.contains(p);
    // An unforced ship is left alone if its block already fits its kind, or if it has no block and
    // needs none.
    if (!forced && ((has_block && parts > 0 && block.kind == kind) || (!has_block && parts == 0))) continue;
    if (has_block) {
      ranges_[p].reset();
      // The old block is given back before a new one is taken, and its base becomes 0, meaning no
      // block.
      part_ranges_.free[block.size_class].push_back(block.base);
      if (p < bases_.size()) bases_[p] = 0;
      changed_bases_.insert(p);
    }
    if (parts == 0) continue;
    const alloc::Block taken = part_ranges_.take(parts);
    // An entry that already exists is kept; the first step of this call has brought it up to date.
    kind_parts_.try_emplace(kind, part_list(tables, kind));
    if (ranges_.size() <= p) ranges_.resize(p + 1);
    if (bases_.size() <= p) bases_.resize(p + 1, 0);
    ranges_[p] = ShipRange{taken.start, taken.size_class, kind};
    bases_[p] = taken.start + 1;
    changed_bases_.insert(p);
    if (targets_.size() < part_ranges_.cursor) targets_.resize(part_ranges_.cursor, 0);
    const std::uint32_t count = 1u << taken.size_class;
    // Reused rows may still hold the aims of the block's former ship, so the whole block is
    // zeroed, spare rows included.
    for (std::uint32_t r = taken.start; r < taken.start + count && r < targets_.size(); ++r) {
      targets_[r] = 0;
      changed_targets_.insert(r);
    }
    made_.push_back(Made{p, taken.start, count});
    made_ships.insert(p);
  }

  // 4. The aims: those of open turret firings on the ships just made, then the ones set since.
  std::vector<std::pair<firing::TurretRef, std::uint32_t>> aims;
  // Later entries overwrite earlier ones, so newly set aims must follow those of the open firings.
  if (!made_ships.empty()) aims = firings.open_aims(made_ships);
  for (const auto& aim : firings.take_aims()) aims.push_back(aim);
  for (const auto& [turret, value] : aims) {
    if (turret.ship_row >= ranges_.size() || !ranges_[turret.ship_row]) continue;
    const ShipRange& block = *ranges_[turret.ship_row];
    const auto [first_group, end_group] = groups_of(tables, block.kind);
    if (first_group == end_group) continue;
    const std::uint32_t first_part = tables.groups[first_group].first_pose;
    const PartList& list = part_list(tables, block.kind);
    if (turret.mount >= list.size() || !list[turret.mount]) continue;
    const std::uint32_t i = *list[turret.mount];
    // Pose indices count from the kind's first group: with a first pose of 40, a pose of 43 and a
    // block base of 16, the row is 19. Testing `i < first_part` first keeps the subtraction from
    // wrapping.
    if (i < first_part || std::uint64_t{i - first_part} >= (std::uint64_t{1} << block.size_class)) continue;
    const std::uint32_t row = block.base + (i - first_part);
    if (row >= targets_.size()) continue;
    targets_[row] = value;
    changed_targets_.insert(row);
  }
}

void PartBooks::clear_pending() {
  changed_bases_.clear();
  changed_targets_.clear();
  made_.clear();
}

}  // namespace vey_render::missiles::parts
