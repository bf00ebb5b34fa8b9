#pragma once
// What the cull pass must hold for a frame: the objects it culls and the visible rows they may
// fill, the largest over the frame's views.
//
//   CullNeed need;
//   need.keep(CullNeed::of(rows, scene.instances, scene.missile_instances, entries_per_kind));
#include <cstdint>
#include <span>

#include "vey-render/src/scene/handle.hpp"

namespace vey_render::cull {

struct CullNeed {
  std::uint64_t rows = 0;       // ship, placed and missile rows, each capped at 2^32 − 1
  std::uint64_t instances = 0;  // objects to cull
  std::uint64_t entries = 0;    // visible rows they may fill
  friend bool operator==(const CullNeed&, const CullNeed&) = default;

  // One scene's need. `entries_per_kind[k]` is what one instance of kind k fills, its mounted
  // parts included; a kind beyond the table fills nothing. Sums saturate.
  [[nodiscard]] static CullNeed of(std::uint64_t ship_rows, std::uint64_t placed_rows, std::uint64_t missile_rows,
                                   std::span<const scene::InstanceCount> own,
                                   std::span<const scene::InstanceCount> missiles,
                                   std::span<const std::uint64_t> entries_per_kind);
  // Keeps the larger of each figure.
  void keep(const CullNeed& other);
};

}  // namespace vey_render::cull
