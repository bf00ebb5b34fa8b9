// The POSIX termination signals SIGTERM and SIGINT as one awaitable end.
//
//     auto end = VEY_TRY(signal::termination(runtime));   // any thread
//     signal task:  Signal arrived = co_await end.wait();  // the run ends as the player's quit
//
// From the registration on, neither signal ends the process by its default action; every delivery
// is recorded for the awaitable until the `Termination` is dropped, which releases both.
#pragma once

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/runtime/runtime.hpp"

#include <asio/awaitable.hpp>
#include <asio/signal_set.hpp>

#include <expected>
#include <memory>
#include <string_view>

namespace vey_common::signal {

enum class Signal {
  Terminate,  // SIGTERM
  Interrupt,  // SIGINT
};

// The variant name: "Terminate" or "Interrupt".
[[nodiscard]] std::string_view name(Signal signal);

inline auto describe(Signal signal) { return error::describing::unit_variant(name(signal)); }

// A registration that failed.
struct SignalError {
  Signal signal;
  error::IoFailure source;
  friend bool operator==(const SignalError&, const SignalError&) = default;
};

inline auto describe(const SignalError& e) {
  using namespace error::describing;
  return record("SignalError", field("signal", e.signal), field("source", e.source));
}

class Termination {
 public:
  Termination(Termination&&) noexcept;
  Termination& operator=(Termination&&) noexcept;
  // Releases both registrations. Drop it on the runtime's worker, or while no `wait` is pending.
  ~Termination();

  // Inside a task of the runtime given to `termination`. Completes with `Terminate` when a SIGTERM
  // has arrived since the registration, else with `Interrupt` once a SIGINT has: a SIGTERM that
  // arrived together with a SIGINT wins.
  asio::awaitable<Signal> wait();

 private:
  friend std::expected<Termination, SignalError> termination(const runtime::RuntimeHandle& runtime);
  Termination(runtime::RuntimeHandle runtime, std::shared_ptr<asio::signal_set> set);
  // Keeps the runtime's context alive for as long as the registrations are held.
  runtime::RuntimeHandle runtime_;
  std::shared_ptr<asio::signal_set> set_;
  bool terminate_ = false;
  bool interrupt_ = false;
};

// Registers SIGTERM, then SIGINT, with the runtime's signal facility (entering the runtime, so any
// thread may call it). When SIGINT fails, the SIGTERM registration is released again.
[[nodiscard]] std::expected<Termination, SignalError> termination(const runtime::RuntimeHandle& runtime);

}  // namespace vey_common::signal
