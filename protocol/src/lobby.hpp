#pragma once
// The lobby's players, their seats and scores, and the lobby actions the client sends.
#include <cstdint>
#include <optional>
#include <variant>

#include "protocol/src/class_map.hpp"
#include "protocol/src/names.hpp"
#include "protocol/src/teams.hpp"

namespace vey_protocol {

// A player's place. Wire: a 2-bit kind, then its payload.
namespace seat {
struct Lobby {  // 0: the side chosen in the lobby, if any
  std::optional<Team> team;
  friend bool operator==(const Lobby&, const Lobby&) = default;
};
struct Playing {  // 1
  Team team;
  friend bool operator==(const Playing&, const Playing&) = default;
};
struct Respawning {  // 2: back in play at `until`
  Team team;
  Tick until;
  friend bool operator==(const Respawning&, const Respawning&) = default;
};
struct NextMatch {  // 3: joining the next match
  std::optional<Team> team;
  friend bool operator==(const NextMatch&, const NextMatch&) = default;
};
}  // namespace seat
using Seat = std::variant<seat::Lobby, seat::Playing, seat::Respawning, seat::NextMatch>;

[[nodiscard]] codec::Decoded<Seat> decode_seat(codec::BitReader& reader) noexcept;

struct LobbyPlayer {
  PlayerId player;
  PlayerName name;
  bool ready;
  FleetCounts fleet;
  Seat seat;
  bool connected;

  [[nodiscard]] static codec::Decoded<LobbyPlayer> decode(codec::BitReader& reader);
  friend bool operator==(const LobbyPlayer&, const LobbyPlayer&) = default;
};

// Wire: kills, assists (32-bit varints), damage (any varint), lost (32-bit varint).
struct Score {
  std::uint32_t kills;
  std::uint32_t assists;
  std::uint64_t damage;
  std::uint32_t lost;

  [[nodiscard]] static codec::Decoded<Score> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const Score&, const Score&) = default;
};

// What the client asks of the lobby. Wire: a 2-bit kind, then its payload (encode only).
namespace lobby_action {
struct ChooseTeam {  // 0
  Team team;
};
struct ChooseFleet {  // 1
  FleetCounts fleet;
};
struct Ready {  // 2
  bool ready;
};
struct Leave {};  // 3
}  // namespace lobby_action
using LobbyAction =
    std::variant<lobby_action::ChooseTeam, lobby_action::ChooseFleet, lobby_action::Ready, lobby_action::Leave>;

void encode(codec::BitWriter& writer, const LobbyAction& action);

}  // namespace vey_protocol
