#pragma once
// The receive task's clock and the timer it sleeps on until its next deadline. The task reads the
// time only here, so its resends, keep-alives and limits follow whichever clock it was given: the
// steady clock in the program, a manual clock in tests, where a 250 ms resend is exactly 250 ms.
//
//   auto timing = steady_timing();
//   const Clock::time_point now = timing->now();   // any thread
//   co_await timing->sleep(deadline);              // the task, on the runtime's worker
//   timing->interrupt();                           // the worker, from a wake: the sleep ends at once
//
// Rules: `sleep`, `interrupt` and `release` run on the runtime's worker, and only the receive task
// sleeps; the task calls `release` when it ends, so that no timer outlives the runtime.
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <optional>

namespace vey_transport::client {

using Clock = std::chrono::steady_clock;

class Timing {
 public:
  virtual ~Timing() = default;

  [[nodiscard]] virtual Clock::time_point now() const = 0;
  // Until `due` has come on this clock (for ever when none), or until `interrupt`.
  [[nodiscard]] virtual asio::awaitable<void> sleep(std::optional<Clock::time_point> due) = 0;
  // Ends the current sleep at once; nothing when the task is not asleep.
  virtual void interrupt() = 0;
  virtual void release() = 0;
};

// The steady clock, and an asio timer on the task's executor.
class SteadyTiming final : public Timing {
 public:
  [[nodiscard]] Clock::time_point now() const override { return Clock::now(); }
  [[nodiscard]] asio::awaitable<void> sleep(std::optional<Clock::time_point> due) override;
  void interrupt() override {
    if (timer_) timer_->cancel();
  }
  void release() override { timer_.reset(); }

 private:
  std::optional<asio::steady_timer> timer_;
};

[[nodiscard]] inline std::shared_ptr<Timing> steady_timing() { return std::make_shared<SteadyTiming>(); }

}  // namespace vey_transport::client
