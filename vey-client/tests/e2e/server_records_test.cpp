// The stand-in spoke's records, decoded back by the client's own decoder at the group's tick: what
// the end-to-end run sends is what the program reads.
#include "vey-client/tests/e2e/server_records.hpp"

#include <gtest/gtest.h>

#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/records.hpp"

namespace vey_client::e2e {
namespace {

namespace status = proto::match_status;
namespace seat = proto::seat;
using proto::Team;

// The one tick shared by the records that take a base and the reader that decodes them. It is well
// above zero so that a case can name a tick before it: `kBase - 2` is 4998, where a base of 0
// would wrap around in unsigned arithmetic.
constexpr std::uint64_t kBase = 5'000;

// The one record in `bytes`, decoded at `kBase`; the reader must end on the record's padding.
proto::StreamRecord decoded(const std::vector<std::uint8_t>& bytes) {
  proto::codec::BitReader reader(bytes, kBase);
  auto record = proto::codec::decode(reader);
  // EXPECT rather than ASSERT, since gtest's fatal checks return without a value and this function
  // must return a record.
  EXPECT_TRUE(record.has_value());
  EXPECT_TRUE(reader.is_empty());
  // After a failed decode the caller still gets a record. The failure is already noted, and a
  // caller wanting another type then stops at its null check or at the exception from `std::get`.
  return record ? std::move(*record) : proto::StreamRecord{proto::ClockRate{0}};
}

TEST(ServerRecords, TheWelcomeOffersTheFrigateAtItsPriceBesideTheStation) {
  const auto record = decoded(welcome(kBase, 7, status::NotStarted{}));
  // `w` points into `record`, so the record has to stay a named local for as long as the test
  // reads through it.
  const auto* w = std::get_if<proto::Welcome>(&record);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->player.value(), 7u);
  EXPECT_EQ(w->settings.field.text(), "arena");
  EXPECT_EQ(w->settings.budget, 1000);
  EXPECT_TRUE(w->settings.prices.iter().empty());
  const auto classes = w->classes.classes();
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[0].name.text(), "Frigate");
  EXPECT_EQ(classes[0].asset.text(), "frigate");
  // `std::get` on the kind throws for anything but a ship, so this has to hold first.
  ASSERT_TRUE(classes[0].is_ship());
  EXPECT_EQ(std::get<proto::class_kind::Ship>(classes[0].kind).price, 300);
  EXPECT_EQ(w->classes.station(), 1);
  EXPECT_EQ(classes[1].asset.text(), "station");
  EXPECT_TRUE(std::holds_alternative<status::NotStarted>(w->status));
}

TEST(ServerRecords, TheArmedFrigateCarriesALaserAndALauncherThatPassTheClassRules) {
  const auto record = decoded(welcome(kBase, 7, status::NotStarted{}, /*armed=*/true));
  const auto* w = std::get_if<proto::Welcome>(&record);
  ASSERT_NE(w, nullptr);
  const proto::ShipClass& frigate = w->classes.classes()[0];
  // An empty optional means that the rules found nothing to refuse.
  EXPECT_EQ(proto::class_refusal(frigate), std::nullopt);
  ASSERT_TRUE(frigate.laser);
  EXPECT_EQ(frigate.laser->range_m.get(), kLaserRangeM);
  ASSERT_TRUE(frigate.launcher);
  EXPECT_EQ(frigate.launcher->per_cell, 2);
  EXPECT_EQ(frigate.launcher->salvo_cap.value(), kSalvoCap);
  // Three cells of two missiles fill the capped salvo.
  EXPECT_EQ(frigate.launcher->full_salvo(3), kSalvoCap);
  EXPECT_FALSE(frigate.point_defence);
  // Arming changes the frigate alone: the station, at index 1, still has no laser.
  EXPECT_FALSE(w->classes.classes()[1].laser);
}

TEST(ServerRecords, MatchStatesKeepTheirTicksAcrossTheGroupBase) {
  // Ticks fall on both sides of the base: the first running match began at 4998, ends at 5100 and
  // has a forfeit due at 5009. The optional parts, a forfeit and a time-up's team, each appear
  // both set and empty.
  const proto::MatchStatus cases[] = {
      status::NotStarted{},
      status::Starting{kBase + 30},
      status::Running{.began = kBase - 2, .ends = kBase + 100,
                      .stations = {.alpha = {.hull = 1000, .shield = 500}, .bravo = {.hull = 7, .shield = 0}},
                      .forfeit = proto::ForfeitDue{Team::Bravo, kBase + 9}},
      status::Running{.began = kBase, .ends = kBase + 1, .stations = {}, .forfeit = std::nullopt},
      status::Ended{kBase, proto::match_result::TimeUp{Team::Bravo}},
      status::Ended{kBase + 1, proto::match_result::TimeUp{std::nullopt}},
      status::Ended{kBase, proto::match_result::StationDestroyed{Team::Alpha}},
      status::Ended{kBase, proto::match_result::BothDestroyed{}},
      status::Ended{kBase, proto::match_result::Forfeited{Team::Bravo}},
  };
  for (const auto& s : cases) {
    const auto record = decoded(match_status(kBase, s));
    ASSERT_TRUE(std::holds_alternative<proto::MatchStatus>(record));
    // The index printed on failure is that of the status's alternative, not of the case: the five
    // `Ended` cases print the same number.
    EXPECT_EQ(std::get<proto::MatchStatus>(record), s) << s.index();
  }
}

TEST(ServerRecords, LobbyEntriesKeepTheirSeatFleetAndReadiness) {
  // The cases take in a lobby seat with and without a team, a name with multi-byte letters, a
  // respawn tick of 5040 and 65535, the largest count 16 bits hold.
  const LobbyEntry cases[] = {
      {.player = 7, .name = "Vega", .ready = false, .fleet = {}, .seat = seat::Lobby{}},
      {.player = 8, .name = "Ana", .ready = true, .fleet = {{0, 3}}, .seat = seat::Lobby{Team::Bravo}},
      {.player = 9, .name = "Ωmega β", .ready = true, .fleet = {{0, 1}, {4, 65535}}, .seat = seat::Playing{Team::Alpha},
       .connected = false},
      {.player = 10, .name = "Cy", .ready = false, .fleet = {}, .seat = seat::Respawning{Team::Bravo, kBase + 40}},
      {.player = 11, .name = "Dee", .ready = false, .fleet = {}, .seat = seat::NextMatch{Team::Alpha}},
  };
  for (const LobbyEntry& e : cases) {
    const auto record = decoded(lobby_player(e, kBase));
    const auto* p = std::get_if<proto::LobbyPlayer>(&record);
    ASSERT_NE(p, nullptr) << e.name;
    EXPECT_EQ(p->player.value(), e.player);
    EXPECT_EQ(p->name.text(), e.name);
    EXPECT_EQ(p->ready, e.ready);
    EXPECT_EQ(p->seat, e.seat) << e.name;
    EXPECT_EQ(p->connected, e.connected);
    // The decoded ids and counts are wrapper types, so they are unpacked into the pairs that
    // `LobbyEntry` uses. Comparing vectors checks the order of the classes as well as their
    // counts.
    std::vector<std::pair<std::uint64_t, std::uint16_t>> fleet;
    for (const auto& [id, count] : p->fleet.iter()) fleet.emplace_back(id.value, count.value());
    EXPECT_EQ(fleet, e.fleet) << e.name;
  }
}

TEST(ServerRecords, TheViewersShipsAppearAtRestWhereTheyArePut) {
  // The second ship uses large figures: an id that needs more than 32 bits, and coordinates of
  // -134217727 and 134217727, to show that neither width nor sign is lost.
  const ShipSpec ships[] = {
      {.ship = 101, .class_id = 0, .team = Team::Bravo, .owner = 7, .number = 1, .position = {0, 0, 0}},
      {.ship = 1ull << 40, .class_id = 3, .team = Team::Alpha, .owner = 9, .number = 65535,
       .position = {-(1 << 27) + 1, (1 << 27) - 1, 12345}},
  };
  for (const ShipSpec& s : ships) {
    // `std::get` throws when the record is of another type, which gtest reports as a failure. The
    // result is held by value, as the decoded record is a temporary.
    const auto appears = std::get<proto::ShipAppears>(decoded(ship_appears(s)));
    EXPECT_EQ(appears.ship.value(), s.ship);
    EXPECT_EQ(appears.class_id.value, s.class_id);
    EXPECT_EQ(appears.team, s.team);
    EXPECT_EQ(appears.owner, proto::Owner(proto::owner::Player{*proto::PlayerId::make(s.owner)}));
    EXPECT_EQ(appears.number.value(), s.number);

    // The same spec goes through a second record: the first told whose ship it is and of what
    // class, this one where it is and how it moves.
    const auto whole = std::get<proto::ShipWhole>(decoded(ship_whole(kBase, s)));
    EXPECT_EQ(whole.ship.value(), s.ship);
    EXPECT_EQ(whole.motion.from, kBase);
    // `make` above and `from_wire` here are dereferenced at once, so a ship added to the table
    // needs an owner and a position that they accept.
    EXPECT_EQ(whole.motion.segment.position, *proto::WirePosition::from_wire(s.position[0], s.position[1], s.position[2]));
    EXPECT_EQ(whole.motion.segment.velocity, proto::Fixed<proto::ShipVelocity>(0, 0, 0));
    // At rest, the velocity is present and zero, while the other three terms must be absent
    // altogether.
    EXPECT_FALSE(whole.motion.segment.acceleration || whole.motion.segment.angular_velocity ||
                 whole.motion.segment.angular_acceleration);
  }
}

TEST(ServerRecords, AHoldingShipStandsWithNothingElseOrdered) {
  for (const std::uint64_t ship : {1ull, 102ull, 1ull << 40}) {
    const auto change = std::get<proto::StandingChange>(decoded(standing_holding(ship)));
    EXPECT_EQ(change.ship.value(), ship);
    // The whole set of orders is compared, so any order besides holding fails the test. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(change.orders, (proto::StandingOrders{proto::movement::Holding{}, std::nullopt, std::nullopt, std::nullopt}));
  }
}

TEST(ServerRecords, ClockRateAndBitrateCarryTheirFigures) {
  EXPECT_EQ(std::get<proto::ClockRate>(decoded(clock_rate(0xffff))), proto::ClockRate{0xffff});
  // This equals the fallback `decoded` returns on failure, so here a failed decode shows only
  // through the checks inside `decoded`.
  EXPECT_EQ(std::get<proto::ClockRate>(decoded(clock_rate(0))), proto::ClockRate{0});
  EXPECT_EQ(std::get<proto::Bitrate>(decoded(bitrate(4'000'000))), proto::Bitrate{4'000'000});
  // All 32 bits set, so a figure cut short on the way would show.
  EXPECT_EQ(std::get<proto::Bitrate>(decoded(bitrate(0xffffffff))), proto::Bitrate{0xffffffff});
}

}  // namespace
}  // namespace vey_client::e2e
