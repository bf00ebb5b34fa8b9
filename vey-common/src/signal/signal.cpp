#include "vey-common/src/signal/signal.hpp"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/signal_set.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <csignal>

namespace vey_common::signal {

std::string_view name(Signal signal) {
  switch (signal) {
    case Signal::Terminate:
      return "Terminate";
    case Signal::Interrupt:
      return "Interrupt";
  }
  return "Terminate";
}

Termination::Termination(runtime::RuntimeHandle runtime, std::shared_ptr<asio::signal_set> set)
    : runtime_(std::move(runtime)), set_(std::move(set)) {}
Termination::Termination(Termination&&) noexcept = default;
Termination& Termination::operator=(Termination&&) noexcept = default;
Termination::~Termination() = default;

std::expected<Termination, SignalError> termination(const runtime::RuntimeHandle& runtime) {
  auto entered = runtime.enter();
  auto set = std::make_shared<asio::signal_set>(runtime.executor());
  std::error_code error;
  set->add(SIGTERM, error);
  if (error) return std::unexpected(SignalError{Signal::Terminate, vey_common::error::IoFailure::of(error)});
  set->add(SIGINT, error);
  if (error) {
    std::error_code ignored;
    set->remove(SIGTERM, ignored);
    return std::unexpected(SignalError{Signal::Interrupt, vey_common::error::IoFailure::of(error)});
  }
  return Termination(runtime, std::move(set));
}

asio::awaitable<Signal> Termination::wait() {
  auto record = [&](int number) {
    if (number == SIGTERM) terminate_ = true;
    if (number == SIGINT) interrupt_ = true;
  };
  for (;;) {
    if (terminate_) co_return Signal::Terminate;
    if (interrupt_) co_return Signal::Interrupt;
    record(co_await set_->async_wait(asio::use_awaitable));
    // Collect every signal that is already waiting before deciding: the facility hands them out
    // one per wait (the lower number first), and SIGTERM must win over an earlier-listed SIGINT.
    // The cancel is queued before the wait starts, so it only ends a wait that found nothing.
    for (;;) {
      asio::post(co_await asio::this_coro::executor, [set = std::weak_ptr(set_)] {
        if (auto alive = set.lock()) alive->cancel();
      });
      std::error_code error;
      int number = co_await set_->async_wait(asio::redirect_error(asio::use_awaitable, error));
      asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
      if (state.cancelled() != asio::cancellation_type::none) {
        throw std::system_error(asio::error::operation_aborted);
      }
      if (error) break;
      record(number);
    }
  }
}

}  // namespace vey_common::signal
