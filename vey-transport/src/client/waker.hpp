#pragma once
// Wakes the receive task from any thread after something was queued for it. The task clears the
// flag before it looks at its queues and sleeps only while the flag is clear, so a wake is never
// lost between its last look and its sleep.
#include <atomic>
#include <memory>

#include "vey-common/src/runtime/runtime.hpp"
#include "vey-transport/src/client/timing.hpp"

namespace vey_transport::client {

class Waker : public std::enable_shared_from_this<Waker> {
 public:
  Waker(vey_common::runtime::RuntimeHandle runtime, std::shared_ptr<Timing> timing)
      : runtime_(std::move(runtime)), timing_(std::move(timing)) {}

  // Any thread. On the worker the task is asleep (it runs there), so its sleep ends at once,
  // without a post: the socket's readiness wakes the task so after every quiet spell.
  void wake() {
    if (woken_.exchange(true)) return;
    if (runtime_.on_worker()) {
      timing_->interrupt();
      return;
    }
    runtime_.post([self = shared_from_this()] { self->timing_->interrupt(); });
  }

  // Worker only: true when a wake came since the last call.
  bool take() { return woken_.exchange(false); }
  [[nodiscard]] bool pending() const { return woken_.load(); }
  [[nodiscard]] Timing& timing() const noexcept { return *timing_; }

 private:
  vey_common::runtime::RuntimeHandle runtime_;
  std::shared_ptr<Timing> timing_;
  std::atomic<bool> woken_{false};
};

}  // namespace vey_transport::client
