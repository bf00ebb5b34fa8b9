#pragma once
// The order the player is drafting on screen: at most one at a time. Tags 3 to 7 are the pick
// states, in which the next click on the picture picks what the order aims at.
//
//   if (std::holds_alternative<drafting::None>(ui.drafts.slot)) …
//   ui.drafts.slot = drafting::FormationSlot{lead};       // 800 m behind the lead
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "protocol/src/orders.hpp"
#include "protocol/src/space.hpp"
#include "shader-common/src/units.hpp"

namespace vey_client::play::ui {

namespace camera {
struct Projection;
}
namespace settings {
struct UiSettings;
}

// The target of a facing: an item's aim, or none for the bare direction (the arm's end).
using FacingAim = std::optional<vey_protocol::Aim>;

// A heading being aimed: the arm from an anchor (the ship, or a drafted waypoint) to the aim place.
struct FacingDraft {
  FacingAim aim;
  vey_shader_common::GridPos aim_place;     // where the arm ends
  vey_protocol::Direction direction;        // from the anchor to the aim place
  float height_offset = 0.0f;               // m, of the aim place over the anchor's plane
  std::uint16_t roll = 0;                   // 65536 units a turn

  // Aims at `aim` (none: the bare direction) and moves the arm's end under the pointer, on the
  // aim sphere round `anchor` or as a drafted point moves (`alt` raising it), as the settings pick.
  void follow(vey_shader_common::GridPos anchor, bool alt, FacingAim aim, const camera::Projection& projection,
              const settings::UiSettings& settings, float x, float y, float dy);

  friend bool operator==(const FacingDraft&, const FacingDraft&) = default;
};

// A path being drafted: the ship's whole path with the point that follows the pointer.
struct PathDraft {
  std::vector<vey_protocol::Waypoint> points;
  std::optional<FacingDraft> heading;  // none: the selected point follows the pointer
  vey_protocol::ShipId ship;
  std::uint64_t selected = 0;  // index into `points`
  float height = 0.0f;         // m: the plane the selected point moves on
  bool editing = false;        // the selected point is an existing waypoint, not a new one
  friend bool operator==(const PathDraft&, const PathDraft&) = default;
};

// An orbit whose radius and plane follow the pointer. The normal is stored as sent: negated while
// `reversed`; the tilt is always that of the unreversed normal.
struct OrbitDraft {
  vey_protocol::OrbitCentre centre = vey_protocol::orbit_centre::Rock{0};
  float radius_m = 300.0f;
  vey_protocol::Direction normal{0, 0};
  float tilt = 0.0f;  // radians from the vertical toward the camera's level backward axis
  bool reversed = false;
  bool lean = false;  // the tilt is in force: the normal turns with the camera

  // The tilt of the (unreversed) normal as seen from the camera.
  [[nodiscard]] float inclination(const camera::Projection& projection) const;
  // Sets the normal from the tilt about the camera's level backward axis.
  void lean_normal(const camera::Projection& projection);
  // Tilts by a vertical pointer motion of `dy` pixels (pointer up tilts positive).
  void tilt_by(const camera::Projection& projection, float dy);
  // The radius from where the pointer ray meets the orbit plane through `centre`.
  void reach(vey_shader_common::GridPos centre, const camera::Projection& projection, float x, float y);
  void reverse();

  friend bool operator==(const OrbitDraft&, const OrbitDraft&) = default;
};

namespace drafting {
struct None {  // 0
  friend bool operator==(const None&, const None&) = default;
};
struct Path {  // 1
  PathDraft draft;
  friend bool operator==(const Path&, const Path&) = default;
};
struct Facing {  // 2
  FacingDraft draft;
  friend bool operator==(const Facing&, const Facing&) = default;
};
struct OrbitCentre {  // 3: picking the centre
  friend bool operator==(const OrbitCentre&, const OrbitCentre&) = default;
};
struct OrbitRadius {  // 4: the centre picked, the radius follows the pointer
  OrbitDraft draft;
  friend bool operator==(const OrbitRadius&, const OrbitRadius&) = default;
};
struct ApproachTarget {  // 5
  friend bool operator==(const ApproachTarget&, const ApproachTarget&) = default;
};
struct FormationLead {  // 6
  friend bool operator==(const FormationLead&, const FormationLead&) = default;
};
struct FormationSlot {  // 7: the lead picked, the slot follows the pointer
  vey_protocol::ShipId lead;
  vey_shader_common::vec3 slot{-800.0f, 0.0f, 0.0f};  // m in the lead's frame: forward, up, right
  float height_offset = 0.0f;
  friend bool operator==(const FormationSlot&, const FormationSlot&) = default;
};
}  // namespace drafting

// The alternative's index is the slot's tag.
using Drafting = std::variant<drafting::None, drafting::Path, drafting::Facing, drafting::OrbitCentre,
                              drafting::OrbitRadius, drafting::ApproachTarget, drafting::FormationLead,
                              drafting::FormationSlot>;

}  // namespace vey_client::play::ui
