#pragma once
// The median of a benchmark's per-iteration figures: on a shared machine a few iterations stall by
// far more than a change moves the rest, so a median shows the change and a mean or the last one
// does not. 0 for no figures.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace vey_bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace vey_bench
