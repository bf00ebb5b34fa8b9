// Raising a panic: an unrecoverable failure that unwinds to the nearest isolation boundary.
//
//     panic("a SpawnTree's value is missing");                 // a static text
//     panic(fmt::format("slot {} is out of range", slot));    // an owned text
//     panic_any(Diagnostics{…});                               // any other value
//
// The panic hook runs at the raise point, before anything unwinds: inside a boundary it records
// the panic's capture; outside every boundary it reports the panic and aborts the process
// (SIGABRT) without unwinding. Then `PanicException` is thrown.
//
// Rules for code that may see a panic pass:
// - Never catch `PanicException` (or `...`) except in a boundary (isolate.hpp): a catch elsewhere
//   leaves the panic's capture behind for a later catch to find.
// - `PanicException` is deliberately not a `std::exception`, so `catch (const std::exception&)`
//   lets panics through.
// - A panic that leaves a `noexcept` function (destructors included) cannot unwind: the process
//   reports it and aborts (the terminate handler of panic_hook.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>

#include "vey-common/src/isolation/payload.hpp"

namespace vey_common::isolation {

// The exception that carries a panic from its raise point to a boundary. Copies (the runtime may
// make some) share one payload; the boundary takes it out once.
class PanicException {
 public:
  PanicException(Payload payload, std::uint64_t sequence, std::source_location where);

  // The payload, moved out; later calls give an empty owned value.
  [[nodiscard]] Payload take_payload() const;
  // payload_text of the payload while it is still here.
  [[nodiscard]] std::string message() const;
  // The capture number the hook gave this panic (0 when it made none).
  [[nodiscard]] std::uint64_t sequence() const noexcept { return sequence_; }
  [[nodiscard]] const std::source_location& where() const noexcept { return where_; }

 private:
  std::shared_ptr<Payload> payload_;
  std::uint64_t sequence_;
  std::source_location where_;
};

// Runs the panic hook with the payload, then throws it as a PanicException.
[[noreturn]] void raise_panic(Payload payload, std::source_location where);

[[noreturn]] inline void panic(StaticText message,
                               std::source_location where = std::source_location::current()) {
  raise_panic(Payload(message), where);
}

// Only a std::string itself: a literal goes to the static overload without a copy.
template <class Text>
  requires std::is_same_v<std::remove_cvref_t<Text>, std::string>
[[noreturn]] void panic(Text&& message, std::source_location where = std::source_location::current()) {
  raise_panic(Payload(std::string(std::forward<Text>(message))), where);
}

// A panic whose payload is any value; a std::string still counts as text.
template <class T>
[[noreturn]] void panic_any(T value, std::source_location where = std::source_location::current()) {
  if constexpr (std::is_same_v<T, std::string>) {
    raise_panic(Payload(std::move(value)), where);
  } else {
    raise_panic(Payload(OwnedValue::of(std::move(value))), where);
  }
}

}  // namespace vey_common::isolation
