/*
 * Finds a player's team from the lobby seat first, and from the ships in the picture when the
 * player has no entry or the seat names no team.
 */
#include "vey-client/src/play/picture/lobby.hpp"

namespace vey_client::play::picture {

std::optional<vey_protocol::Team> seat_team(const vey_protocol::Seat& seat) {
  // Every seat alternative must have a team member, whose value converts to the optional returned.
  return std::visit([](const auto& s) -> std::optional<vey_protocol::Team> { return s.team; }, seat);
}

std::optional<vey_protocol::Team> player_team(PlayerId player, const Lobby& lobby, const Ships& ships) {
  if (const auto entry = lobby.find(player); entry != lobby.end()) {
    if (const auto team = seat_team(entry->second.seat)) return team;
  }
  for (const auto& [id, held] : ships.all()) {
    const presence::In* in = held.in_picture();
    if (in != nullptr && in->motion && owner_id(in->appearance.owner) == player) return in->appearance.team;
  }
  return std::nullopt;
}

}  // namespace vey_client::play::picture
