#pragma once
// How a path draft opens: a new path from the selected ship, an extension of its path, a point
// inserted on a leg (splitting it), or an existing waypoint reopened.
#include <cstdint>
#include <variant>

#include "protocol/src/ids.hpp"
#include "protocol/src/orders.hpp"
#include "shader-common/src/units.hpp"

namespace vey_client::play::ui {

namespace placing_start {
struct New {  // 0
};
struct Extend {  // 1
};
struct Insert {  // 2: leg i runs from the ship or waypoint i − 1 to waypoint i
  vey_shader_common::GridPos point;
  std::uint64_t leg;
  vey_protocol::ShipId ship;
};
struct Edit {  // 3
  vey_protocol::ShipId ship;
  vey_protocol::WaypointId waypoint;
};
}  // namespace placing_start

using PlacingStart = std::variant<placing_start::New, placing_start::Extend, placing_start::Insert, placing_start::Edit>;

}  // namespace vey_client::play::ui
