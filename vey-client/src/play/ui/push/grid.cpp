#include "vey-client/src/play/ui/push/grid.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vey_client::play::ui::push::grid {

template <class Run>
void NearGrid::each_row_round(std::uint32_t cell, Run&& run) const {
  const std::uint32_t row = cell / width_;
  const std::uint32_t column = cell % width_;
  const std::uint32_t first_column = column == 0 ? 0 : column - 1;
  const std::uint32_t last_column = std::min(column + 1, width_ - 1);
  for (std::uint32_t r = row == 0 ? 0 : row - 1; r <= std::min(row + 1, height_ - 1); ++r) {
    run(r * width_ + first_column, r * width_ + last_column);
  }
}

void NearGrid::build(std::span<const vec2> points, float cell) {
  const auto n = static_cast<std::uint32_t>(points.size());
  // The finite points' extent, in doubles so that the cell numbers below round the same way for
  // every point, whatever their size.
  double min_x = INFINITY;
  double min_y = INFINITY;
  double max_x = -INFINITY;
  double max_y = -INFINITY;
  for (const vec2& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    min_x = std::min(min_x, double{p.x});
    min_y = std::min(min_y, double{p.y});
    max_x = std::max(max_x, double{p.x});
    max_y = std::max(max_y, double{p.y});
  }
  near_starts_.assign(std::size_t{n} + 1, 0);
  if (min_x > max_x) {  // no finite point: nothing is near anything
    every_ = false;
    near_.clear();
    later_starts_.assign(n, 0);
    return;
  }
  const double columns = std::floor((max_x - min_x) / cell) + 1.0;
  const double rows = std::floor((max_y - min_y) / cell) + 1.0;
  every_ = columns * rows > static_cast<double>(kMostCells + 4 * std::size_t{n});
  if (every_) {
    near_.resize(n);
    std::iota(near_.begin(), near_.end(), 0u);
    return;
  }
  width_ = static_cast<std::uint32_t>(columns);
  height_ = static_cast<std::uint32_t>(rows);
  // The cells: counted, then filled in index order, so each cell lists its points ascending.
  starts_.assign(std::size_t{width_} * height_ + 1, 0);
  cell_of_.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const vec2 p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      cell_of_[i] = kNowhere;
      continue;
    }
    const auto column = static_cast<std::uint32_t>(std::floor((double{p.x} - min_x) / cell));
    const auto row = static_cast<std::uint32_t>(std::floor((double{p.y} - min_y) / cell));
    cell_of_[i] = row * width_ + column;
    ++starts_[cell_of_[i] + 1];
  }
  std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
  binned_.resize(starts_.back());
  cursor_.assign(starts_.begin(), starts_.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (cell_of_[i] != kNowhere) binned_[cursor_[cell_of_[i]]++] = i;
  }
  // The neighbour lists: sized from the cell counts, then filled by walking the points in index
  // order and adding each to the lists of the points round it. Being round each other is mutual,
  // so every list comes out ascending without a sort.
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t count = 0;
    if (cell_of_[i] != kNowhere) {
      each_row_round(cell_of_[i], [&](std::uint32_t first, std::uint32_t last) { count += starts_[last + 1] - starts_[first]; });
    }
    near_starts_[i + 1] = near_starts_[i] + count;
  }
  near_.resize(near_starts_[n]);
  cursor_.assign(near_starts_.begin(), near_starts_.end() - 1);
  // A point binned nowhere has no neighbours, above it or not.
  later_starts_.assign(near_starts_.begin(), near_starts_.end() - 1);
  for (std::uint32_t j = 0; j < n; ++j) {
    if (cell_of_[j] == kNowhere) continue;
    each_row_round(cell_of_[j], [&](std::uint32_t first, std::uint32_t last) {
      for (std::uint32_t k = starts_[first]; k < starts_[last + 1]; ++k) near_[cursor_[binned_[k]]++] = j;
    });
    // j's own list is filled up to j itself (j lies in its own cell); the indices above come later.
    later_starts_[j] = cursor_[j];
  }
}

std::span<const std::uint32_t> NearGrid::near(std::uint32_t i) const {
  if (every_) return near_;
  return std::span<const std::uint32_t>(near_).subspan(near_starts_[i], near_starts_[i + 1] - near_starts_[i]);
}

}  // namespace vey_client::play::ui::push::grid
