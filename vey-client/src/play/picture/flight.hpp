#pragma once
// A salvo member's launch: its first flight state from the launcher's kept motion at its launch
// tick, the launcher class's body (launch cells) and missile flight figures.
//
//   auto launched = flight::launch_state(salvo, k, context);
//   if (!launched) count(launched.error());            // Unflown reason
//   else if (*launched) hand_on(**launched);          // none: no launch, nothing to count
#include <cstdint>
#include <expected>
#include <optional>

#include "shader-common/src/missile.hpp"
#include "vey-client/src/play/picture/salvo.hpp"
#include "vey-client/src/play/picture/unplaced.hpp"

namespace vey_client::play::picture::flight {

// The fuel figure of a launch that names none.
inline constexpr float kUnlimitedFuel = 1e9f;

struct Launched {
  vey_shader_common::MissileState missile;
  vey_shader_common::LaunchState launcher;
  MissileId id;
  Tick tick;  // the member's launch tick
  vey_shader_common::MissileFlight flight;
};

[[nodiscard]] float fuel_of(const vey_protocol::LaunchChain& chain);

[[nodiscard]] std::expected<std::optional<Launched>, Unflown> launch_state(const Salvo& salvo, std::uint32_t k,
                                                                          const FlightContext& context);

}  // namespace vey_client::play::picture::flight
