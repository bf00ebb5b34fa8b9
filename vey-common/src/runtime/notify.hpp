// A notify primitive that keeps one permit: `notify_one` wakes one waiting task, or, when no task
// waits, stores a single permit that the next wait consumes at once. Notifying twice with nobody
// waiting still stores one permit.
//
//     Notify wake;                       // shared by producers and one consuming task
//     producer thread:  queue.push(x); wake.notify_one();
//     consumer task:    for (;;) { co_await wake.notified(); drain(queue); }
//
// `notify_one` may be called from any thread. Waiting happens only inside tasks of a runtime; an
// aborted wait throws the cancellation exception and passes on a wake it had already received.
#pragma once

#include "vey-common/src/runtime/runtime.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

namespace vey_common::runtime {

class Notify {
 public:
  Notify() = default;
  Notify(const Notify&) = delete;
  Notify& operator=(const Notify&) = delete;

  void notify_one();

  // Completes when notified (or at once when a permit is stored, consuming it).
  asio::awaitable<void> notified();
  // As `notified`, but gives up at `deadline`: true when notified, false when the time ran out.
  asio::awaitable<bool> notified_until(std::chrono::steady_clock::time_point deadline);

 private:
  struct Waiter;
  std::mutex mutex_;
  bool permit_ = false;
  std::deque<std::weak_ptr<Waiter>> waiters_;

  void wake_one_locked(std::unique_lock<std::mutex>& lock);
};

}  // namespace vey_common::runtime
