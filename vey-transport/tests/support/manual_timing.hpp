#pragma once
// Test support: a clock that moves only when the test moves it, for the receive task. The task
// sleeps until the test advances the clock past its deadline (or a wake comes), and the test can
// wait until the task has gone back to sleep and read the deadline it chose.
//
//   auto clock = std::make_shared<ManualTiming>();
//   Harness harness(real_config(), clock);
//   … start a join …
//   EXPECT_EQ(clock->next_sleep(), clock->start() + 250ms);   // the task sleeps until the resend
//   clock->advance(250ms);                                     // it wakes, resends, sleeps again
#include <asio/post.hpp>
#include <asio/this_coro.hpp>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "vey-transport/src/client/timing.hpp"

namespace vey_transport::testing {

class ManualTiming final : public client::Timing, public std::enable_shared_from_this<ManualTiming> {
 public:
  using Clock = client::Clock;
  // Any start will do; this one is far from the steady clock's epoch, like a real one.
  static constexpr Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1000);

  [[nodiscard]] Clock::time_point start() const noexcept { return kStart; }

  [[nodiscard]] Clock::time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  [[nodiscard]] asio::awaitable<void> sleep(std::optional<Clock::time_point> due) override {
    auto executor = co_await asio::this_coro::executor;
    {
      std::lock_guard lock(mutex_);
      // The clock moved between the task's look and its sleep: it looks again at once.
      if (due && *due <= now_) co_return;
      executor_ = executor;
      asleep_ = true;
      due_ = due;
      ++sleeps_;
    }
    changed_.notify_all();
    co_await steady_.sleep(std::nullopt);
    std::lock_guard lock(mutex_);
    asleep_ = false;
  }
  void interrupt() override { steady_.interrupt(); }
  void release() override { steady_.release(); }

  // Moves the clock on; a task asleep until then is woken.
  void advance(Clock::duration by) {
    std::lock_guard lock(mutex_);
    now_ += by;
    if (asleep_ && due_ && *due_ <= now_) {
      asleep_ = false;  // it is as good as awake: `next_sleep` waits for its next sleep
      asio::post(*executor_, [self = shared_from_this()] { self->steady_.interrupt(); });
    }
  }
  void advance_to(Clock::time_point to) { advance(to - now()); }

  // Waits until the task sleeps and returns when it will wake (none: only for a wake). Throws when
  // it does not go to sleep within 5 s of real time.
  std::optional<Clock::time_point> next_sleep() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(5), [&] { return asleep_; })) {
      throw std::runtime_error("the receive task did not go to sleep");
    }
    return due_;
  }
  // How many times the task went to sleep so far.
  [[nodiscard]] std::size_t sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Clock::time_point now_ = kStart;
  bool asleep_ = false;
  std::optional<Clock::time_point> due_;
  std::size_t sleeps_ = 0;
  std::optional<asio::any_io_executor> executor_;
  client::SteadyTiming steady_;
};

}  // namespace vey_transport::testing
