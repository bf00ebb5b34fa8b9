#pragma once
// The range rings: rings on a reference plane at multiples of a 1-2-5 step no larger than 22 % of
// the camera's distance, and the selected ship's own ranges (radar, lasers, missile reach, point
// defence). Made once a frame for the overlay and the ring labels.
//
//   const RingSet set = tactical::ring_set(settings.range_rings, centre, kind, eye, eye_offset, own);
//
// With the range rings off there is no step and no ring at all. Main thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/src/classes.hpp"
#include "shader-common/src/glsl.hpp"
#include "shader-common/src/units.hpp"

namespace vey_client::play::ui::tactical {

enum class RingOf : std::uint8_t { Plane, Radar, Lasers, Missiles, Pd };

struct Ring {
  float radius_m = 0;
  RingOf of = RingOf::Plane;
  friend bool operator==(const Ring&, const Ring&) = default;
};

// What the plane is centred on, in the frame's order of preference (the open draft's first); the
// frame decides it. Only a plane centred on a formation slot's leader leaves out the own ranges.
enum class PlaneCentre : std::uint8_t { FormationLeader = 0, PathPoint = 1, MoveGesture = 2, SelectedShip = 3, CameraTarget = 4 };

struct RingSet {
  vey_shader_common::GridPos centre{0, 0, 0};
  PlaneCentre kind = PlaneCentre::CameraTarget;
  std::optional<float> step;  // metres
  std::vector<Ring> rings;    // plane rings first
  friend bool operator==(const RingSet&, const RingSet&) = default;
};

inline constexpr int kPlaneRings = 6;

// The largest of 1, 2 and 5 times a power of ten that does not pass 0.22 × `distance_m`; none
// when that is not a positive finite number.
[[nodiscard]] std::optional<float> plane_step(float distance_m);
// The class's rings in order: radar, lasers (with a laser), missiles (with a known reach), point
// defence (with point defence).
[[nodiscard]] std::vector<Ring> own_ranges(const vey_protocol::ShipClass& ship_class, std::optional<float> reach_m);
// The same rings appended to `rings`, whose room a frame reuses.
void append_own_ranges(std::vector<Ring>& rings, const vey_protocol::ShipClass& ship_class, std::optional<float> reach_m);
// The frame's ring set: nothing with `range_rings` off; else the six plane rings of the step from
// the eye's distance to `centre`, then `own` (the selected ship's ranges; none when the plane is
// centred on another ship's draft or the ship's class is unknown).
[[nodiscard]] RingSet ring_set(bool range_rings, vey_shader_common::GridPos centre, PlaneCentre kind,
                               vey_shader_common::GridPos eye, vey_shader_common::vec3 eye_offset,
                               const std::optional<std::vector<Ring>>& own);
// The ring set made in place of `set` (its room kept), without the own ranges, which the caller
// appends when the selected ship has them.
void plane_rings(RingSet& set, bool range_rings, vey_shader_common::GridPos centre, PlaneCentre kind,
                 vey_shader_common::GridPos eye, vey_shader_common::vec3 eye_offset);

}  // namespace vey_client::play::ui::tactical
