#pragma once
// The records the in-match frame keeps in the UI state between frames: modifiers and pointer
// records, the waypoint move gesture, the station watch, the edge runs and the reach cache.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/src/orders.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/hover/under.hpp"

namespace vey_client::play::ui {

using Instant = std::chrono::steady_clock::time_point;

// A place on the screen in logical pixels, x to the right, y down.
struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The in-match UI's modifiers (command is the bindings' ctrl) and the mouse buttons held, one bit each.
struct Modifiers {
  bool shift = false;
  bool command = false;
  bool alt = false;
  std::uint8_t held_buttons = 0;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// The last button press, for double clicks.
struct ClickRecord {
  Instant at;
  Point place;
  std::uint16_t button = 0;
  std::uint16_t platform_code = 0;
  bool double_click = false;
};

// What lay under the cursor when the left button went down.
struct PressRecord {
  std::optional<Under> under;  // none: nothing
  bool armed = false;
  Point place;
};

// A waypoint being moved: pending until the pointer has gone far enough, then dragging.
struct MoveGesture {
  enum class State : std::uint8_t { Pending, Dragging };
  State state;
  vey_protocol::ShipId ship;
  vey_protocol::WaypointId waypoint;
  vey_shader_common::GridPos at{};  // the moved place, once dragging
};

struct SelectedWaypoint {
  std::optional<vey_protocol::ShipId> ship;
  vey_protocol::WaypointId waypoint;
  friend bool operator==(const SelectedWaypoint&, const SelectedWaypoint&) = default;
};

// A team's station as last seen, under the match it was seen in.
struct StationRecord {
  enum class State : std::uint8_t { LastKnown = 0, Live = 1 };
  std::uint64_t match_key;
  std::uint32_t hull_max;
  std::uint32_t shield_max;
  std::uint32_t shield;
  std::uint32_t hull;
  State state;
};

// An own ship's run outside the play area: since `since`, last seen at `at`.
struct EdgeRun {
  vey_protocol::Tick since;
  vey_shader_common::GridPos at;
};

// The selected ship's missile reach, under the launch value and class it was worked out for; none
// when its flight gives none.
struct ReachCache {
  std::optional<float> reach_m;
  std::uint32_t launch;
  vey_protocol::ClassId class_id;
};

}  // namespace vey_client::play::ui
