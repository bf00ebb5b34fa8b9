#pragma once
// Wakes the receive task from any thread after something was queued for it. The task clears the
// flag before it looks at its queues and sleeps only while the flag is clear, so a wake is never
// lost between its last look and its sleep.
#include <asio/steady_timer.hpp>

#include <atomic>
#include <memory>
#include <optional>

#include "vey-common/src/runtime/runtime.hpp"

namespace vey_transport::client {

class Waker : public std::enable_shared_from_this<Waker> {
 public:
  explicit Waker(vey_common::runtime::RuntimeHandle runtime) : runtime_(std::move(runtime)) {}

  // Any thread.
  void wake() {
    if (woken_.exchange(true)) return;
    runtime_.post([self = shared_from_this()] {
      if (self->timer_) self->timer_->cancel();
    });
  }

  // Worker only: true when a wake came since the last call.
  bool take() { return woken_.exchange(false); }
  [[nodiscard]] bool pending() const { return woken_.load(); }
  // Worker only: the timer the task sleeps on; a wake cancels it.
  asio::steady_timer& timer() {
    if (!timer_) timer_.emplace(runtime_.executor());
    return *timer_;
  }
  // Worker only, when the task ends.
  void drop_timer() { timer_.reset(); }

 private:
  vey_common::runtime::RuntimeHandle runtime_;
  std::atomic<bool> woken_{false};
  std::optional<asio::steady_timer> timer_;
};

}  // namespace vey_transport::client
