/*
 * Answers what an order can aim at and what to call a picked thing, by branching on which
 * alternative the item holds and looking up ships and volleys in the picture passed in.
 */
#include "vey-client/src/play/ui/item.hpp"

#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui {

std::optional<vey_protocol::Aim> Item::aim(const PictureView& view) const {
  if (const auto* ship = std::get_if<item::Ship>(&is)) return vey_protocol::aim::Ship{ship->ship};
  if (const auto* rock = std::get_if<item::Rock>(&is)) return vey_protocol::aim::Rock{rock->index};
  // `std::get` throws on any other alternative, so a kind added to the variant needs its own
  // branch before this line.
  const auto volley = view.contents().missiles.volley(std::get<item::Volley>(is).volley);
  if (!volley) return std::nullopt;
  return vey_protocol::aim::Missile{volley->first_live};
}

std::string Item::name(const PictureView& view) const {
  if (std::holds_alternative<item::Rock>(is)) return std::string(kRockName);
  if (std::holds_alternative<item::Volley>(is)) return std::string(kVolleyName);
  // A ship the picture holds without a motion has no place to point at: it goes unnamed too.
  const vey_protocol::ShipId ship = std::get<item::Ship>(is).ship;
  if (!view.contents().ships.moving(ship)) return std::string(kAShip);
  return ship_name(view, ship);
}

}  // namespace vey_client::play::ui
