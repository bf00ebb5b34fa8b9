/*
 * Keeps each sample twice, in arrival order and in value order; push adds to both lists and expire
 * takes from both, so they hold the same values. Expiry stops at the first sample young enough, so
 * push needs times that don't go back. The median and high value are then plain index lookups.
 */
#include "vey-client/src/play/governor/history.hpp"

#include <algorithm>
#include <bit>

namespace vey_client::play::governor::history {

std::int64_t total_order_key(double value) {
  // The sign bit stays, so −0.0 becomes −1, just below the 0 of +0.0.
  const auto bits = std::bit_cast<std::int64_t>(value);
  // Negative values have their magnitude bits flipped, so that a larger magnitude sorts lower.
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

namespace {

bool before(double a, double b) { return total_order_key(a) < total_order_key(b); }

}  // namespace

void Window::push(Duration time, double value) {
  if (skip_ > 0) {
    --skip_;
    return;
  }
  // A window that ran dry must fill for a whole length again before it counts as full.
  if (held_.empty()) since_ = std::max(since_, time);
  held_.push_back({value, time});
  sorted_.insert(std::ranges::lower_bound(sorted_, value, before), value);
}

void Window::expire(Duration clock, Duration length) {
  if (clock < length) return;
  const Duration oldest = clock - length;
  auto first_kept = held_.begin();
  for (; first_kept != held_.end() && first_kept->at < oldest; ++first_kept) {
    // Equal keys are equal bit patterns, so this removes exactly the sample that leaves.
    sorted_.erase(std::ranges::lower_bound(sorted_, first_kept->value, before));
  }
  held_.erase(held_.begin(), first_kept);
}

void Window::restart(Duration clock, std::uint64_t skip) {
  held_.clear();
  sorted_.clear();
  since_ = clock;
  skip_ = skip;
}

bool Window::full(Duration clock, Duration length) const {
  return !held_.empty() && clock >= since_ && clock - since_ >= length;
}

std::optional<double> Window::median() const {
  if (sorted_.empty()) return std::nullopt;
  return sorted_[sorted_.size() / 2];
}

std::optional<double> Window::high(std::uint8_t percentile) const {
  if (sorted_.empty()) return std::nullopt;
  const std::size_t n = sorted_.size();
  // Adding 50 rounds to the nearest position: 10 samples at percentile 90 give 860 / 100 = 8, the
  // second largest.
  return sorted_[((n - 1) * percentile + 50) / 100];
}

}  // namespace vey_client::play::governor::history
