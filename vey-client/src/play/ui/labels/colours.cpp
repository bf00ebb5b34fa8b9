#include "vey-client/src/play/ui/labels/kinds.hpp"

namespace vey_client::play::ui::labels {

Premul team_colour(const picture::SeenShip& ship, const LabelIn& in) {
  const picture::Contents& contents = in.view.contents();
  if (ship.owner && *ship.owner == contents.viewer) return kOwnColour;
  const auto team = in.view.team();
  if (!team) return kNoTeamColour;
  return ship.team == *team ? kTeamColour : kEnemyColour;
}

}  // namespace vey_client::play::ui::labels
