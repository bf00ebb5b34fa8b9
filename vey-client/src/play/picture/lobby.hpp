#pragma once
// The lobby as the picture keeps it, and the team a player plays for.
#include <map>
#include <optional>

#include "protocol/src/lobby.hpp"
#include "vey-client/src/play/picture/ships.hpp"

namespace vey_client::play::picture {

using Lobby = std::map<PlayerId, vey_protocol::LobbyPlayer>;

// The seat's team: always for playing and respawning seats, when chosen for the others.
[[nodiscard]] std::optional<vey_protocol::Team> seat_team(const vey_protocol::Seat& seat);
// The player's seat team; else the team of the player's first moving ship in id order; else none.
[[nodiscard]] std::optional<vey_protocol::Team> player_team(PlayerId player, const Lobby& lobby, const Ships& ships);

}  // namespace vey_client::play::picture
