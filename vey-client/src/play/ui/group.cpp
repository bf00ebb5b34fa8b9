// The selection's group: the selected ship and, with shift, the ships that follow it in formation.
#include <algorithm>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui {

std::vector<vey_protocol::ShipId> Ui::group(const PictureView& view) const {
  if (!selected_ship) return {};
  std::vector<vey_protocol::ShipId> ships{*selected_ship};
  if (modifiers.shift) std::ranges::copy(followers(*selected_ship, view), std::back_inserter(ships));
  return ships;
}

std::vector<vey_protocol::ShipId> Ui::followers(vey_protocol::ShipId lead, const PictureView& view) const {
  const picture::Contents& contents = view.contents();
  return followers_among(lead, contents.ships.seen_all(contents.viewer));
}

std::vector<vey_protocol::ShipId> Ui::followers_among(vey_protocol::ShipId lead,
                                                      std::span<const picture::SeenShip> ships) const {
  // (follower, its leader) for every listed ship flying in formation.
  std::vector<std::pair<vey_protocol::ShipId, vey_protocol::ShipId>> pairs;
  for (const picture::SeenShip& ship : ships) {
    const vey_protocol::Movement* movement = shown.editing(ship.ship);
    if (movement == nullptr && ship.standing != nullptr) movement = &ship.standing->movement;
    if (movement == nullptr) continue;
    if (const auto* formation = std::get_if<vey_protocol::movement::Formation>(movement)) {
      pairs.emplace_back(ship.ship, formation->leader);
    }
  }
  // Grown pass by pass until a pass adds no ship: at most one pass per listed ship.
  std::vector<vey_protocol::ShipId> found{lead};
  for (bool added = true; added;) {
    added = false;
    for (const auto& [follower, leader] : pairs) {
      if (std::ranges::find(found, leader) != found.end() && std::ranges::find(found, follower) == found.end()) {
        found.push_back(follower);
        added = true;
      }
    }
  }
  found.erase(found.begin());
  return found;
}

}  // namespace vey_client::play::ui
