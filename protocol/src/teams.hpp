#pragma once
// Teams, per-team pairs, strength and ownership of ships.
#include <cstdint>
#include <string_view>
#include <variant>

#include "protocol/src/codec/forms.hpp"
#include "protocol/src/ids.hpp"

namespace vey_protocol {

// Wire: 1 bit, 0 Alpha, 1 Bravo.
enum class Team : std::uint8_t { Alpha = 0, Bravo = 1 };

// The debug form: "Alpha" or "Bravo".
[[nodiscard]] constexpr std::string_view name(Team team) noexcept {
  return team == Team::Alpha ? "Alpha" : "Bravo";
}

[[nodiscard]] inline codec::Decoded<Team> decode_team(codec::BitReader& reader) noexcept {
  return VEY_TRY(reader.bits(1)) == 0 ? Team::Alpha : Team::Bravo;
}
inline void encode(codec::BitWriter& writer, Team team) { writer.bits(team == Team::Bravo ? 1 : 0, 1); }

// A value for each team. Wire: Alpha's, then Bravo's.
template <class T>
struct PerTeam {
  T alpha;
  T bravo;

  [[nodiscard]] const T& operator[](Team team) const noexcept { return team == Team::Alpha ? alpha : bravo; }
  [[nodiscard]] T& operator[](Team team) noexcept { return team == Team::Alpha ? alpha : bravo; }

  template <class F>
  [[nodiscard]] static codec::Decoded<PerTeam> decode(codec::BitReader& reader, F&& item) {
    T a = VEY_TRY(std::invoke(item, reader));
    T b = VEY_TRY(std::invoke(item, reader));
    return PerTeam{std::move(a), std::move(b)};
  }

  friend bool operator==(const PerTeam&, const PerTeam&) = default;
};

// Hull, then shield. Wire: two 32-bit varints.
struct Strength {
  std::uint32_t hull;
  std::uint32_t shield;

  [[nodiscard]] static codec::Decoded<Strength> decode(codec::BitReader& reader) noexcept {
    return Strength{VEY_TRY(codec::u32(reader)), VEY_TRY(codec::u32(reader))};
  }
  friend bool operator==(const Strength&, const Strength&) = default;
};

// Who owns a ship. Wire: a 1-bit kind; 0 a player (its id follows), 1 the team's station.
namespace owner {
struct Player {
  PlayerId id;
  friend bool operator==(const Player&, const Player&) = default;
};
struct Station {
  friend bool operator==(const Station&, const Station&) = default;
};
}  // namespace owner
using Owner = std::variant<owner::Player, owner::Station>;

[[nodiscard]] codec::Decoded<Owner> decode_owner(codec::BitReader& reader) noexcept;

}  // namespace vey_protocol
