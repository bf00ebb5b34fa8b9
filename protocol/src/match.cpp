/*
 * Decodes the match's settings, status and result, and prices a fleet under those settings. The
 * decoders read fields in wire order, with a kind before its payload. priced looks up each class
 * among the shown ones, asks MatchSettings::price for its price and adds up the costs before it
 * compares them with the budget.
 */
#include "protocol/src/match.hpp"

namespace vey_protocol {

namespace {
using codec::BitReader;
using codec::Decoded;
constexpr unsigned kKindBits = 2;
}  // namespace

// The kind is checked before the price list, so an entry in prices cannot give a price to a class
// that is not a ship.
std::optional<Points> MatchSettings::price(ClassId id, const ShipClass& ship_class) const noexcept {
  const auto* ship = std::get_if<class_kind::Ship>(&ship_class.kind);
  if (ship == nullptr) return std::nullopt;
  if (const Points* p = prices.find(id)) return *p;
  return ship->price;
}

Decoded<MatchSettings> MatchSettings::decode(BitReader& reader) {
  AssetName field = VEY_TRY(decode_asset_name(reader));
  const std::uint16_t limit = VEY_TRY(codec::u16(reader));
  const Points budget = VEY_TRY(codec::u16(reader));
  ClassPrices prices = VEY_TRY(decode_prices(reader));
  return MatchSettings{std::move(field), limit, budget, std::move(prices)};
}

Decoded<MatchResult> decode_match_result(BitReader& reader) noexcept {
  switch (VEY_TRY(reader.bits(kKindBits))) {
    case 0: return match_result::StationDestroyed{VEY_TRY(decode_team(reader))};
    case 1: return match_result::BothDestroyed{};
    case 2: return match_result::TimeUp{VEY_TRY(codec::option(reader, &decode_team))};
    // Two bits leave only 3 for default.
    default: return match_result::Forfeited{VEY_TRY(decode_team(reader))};
  }
}

Decoded<MatchStatus> decode_match_status(BitReader& reader) noexcept {
  switch (VEY_TRY(reader.bits(kKindBits))) {
    case 0: return match_status::NotStarted{};
    case 1: return match_status::Starting{VEY_TRY(codec::tick(reader))};
    case 2: {
      const Tick began = VEY_TRY(codec::tick(reader));
      const Tick ends = VEY_TRY(codec::tick(reader));
      const auto stations = VEY_TRY(PerTeam<Strength>::decode(reader, &Strength::decode));
      const auto forfeit = VEY_TRY(codec::option(reader, [](BitReader& r) -> Decoded<ForfeitDue> {
        // The team is read in its own statement, ahead of the tick, as the wire has them.
        const Team team = VEY_TRY(decode_team(r));
        return ForfeitDue{team, VEY_TRY(codec::tick(r))};
      }));
      return match_status::Running{began, ends, stations, forfeit};
    }
    default: {
      const Tick at = VEY_TRY(codec::tick(reader));
      // The result brings a second 2-bit kind of its own, after the tick.
      return match_status::Ended{at, VEY_TRY(decode_match_result(reader))};
    }
  }
}

std::expected<Points, PriceRefusal> priced(const FleetCounts& fleet, const ShownClasses& shown,
                                           const MatchSettings& settings) noexcept {
  std::uint32_t total = 0;
  bool overflowed = false;
  for (const auto& [id, count] : fleet.iter()) {
    const ShipClass* ship_class = shown.find(id);
    const std::optional<Points> price = ship_class ? settings.price(id, *ship_class) : std::nullopt;
    // A class that is not shown and one that is not a ship end alike, at the first such class in
    // the fleet's order.
    if (!price) return std::unexpected(price_refusal::NotOffered{id});
    // Widened to 32 bits first: even 65535 × 65535 = 4294836225 fits.
    const std::uint32_t cost = std::uint32_t{*price} * count.value();
    // After an overflow the total stands still but the loop goes on, as a later class may not be
    // offered. With 60000 so far, a cost of 6000 would make 66000, so the flag is set and the
    // total stays 60000.
    if (cost > 0xFFFF || total + cost > 0xFFFF) overflowed = true;
    if (!overflowed) total += cost;
  }
  // Must come before the budget check, since the total is then only partial.
  if (overflowed) return std::unexpected(price_refusal::Overflow{});
  if (total > settings.budget) {
    return std::unexpected(Unaffordable{static_cast<Points>(total), settings.budget});
  }
  // The cast loses nothing, as the total never passes 65535. An empty fleet costs 0.
  return static_cast<Points>(total);
}

}  // namespace vey_protocol
