#pragma once
// The courses of the player's ships as the overlay draws them: a path, an orbit, an approach or no
// shape, for the selected ship, every own ship while "all paths" is on, and the members of the
// frame's ship groups; each path's legs, which rocks may bury; and the hologram of the selected
// ship where its heading is being aimed on a waypoint draft.
//
//   for (const Drawn& drawn : tactical::courses(ui, settings, view, time)) legs = drawn.path_legs();
//   if (const auto hologram = tactical::hologram(ui, settings, view, time)) …
//
// Main thread only.
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <span>
#include <vector>

#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui::tactical {

using vey_protocol::ShipId;
using vey_shader_common::GridPos;

namespace shape {
struct Orbit {
  std::variant<GridPos, ShipId, std::uint32_t> centre;  // a point, a ship or a rock's index
  float radius_m = 0;
  vey_shader_common::vec3 normal;
  friend bool operator==(const Orbit&, const Orbit&) = default;
};
struct Path {
  std::vector<PathPoint> points;
  // A segment drawn apart from the path, between two positions.
  // FIXME: the courses never make one: nothing yet says when a path course carries it or between
  // which two positions, so it stays empty and only the overlay's drawing of it is in place.
  std::optional<std::pair<GridPos, GridPos>> extra;
  friend bool operator==(const Path&, const Path&) = default;
};
struct Approach {
  ShipId ship;
  friend bool operator==(const Approach&, const Approach&) = default;
};
struct None {
  friend bool operator==(const None&, const None&) = default;
};
}  // namespace shape
using CourseShape = std::variant<shape::None, shape::Path, shape::Orbit, shape::Approach>;

using Leg = std::pair<ShipId, std::pair<GridPos, GridPos>>;

// One ship's drawn course.
struct Drawn {
  CourseShape shape;
  ShipId ship;
  std::optional<GridPos> place;  // the ship's drawn place; none when not drawn
  std::uint16_t class_id = 0;
  bool selected = false;
  // Drawn from a movement order on its way that the spoke has not answered (or that the link lost).
  bool pending = false;

  // A path's legs: from the ship's drawn place (when known) to the first point, then point to
  // point; none for other shapes.
  [[nodiscard]] std::vector<Leg> path_legs() const;
  // The same legs appended to `legs`, whose room a frame reuses.
  void append_path_legs(std::vector<Leg>& legs) const;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};

// The courses in place of `drawn`, each reusing the room of the course before it at its index.
void courses(std::vector<Drawn>& drawn, const Ui& ui, const settings::UiSettings& settings, const PictureView& view,
             vey_render::view::RenderTime time);
// The same from the viewer's own seen ships (the seen list's leading run), which a frame has made.
void courses(std::vector<Drawn>& drawn, const Ui& ui, const settings::UiSettings& settings, const PictureView& view,
             vey_render::view::RenderTime time, std::span<const picture::SeenShip> own);

// The hologram of the selected ship at its waypoint draft's heading.
struct Hologram {
  vey_protocol::Aim aim;
  std::uint16_t roll = 0;
  bool rolled = false;  // the roll is not zero
  std::optional<std::pair<std::uint64_t, GridPos>> point;  // the draft point being placed
  friend bool operator==(const Hologram&, const Hologram&) = default;
};
[[nodiscard]] std::optional<Hologram> hologram(const Ui& ui, const settings::UiSettings& settings,
                                               const PictureView& view, vey_render::view::RenderTime time);

}  // namespace vey_client::play::ui::tactical
