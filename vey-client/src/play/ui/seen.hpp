#pragma once
// What the in-match UI reads of the match, as an interface checked at compile time (the UI's code
// is templated on it, so calls are direct): free waypoint ids, the viewer's team, where a ship is
// drawn, a class's radius and the buried parts of a line. The viewer's home station is given by
// the interface itself, from the team and the field layout, for every implementation alike.
//
//   template <Seen S> void draw_course(S& seen, …) {
//     if (auto station = home(seen)) …
//   }
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/src/records.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"
#include "vey-client/src/play/picture/ships.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {

template <class S>
concept Seen = requires(S& seen, const S& read, vey_protocol::ShipId ship,
                        std::span<const vey_protocol::Waypoint> edited, vey_shader_common::GridPos point,
                        vey_render::view::RenderTime time, vey_protocol::ClassId class_id) {
  { seen.waypoint_id(ship, edited) } -> std::same_as<std::optional<std::uint8_t>>;
  { read.team() } -> std::same_as<std::optional<vey_protocol::Team>>;
  { read.drawn(ship, point, time) } -> std::same_as<std::optional<picture::DrawnShip>>;
  { read.radius_m(class_id) } -> std::same_as<std::optional<float>>;
  { read.buried(point, point) } -> std::same_as<picture::LineParts>;
  // The field the match is played on; null while none is open.
  { read.field_layout() } -> std::convertible_to<const vey_asset::field::FieldLayout*>;
};

// The station of the viewer's team: Bravo's for Bravo, Alpha's for Alpha and for a viewer without a
// team (a spectator's camera still needs a home); none without a field.
template <Seen S>
[[nodiscard]] std::optional<vey_asset::field::Pose> home(const S& seen) {
  const vey_asset::field::FieldLayout* layout = seen.field_layout();
  if (layout == nullptr) return std::nullopt;
  return layout->sides[seen.team().value_or(vey_protocol::Team::Alpha)].station;
}

}  // namespace vey_client::play::ui
