/*
 * Ends a stopped run from a separate thread when the clock is not closed in time. The thread made
 * by `StopDeadline::start` waits on the `StopClock` twice, for the arm and then for the deadline,
 * and calls `end`; closing the clock releases either wait without that call. `end_past_deadline`
 * does the leaving work and returns the exit code.
 */
#include "vey-client/src/supervisor/stop_deadline.hpp"

#include <utility>

#include "vey-client/src/supervisor/logoff.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_client::supervisor {

VEY_LOG_TARGET("vey_client::supervisor");

namespace {
using vey_common::isolation::tree::SpawnTree;
using vey_common::isolation::tree::SpawnTreeNode;
using vey_common::isolation::tree::ThreadSpawnTreeNode;
}  // namespace

// Signals at 1.00 s and 1.20 s end the run at 1.25 s: the second changes nothing.
void StopClock::arm(Instant at, vey_common::signal::Signal signal) {
  {
    std::lock_guard lock(mutex_);
    if (!armed_) {
      armed_ = at;
      signal_ = signal;
    }
  }
  changed_.notify_all();
}

std::optional<vey_common::signal::Signal> StopClock::signal() {
  std::lock_guard lock(mutex_);
  return signal_;
}

bool StopClock::tell_once() {
  std::lock_guard lock(mutex_);
  return !std::exchange(told_, true);
}

void StopClock::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::optional<StopClock::Instant> StopClock::await_armed() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || armed_.has_value(); });
  if (closed_) return std::nullopt;
  return armed_;
}

bool StopClock::await_deadline(Instant deadline) {
  std::unique_lock lock(mutex_);
  // `wait_until` gives the predicate's value, so false means time ran out with the clock open.
  return !changed_.wait_until(lock, deadline, [&] { return closed_; });
}

std::expected<StopDeadline, vey_common::isolation::SpawnError> StopDeadline::start(
    const std::shared_ptr<vey_common::isolation::record::Recorded>& recorded, std::shared_ptr<StopClock> clock,
    std::function<void()> end) {
  auto tree = VEY_TRY(SpawnTree<Keeper>::make(recorded, kStopDeadlineTree, [&](SpawnTreeNode root) {
    return root.spawn_thread(std::string(kStopDeadlineTree), [clock, end = std::move(end)](ThreadSpawnTreeNode&) {
      const auto stopped = clock->await_armed();
      if (stopped && clock->await_deadline(*stopped + kStopDeadline)) end();
    });
  }));
  return StopDeadline(std::move(clock), std::move(tree));
}

StopDeadline::~StopDeadline() {
  // Must precede the tree's destruction, or its thread could wait for an arm forever. A moved-from
  // object has no clock.
  if (clock_) clock_->close();
}

std::uint8_t end_past_deadline(StopClock& clock) {
  // The signal is tested first, so a call without one doesn't use up `tell_once`.
  if (const auto signal = clock.signal(); signal && clock.tell_once()) {
    VEY_INFO(kSignalQuit, "signal"_f = vey_common::signal::name(*signal));
  }
  VEY_WARN(kStopDeadlinePassed, "deadline_ms"_f = kStopDeadline.count());
  if (auto transport = logoff::TRANSPORT.get()) static_cast<void>(transport->goodbye(vey_protocol::GoodbyeReason::Quit));
  auto os_end = logoff::CLOSER.get();
  if (!os_end) return 0;
  // Read back after deciding, because a code decided earlier stands.
  os_end->exit->decide(0);
  const std::uint8_t code = os_end->exit->decided().value_or(0);
  static_cast<void>(std::move(os_end->closer).close_clean());
  return code;
}

}  // namespace vey_client::supervisor
