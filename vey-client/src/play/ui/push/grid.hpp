#pragma once
// A grid of screen cells for the mark separation's pair tests. Two marks whose squared gap is within
// the bound the tests treat as close lie in the same or in neighbouring cells, so each mark is tested
// against the marks around it instead of against every mark. The neighbours come out in index
// order: a sum over them adds the same terms in the same order as a sum over every mark, and gives
// the same float.
//
//   NearGrid grid;                                   // kept for its room
//   grid.build(points, kCell + 2 * drift);           // valid while no point moves `drift` on an axis
//   for (const std::uint32_t j : grid.near(i)) …     // every index that may lie close to point i
//   for (const std::uint32_t j : grid.later(i)) …    // those of them above i, for a test per pair
//
// Main thread only; nothing fails.
#include <cstdint>
#include <span>
#include <vector>

#include "shader-common/src/units.hpp"

namespace vey_client::play::ui::push::grid {

using vey_shader_common::vec2;

// The cell's side in points: above √1157, the widest squared gap (1157) that a pair test may take as
// close, with a point to spare for the rounding of the cell numbers.
inline constexpr float kCell = 35.0f;
// Cells beyond this (plus four per point) are not worth their room: the grid then lists every index
// as near every point, which is the plain test of every pair.
inline constexpr std::size_t kMostCells = 16384;

class NearGrid {
 public:
  // Bins the points in cells of side `cell` (at least `kCell`) and lists each one's neighbours. A
  // point that is not finite is binned nowhere: no gap to it is a finite number, so no pair test
  // takes it as close. Cells wider than `kCell` by twice a drift keep the lists whole while no point
  // moves that drift along either axis from where it was binned.
  void build(std::span<const vec2> points, float cell = kCell);
  // The indices that may lie close to point i (i among them), ascending: those binned in the 3 × 3
  // cells round i's, empty when i is binned nowhere; every index when the points spread too wide.
  // Valid until the next build.
  [[nodiscard]] std::span<const std::uint32_t> near(std::uint32_t i) const;
  // The indices of `near(i)` above i, ascending: being near is mutual, so a walk of every i over
  // these meets each pair that may be close once.
  [[nodiscard]] std::span<const std::uint32_t> later(std::uint32_t i) const {
    if (every_) return std::span<const std::uint32_t>(near_).subspan(i + 1);
    return std::span<const std::uint32_t>(near_).subspan(later_starts_[i], near_starts_[i + 1] - later_starts_[i]);
  }

 private:
  static constexpr std::uint32_t kNowhere = 0xFFFFFFFF;
  // The first and last (inclusive) cell of each of the up to three rows round `cell`, by calling
  // `run(first, last)` for each.
  template <class Run>
  void each_row_round(std::uint32_t cell, Run&& run) const;

  bool every_ = false;  // the points spread too wide: every index is near
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::uint32_t> cell_of_;  // by point: its cell, row by row, or kNowhere
  std::vector<std::uint32_t> starts_;   // by cell: where its points start in `binned_`; one more at the end
  std::vector<std::uint32_t> binned_;   // the binned points' indices, cell by cell, ascending in a cell
  std::vector<std::uint32_t> near_starts_;  // by point: where its neighbours start in `near_`; one more
  std::vector<std::uint32_t> near_;         // every point's neighbours, point by point, ascending
  std::vector<std::uint32_t> cursor_;       // by point: the next free place in `near_` while listing
  std::vector<std::uint32_t> later_starts_;  // by point: where its neighbours above it start in `near_`
};

}  // namespace vey_client::play::ui::push::grid
