// Isolation boundaries: run one piece of work, catch a panic that escapes it, and turn the panic
// into a value (`Panicked`) that the caller acts on.
//
//     // State carried through: back with the result, or destroyed behind the catch.
//     auto done = isolate(std::move(future), waker, [](Future& f, Waker& w) { return f.poll(w); });
//     if (!done) { publish(std::move(done.error())); }
//     else { future = std::move(done->state); use(done->result); }
//
//     auto built = isolate([&] { return build_app(); });           // no state: expected<App, Panicked>
//     drop_isolated(std::move(tree_value));                        // close() + destroy behind a boundary
//     wake_isolated(std::move(waker));                             // a panic in wake() is reported, then ignored
//
// Every boundary takes the same steps: raise the depth, note when the catch began, run the work;
// on a panic take the message and the capture, report the `Panicked` to the panic hook, destroy
// the state and the payload behind the same catch (a panic there is a further report, never a
// change of the result), and only then lower the depth. A normal return costs two thread-local
// updates and one atomic read, and allocates nothing.
//
// Any exception reaching a boundary counts as a panic; one that did not come from `panic()` has no
// capture and the message kNonTextPayload.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "vey-common/src/error/try.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/depth.hpp"
#include "vey-common/src/isolation/payload.hpp"

namespace vey_common::isolation {

// What a boundary with state hands back when the work returned: the state and the work's result
// (std::monostate for work that returns nothing).
template <class State, class Result>
struct Isolated {
  State state;
  Result result;
};

namespace detail {

template <class R>
using ResultOf = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

// Steps 5 onwards of every boundary: the Panicked, then the state's and the payload's
// destruction behind the same catch.
template <class State>
Panicked after_catch(const CatchBegan& began, Payload payload, State& state) {
  Panicked panicked = began.caught(payload);
  began.drop_caught_value(state);
  began.drop_caught(std::move(payload));
  return panicked;
}

}  // namespace detail

// Runs `body(state, arg)` behind a boundary. The state comes back with the result, or is closed
// (when Closable) and destroyed behind the catch when the body panics.
template <class State, class Arg, class Body>
[[nodiscard]] auto isolate(State state, Arg arg, Body&& body)
    -> std::expected<Isolated<State, detail::ResultOf<std::invoke_result_t<Body&, State&, Arg&>>>, Panicked> {
  using R = std::invoke_result_t<Body&, State&, Arg&>;
  using Out = Isolated<State, detail::ResultOf<R>>;
  const Depth depth = Depth::raise();
  const CatchBegan began = CatchBegan::now();
  Payload payload;
  try {
    if constexpr (std::is_void_v<R>) {
      std::invoke(body, state, arg);
      return Out{std::move(state), std::monostate{}};
    } else {
      R result = std::invoke(body, state, arg);
      return Out{std::move(state), std::move(result)};
    }
  } catch (...) {
    payload = current_payload();
  }
  return std::unexpected(detail::after_catch(began, std::move(payload), state));
}

// Runs `body()` behind a boundary with no state.
template <class Body>
[[nodiscard]] auto isolate(Body&& body) -> std::expected<std::invoke_result_t<Body&>, Panicked> {
  using R = std::invoke_result_t<Body&>;
  const Depth depth = Depth::raise();
  const CatchBegan began = CatchBegan::now();
  Payload payload;
  try {
    if constexpr (std::is_void_v<R>) {
      std::invoke(body);
      return {};
    } else {
      return std::invoke(body);
    }
  } catch (...) {
    payload = current_payload();
  }
  std::monostate no_state;
  return std::unexpected(detail::after_catch(began, std::move(payload), no_state));
}

// Destroys `value` behind a boundary: its close step (when Closable), then its destructor. The
// panic, if any, has already been reported; callers may discard the result.
template <class T>
std::expected<void, Panicked> drop_isolated(T value) {
  auto done = isolate(std::optional<T>(std::move(value)), std::monostate{},
                      [](std::optional<T>& held, std::monostate) {
                        T taken = std::move(*held);
                        held.reset();
                        close_value(taken);
                      });
  VEY_TRY(done);
  return {};
}

// Calls the waker's wake operation (consuming it) behind a boundary: `std::move(waker).wake()`,
// or `waker()` for a plain callable. A panic in it is reported and otherwise ignored.
template <class Waker>
void wake_isolated(Waker waker) {
  static_cast<void>(isolate([&waker] {
    if constexpr (requires { std::move(waker).wake(); }) {
      std::move(waker).wake();
    } else {
      std::invoke(std::move(waker));
    }
  }));
}

}  // namespace vey_common::isolation
