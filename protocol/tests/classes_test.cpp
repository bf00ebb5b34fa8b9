/*
 * Checks ship class decoding, the rules a decoded class must pass, launcher salvos, lists of shown
 * classes and fleet pricing. Specs from the fixture are written to bytes and read back through the
 * real decoders. Two kinds of failure are kept apart: a DecodeError stops the reading, while a
 * ClassRefusal comes from class_refusal on a class that did decode. decode_list adds the rules of
 * the list, where a refused class turns into a decode error, and Pricing builds its classes
 * through it.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "protocol/src/classes.hpp"
#include "protocol/src/match.hpp"
#include "protocol/tests/bytes.hpp"
#include "protocol/tests/class_fixture.hpp"

namespace vey_protocol {
namespace {

using codec::BitReader;
using codec::BitWriter;
using codec::DecodeErrorKind;
using testing::Bytes;
using testing::bytes_of;
using testing::ClassSpec;
using testing::error;
using testing::FlightSpec;

// The class makes a full trip through the wire form, so a change to the class layout has to be
// made in both the decoder and the fixture's write_class, in the same field order.
codec::Decoded<ShipClass> decode_class(const ClassSpec& spec) {
  const Bytes bytes = bytes_of([&](BitWriter& w) { testing::write_class(w, spec); });
  BitReader reader(bytes);
  return ShipClass::decode(reader);
}

// A class that fails to decode also gives nullopt, the same answer as an accepted one. The
// EXPECT_TRUE tells the two apart, so specs passed here must decode.
std::optional<ClassRefusal> refusal_of(const ClassSpec& spec) {
  const auto decoded = decode_class(spec);
  EXPECT_TRUE(decoded) << (decoded ? "" : vey_common::error::debug_text(decoded.error()));
  return decoded ? class_refusal(*decoded) : std::nullopt;
}

TEST(ShipClass, DecodesEveryPart) {
  ClassSpec spec;
  // The three optional parts are absent from a default spec. They are turned on here because the
  // checks below dereference each of them.
  spec.laser = true;
  spec.point_defence = true;
  spec.launcher = FlightSpec{};
  const auto decoded = decode_class(spec);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->name.text(), "Frigate");
  EXPECT_EQ(decoded->asset.text(), "frigate");
  const auto& ship = std::get<class_kind::Ship>(decoded->kind);
  EXPECT_EQ(ship.price, 10);
  EXPECT_EQ(ship.strength, (Strength{1000, 500}));
  EXPECT_EQ(ship.drive.speed_cap.get(), 100.0f);
  // The fixture writes the sixteen steering values as 1 + i, so index 15 holds 16. A value skipped
  // or read twice would shift it.
  EXPECT_EQ(ship.steering.values[15].get(), 16.0f);
  EXPECT_EQ(ship.locks.max_locks.value(), 3);
  EXPECT_EQ(decoded->laser->range_m.get(), 3000.0f);
  EXPECT_EQ(decoded->point_defence->range_m.get(), 800.0f);
  // These are the last (index 13, 0.3) and the first (index 0, 2.0) of the fourteen flight values,
  // so together they pin both ends of the block.
  EXPECT_EQ(decoded->launcher->flight.null_time_constant_s, 0.3f);
  EXPECT_EQ(decoded->launcher->flight.boost_s, 2.0f);
  EXPECT_EQ(decoded->radar_range_m.get(), 5000.0f);
  EXPECT_FALSE(class_refusal(*decoded));
}

TEST(ShipClass, CountsAndFloatRulesAreCheckedWhileReading) {
  struct Case {
    const char* what;
    ClassSpec spec;
    DecodeErrorKind kind;
  };
  ClassSpec per_cell_0, per_cell_3, salvo_0, locks_0, price_big, thrust_nan, share_big, value_1_big;
  // Without a launcher the fixture writes neither per_cell, salvo_cap nor launcher value 1, and
  // the changed number would never reach the decoder.
  per_cell_0.launcher = per_cell_3.launcher = salvo_0.launcher = value_1_big.launcher = FlightSpec{};
  per_cell_0.per_cell = 0;
  per_cell_3.per_cell = 3;
  salvo_0.salvo_cap = 0;
  // The next float above 120, which shows together with cap_120 below that the limit itself is
  // accepted.
  value_1_big.launcher_value_1 = std::nextafter(120.0f, 200.0f);
  locks_0.max_locks = 0;
  // One more than 65535, the largest 16-bit value. The spec holds prices as 64 bits, so the varint
  // can carry it and the decoder has to refuse it.
  price_big.price = 65536;
  thrust_nan.drive[0] = std::numeric_limits<float>::quiet_NaN();
  share_big.drive[1] = 1.5f;
  ClassSpec flight_nan;
  flight_nan.launcher = FlightSpec{};
  // Index 6 is the drag. Infinity gets the same error kind as the NaN thrust above.
  flight_nan.launcher->values[6] = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"per_cell 0", per_cell_0, DecodeErrorKind::OutOfRange},
      {"per_cell 3", per_cell_3, DecodeErrorKind::OutOfRange},
      {"salvo_cap 0", salvo_0, DecodeErrorKind::OutOfRange},
      {"launcher value past 120", value_1_big, DecodeErrorKind::OutOfRange},
      {"max_locks 0", locks_0, DecodeErrorKind::OutOfRange},
      {"price 65536", price_big, DecodeErrorKind::OutOfRange},
      {"thrust NaN", thrust_nan, DecodeErrorKind::NonFinite},
      {"thrust share 1.5", share_big, DecodeErrorKind::OutOfRange},
      {"flight drag infinite", flight_nan, DecodeErrorKind::NonFinite},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_class(c.spec);
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error().kind, c.kind) << c.what;
  }
  ClassSpec cap_120;
  cap_120.launcher = FlightSpec{};
  cap_120.launcher_value_1 = 120.0f;
  EXPECT_TRUE(decode_class(cap_120));
}

// Each limit is tried at the last accepted value and just past it. The numerators are the largest
// positive values of the widths in FixedWidth: 511.9921875 is 65535/128 and 255.99609375 is
// 65535/256 (17 bits), then 4095 (13 bits) and 32767 (16 bits). The share counts towards the
// thrust limit: the same thrust passes with share 0 and is refused with 0.0001. Drag times speed
// cap may equal the thrust, as in 0.5 * 100 = 50, but not exceed it.
TEST(ClassRefusal, DriveRulesAtTheirBoundaries) {
  struct Case {
    const char* what;
    std::array<float, 8> drive;
    std::uint64_t hull;
    std::optional<std::string_view> rule;
  };
  // thrust, share, drag, speed_cap, turn_rate, turn_acceleration, v7, v8
  const Case cases[] = {
      {"baseline", {20, 0.5f, 0.1f, 100, 0.5f, 1, 1, 1}, 1000, std::nullopt},
      {"hull 0", {20, 0.5f, 0.1f, 100, 0.5f, 1, 1, 1}, 0, "ship.hull"},
      {"speed cap 511.9921875", {20, 0, 0, 511.9921875f, 0.5f, 1, 1, 1}, 1, std::nullopt},
      {"speed cap 512", {20, 0, 0, 512, 0.5f, 1, 1, 1}, 1, "ship.drive.speed_cap"},
      {"drag 0", {20, 1, 0, 500, 0.5f, 1, 1, 1}, 1, std::nullopt},
      {"thrust at the limit", {255.99609375f, 0, 0, 100, 0.5f, 1, 1, 1}, 1, std::nullopt},
      {"thrust past the limit", {255.99609375f, 0.0001f, 0, 100, 0.5f, 1, 1, 1}, 1, "ship.drive.thrust"},
      {"drag times cap equal to thrust", {50, 0, 0.5f, 100, 0.5f, 1, 1, 1}, 1, std::nullopt},
      {"drag one step more", {50, 0, std::nextafter(0.5f, 1.0f), 100, 0.5f, 1, 1, 1}, 1, "ship.drive.drag"},
      {"turn rate 4095/4096", {20, 0, 0, 100, 4095.0f / 4096.0f, 1, 1, 1}, 1, std::nullopt},
      {"turn rate past", {20, 0, 0, 100, std::nextafter(4095.0f / 4096.0f, 2.0f), 1, 1, 1}, 1, "ship.drive.turn_rate"},
      {"turn accel 32767/16384", {20, 0, 0, 100, 0.5f, 32767.0f / 16384.0f, 1, 1}, 1, std::nullopt},
      {"turn accel 2", {20, 0, 0, 100, 0.5f, 2.0f, 1, 1}, 1, "ship.drive.turn_acceleration"},
  };
  for (const Case& c : cases) {
    ClassSpec spec;
    spec.drive = c.drive;
    spec.hull = c.hull;
    const auto refusal = refusal_of(spec);
    if (c.rule) {
      ASSERT_TRUE(refusal) << c.what;
      EXPECT_EQ(refusal->rule, *c.rule) << c.what;
      EXPECT_EQ(refusal->kind, ClassRuleKind::Ship);
    } else {
      // The streamed text is evaluated only when the expectation fails, so refusal->rule is read
      // only when there is a refusal.
      EXPECT_FALSE(refusal) << c.what << " " << refusal->rule;
    }
  }
}

// The first station has both a laser and a launcher and is refused for the laser, which fixes the
// order of the two checks. Point defence is the one weapon of the three that a station may have.
TEST(ClassRefusal, StationsCarryNoWeapons) {
  ClassSpec laser = testing::station_spec();
  laser.laser = true;
  laser.launcher = FlightSpec{};
  ClassSpec missiles = testing::station_spec();
  missiles.launcher = FlightSpec{};
  ClassSpec defended = testing::station_spec();
  defended.point_defence = true;
  EXPECT_EQ(refusal_of(laser), (ClassRefusal{"laser", ClassRuleKind::Station}));
  EXPECT_EQ(refusal_of(missiles), (ClassRefusal{"missiles", ClassRuleKind::Station}));
  EXPECT_FALSE(refusal_of(defended));
}

TEST(FlightTable, EachKeyAtItsBoundary) {
  struct Case {
    std::size_t index;
    float value;
    std::optional<std::string_view> key;
  };
  // The smallest positive float, accepted at index 1 where -0.0 is refused: that value must be
  // strictly above zero. Index 12 differs, as it takes zero of either sign and refuses only
  // negative numbers.
  const float tiny = std::numeric_limits<float>::denorm_min();
  const Case cases[] = {
      {0, 120.0f, std::nullopt},
      {0, std::nextafter(120.0f, 200.0f), "missiles.flight.boost_s"},
      {0, 0.0f, "missiles.flight.boost_s"},
      {1, tiny, std::nullopt},
      {1, -0.0f, "missiles.flight.boost_acceleration"},
      {2, 0.0f, "missiles.flight.cruise_acceleration"},
      {3, 0.0f, "missiles.flight.cruise_lateral_limit"},
      {4, -1.0f, "missiles.flight.cruise_gain"},
      {5, 0.0f, "missiles.flight.terminal_range_m"},
      {6, 20.0f, std::nullopt},
      {6, std::nextafter(20.0f, 30.0f), "missiles.flight.drag"},
      {7, 0.0f, "missiles.flight.fuze_m"},
      {8, 0.025f, "missiles.flight.lifetime_s"},  // half a tick rounds to 0 ticks
      {8, 0.026f, std::nullopt},
      {8, std::nextafter(120.0f, 200.0f), "missiles.flight.lifetime_s"},
      {9, 0.025f, "missiles.flight.spent_grace_s"},
      {10, 250.0f, std::nullopt},
      {10, std::nextafter(250.0f, 300.0f), "missiles.flight.eject_mps"},
      {11, std::nextafter(120.0f, 200.0f), "missiles.flight.rise_s"},
      {12, 0.0f, std::nullopt},
      {12, -0.0f, std::nullopt},
      {12, -1.0f, "missiles.flight.rise_acceleration"},
      {13, 0.0f, "missiles.flight.null_time_constant_s"},
      {13, std::numeric_limits<float>::quiet_NaN(), "missiles.flight.null_time_constant_s"},
  };
  for (const Case& c : cases) {
    FlightSpec flight;
    flight.values[c.index] = c.value;
    MissileFlight f{};
    // Copies the floats straight over the struct, so MissileFlight must stay trivially copyable,
    // keep its fields in the order of the spec's values and be no larger than the fourteen floats.
    std::memcpy(&f, flight.values.data(), sizeof f);
    const auto table = FlightTable::of(f);
    if (c.key) {
      ASSERT_FALSE(table) << c.index << " " << c.value;
      // The case index doubles as the FlightValue, so the enumerators must be numbered in the same
      // order as the values.
      EXPECT_EQ(table.error().value, static_cast<FlightValue>(c.index)) << c.value;
      EXPECT_EQ(key(table.error().value), *c.key) << c.index << " " << c.value;
    } else {
      EXPECT_TRUE(table) << c.index << " " << c.value << " " << key(table.error().value);
    }
  }
  // The first failing key wins.
  FlightSpec two_bad;
  // Index 3 is spoilt before index 1, yet the refusal names index 1: the order of the table
  // decides.
  two_bad.values[3] = 0;
  two_bad.values[1] = 0;
  MissileFlight f{};
  std::memcpy(&f, two_bad.values.data(), sizeof f);
  EXPECT_EQ(FlightTable::of(f), std::unexpected(FlightRefusal{FlightValue::BoostAcceleration}));

  // A ship with that flight is refused under the flight's key.
  ClassSpec spec;
  spec.launcher = FlightSpec{};
  // 0.025 is finite, so the class still decodes, and the flight rule is what refuses it.
  spec.launcher->values[8] = 0.025f;
  EXPECT_EQ(refusal_of(spec), (ClassRefusal{"missiles.flight.lifetime_s", ClassRuleKind::Flight}));
}

// The salvo is per_cell (2 by default) times the cells, held to salvo_cap: 6 cells give 12, cut to
// 8, and 3 cells give 6. With 40000 cells the product is 80000, which would wrap to 14464 in 16
// bits; the expected 65535 shows that it does not.
TEST(Launcher, FullSalvoSaturates) {
  ClassSpec spec;
  spec.launcher = FlightSpec{};
  spec.salvo_cap = 8;
  const Launcher small = *decode_class(spec)->launcher;
  EXPECT_EQ(small.full_salvo(6), 8);
  EXPECT_EQ(small.full_salvo(3), 6);
  spec.salvo_cap = 65535;
  const Launcher big = *decode_class(spec)->launcher;
  EXPECT_EQ(big.full_salvo(40000), 65535);
}

// Three bits go before the list so that it starts at bit 3. An error reported at the list's start
// then differs from one reported at offset 0.
codec::Decoded<ShownClasses> decode_list(const std::vector<ClassSpec>& classes) {
  const Bytes bytes = bytes_of([&](BitWriter& w) {
    w.bits(0, 3);
    testing::write_classes(w, classes);
  });
  BitReader reader(bytes);
  (void)reader.bits(3);
  return ShownClasses::decode(reader);
}

// A list holds at most sixteen classes and exactly one station, which may stand at any index. The
// empty list fails for its missing station, hence OutOfRange, whereas seventeen classes fail as
// BadLength.
TEST(ShownClasses, ListRules) {
  const ClassSpec ship;
  const ClassSpec station = testing::station_spec();
  std::vector<ClassSpec> sixteen(15, ship);
  sixteen.push_back(station);
  std::vector<ClassSpec> seventeen = sixteen;
  seventeen.push_back(ship);

  const auto list = decode_list(sixteen);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->station(), 15);
  std::uint16_t expected_id = 0;
  for (const auto& [id, c] : list->iter()) {
    EXPECT_EQ(id, ClassId{expected_id});
    // Comparing addresses shows that iter() hands out the list's own elements and not copies.
    EXPECT_EQ(&c, &list->classes()[expected_id]);
    ++expected_id;
  }
  EXPECT_EQ(expected_id, 16);
  EXPECT_EQ(decode_list(seventeen).error(), error(DecodeErrorKind::BadLength, 3));
  EXPECT_EQ(decode_list({ship, ship}).error(), error(DecodeErrorKind::OutOfRange, 3));
  EXPECT_EQ(decode_list({station, ship, station}).error(), error(DecodeErrorKind::OutOfRange, 3));
  EXPECT_EQ(decode_list({}).error(), error(DecodeErrorKind::OutOfRange, 3));
  ClassSpec refused = ship;
  refused.hull = 0;
  // The refused class is the second one, but the error still points to the start of the list.
  EXPECT_EQ(decode_list({station, refused}).error(), error(DecodeErrorKind::OutOfRange, 3));
}

// Three bits can hold 0 to 7 but only 0 to 4 name a phase, so 5, 6 and 7 are unknown tags,
// reported where the tag starts.
TEST(MissilePhase, TagValues) {
  for (std::uint64_t raw = 0; raw < 8; ++raw) {
    const Bytes bytes = bytes_of([&](BitWriter& w) { w.bits(raw, 3); });
    BitReader reader(bytes);
    const auto phase = decode_missile_phase(reader);
    if (raw < 5) {
      EXPECT_EQ(phase, static_cast<MissilePhase>(raw));
    } else {
      EXPECT_EQ(phase, std::unexpected(error(DecodeErrorKind::UnknownTag, 0)));
    }
  }
}

// Shown classes: 0 a frigate at 10 points, 1 a destroyer at 40, 2 the station.
class Pricing : public ::testing::Test {
 protected:
  void SetUp() override {
    ClassSpec destroyer;
    destroyer.price = 40;
    // Class ids are positions in this list, so the price tests depend on its order. Id 3 is the
    // first one that names no class.
    shown_ = *decode_list({ClassSpec{}, destroyer, testing::station_spec()});
  }
  MatchSettings settings(Points budget, std::vector<ClassPrices::Entry> prices = {}) const {
    return MatchSettings{*AssetName::make("field"), 0, budget, *ClassPrices::make(std::move(prices))};
  }
  static FleetCounts fleet(std::vector<std::pair<std::uint16_t, std::uint16_t>> entries) {
    std::vector<FleetCounts::Entry> e;
    // Counts must be at least 1, because the result of NonZeroU16::make is dereferenced unchecked.
    for (auto [id, n] : entries) e.emplace_back(ClassId{id}, *NonZeroU16::make(n));
    return *FleetCounts::make(std::move(e));
  }
  std::optional<ShownClasses> shown_;
};

TEST_F(Pricing, FleetCosts) {
  using Result = std::expected<Points, PriceRefusal>;
  struct Case {
    const char* what;
    FleetCounts fleet;
    MatchSettings settings;
    Result cost;
  };
  // Costs are worked out from 10 and 40 points: an override of 0 leaves 3 * 0 + 1 * 40 = 40. One
  // class can overflow 16 bits alone (2000 * 40 = 80000), or two that fit can overflow as a sum
  // (60000 + 40000). In the last case 1750 * 40 = 70000 overflows before the unknown id 3 is
  // reached, yet NotOffered is expected.
  const Case cases[] = {
      {"empty", fleet({}), settings(0), Points{0}},
      {"3 frigates within 30", fleet({{0, 3}}), settings(30), Points{30}},
      {"3 frigates over 29", fleet({{0, 3}}), settings(29), std::unexpected(Unaffordable{30, 29})},
      {"price override of 0", fleet({{0, 3}, {1, 1}}), settings(40, {{ClassId{0}, 0}}), Points{40}},
      {"override applies to its class only", fleet({{1, 2}}), settings(100, {{ClassId{0}, 0}}), Points{80}},
      {"overflow", fleet({{1, 2000}}), settings(65535), std::unexpected(price_refusal::Overflow{})},
      {"sum overflow", fleet({{0, 6000}, {1, 1000}}), settings(65535), std::unexpected(price_refusal::Overflow{})},
      {"the station is not offered", fleet({{2, 1}}), settings(100), std::unexpected(price_refusal::NotOffered{ClassId{2}})},
      {"not offered wins over overflow", fleet({{1, 1750}, {3, 1}}), settings(65535),
       std::unexpected(price_refusal::NotOffered{ClassId{3}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(priced(c.fleet, *shown_, c.settings), c.cost) << c.what;
  }
  // A station has no price at all, which is distinct from the price of 0 that an override gives on
  // the next line.
  EXPECT_EQ(settings(0).price(ClassId{2}, shown_->classes()[2]), std::nullopt);
  EXPECT_EQ(settings(0, {{ClassId{1}, 0}}).price(ClassId{1}, shown_->classes()[1]), Points{0});
}

}  // namespace
}  // namespace vey_protocol
