/*
 * Stateless arithmetic for one sleep of the loop: the instant to wake at, the timeout in
 * milliseconds and the cause of the next pass.
 */
#include "vey-client/src/os/event_loop/wait.hpp"

#include <algorithm>
#include <climits>

namespace vey_client::os::event_loop {

std::optional<Instant> wake_instant(const ControlFlow& flow, std::optional<Instant> redraw_at) noexcept {
  const auto* until = std::get_if<control_flow::WaitUntil>(&flow);
  if (until == nullptr) return redraw_at;
  if (!redraw_at) return until->at;
  return std::min(until->at, *redraw_at);
}

int wait_millis(Instant now, Instant until) noexcept {
  if (until <= now) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count();
  constexpr std::int64_t kMilli = 1'000'000;
  // 1,500,000 ns gives 1 + 1 = 2 ms, while exactly 2,000,000 ns stays 2.
  const std::int64_t millis = left / kMilli + (left % kMilli != 0 ? 1 : 0);
  return millis >= INT_MAX ? INT_MAX : static_cast<int>(millis);
}

StartCause cause_after_wait(const ControlFlow& flow, Instant now) noexcept {
  // Waking for a window's redraw before `at` counts as WaitCancelled, as only the flow is compared
  // here.
  if (const auto* until = std::get_if<control_flow::WaitUntil>(&flow); until && now >= until->at) {
    return StartCause::ResumeTimeReached;
  }
  return StartCause::WaitCancelled;
}

}  // namespace vey_client::os::event_loop
