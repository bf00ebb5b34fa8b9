#pragma once
// The formation slot as sent: the slot drafted in the lead's frame (forward, up, right, metres)
// becomes whole metres right, up and back.
//
//   ui.send({ship, command::Movement{formation::movement_of(state)}}, in);   // right press
#include <cmath>
#include <cstdint>

#include "protocol/src/orders.hpp"
#include "shader-common/src/prelude.hpp"
#include "vey-client/src/play/ui/drafting.hpp"

namespace vey_client::play::ui::formation {

// Whole metres, halves away from zero, saturating, a non-number as 0.
[[nodiscard]] inline std::int32_t whole_m(float metres) {
  return vey_shader_common::saturating_i32(std::round(metres));
}

[[nodiscard]] inline vey_protocol::Slot slot_of(vey_shader_common::vec3 forward_up_right) {
  return vey_protocol::Slot{whole_m(forward_up_right.z), whole_m(forward_up_right.y), whole_m(-forward_up_right.x)};
}

[[nodiscard]] inline vey_protocol::movement::Formation movement_of(const drafting::FormationSlot& state) {
  return vey_protocol::movement::Formation{state.lead, slot_of(state.slot)};
}

}  // namespace vey_client::play::ui::formation
