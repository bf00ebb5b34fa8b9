// FIXME: the weapon and lock orders are inert stand-ins until the weapon commands land.
#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui {

// Gives the choice stored for the ship as it stands, without comparing it with the lock table. It
// is `weapons::active_target` that makes that comparison and falls back to the oldest lock.
std::optional<ActiveTarget> Ui::active_target(vey_protocol::ShipId ship) const {
  const auto found = ships.find(ship);
  // None therefore has two meanings to a caller: the ship has no entry, or it has one in which no
  // target is chosen.
  if (found == ships.end()) return std::nullopt;
  return found->second.active_target;
}

void Ui::weapon_key(Weapon, const FrameIn&) {}
std::vector<vey_protocol::ShipId> Ui::armed(Weapon, std::span<const vey_protocol::ShipId>, const FrameIn&) { return {}; }
bool Ui::engaged(vey_protocol::ShipId, Weapon, const PictureView&) const { return false; }
void Ui::fire(Weapon, vey_protocol::ShipId, std::span<const vey_protocol::ShipId>, const FrameIn&) {}
void Ui::lock(vey_protocol::ShipId, bool, const FrameIn&) {}
void Ui::lock_group(std::span<const vey_protocol::ShipId>, vey_protocol::ShipId, const FrameIn&) {}
void Ui::toggle_lock(vey_protocol::ShipId, vey_protocol::ShipId, const FrameIn&) {}
void Ui::ctrl_lock(const Item&, const FrameIn&) {}
void Ui::salvo_step(bool) {}

}  // namespace vey_client::play::ui
