/*
 * Turns what the camera rig follows into an item, and an item into its place and velocity on the
 * grid. The rig's focus place chains the two steps, using the rig's own pose as the eye. Ships are
 * looked up relative to an eye and moved back to the grid, rocks come from the field, and volleys
 * from the list the caller passes.
 */
#include "vey-client/src/play/ui/select.hpp"

#include <algorithm>

#include "vey-client/src/play/ui/camera/rig.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui {

namespace {
using vey_shader_common::GridPos;
using vey_shader_common::vec3;

// The kind decides how the shared id is read; an id that the matching type refuses gives no item.
std::optional<Item> followed_item(const camera::Followed& followed) {
  switch (followed.kind) {
    case camera::Followed::Kind::Ship:
      if (auto ship = vey_protocol::ShipId::make(followed.id)) return Item{item::Ship{*ship}};
      return std::nullopt;
    case camera::Followed::Kind::Rock: return Item{item::Rock{followed.rock}};
    case camera::Followed::Kind::Volley:
      if (auto volley = vey_protocol::MissileId::make(followed.id)) return Item{item::Volley{*volley}};
      return std::nullopt;
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::pair<GridPos, vec3>> select::item_place(const Item& item, const PictureView& view,
                                                           std::span<const ShownVolley> volleys,
                                                           const vey_render::view::CameraPose& pose,
                                                           vey_render::view::RenderTime time) {
  if (const auto* ship = std::get_if<item::Ship>(&item.is)) {
    const auto drawn = view.drawn(ship->ship, pose.eye, time);
    if (!drawn) return std::nullopt;
    // The drawn place is an offset from the eye passed to the lookup, so it must be added to that
    // same eye.
    const auto place = pose.eye.moved(drawn->place);
    if (!place) return std::nullopt;
    return std::pair{*place, drawn->velocity};
  }
  if (const auto* rock = std::get_if<item::Rock>(&item.is)) {
    const auto& rocks = view.picture().field().rocks;
    // An index past the field's rocks gives no place: with 12 rocks, 11 passes and 12 does not.
    if (rock->index >= rocks.size()) return std::nullopt;
    return std::pair{rocks[rock->index].centre, vec3(0.0f, 0.0f, 0.0f)};
  }
  // Ships and rocks have returned by now, so the volley is the alternative left; std::get would
  // throw on another.
  const vey_protocol::MissileId id = std::get<item::Volley>(item.is).volley;
  // The time plays no part here: a volley's place is as current as the caller's list.
  const auto shown = std::ranges::find(volleys, id, &ShownVolley::missile);
  if (shown == volleys.end()) return std::nullopt;
  return std::pair{shown->place, shown->velocity};
}

std::optional<Item> select::focus_item(const camera::CameraRig& rig) {
  if (rig.follow_state() == camera::Follow::Free) return std::nullopt;
  return followed_item(rig.followed());
}

std::optional<GridPos> camera::CameraRig::focus_place(const PictureView& view, std::span<const ShownVolley> volleys,
                                                      vey_render::view::RenderTime time) const {
  if (follow_ == Follow::Free) return std::nullopt;
  const std::optional<Item> item = followed_item(followed_);
  if (!item) return std::nullopt;
  const auto place = select::item_place(*item, view, volleys, pose(), time);
  if (!place) return std::nullopt;
  return place->first;
}

std::optional<camera::PlacedShip> camera::drawn_at(vey_protocol::ShipId ship, const PictureView& view,
                                                   const Projection& projection, vey_render::view::RenderTime time) {
  return drawn_at(ship, view, projection.pose.eye, time);
}

// Like the ship case of the item lookup, but it keeps the rotation too.
std::optional<camera::PlacedShip> camera::drawn_at(vey_protocol::ShipId ship, const PictureView& view, GridPos eye,
                                                   vey_render::view::RenderTime time) {
  const auto drawn = view.drawn(ship, eye, time);
  if (!drawn) return std::nullopt;
  const auto place = eye.moved(drawn->place);
  if (!place) return std::nullopt;
  return PlacedShip{drawn->rotation, *place, drawn->velocity};
}

}  // namespace vey_client::play::ui
