#pragma once
// What the cull pass must hold for a frame: the objects it culls and the visible rows they may
// fill, the largest over the frame's views.
//
//   const auto per_kind = entries_per_kind(kind_tables);
//   CullNeed need;
//   need.keep(CullNeed::of(rows, scene.instances, scene.missile_instances, per_kind, kind_tables.fallback));
//
// Every row is culled, also a free one and a ship without a kind, so the objects are the row total
// even where the kind counts hold fewer; a row the counts leave out is counted as a fallback dot.
#include <cstdint>
#include <span>
#include <vector>

#include "shader-common/src/kinds.hpp"
#include "vey-render/src/scene/handle.hpp"

namespace vey_render::cull {

struct CullNeed {
  std::uint64_t rows = 0;       // ship, placed and missile rows, each capped at 2^32 − 1
  std::uint64_t instances = 0;  // objects of a known kind
  std::uint64_t entries = 0;    // visible rows they may fill
  friend bool operator==(const CullNeed&, const CullNeed&) = default;

  // One scene's need. `entries_per_kind[k]` is what one instance of kind k fills at most, its
  // mounted parts included; a kind beyond the table fills nothing. The rows the counts leave out
  // fill what one `fallback` instance fills. Sums saturate.
  [[nodiscard]] static CullNeed of(std::uint64_t ship_rows, std::uint64_t placed_rows, std::uint64_t missile_rows,
                                   std::span<const scene::InstanceCount> own,
                                   std::span<const scene::InstanceCount> missiles,
                                   std::span<const std::uint64_t> entries_per_kind, std::uint32_t fallback);
  // The objects the tables must hold: every row, and at least every counted instance.
  [[nodiscard]] std::uint64_t objects() const { return rows > instances ? rows : instances; }
  // Keeps the larger of each figure.
  void keep(const CullNeed& other);
};

// Per kind row, the most visible rows one instance fills: its tier and a cross-fade partner,
// max(1, node count) each, and max(1, node count) per mount of its mount groups that lie within
// the tables (a mounted kind beyond the kind rows fills nothing). Sums saturate.
[[nodiscard]] std::vector<std::uint64_t> entries_per_kind(std::span<const vey_shader_common::KindRow> kinds,
                                                          std::span<const vey_shader_common::MountGroupRow> groups);

}  // namespace vey_render::cull
