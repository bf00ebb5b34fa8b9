// The firing and part books: when a firing opens, repeats, ends and comes free; the end word and
// the flight time at their edges; the generation's wrap; the part block of a ship with turrets and
// the aim a turret firing sets on it.
#include <gtest/gtest.h>

#include <limits>

#include "vey-render/src/missiles/firing.hpp"
#include "vey-render/src/missiles/parts.hpp"

namespace vey_render::missiles {
namespace {

namespace proto = vey_protocol;
namespace sc = vey_shader_common;
using firing::FiringBooks;
using parts::PartBooks;

// These three dereference the result of make directly, so they are meant for values the checked
// types accept.
proto::ShipId ship(std::uint64_t id) { return *proto::ShipId::make(id); }
proto::MissileId missile(std::uint64_t id) { return *proto::MissileId::make(id); }
proto::Ranged<proto::AboveZero> above(float v) { return *proto::Ranged<proto::AboveZero>::make(v); }

// Each change is applied at a render time of 102.5 ticks. An end dated before that is moved up to
// 103, a later one is kept.
constexpr std::uint32_t kNow = 102;
constexpr float kFraction = 0.5f;

// Ship 1 (class 0, kind 0 with three turrets, team bit set) shoots at the missiles of a salvo of
// ship 7 (class 1, with flight numbers); point defence of class 0 reaches 1500 m and fires every
// 0.1 s.
struct Field {
  scene::SceneRows rows;
  scene::SceneRows::Changed changed;
  ledger::Ledger ledger;
  FiringBooks firings;
  PartBooks parts;
  std::vector<std::optional<scene::KindId>> models{std::nullopt};
  std::vector<assets::mounts::Turret> turrets;
  std::vector<firing::KindMounts> mounts;
  assets::tables::KindTables tables;

  Field() {
    for (int i = 0; i < 3; ++i) {
      // The x position equals the turret's index, so a firing row's muzzle tells which mount it
      // was taken from.
      turrets.push_back(assets::mounts::Turret{0, 0, 0, {0, 0, 0, 1}, {float(i), 2, 3}, 0});
    }
    mounts.push_back(firing::KindMounts{turrets, {}});
    tables.kinds.resize(2);
    tables.kinds[0].first_group = 0;
    tables.kinds[0].group_count = 1;
    tables.groups.push_back(sc::MountGroupRow{0, 1.0f, 10, 3});
    // Three parts for kind 0, which the part books place in a block of four rows. The last test
    // swaps two of them to change the list.
    tables.mount_poses.push_back({10, 11, 12});
    tables.fallback = 1;
    // The order matters, as each change is applied to the state left by those before it: classes
    // first, then the ships that name them, then the salvo that needs both its launcher and its
    // target.
    apply(scene::ClassModel{0, proto::ClassId{0}});
    apply(scene::ClassModel{0, proto::ClassId{1}});
    apply(scene::ClassWeapons{std::nullopt, std::nullopt,
                              proto::PointDefence{false, above(1500.0f), above(0.1f), above(1.0f),
                                                  *proto::Ranged<proto::ZeroToOne>::make(0.5f), above(1.0f)},
                              proto::ClassId{0}});
    sc::MissileFlight flight{};
    flight.boost_s = 2.0f;
    apply(scene::ClassWeapons{proto::Launcher{1, 5.0f, above(1.0f), *proto::NonZeroU16::make(8), above(1.0f), flight},
                              std::nullopt, std::nullopt, proto::ClassId{1}});
    appear(1, proto::Team::Bravo, 0);
    appear(7, proto::Team::Alpha, 1);
    salvo(100, 4);
  }
  void appear(std::uint64_t id, proto::Team team, std::uint16_t class_id) {
    apply(scene::ShipAppeared{proto::ShipAppears{ship(id), proto::ClassId{class_id}, team, proto::owner::Station{},
                                                 *proto::NonZeroU16::make(1)}});
    sc::MotionSegment s{};
    s.orientation.largest = 3;
    s.position = sc::GridPos{static_cast<int>(id) * 1000, 0, 0};
    apply(scene::ShipMoved{ship(id), 10, scene::ShipMotion{10, s}});
  }
  // Launches n missiles with consecutive ids as one chain named by its first id, then reports each
  // as flying, so salvo(100, 4) makes 100 to 103. Ship 7 launches them at ship 1, which is both
  // the target and the shooter of the point defence.
  void salvo(std::uint64_t first, std::uint32_t n) {
    const proto::Launch launch{ship(7), *proto::MissileIdBlock::make(first, n), ship(1), 10, 2, 0,
                               *proto::Direction::of(0.0f, 0.0f, 1.0f), false};
    apply(scene::ChainLaunched{scene::SceneChain{.kind = scene::SceneChain::Kind::Launched,
                                                 .freeze = std::nullopt,
                                                 .chain = proto::LaunchChain{launch, std::nullopt},
                                                 .tick = 10,
                                                 .class_id = proto::ClassId{1},
                                                 .team = proto::Team::Alpha,
                                                 .target = ship(1)}});
    for (std::uint64_t id = first; id < first + n; ++id) {
      sc::MissileState state{};
      state.launch_tick = 10;
      apply(scene::VolleyFlying{scene::Flying{.freeze = std::nullopt, .launcher = std::nullopt, .state = state,
                                              .missile = missile(id), .chain = missile(first), .target = ship(1),
                                              .at = 10, .class_id = proto::ClassId{1}, .team = proto::Team::Alpha,
                                              .launch_tick = 10}});
    }
  }
  // As the mirror hands a change on: the ledger, the firing books, then the rows.
  void apply(const scene::SceneChange& change) {
    // The rows take the change last, so the ledger and the firing books still see them as they
    // were before it. A ship that is going away can thus still be looked up while its firings are
    // ended. The firing books, in turn, get a ledger that already knows the change.
    ledger.apply(change, rows, models);
    firings.apply(change, kNow, kFraction, rows, ledger, mounts);
    rows.apply(kNow, kFraction, change, changed);
  }
  // Without a missile the mount ceases fire and from is not used. Otherwise from is the start of
  // the series, while tick dates the change itself.
  void fire(std::uint16_t mount, std::optional<std::uint64_t> at, proto::Tick from, proto::Tick tick) {
    std::optional<proto::PdSeries> series;
    if (at) series = proto::PdSeries{missile(*at), from};
    apply(scene::PdFired{proto::PdFire{proto::MountRef{ship(1), mount}, series}, tick});
  }
  std::uint32_t ship_row(std::uint64_t id) const { return rows.ship(ship(id))->index; }
};

TEST(FiringBooks, AFiringRowCarriesItsMuzzleShooterTargetTimesShieldAndGeneration) {
  Field f;
  f.fire(2, 101, 90, 100);
  ASSERT_EQ(f.firings.rows().size(), 1u);
  const sc::FiringRow& row = f.firings.rows()[0];
  EXPECT_EQ(row.muzzle.x, 2.0f);
  // Words that refer to a row or slot hold its index plus one, which leaves 0 free to mean none.
  EXPECT_EQ(row.shooter_word, f.ship_row(1) + 1);
  EXPECT_EQ(row.missile_word, *f.ledger.missile_slot(missile(101)) + 1);
  EXPECT_EQ(row.start_tick, 90u);
  // An open firing has no end yet, so its end word lies half the 32-bit range from its start, here
  // 90 + 2^31 = 2147483738.
  EXPECT_EQ(row.end_tick, 90u - 0x8000'0000u);
  EXPECT_EQ(row.interval_s, 0.1f);
  // 1500 m of reach in 0.6 s is a speed of 2500 m/s.
  EXPECT_EQ(row.flight_s, 0.6f);
  EXPECT_EQ(row.shield_word, f.ship_row(1) + 1) << "the missiles fly at the shooter";
  EXPECT_EQ(row.generation, 1u);
  EXPECT_EQ(row.shield_flag, 1u << 16) << "Bravo's team bit";
  EXPECT_EQ(f.firings.aims().at(firing::TurretRef{f.ship_row(1), 2}), row.missile_word);
  EXPECT_EQ(f.firings.changed(), (std::set<std::uint32_t>{0}));
}

TEST(FiringBooks, ARepeatDoesNothingAndANewMissileOnTheMountEndsTheOldFiringFirst) {
  Field f;
  f.fire(0, 101, 90, 100);
  f.firings.clear_changed();
  // The later tick, 101 instead of 100, does not make this a new firing.
  f.fire(0, 101, 90, 101);
  EXPECT_TRUE(f.firings.changed().empty()) << "the same missile and start word is a repeat";
  // The old firing keeps row 0 because its last rounds may still be in flight, so the new one
  // opens row 1.
  f.fire(0, 102, 95, 100);
  ASSERT_EQ(f.firings.rows().size(), 2u);
  EXPECT_EQ(f.firings.rows()[0].end_tick, 103u) << "ended at 100 while the render time is 102.5";
  EXPECT_EQ(f.firings.mounts().at(proto::MountRef{ship(1), 0}), 1u);
  f.fire(0, std::nullopt, 0, 110);
  EXPECT_EQ(f.firings.rows()[1].end_tick, 110u) << "ended at 110, still ahead of the render time";
  EXPECT_TRUE(f.firings.mounts().empty());
  // The aim stays in the map as 0 instead of being erased, so the part books learn that the turret
  // has to let go of its target.
  EXPECT_EQ(f.firings.aims().at(firing::TurretRef{f.ship_row(1), 0}), 0u);
}

TEST(FiringBooks, EndWordsLifetimesAndTheGenerationAtTheirEdges) {
  // The end is the later of the given tick and the render time rounded up: 102 + 0.5 becomes 103,
  // and 102 + 0.0 stays 102.
  EXPECT_EQ(firing::end_tick(102, 0.5f, 100), 103u);
  EXPECT_EQ(firing::end_tick(102, 0.5f, 110), 110u);
  EXPECT_EQ(firing::end_tick(102, 0.0f, 100), 102u);
  EXPECT_EQ(firing::end_tick(102, 0.0f, 102), 102u);
  EXPECT_EQ(firing::flight_time(1500.0f), 0.6f);
  EXPECT_EQ(firing::lifetime_ticks(firing::flight_time(1500.0f)), 12u) << "in f32; in double 0.6f × 20 is over 12";
  // Negative times clamp to 0 and huge ones to the largest value, since converting an out-of-range
  // float to an integer is undefined in C++.
  EXPECT_EQ(firing::lifetime_ticks(-1.0f), 0u);
  EXPECT_EQ(firing::lifetime_ticks(1e30f), std::numeric_limits<std::uint32_t>::max());

  Field f;
  // The next generation would be 0, which is what a freed row holds, so the count goes on to 1.
  f.firings.set_generation(std::numeric_limits<std::uint32_t>::max());
  f.fire(1, 101, 90, 100);
  EXPECT_EQ(f.firings.rows()[0].generation, 1u) << "the generation wraps past u32::MAX to 1";
}

TEST(FiringBooks, AnEndedFiringIsFreedOnceItsLastRoundHasFlownAndItsRowIsTakenAgain) {
  Field f;
  f.fire(0, 101, 90, 100);
  // Tick 110 is ahead of the render time, so it is kept as the end. The rounds fly for another 12
  // ticks, which puts the release at 122.
  f.apply(scene::MissileGone{0, missile(101), 110});
  EXPECT_EQ(f.firings.rows()[0].end_tick, 110u);
  EXPECT_EQ(f.firings.rows()[0].missile_word, 0u);
  EXPECT_TRUE(f.firings.free_ended(121).empty()) << "12 ticks of flight after the end word";
  EXPECT_EQ(f.firings.free_ended(122), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(f.firings.rows()[0].generation, 0u) << "a freed row is zero";
  f.fire(1, 102, 120, 120);
  EXPECT_EQ(f.firings.rows().size(), 1u) << "the freed row is taken again";
  // The books keep the count outside the rows, so zeroing a freed row does not restart it and two
  // firings in the same row can be told apart.
  EXPECT_EQ(f.firings.rows()[0].generation, 2u);
}

TEST(FiringBooks, AShooterRemovedEndsItsFiringsAndClearsTheShieldItHeld) {
  Field f;
  f.fire(0, 101, 90, 100);
  f.apply(scene::ShipGone{scene::ship_end::Ended{}, ship(1), 100});
  EXPECT_EQ(f.firings.rows()[0].shooter_word, 0u);
  // Ship 1 is shooter and target at once, so its removal has to clear both words; otherwise they
  // would point at a row that may go to another ship.
  EXPECT_EQ(f.firings.rows()[0].shield_word, 0u);
  EXPECT_EQ(f.firings.rows()[0].end_tick, 103u);
  EXPECT_TRUE(f.firings.mounts().empty());
}

TEST(FiringBooks, NothingOpensWithoutALiveShooterAKnownMountOrAMissileRow) {
  Field f;
  f.fire(3, 101, 90, 100);   // kind 0 has three turrets
  f.fire(0, 999, 90, 100);   // no such missile
  // Takes the point defence away from class 0. The mount and missile used next are both valid, so
  // this alone keeps the firing from opening.
  f.apply(scene::ClassWeapons{std::nullopt, std::nullopt, std::nullopt, proto::ClassId{0}});
  f.fire(1, 101, 90, 100);
  EXPECT_TRUE(f.firings.rows().empty());
  EXPECT_TRUE(f.firings.firings().empty());
}

TEST(PartBooks, AShipWithThreeTurretPartsGetsABlockOfFourAndATurretFiringAimsItsPart) {
  Field f;
  f.fire(2, 101, 90, 100);  // set before the ship's block is made in the same batch
  const std::uint32_t p = f.ship_row(1);
  std::vector<std::uint32_t> changed{p, f.ship_row(7)};
  f.parts.update(f.rows, changed, {}, f.tables, f.firings);
  ASSERT_TRUE(f.parts.ranges()[p]);
  // Size class 2 stands for 2^2 = 4 rows, the smallest power of two that holds three parts.
  EXPECT_EQ(f.parts.ranges()[p]->size_class, 2u);
  EXPECT_EQ(f.parts.bases()[p], f.parts.ranges()[p]->base + 1);
  ASSERT_EQ(f.parts.made().size(), 2u) << "both ships are of kind 0";
  EXPECT_EQ(f.parts.made()[0], (parts::Made{p, f.parts.ranges()[p]->base, 4}));
  const std::uint32_t base = f.parts.ranges()[p]->base;
  // Turret 2 aims the part at offset 2 of the block, and its target word is the same slot plus one
  // that the firing row carries.
  EXPECT_EQ(f.parts.targets()[base + 2], *f.ledger.missile_slot(missile(101)) + 1);
  EXPECT_EQ(f.parts.targets()[base + 3], 0u) << "the fourth row of a three-part block stays 0";
  // Two ships with blocks of four rows each.
  EXPECT_EQ(f.parts.cursor(), 8u);
  EXPECT_TRUE(f.firings.aims().empty()) << "the aims were taken";

  // Empties the list of made blocks, so the next update shows just what it makes itself.
  f.parts.clear_pending();
  f.parts.update(f.rows, changed, {}, f.tables, f.firings);
  EXPECT_TRUE(f.parts.made().empty()) << "an unchanged ship keeps its block";

  // Its kind's part list changes: the block is made again.
  f.tables.mount_poses[0] = {10, 12, 11};
  // No ship is passed as changed, yet both get new blocks: the books notice the altered part list
  // by themselves, and the order of the parts counts, not just their number.
  f.parts.update(f.rows, {}, {}, f.tables, f.firings);
  EXPECT_EQ(f.parts.made().size(), 2u);
}

}  // namespace
}  // namespace vey_render::missiles
