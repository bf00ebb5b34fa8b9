#pragma once
// The match: its settings, status and result, and the pricing of a fleet under the settings.
//
//   auto cost = priced(fleet, shown_classes, settings);   // the cost, or why it is refused
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

#include "protocol/src/class_map.hpp"
#include "protocol/src/classes.hpp"
#include "protocol/src/teams.hpp"

namespace vey_protocol {

// Wire: field (asset name), limit (u16), budget (points), prices (class map of points).
struct MatchSettings {
  AssetName field;
  std::uint16_t limit;
  Points budget;
  ClassPrices prices;  // replace the classes' own prices

  // The class's price under these settings; none for a class that is not a ship.
  [[nodiscard]] std::optional<Points> price(ClassId id, const ShipClass& ship_class) const noexcept;

  [[nodiscard]] static codec::Decoded<MatchSettings> decode(codec::BitReader& reader);
};

// The team with no player connected, which forfeits at `at`.
struct ForfeitDue {
  Team team;
  Tick at;
  friend bool operator==(const ForfeitDue&, const ForfeitDue&) = default;
};

// Wire: a 2-bit kind, then its payload.
namespace match_result {
struct StationDestroyed {  // 0: this team's station fell; the other team wins
  Team team;
  friend bool operator==(const StationDestroyed&, const StationDestroyed&) = default;
};
struct BothDestroyed {  // 1: a draw
  friend bool operator==(const BothDestroyed&, const BothDestroyed&) = default;
};
struct TimeUp {  // 2: the team whose station kept more of its hull; none for a draw
  std::optional<Team> team;
  friend bool operator==(const TimeUp&, const TimeUp&) = default;
};
struct Forfeited {  // 3: this team forfeited; the other team wins
  Team team;
  friend bool operator==(const Forfeited&, const Forfeited&) = default;
};
}  // namespace match_result
using MatchResult = std::variant<match_result::StationDestroyed, match_result::BothDestroyed,
                                 match_result::TimeUp, match_result::Forfeited>;

// Wire: a 2-bit kind, then its payload.
namespace match_status {
struct NotStarted {  // 0
  friend bool operator==(const NotStarted&, const NotStarted&) = default;
};
struct Starting {  // 1
  Tick at;
  friend bool operator==(const Starting&, const Starting&) = default;
};
struct Running {  // 2
  Tick began;
  Tick ends;
  PerTeam<Strength> stations;
  std::optional<ForfeitDue> forfeit;
  friend bool operator==(const Running&, const Running&) = default;
};
struct Ended {  // 3
  Tick at;
  MatchResult result;
  friend bool operator==(const Ended&, const Ended&) = default;
};
}  // namespace match_status
using MatchStatus =
    std::variant<match_status::NotStarted, match_status::Starting, match_status::Running, match_status::Ended>;

[[nodiscard]] codec::Decoded<MatchResult> decode_match_result(codec::BitReader& reader) noexcept;
[[nodiscard]] codec::Decoded<MatchStatus> decode_match_status(codec::BitReader& reader) noexcept;

// A fleet that costs more than the budget.
struct Unaffordable {
  Points cost;
  Points points;
  friend bool operator==(const Unaffordable&, const Unaffordable&) = default;
};

// Why a fleet has no price, in the order of their numbers.
namespace price_refusal {
struct Overflow {  // 0: the total exceeds 65535
  friend bool operator==(const Overflow&, const Overflow&) = default;
};
struct NotOffered {  // 2: the class is not shown, or is not a ship
  ClassId class_id;
  friend bool operator==(const NotOffered&, const NotOffered&) = default;
};
}  // namespace price_refusal
using PriceRefusal = std::variant<price_refusal::Overflow, Unaffordable, price_refusal::NotOffered>;

// The cost of a fleet under the settings, within the budget; a total equal to the budget passes.
// A class that is not offered refuses the fleet even after an overflow.
[[nodiscard]] std::expected<Points, PriceRefusal> priced(const FleetCounts& fleet, const ShownClasses& shown,
                                                         const MatchSettings& settings) noexcept;

}  // namespace vey_protocol
