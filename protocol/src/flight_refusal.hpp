// Why `FlightTable::of` refused a missile flight: the first of its fourteen values, in wire order,
// that breaks its class rule. The value's key ("missiles.flight.drag", ...) is the rule name a
// refused class carries, and the refusal's JSON and debug forms:
//
//   FlightTable::of(flight).error()             → FlightRefusal{FlightValue::Drag}
//   key(FlightValue::Drag)                      → "missiles.flight.drag"
//   compact(json(FlightRefusal{Drag}))          → {"value":"missiles.flight.drag"}
#pragma once

#include "vey-common/src/error/describe.hpp"

#include <cstdint>
#include <string_view>

namespace vey_protocol {

// The fourteen values of a missile flight, in wire order.
enum class FlightValue : std::uint8_t {
  BoostS,
  BoostAcceleration,
  CruiseAcceleration,
  CruiseLateralLimit,
  CruiseGain,
  TerminalRangeM,
  Drag,
  FuzeM,
  LifetimeS,
  SpentGraceS,
  EjectMps,
  RiseS,
  RiseAcceleration,
  NullTimeConstantS,
};

// The value's key under the class rules, e.g. "missiles.flight.boost_s".
[[nodiscard]] std::string_view key(FlightValue value) noexcept;

// The only way a flight is refused: one value out of its range. A flight with several bad values
// names the first of them in wire order.
struct FlightRefusal {
  FlightValue value;
  friend bool operator==(const FlightRefusal&, const FlightRefusal&) = default;
};

inline auto describe(FlightValue value) { return vey_common::error::describing::unit_variant(key(value)); }

inline auto describe(const FlightRefusal& refusal) {
  using namespace vey_common::error::describing;
  return record("FlightRefusal", field("value", refusal.value));
}

}  // namespace vey_protocol
