#pragma once
// The missile reach of a ship class: how far one missile of the class flies from its launch, found
// by flying it (the shared launch and guidance steps) from a launcher at rest at the grid's origin
// toward a fixed point far along +x until its flight's last tick. The range rings draw it.
//
//   ui.watch.reach = ReachCache{reach::reach_m(ship_class, body, magazine.value), magazine.value, class_id};
//
// Hundreds to a few thousand guidance steps (a flight lasts at most 120 s): the frame calls it only
// when the selected ship's class or magazine value changes. Main thread only.
#include <cstdint>
#include <optional>

#include "protocol/src/classes.hpp"
#include "vey-asset/src/body.hpp"

namespace vey_client::play::ui::weapons::reach {

// The launch speed the guidance never exceeds at the launch, in metres per second.
inline constexpr float kLaunchSpeedCap = 250.0f;

// Metres from the launch to the missile's last place; none without a launcher or launch cells, or
// when the launch, the aim point or a guidance step fails. `magazine_value` is the ship's magazine
// record's 32-bit value, which the launch keeps as the missile's budget.
[[nodiscard]] std::optional<float> reach_m(const vey_protocol::ShipClass& ship_class,
                                           const vey_asset::body::BodyFile& body, std::uint32_t magazine_value);

// How many flights `reach_m` has begun on this thread: its callers keep its answers, none
// included, and tests count what that saves.
[[nodiscard]] std::uint64_t flights();

// The distance along +x of the point the measured missile is aimed at.
[[nodiscard]] float aim_distance_m(const vey_shader_common::MissileFlight& flight);

}  // namespace vey_client::play::ui::weapons::reach
