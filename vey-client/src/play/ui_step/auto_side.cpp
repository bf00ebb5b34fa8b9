/*
 * Counts the lobby's seats by team and names the smaller team, taking playing, respawning and
 * next-match seats alike.
 */
#include "vey-client/src/play/ui_step/auto_side.hpp"

#include <variant>

namespace vey_client::play::ui_step {

namespace {

// The team a seat holds, if any.
std::optional<vey_protocol::Team> team_of(const vey_protocol::Seat& seat) {
  namespace s = vey_protocol::seat;
  if (const auto* playing = std::get_if<s::Playing>(&seat)) return playing->team;
  if (const auto* respawning = std::get_if<s::Respawning>(&seat)) return respawning->team;
  if (const auto* next = std::get_if<s::NextMatch>(&seat)) return next->team;
  return std::nullopt;
}

}  // namespace

std::optional<vey_protocol::Team> auto_side(const picture::Lobby& lobby, picture::PlayerId viewer) {
  // A viewer not yet in the lobby, or listed there without a team, still gets a side and adds to
  // neither count.
  if (const auto own = lobby.find(viewer); own != lobby.end() && team_of(own->second.seat)) return std::nullopt;
  std::size_t alpha = 0;
  std::size_t bravo = 0;
  for (const auto& [player, row] : lobby) {
    const auto team = team_of(row.seat);
    if (team == vey_protocol::Team::Alpha) ++alpha;
    if (team == vey_protocol::Team::Bravo) ++bravo;
  }
  // Three on Alpha and two on Bravo give Bravo; two and three give Alpha.
  return alpha >= bravo ? vey_protocol::Team::Bravo : vey_protocol::Team::Alpha;
}

}  // namespace vey_client::play::ui_step
