#include "vey-common/src/runtime/notify.hpp"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <optional>

namespace vey_common::runtime {

// One waiting task. Its timer (expiring at the wait's deadline) is the suspension point, so a
// pending wait belongs to the io_context and is destroyed with it at shutdown. The timer is only
// touched on the worker; `woken` only under the Notify's mutex.
struct Notify::Waiter {
  explicit Waiter(RuntimeHandle runtime) : runtime(std::move(runtime)) {}
  RuntimeHandle runtime;
  std::optional<asio::steady_timer> timer;
  bool woken = false;
};

void Notify::notify_one() {
  std::unique_lock lock(mutex_);
  wake_one_locked(lock);
}

void Notify::wake_one_locked(std::unique_lock<std::mutex>& lock) {
  while (!waiters_.empty()) {
    std::shared_ptr<Waiter> waiter = waiters_.front().lock();
    waiters_.pop_front();
    if (!waiter || waiter->woken) continue;
    waiter->woken = true;
    lock.unlock();
    RuntimeHandle runtime = waiter->runtime;
    runtime.post([waiter = std::move(waiter)] {
      if (waiter->timer) waiter->timer->cancel();
    });
    return;
  }
  permit_ = true;
  lock.unlock();
}

asio::awaitable<void> Notify::notified() {
  co_await notified_until(std::chrono::steady_clock::time_point::max());
}

asio::awaitable<bool> Notify::notified_until(std::chrono::steady_clock::time_point deadline) {
  {
    std::lock_guard lock(mutex_);
    if (permit_) {
      permit_ = false;
      co_return true;
    }
  }
  // A task always runs with its runtime current.
  auto waiter = std::make_shared<Waiter>(*RuntimeHandle::current());
  waiter->timer.emplace(co_await asio::this_coro::executor, deadline);
  // The timer leaves with this frame, on the worker, even when a wake still holds the waiter.
  struct DropTimer {
    Waiter& waiter;
    ~DropTimer() { waiter.timer.reset(); }
  } drop_timer{*waiter};
  {
    std::lock_guard lock(mutex_);
    if (permit_) {
      permit_ = false;
      co_return true;
    }
    waiters_.push_back(waiter);
  }
  std::error_code ignored;
  co_await waiter->timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));

  bool woken;
  {
    std::unique_lock lock(mutex_);
    woken = waiter->woken;
    if (!woken) {
      // Timed out or aborted: leave the queue so that repeated short waits do not pile up in it.
      std::erase_if(waiters_, [&](const std::weak_ptr<Waiter>& w) { return w.lock() == waiter; });
    }
  }
  asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) {
    if (woken) {
      // The wake arrived together with the abort: hand it to the next waiter instead of losing it.
      std::unique_lock lock(mutex_);
      wake_one_locked(lock);
    }
    throw std::system_error(asio::error::operation_aborted);
  }
  co_return woken;
}

}  // namespace vey_common::runtime
