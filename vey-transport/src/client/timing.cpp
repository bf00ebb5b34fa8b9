#include "vey-transport/src/client/timing.hpp"

#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vey_transport::client {

asio::awaitable<void> SteadyTiming::sleep(std::optional<Clock::time_point> due) {
  if (!timer_) timer_.emplace(co_await asio::this_coro::executor);
  timer_->expires_at(due.value_or(Clock::time_point::max()));
  // Cancelled by `interrupt` or by the runtime's end; either way the task looks again.
  std::error_code ignored;
  co_await timer_->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace vey_transport::client
