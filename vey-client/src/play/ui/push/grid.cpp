#include "vey-client/src/play/ui/push/grid.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vey_client::play::ui::push::grid {

void NearGrid::build(std::span<const vec2> points) {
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
  if (min_x > max_x) {  // no finite point
    every_ = false;
    width_ = 0;
    height_ = 0;
    cell_of_.assign(n, kNowhere);
    return;
  }
  const double columns = std::floor((max_x - min_x) / kCell) + 1.0;
  const double rows = std::floor((max_y - min_y) / kCell) + 1.0;
  every_ = columns * rows > static_cast<double>(kMostCells + 4 * std::size_t{n});
  if (every_) {
    near_.resize(n);
    std::iota(near_.begin(), near_.end(), 0u);
    return;
  }
  width_ = static_cast<std::uint32_t>(columns);
  height_ = static_cast<std::uint32_t>(rows);
  // Counted, then placed in index order, so each cell lists its points ascending.
  starts_.assign(std::size_t{width_} * height_ + 1, 0);
  cell_of_.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const vec2 p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      cell_of_[i] = kNowhere;
      continue;
    }
    const auto column = static_cast<std::uint32_t>(std::floor((double{p.x} - min_x) / kCell));
    const auto row = static_cast<std::uint32_t>(std::floor((double{p.y} - min_y) / kCell));
    cell_of_[i] = row * width_ + column;
    ++starts_[cell_of_[i] + 1];
  }
  std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
  binned_.resize(starts_.back());
  // `near_` lends its room as each cell's next free place while placing.
  near_.assign(starts_.begin(), starts_.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (cell_of_[i] != kNowhere) binned_[near_[cell_of_[i]]++] = i;
  }
}

std::span<const std::uint32_t> NearGrid::near(std::uint32_t i) {
  if (every_) return near_;
  near_.clear();
  if (cell_of_[i] == kNowhere) return {};
  const std::uint32_t row = cell_of_[i] / width_;
  const std::uint32_t column = cell_of_[i] % width_;
  const std::uint32_t first_column = column == 0 ? 0 : column - 1;
  const std::uint32_t last_column = std::min(column + 1, width_ - 1);
  for (std::uint32_t r = row == 0 ? 0 : row - 1; r <= std::min(row + 1, height_ - 1); ++r) {
    // The cells of a row lie side by side, so their points are one run.
    const std::uint32_t from = starts_[r * width_ + first_column];
    const std::uint32_t to = starts_[r * width_ + last_column + 1];
    near_.insert(near_.end(), binned_.begin() + from, binned_.begin() + to);
  }
  std::ranges::sort(near_);
  return near_;
}

}  // namespace vey_client::play::ui::push::grid
