/*
 * Chooses a ship's colour by the first test that holds, from the viewer's own ship down to another
 * team's.
 */
#include "vey-client/src/play/ui/labels/kinds.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::ui::labels {

Premul team_colour(const picture::SeenShip& ship, const LabelIn& in) {
  const picture::Contents& contents = in.view.contents();
  // Tested before the team, so the viewer's ships keep their colour even when no team is known.
  if (ship.owner && *ship.owner == contents.viewer) return palette::kOwn;
  const auto team = in.view.team();
  if (!team) return palette::kText;
  return ship.team == *team ? palette::kTeam : palette::kAlarm;
}

}  // namespace vey_client::play::ui::labels
