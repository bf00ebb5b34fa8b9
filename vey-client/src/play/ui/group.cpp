// The selection's group: the selected ship and, with shift, the ships that follow it in formation.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui {

void Ui::group(const PictureView& view, GroupRoom& room, std::vector<vey_protocol::ShipId>& ships) const {
  ships.clear();
  if (!selection.ship) return;
  if (hover.modifiers.shift) followers(*selection.ship, view, room, ships);
  ships.insert(ships.begin(), *selection.ship);
}

void Ui::followers(vey_protocol::ShipId lead, const PictureView& view, GroupRoom& room,
                   std::vector<vey_protocol::ShipId>& ships) const {
  followers_among(lead, view.seen_ships(), room, ships);
}

void Ui::followers_among(vey_protocol::ShipId lead, std::span<const picture::SeenShip> listed, GroupRoom& room,
                         std::vector<vey_protocol::ShipId>& ships) const {
  formations_among(listed, room);
  followers_in(lead, room, ships);
}

void Ui::formations_among(std::span<const picture::SeenShip> listed, GroupRoom& room) const {
  // (follower, its leader) for every listed ship flying in formation.
  room.pairs.clear();
  // The listed ships come in runs of rising ids (the viewer's, then the others'), as the shown
  // ships are kept: each run is walked beside them rather than looking each ship up.
  const auto& shown = watch.shown.ships();
  auto next = shown.begin();
  std::optional<vey_protocol::ShipId> last;
  for (const picture::SeenShip& ship : listed) {
    if (last && ship.ship < *last) next = shown.begin();
    last = ship.ship;
    while (next != shown.end() && next->first < ship.ship) ++next;
    const vey_protocol::Movement* movement =
        next != shown.end() && next->first == ship.ship ? ShownOrders::editing(next->second) : nullptr;
    if (movement == nullptr && ship.standing != nullptr) movement = &ship.standing->movement;
    if (movement == nullptr) continue;
    if (const auto* formation = std::get_if<vey_protocol::movement::Formation>(movement)) {
      room.pairs.emplace_back(ship.ship, formation->leader);
    }
  }
}

void Ui::followers_in(vey_protocol::ShipId lead, GroupRoom& room, std::vector<vey_protocol::ShipId>& ships) {
  // Grown pass by pass until a pass adds no ship: at most one pass per listed ship.
  std::vector<vey_protocol::ShipId>& found = room.found;
  found.assign(1, lead);
  for (bool added = true; added;) {
    added = false;
    for (const auto& [follower, leader] : room.pairs) {
      if (std::ranges::find(found, leader) != found.end() && std::ranges::find(found, follower) == found.end()) {
        found.push_back(follower);
        added = true;
      }
    }
  }
  ships.assign(found.begin() + 1, found.end());
}

}  // namespace vey_client::play::ui
