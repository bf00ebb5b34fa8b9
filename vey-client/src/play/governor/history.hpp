#pragma once
// A sliding window of samples with its median and high value, on the governor's own clock.
//
//   Window w;
//   w.push(clock, 0.012);                      // dropped while `skip` > 0
//   w.expire(clock, 1s);                       // samples older than a second leave
//   if (w.full(clock, 1s)) use(*w.high(90));   // a whole second since the window began filling
//
// `sorted` holds the values of `held` in the total order of IEEE floats (negative zero before
// positive zero, NaNs at the ends), so a NaN sample neither breaks the order nor hides a slow one.
// Both lists keep their room once grown: a steady frame allocates nothing.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace vey_client::play::governor::history {

// The governor's clock: the sum of the intervals between presented frames.
using Duration = std::chrono::nanoseconds;

struct Held {
  double value = 0.0;
  Duration at{0};  // the governor-clock time of its arrival
};

class Window {
 public:
  // When `skip` > 0 the sample is dropped and `skip` goes down by one. The first sample held after
  // the window was empty moves `since` to its arrival when that is later.
  void push(Duration time, double value);
  // Drops every sample that arrived before `clock` − `length`; nothing while `clock` < `length`.
  void expire(Duration clock, Duration length);
  // Empties the window, which counts as filling from `clock` and drops its next `skip` samples.
  void restart(Duration clock, std::uint64_t skip);

  [[nodiscard]] bool empty() const { return held_.empty(); }
  [[nodiscard]] std::size_t size() const { return held_.size(); }
  // Held for a whole `length` since it began filling, and holding something.
  [[nodiscard]] bool full(Duration clock, Duration length) const;
  // The value at position n / 2 of the sorted values (the upper middle for even n).
  [[nodiscard]] std::optional<double> median() const;
  // The value at position ((n − 1) × percentile + 50) / 100 of the sorted values.
  [[nodiscard]] std::optional<double> high(std::uint8_t percentile) const;
  // The samples in arrival order, oldest first.
  [[nodiscard]] const std::vector<Held>& held() const { return held_; }
  [[nodiscard]] const std::vector<double>& sorted() const { return sorted_; }
  [[nodiscard]] Duration since() const { return since_; }
  [[nodiscard]] std::uint64_t skip() const { return skip_; }

 private:
  std::vector<Held> held_;
  std::vector<double> sorted_;
  Duration since_{0};
  std::uint64_t skip_ = 0;
};

// The key that orders doubles as IEEE totalOrder does.
[[nodiscard]] std::int64_t total_order_key(double value);

}  // namespace vey_client::play::governor::history
