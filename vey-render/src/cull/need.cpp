/*
 * Bounds how many objects and visible rows a frame can ask of the cull tables. The per-kind bounds
 * are worked out once from the kind tables, multiplied by a scene's instance counts, and the needs
 * of several views are folded into their largest figures. Sums and products saturate, so a huge
 * input can't wrap into a small need.
 */
#include "vey-render/src/cull/need.hpp"

#include <algorithm>
#include <limits>

#include "vey-render/src/wide_count.hpp"

namespace vey_render::cull {

namespace {

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

void fold(CullNeed& need, std::span<const scene::InstanceCount> counts, std::span<const std::uint64_t> entries) {
  for (const auto& c : counts) {
    need.instances = add(need.instances, c.count);
    // A kind beyond the table still counts as an instance but adds no entries.
    const std::uint64_t per = c.kind < entries.size() ? entries[c.kind] : 0;
    need.entries = add(need.entries, mul(c.count, per));
  }
}

// A kind without pose nodes still takes one row.
std::uint64_t rows_of(const vey_shader_common::KindRow& kind) { return std::max<std::uint64_t>(1, kind.pose_count); }

}  // namespace

CullNeed CullNeed::of(std::uint64_t ship_rows, std::uint64_t placed_rows, std::uint64_t missile_rows,
                      std::span<const scene::InstanceCount> own, std::span<const scene::InstanceCount> missiles,
                      std::span<const std::uint64_t> entries_per_kind, std::uint32_t fallback) {
  CullNeed need;
  need.rows = add(add(std::min(ship_rows, kU32MaxWide), std::min(placed_rows, kU32MaxWide)),
                  std::min(missile_rows, kU32MaxWide));
  fold(need, own, entries_per_kind);
  fold(need, missiles, entries_per_kind);
  // With 100 rows, 90 counted instances and a fallback bound of 2, this adds 10 × 2 = 20 entries.
  if (need.rows > need.instances) {
    const std::uint64_t per = fallback < entries_per_kind.size() ? entries_per_kind[fallback] : 0;
    need.entries = add(need.entries, mul(need.rows - need.instances, per));
  }
  return need;
}

void CullNeed::keep(const CullNeed& other) {
  rows = std::max(rows, other.rows);
  instances = std::max(instances, other.instances);
  entries = std::max(entries, other.entries);
}

std::vector<std::uint64_t> entries_per_kind(std::span<const vey_shader_common::KindRow> kinds,
                                            std::span<const vey_shader_common::MountGroupRow> groups) {
  std::vector<std::uint64_t> entries;
  entries.reserve(kinds.size());
  for (const auto& kind : kinds) {
    // A kind with 3 nodes starts at 2 × 3 = 6; a group of 4 mounts of a 1-node kind makes it 10.
    std::uint64_t e = mul(2, rows_of(kind));
    // Widened to 64 bits, so first_group + group_count can't wrap.
    for (std::uint64_t g = kind.first_group; g < std::uint64_t{kind.first_group} + kind.group_count && g < groups.size();
         ++g) {
      const auto& group = groups[g];
      if (group.kind < kinds.size()) e = add(e, mul(group.count, rows_of(kinds[group.kind])));
    }
    entries.push_back(e);
  }
  return entries;
}

}  // namespace vey_render::cull
