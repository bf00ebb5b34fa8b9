#pragma once
// What lies under the cursor, and the screen marks of the drawn courses that the next frame's
// hover tests against. The frame stores both in the UI state; picking (`play/ui/pick.hpp`) makes
// the first from the second, the picture and the frame's projection.
//
//   if (ui.hover.under && ui.hover.under->kind() == Under::kShip) …
//   marks.handles.push_back({ship, waypoint, {x, y}});
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"

namespace vey_client::play::ui {

namespace under {
struct Handle {  // 0: a waypoint handle
  vey_protocol::ShipId ship;
  std::uint8_t waypoint;
  friend bool operator==(const Handle&, const Handle&) = default;
};
struct Leg {  // 1: a leg of a ship's drawn path, with the point picked on it
  vey_shader_common::GridPos point;
  std::uint64_t index;  // leg 0 runs from the ship to its first waypoint
  vey_protocol::ShipId ship;
  friend bool operator==(const Leg&, const Leg&) = default;
};
struct Ship {  // 2
  vey_protocol::ShipId ship;
  friend bool operator==(const Ship&, const Ship&) = default;
};
struct Rock {  // 3: by its index in the field's rock list
  std::uint32_t rock;
  friend bool operator==(const Rock&, const Rock&) = default;
};
struct Volley {  // 4: the shown volley's missile
  vey_protocol::MissileId missile;
  friend bool operator==(const Volley&, const Volley&) = default;
};
struct Group {  // 5: a group mark of ships, by its root ship
  vey_protocol::ShipId root;
  friend bool operator==(const Group&, const Group&) = default;
};
struct VolleyGroup {  // 6: a group mark of volleys, by its root missile
  vey_protocol::MissileId id;
  friend bool operator==(const VolleyGroup&, const VolleyGroup&) = default;
};
}  // namespace under

// One thing under the cursor and the score it won with: screen pixels for marks (less a kind's
// bonus), metres along the pointer ray for a rock. Nothing under the cursor is no `Under`.
struct Under {
  static constexpr std::uint8_t kHandle = 0;
  static constexpr std::uint8_t kLeg = 1;
  static constexpr std::uint8_t kShip = 2;
  static constexpr std::uint8_t kRock = 3;
  static constexpr std::uint8_t kVolley = 4;
  static constexpr std::uint8_t kGroup = 5;
  static constexpr std::uint8_t kVolleyGroup = 6;
  static constexpr std::uint8_t kNothing = 255;  // the kind byte of no `Under`

  std::variant<under::Handle, under::Leg, under::Ship, under::Rock, under::Volley, under::Group, under::VolleyGroup> is;
  float score = 0;

  [[nodiscard]] std::uint8_t kind() const { return static_cast<std::uint8_t>(is.index()); }
  friend bool operator==(const Under&, const Under&) = default;
};

// A drawn path waypoint that projected onto the screen.
struct HandleMark {
  vey_protocol::ShipId ship;
  std::uint8_t waypoint;
  float x;
  float y;
};

// A drawn path leg: leg 0 from the ship's drawn place to its first waypoint, leg i from waypoint
// i − 1 to waypoint i.
struct LegMark {
  // The leg's screen segment and how far from it the pixel of a grid point on the leg can lie:
  // rounding the point to the grid and the float steps move it off the segment by at most `slack`.
  struct Bound {
    vey_shader_common::vec2 from;
    vey_shader_common::vec2 to;
    float slack;  // pixels
  };
  vey_protocol::ShipId ship;
  std::uint64_t index;
  float screen_length;  // pixels between the projected ends
  vey_shader_common::GridPos from;
  vey_shader_common::GridPos to;
  // None for a leg that comes near the near plane, where a step of the grid moves a pixel far:
  // the hit test then tries its nearest point wherever the pointer is.
  std::optional<Bound> bound;
};

// The course marks of one frame, kept for the next frame's hover.
struct Marks {
  std::vector<HandleMark> handles;
  std::vector<LegMark> legs;
  // The frame the legs' bounds were made through: they hold for a frame whose projection puts
  // every point on the same pixel (`camera::same_pixels`), and are not read through another.
  std::optional<camera::Projection> bounded_through;
};

}  // namespace vey_client::play::ui
