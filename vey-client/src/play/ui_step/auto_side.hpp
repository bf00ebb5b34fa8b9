#pragma once
// The side a player who joined from the main menu is put on when the lobby first shows: the team
// with fewer players seated, Bravo on a tie (an empty lobby included); none for a viewer who
// already holds a team.
//
//   if (parts.first_lobby_view_due) {                 // armed by a welcome of a menu join
//     parts.first_lobby_view_due = false;             // spent by its first use
//     if (auto side = auto_side(contents.lobby, contents.viewer)) acts.push_back(JoinSide{*side});
//   }
#include <optional>

#include "protocol/src/teams.hpp"
#include "vey-client/src/play/picture/lobby.hpp"

namespace vey_client::play::ui_step {

[[nodiscard]] std::optional<vey_protocol::Team> auto_side(const picture::Lobby& lobby, picture::PlayerId viewer);

}  // namespace vey_client::play::ui_step
