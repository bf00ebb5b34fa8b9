/*
 * Applies small batches of tick-stamped records to a picture and compares its contents, its counts
 * of unplaced records and the scene changes it writes. Each test builds its own `Harness`, so
 * nothing carries over between tests, while batches within one test build on each other. Scene
 * changes pile up in the picture until `drain` takes them, so a test that counts changes first
 * drains those of its set-up. The first test sends record kinds one at a time through the
 * dispatch. The later ones cover what a single record can't show: tick order, ships that come and
 * go, class updates, the match's end and reopening the scene.
 */
#include "vey-client/src/play/picture/picture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "vey-client/tests/play/picture/picture_fixture.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_client::play::picture {
namespace {

using namespace testing;
namespace proto = vey_protocol;

// `T` must be one of the alternatives of the scene change variant, or `std::holds_alternative`
// doesn't compile.
template <class T>
std::size_t count_of(const SceneChanges& changes) {
  return static_cast<std::size_t>(std::ranges::count_if(changes, [](const auto& c) { return std::holds_alternative<T>(c); }));
}

// Each id also sets its waypoint's position through `wire`, so different ids give different
// waypoints. The result of `Path::make` is dereferenced unchecked, so pass only ids that it
// accepts as a path.
proto::StandingOrders path_orders(std::vector<std::uint8_t> ids) {
  std::vector<proto::Waypoint> waypoints;
  for (std::uint8_t id : ids) waypoints.push_back(proto::Waypoint{proto::WaypointId{id}, wire(int(id)), std::nullopt});
  return proto::StandingOrders{proto::movement::Path{*proto::Path::make(std::move(waypoints))}, std::nullopt,
                               std::nullopt, std::nullopt};
}

// Ship 5 of the viewer (player 1) and ship 6 of player 2, both in the picture and moving from tick 20.
Batch two_ships() {
  // Ship 5 stands at x 0 and ship 6 at x 800, both with speed 0 along x. The lock break row below
  // freezes ship 6 at that same 800.
  return {{20, appears(5, 1, proto::Team::Alpha, 3)}, {20, whole(5, 20)},
          {20, appears(6, 2, proto::Team::Bravo, 4)}, {20, whole(6, 20, 800)}};
}

// One row of the dispatch table. The record is applied alone to a picture that already holds
// `two_ships` and player 2 in the lobby, and `check` gets the changes of that one record.
struct RecordCase {
  std::string name;
  Tick tick;
  proto::StreamRecord record;
  std::function<void(Harness&, const SceneChanges&)> check;
};

// Every record kind goes through the dispatch to the state it sets and the changes it writes.
TEST(Picture, EveryRecordKindReachesItsState) {
  const proto::MissileGoneWhy kind0 = proto::missile_gone_why::Kind0{};
  const std::vector<RecordCase> cases = {
      {"welcome", 30, welcome(9), [](Harness& h, const SceneChanges& c) {
         // A second welcome in the stream is accepted but gives the scene nothing to do, and the
         // viewer stays who it was.
         EXPECT_TRUE(c.empty());
         EXPECT_EQ(h.c().viewer, player(1));
       }},
      {"match status", 30, proto::match_status::Starting{400}, [](Harness& h, const SceneChanges&) {
         // Tick 30 is newer than the welcome's tick 10, which the opening status carries, so the
         // record applies and its own tick becomes the status tick.
         EXPECT_EQ(h.c().status, (proto::MatchStatus{proto::match_status::Starting{400}}));
         EXPECT_EQ(h.c().status_tick, 30u);
         EXPECT_EQ(h.c().ended.team, EndTeam::NotEnded);
       }},
      {"clock rate", 30, proto::ClockRate{7}, [](Harness&, const SceneChanges& c) { EXPECT_TRUE(c.empty()); }},
      {"match settings", 30, settings("other"), [](Harness& h, const SceneChanges&) {
         EXPECT_EQ(h.c().settings.field, asset("other"));
       }},
      {"shown classes", 30, shown_classes(), [](Harness& h, const SceneChanges& c) {
         EXPECT_TRUE(c.empty()) << "the same classes again change nothing";
         // The tick is noted even though nothing changed, so a class record older than 30 would
         // still count as old.
         EXPECT_EQ(h.c().newest.at(StateKey{StateKey::Variant::Classes}), 30u);
       }},
      {"lobby player", 30, lobby_player(3, proto::seat::Playing{proto::Team::Bravo}), [](Harness& h, const SceneChanges&) {
         EXPECT_TRUE(h.c().lobby.contains(player(3)));
       }},
      {"player left", 30, proto::PlayerLeft{player(2)}, [](Harness& h, const SceneChanges&) {
         // The set-up put player 2 in the lobby, so its absence here comes from this record.
         EXPECT_FALSE(h.c().lobby.contains(player(2)));
       }},
      {"ship appears", 30, appears(7, 2), [](Harness& h, const SceneChanges& c) {
         EXPECT_EQ(count_of<scene::ShipAppeared>(c), 1u);
         // Ship 7 has had no motion record: its appearance alone is enough for `seen` to return
         // it.
         EXPECT_TRUE(h.c().ships.seen(ship(7), player(1)).has_value());
       }},
      {"ship whole", 30, whole(5, 30, 16), [](Harness& h, const SceneChanges& c) {
         EXPECT_EQ(count_of<scene::ShipMoved>(c), 1u);
         EXPECT_EQ(h.c().ships.held(ship(5))->motion()->tick, 30u);
       }},
      {"ship change", 30, proto::ShipChange{ship(5), {256, 0, 0}, {}}, [](Harness& h, const SceneChanges& c) {
         // A change needs a motion segment to act on, and ship 5 has one from its whole record at
         // tick 20. Without it the record would be counted as `NoSegment`, as a later test shows.
         EXPECT_EQ(count_of<scene::ShipMoved>(c), 1u);
         EXPECT_EQ(h.c().ships.held(ship(5))->motion()->segment.acceleration.x, 256);
       }},
      {"ship gone", 30, proto::ShipGone{ship(6), proto::ship_gone_why::Unseen{}}, [](Harness& h, const SceneChanges& c) {
         EXPECT_EQ(count_of<scene::ShipGone>(c), 1u);
         EXPECT_EQ(h.c().ships.held(ship(6)), nullptr);
       }},
      {"health", 30, proto::Health{ship(5), {100, 50}, 30}, [](Harness& h, const SceneChanges&) {
         ASSERT_TRUE(h.c().ships.held(ship(5))->health.has_value());
         EXPECT_EQ(h.c().ships.held(ship(5))->health->strength.hull, 100u);
       }},
      {"launch chain", 30, launch(ship(5), 100, 2, ship(6), 40, 5), [](Harness& h, const SceneChanges& c) {
         // The scene hears of the chain as one change, while each of its two missiles has an entry
         // of its own in the queue.
         EXPECT_EQ(count_of<scene::ChainLaunched>(c), 1u);
         EXPECT_EQ(h.c().missiles.queue().size(), 2u);
       }},
      {"burnout", 30, proto::Burnout{missile(100)}, [](Harness& h, const SceneChanges& c) {
         // Each row has a fresh harness, so the launch in the row above doesn't exist here. The
         // burnout of an unknown missile is kept waiting under its id and the scene isn't told.
         EXPECT_TRUE(c.empty());
         EXPECT_EQ(h.c().missiles.waiting().for_missile(missile(100)).size(), 1u);
       }},
      {"missile gone", 30, proto::MissileGone{missile(100), kind0}, [](Harness& h, const SceneChanges& c) {
         EXPECT_TRUE(c.empty());
         // As with the burnout, the end of a missile not yet known is remembered for it instead of
         // being dropped.
         EXPECT_TRUE(h.c().missiles.waiting().has_gone(missile(100)));
       }},
      {"lock break", 30, proto::LockBreak{ship(6), wire_motion(30, 800)}, [](Harness& h, const SceneChanges& c) {
         EXPECT_EQ(count_of<scene::MissileLockBreak>(c), 1u);
         // The motion sent with the break is kept as a freeze of ship 6's track at tick 30,
         // besides the change written for the scene.
         EXPECT_TRUE(h.c().kept.first_freeze(ship(6), 30).has_value());
       }},
      {"lock change", 30, proto::LockChange{ship(5), ship(6), proto::lock_state::Held{}}, [](Harness& h, const SceneChanges&) {
         ASSERT_EQ(h.c().ships.locks().size(), 1u);
         EXPECT_EQ(h.c().ships.locks()[0].since, 30u);
       }},
      {"point-defence fire", 30, proto::PdFire{{ship(5), 2}, std::nullopt}, [](Harness& h, const SceneChanges& c) {
         EXPECT_EQ(count_of<scene::PdFired>(c), 1u);
         // Firings are kept per ship and then per mount: mount 2 of ship 5 holds the tick of its
         // shot.
         EXPECT_EQ(h.c().missiles.firings().at(ship(5)).at(2), 30u);
       }},
      {"beam shot", 30, proto::BeamShot{{ship(5), 1}, ship(6), true}, [](Harness& h, const SceneChanges& c) {
         EXPECT_EQ(count_of<scene::BeamShot>(c), 1u);
         EXPECT_EQ(h.c().ships.held(ship(5))->last_beam, 30u);
       }},
      {"order answer", 30, proto::OrderAnswer{42, ship(5), path_orders({4, 9})}, [](Harness& h, const SceneChanges&) {
         // The ids are kept in the order of the path.
         EXPECT_EQ(h.c().ships.held(ship(5))->waypoint_ids, (std::vector<std::uint8_t>{4, 9}));
       }},
      {"standing change", 30, proto::StandingChange{ship(6), path_orders({1})}, [](Harness& h, const SceneChanges&) {
         EXPECT_TRUE(h.c().ships.held(ship(6))->standing.has_value());
       }},
      {"score change", 30, proto::ScoreChange{player(2), {3, 1, 900, 0}}, [](Harness& h, const SceneChanges&) {
         EXPECT_EQ(h.c().scores.at(player(2)).kills, 3u);
       }},
      {"admission", 30, proto::Admission{proto::Refusal::Full}, [](Harness&, const SceneChanges& c) {
         EXPECT_TRUE(c.empty());
       }},
      {"bitrate", 30, proto::Bitrate{64000}, [](Harness&, const SceneChanges& c) { EXPECT_TRUE(c.empty()); }},
      {"own magazine", 30, proto::OwnMagazine{{ship(5), 6}, 9}, [](Harness& h, const SceneChanges&) {
         EXPECT_EQ(h.c().ships.held(ship(5))->magazine->magazine.count, 6u);
       }},
      {"turn change", 30, proto::TurnChange{ship(5), 3}, [](Harness& h, const SceneChanges&) {
         EXPECT_EQ(h.c().ships.held(ship(5))->turn, 3);
       }},
  };
  // Collects the variant index of each record sent. Rows of the same kind count once, so a record
  // kind added to the variant without a row here makes the final count fall short.
  std::set<std::size_t> tags;
  for (const RecordCase& row : cases) {
    SCOPED_TRACE(row.name);
    Harness h;
    Batch setup = two_ships();
    // The "player left" row needs player 2 in the lobby, or it would pass without removing anyone.
    setup.emplace_back(20, lobby_player(2, proto::seat::Playing{proto::Team::Bravo}));
    ASSERT_TRUE(h.apply(setup, 20));
    // Drops the appearances and motions of the set-up, so that rows expecting no change, or
    // exactly one, see the changes of their own record.
    h.drain();
    ASSERT_TRUE(h.apply({{row.tick, row.record}}, 30));
    row.check(h, h.drain());
    tags.insert(row.record.index());
  }
  // The missile whole needs the viewer's team: its own case below.
  EXPECT_EQ(tags.size(), std::variant_size_v<proto::StreamRecord> - 1);
}

// A whole record describes a missile already in flight, and its team is worked out from the
// viewer's. The viewer's seat at tick 20 stands before the missile at tick 21 in the batch, so the
// team is known by then.
TEST(Picture, AWholeMissileTakesTheOtherTeamOfTheViewer) {
  testing::Harness h;
  testing::Batch batch = two_ships();
  batch.emplace_back(20, testing::lobby_player(1, proto::seat::Playing{proto::Team::Alpha}));
  batch.emplace_back(21, testing::missile_whole(103, 3, 5));
  ASSERT_TRUE(h.apply(batch, 21));
  const SceneChanges changes = h.drain();
  ASSERT_EQ(count_of<scene::VolleyFlying>(changes), 1u);
  // The chain is found under missile 100 although the picture was told of missile 103 alone.
  const HeldChain& chain = h.c().missiles.chains().at(missile(100));
  EXPECT_EQ(chain.chain.kind, Salvo::Kind::FromWhole);
  EXPECT_EQ(chain.chain.team, 1) << "the viewer flies for Alpha: the missile is Bravo's";
  EXPECT_EQ(h.c().missiles.live_of(missile(103)), (picture::Live{Live::Kind::Whole, 21}));
}

TEST(Picture, NewestTickRuleDropsOlderRecordsAndAppliesEqualOnes) {
  testing::Harness h;
  ASSERT_TRUE(h.apply(two_ships(), 20));
  // The records in a batch needn't be in tick order. The health of tick 90 comes second but is
  // older than 100, so hull stays 100 and doesn't become 90.
  ASSERT_TRUE(h.apply({{100, proto::Health{ship(5), {100, 0}, 0}},
                       {90, proto::Health{ship(5), {90, 0}, 0}}},
                      100));
  EXPECT_EQ(h.c().ships.held(ship(5))->health->strength.hull, 100u);
  ASSERT_TRUE(h.apply({{100, proto::Health{ship(5), {101, 0}, 0}}}, 100));
  EXPECT_EQ(h.c().ships.held(ship(5))->health->strength.hull, 101u) << "an equal tick applies again";

  // The match status alone drops an equal tick: the welcome's tick 10 is its first.
  ASSERT_TRUE(h.apply({{10, proto::match_status::Starting{5}}}, 100));
  EXPECT_TRUE(std::holds_alternative<proto::match_status::NotStarted>(h.c().status));
  // One tick past the welcome's is enough for the status to apply. The render tick of 100 plays no
  // part in the comparison.
  ASSERT_TRUE(h.apply({{11, proto::match_status::Starting{5}}}, 100));
  EXPECT_TRUE(std::holds_alternative<proto::match_status::Starting>(h.c().status));
}

// A start clears the scores held when its turn comes. Player 2's score from the earlier batch and
// player 3's from tick 30 go, while player 4's from tick 32 comes after the start at 31 and stays.
TEST(Picture, AStartDueClearsScoresButLaterOnesInTheBatchStay) {
  testing::Harness h;
  ASSERT_TRUE(h.apply({{20, proto::ScoreChange{player(2), {1, 0, 0, 0}}}}, 20));
  ASSERT_TRUE(h.apply({{30, proto::ScoreChange{player(3), {1, 0, 0, 0}}},
                       {31, proto::match_status::Starting{100}},
                       {32, proto::ScoreChange{player(4), {2, 0, 0, 0}}}},
                      32));
  ASSERT_EQ(h.c().scores.size(), 1u);
  EXPECT_TRUE(h.c().scores.contains(player(4)));
}

// State for a ship that hasn't appeared is stored under its id but hidden from `seen`. When the
// ship appears a tick later, the hull of 70 is already there without a second health record.
TEST(Picture, PerShipStateOfAnUnseenShipWaitsForItsEntering) {
  testing::Harness h;
  ASSERT_TRUE(h.apply({{30, proto::Health{ship(8), {70, 0}, 0}}}, 30));
  EXPECT_FALSE(h.c().ships.seen(ship(8), player(1)).has_value());
  ASSERT_TRUE(h.apply({{31, appears(8, 2)}}, 31));
  const auto seen = h.c().ships.seen(ship(8), testing::player(1));
  ASSERT_TRUE(seen.has_value());
  ASSERT_NE(seen->health, nullptr);
  EXPECT_EQ(seen->health->strength.hull, 70u);
}

// The gone tick itself still belongs to the gone ship: health at 50 and at 49 is counted and
// creates nothing. Tick 51 is past it, so the ship is held again, though outside the picture until
// it appears.
TEST(Picture, RecordsAboutAGoneShipAreCountedUntilAfterItsGoneTick) {
  testing::Harness h;
  ASSERT_TRUE(h.apply({{40, testing::appears(8, 2)}, {50, proto::ShipGone{ship(8), proto::ship_gone_why::Unseen{}}}}, 50));
  ASSERT_TRUE(h.apply({{50, proto::Health{ship(8), {1, 0}, 0}}, {49, proto::Health{ship(8), {1, 0}, 0}}}, 50));
  EXPECT_EQ(h.c().unplaced.of(Unplaced::of(Unplaced::Kind::OfGoneShip)), 2u);
  EXPECT_EQ(h.c().ships.held(ship(8)), nullptr);
  ASSERT_TRUE(h.apply({{51, proto::Health{ship(8), {1, 0}, 0}}}, 51));
  ASSERT_NE(h.c().ships.held(ship(8)), nullptr);
  EXPECT_EQ(h.c().ships.held(ship(8))->in_picture(), nullptr);
}

// Newest ticks are kept per ship and must go when the ship ends. The health at 200 is far ahead of
// the end at 110, so if its tick were kept, the health at 150 would be dropped as old.
TEST(Picture, AShipsEndForgetsItsPerShipTicks) {
  testing::Harness h;
  ASSERT_TRUE(h.apply({{90, testing::appears(8, 2)}, {200, proto::Health{ship(8), {1, 0}, 0}}}, 90));
  ASSERT_TRUE(h.apply({{110, proto::ShipGone{ship(8), proto::ship_gone_why::Ended{proto::ship_end::Removed{}}}}}, 110));
  EXPECT_FALSE(h.c().newest.contains(StateKey{StateKey::Variant::Health, 8}));
  ASSERT_TRUE(h.apply({{150, proto::Health{ship(8), {2, 0}, 0}}}, 150));
  EXPECT_EQ(h.c().ships.held(ship(8))->health->strength.hull, 2u) << "the tick 200 from before the end no longer rules";
}

// Locks follow a looser rule than health. A target that went unseen at tick 30 can still be locked
// at that same tick, but a ship that ended at 40 can't hold a lock any more.
TEST(Picture, ALockIsRefusedOnlyByAnEndNotByLeavingSight) {
  testing::Harness h;
  ASSERT_TRUE(h.apply(two_ships(), 20));
  ASSERT_TRUE(h.apply({{30, proto::ShipGone{ship(6), proto::ship_gone_why::Unseen{}}},
                       {30, proto::LockChange{ship(5), ship(6), proto::lock_state::Held{}}}},
                      30));
  EXPECT_EQ(h.c().ships.locks().size(), 1u);
  ASSERT_TRUE(h.apply({{40, proto::ShipGone{ship(5), proto::ship_gone_why::Ended{proto::ship_end::Removed{}}}},
                       {40, proto::LockChange{ship(5), ship(6), proto::lock_state::Held{}}}},
                      40));
  // The lock made at tick 30 goes with its holder ship 5, and the new one at tick 40 is refused
  // and counted.
  EXPECT_TRUE(h.c().ships.locks().empty());
  EXPECT_EQ(h.c().unplaced.of(Unplaced::of(Unplaced::Kind::OfGoneShip)), 1u);
}

// One ship gives both reasons. The changes at 30 and 31 find no ship 9, the health at 32 makes the
// picture hold it without motion, and so the change at 33 fails for want of a segment.
TEST(Picture, UnplacedKindsAreCountedPerKindAndReasonAndWarnedOnce) {
  // Must exist before the first batch. It captures warnings of this thread, which is where the
  // harness applies records.
  const vey_common::logging::testing::CapturedOnThisThread captured(vey_common::logging::Level::Warn);
  testing::Harness h;
  ASSERT_TRUE(h.apply({{30, proto::ShipChange{ship(9), {}, {}}}, {31, proto::ShipChange{ship(9), {}, {}}},
                       {32, proto::Health{ship(9), {1, 0}, 0}}, {33, proto::ShipChange{ship(9), {}, {}}}},
                      33));
  EXPECT_EQ(h.c().unplaced.of(Unplaced::change(ChangeDropped::UnknownShip)), 2u);
  EXPECT_EQ(h.c().unplaced.of(Unplaced::change(ChangeDropped::NoSegment)), 1u);
  ASSERT_EQ(h.c().unplaced.all().size(), 2u);
  EXPECT_EQ(h.c().unplaced.all().begin()->first.debug(), "Change(UnknownShip)");
  // Three records were unplaced but two lines are logged, one per kind and reason, so a long
  // stream of the same refusal doesn't flood the log.
  ASSERT_EQ(captured.lines().size(), 2u);
  const std::string head =
      "{\"timestamp\":\"T\",\"level\":\"WARN\",\"fields\":{\"message\":\"the picture couldn't place a record "
      "whole, and counts its kind from here\",\"kind\":";
  const std::string target = "},\"target\":\"vey_client::play::picture\"}\n";
  EXPECT_EQ(vey_common::logging::testing::without_timestamp(captured.lines()[0]), head + "\"Change(UnknownShip)\"" + target);
  EXPECT_EQ(vey_common::logging::testing::without_timestamp(captured.lines()[1]), head + "\"Change(NoSegment)\"" + target);
  // A kind with a reason prints it in brackets, and a kind without one prints its bare name.
  EXPECT_EQ(Unplaced::unflown(Unflown::NoCells).debug(), "Unflown(NoCells)");
  EXPECT_EQ(Unplaced::of(Unplaced::Kind::WholeNoBody).debug(), "WholeNoBody");
}

// Four steps on one harness, each building on the classes the last one left: a renamed asset, an
// added class, a missing kind, then the texts of the failures.
TEST(Picture, ClassUpdateWritesOnlyWhatChangedAndAMissingKindFailsTheBatch) {
  using vey_protocol::testing::ClassSpec;
  testing::Harness h;
  // The same classes with the frigate's asset renamed: one model, no weapons.
  std::vector<ClassSpec> renamed = testing::class_specs();
  renamed[0].asset = "frigate-b";
  // The harness passes these tables with each batch, so the new asset's kind must be in them
  // before the class record is applied.
  h.tables.kinds.emplace(testing::asset("frigate-b"), 70);
  ASSERT_TRUE(h.apply({{30, testing::shown_classes(renamed)}}, 30));
  SceneChanges changes = h.drain();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(std::get<scene::ClassModel>(changes[0]).kind, 70u);

  // A class added at the end: weapons and model for it.
  std::vector<ClassSpec> added = renamed;
  added.push_back(ClassSpec{});
  ASSERT_TRUE(h.apply({{31, testing::shown_classes(added)}}, 31));
  changes = h.drain();
  ASSERT_EQ(changes.size(), 2u);
  // The new class sends its weapons ahead of its model, and the two older classes send nothing.
  EXPECT_TRUE(std::holds_alternative<scene::ClassWeapons>(changes[0]));
  EXPECT_TRUE(std::holds_alternative<scene::ClassModel>(changes[1]));
  EXPECT_EQ(h.c().classes.classes().size(), 3u);

  // A model without an installed kind stops the batch: the record after it is not applied.
  std::vector<ClassSpec> missing = added;
  missing[0].asset = "unknown";
  // The score at tick 33 is there to show where the batch stops: the scores are still empty
  // afterwards. The failure names class 0 and its asset.
  const auto failed = h.apply({{32, testing::shown_classes(missing)}, {33, proto::ScoreChange{player(2), {}}}}, 33);
  ASSERT_FALSE(failed);
  const auto& failure = std::get<picture::picture_failure::ClassAsset>(failed.error());
  EXPECT_EQ(failure.class_id.value, 0);
  EXPECT_EQ(failure.asset, asset("unknown"));
  EXPECT_EQ(h.c().classes.classes()[0].asset, asset("frigate-b")) << "the classes stay the old ones";
  EXPECT_TRUE(h.c().scores.empty());
  EXPECT_EQ(vey_common::error::json(failed.error()).dump(), R"({"ClassAsset":{"asset":"unknown","class":0}})");
  const PictureFailure scene_failure = picture_failure::Scene{
      open_scene_error::OutOfBudget{{vey_render::memory::Subsystem::Mesh, vey_render::quality::Bytes{4096}}}};
  EXPECT_EQ(vey_common::error::json(scene_failure).dump(),
            R"({"Scene":{"OutOfBudget":{"requested":4096,"subsystem":"Mesh"}}})");
  // Escalating keeps the name of the failure's own type, so it can still be told apart as a
  // general error.
  const vey_common::error::VEYError escalated = vey_common::error::escalate(failed.error());
  EXPECT_EQ(escalated.type_name(), "vey_client::play::picture::PictureFailure");
}

// The renderer flies missiles from the flight's bits, so a launcher whose flight changes only its
// bits (a rise acceleration of 0 that turns to -0, which the class rules allow) is sent again.
TEST(Picture, ALauncherIsSentAgainWhenOnlyItsBitsChange) {
  // Position of the rise acceleration in the launcher's list of values. If that order changes, the
  // sign checks below fail because they read `rise_acceleration` from the flight.
  constexpr std::size_t kRiseAcceleration = 12;
  testing::Harness h;
  std::vector<vey_protocol::testing::ClassSpec> specs = testing::class_specs();
  // Starts from a known positive zero. The class record at tick 30 differs from the opening one in
  // its weapons, so one `ClassWeapons` and no model is sent.
  specs[0].launcher->values[kRiseAcceleration] = 0.0f;
  ASSERT_TRUE(h.apply({{30, testing::shown_classes(specs)}}, 30));
  SceneChanges changes = h.drain();
  ASSERT_EQ(changes.size(), 1u);
  const auto positive = std::get<scene::ClassWeapons>(changes[0]);
  EXPECT_FALSE(std::signbit(positive.launcher->flight.rise_acceleration));

  // In C++ `0.0f == -0.0f` is true, so a plain comparison of floats would find nothing changed and
  // the renderer would keep flying missiles from the old bits.
  specs[0].launcher->values[kRiseAcceleration] = -0.0f;
  ASSERT_TRUE(h.apply({{31, testing::shown_classes(specs)}}, 31));
  changes = h.drain();
  ASSERT_EQ(changes.size(), 1u);
  const auto negative = std::get<scene::ClassWeapons>(changes[0]);
  EXPECT_TRUE(std::signbit(negative.launcher->flight.rise_acceleration));
  EXPECT_NE(positive, negative) << "the renderer's changes differ in the same bits";

  ASSERT_TRUE(h.apply({{32, testing::shown_classes(specs)}}, 32));
  EXPECT_TRUE(h.drain().empty()) << "the same bits again change nothing";
}

// The end at tick 30 comes before the viewer has a seat, so it has no team. The first seat, Bravo
// at 31, fills it in, the move to Alpha at 32 doesn't touch it, and a running match at 33 clears
// it.
TEST(Picture, TheEndsTeamIsFilledInOnceWhenTheViewersSeatArrives) {
  testing::Harness h;
  const proto::MatchStatus over = proto::match_status::Ended{900, proto::match_result::BothDestroyed{}};
  ASSERT_TRUE(h.apply({{30, over}}, 30));
  EXPECT_EQ(h.c().ended, (picture::MatchEnd{900, proto::match_result::BothDestroyed{}, EndTeam::NoTeam}));
  ASSERT_TRUE(h.apply({{31, testing::lobby_player(1, proto::seat::Respawning{proto::Team::Bravo, 5})}}, 31));
  EXPECT_EQ(h.c().ended.team, EndTeam::Bravo);
  ASSERT_TRUE(h.apply({{32, testing::lobby_player(1, proto::seat::Playing{proto::Team::Alpha})}}, 32));
  EXPECT_EQ(h.c().ended.team, EndTeam::Bravo) << "a later seat change leaves the end as it was";
  ASSERT_TRUE(h.apply({{33, proto::match_status::Running{40, 50, {}, std::nullopt}}}, 33));
  EXPECT_EQ(h.c().ended.team, EndTeam::NotEnded);
}

// Both ships end at tick 30, but the list of losses is for the viewer's own: it gets ship 5 and
// not ship 6.
TEST(Picture, AnOwnShipsEndIsNotedAndAnOlderGoneStillFreezesItsTrack) {
  testing::Harness h;
  ASSERT_TRUE(h.apply(two_ships(), 20));
  ASSERT_TRUE(h.apply({{30, proto::ShipGone{ship(5), proto::ship_gone_why::Ended{proto::ship_end::DestroyedBy{player(2)}}}},
                       {30, proto::ShipGone{ship(6), proto::ship_gone_why::Ended{proto::ship_end::PlayAreaEdge{}}}}},
                      30));
  ASSERT_EQ(h.c().lost.size(), 1u);
  EXPECT_EQ(h.c().lost[0], (LostShip{ShipEndKind::DestroyedByPlayer, 2, 3, proto::ClassId{0}}));

  // Ship 7 enters at 40; a gone record from tick 35 with its final motion is older than that.
  ASSERT_TRUE(h.apply({{40, appears(7, 2)}}, 40));
  // Removes ship 7's appearance, so the counts below are about the late record alone.
  h.drain();
  // The gone record is five ticks older than the entry at 40, so the ship isn't removed and the
  // record is counted as `OlderContact`. Its final motion is still used: it freezes the track at
  // 35 and sends a lock break to the scene.
  ASSERT_TRUE(h.apply({{35, proto::ShipGone{ship(7), proto::ship_gone_why::Unseen{wire_motion(35, 80)}}}}, 40));
  const SceneChanges changes = h.drain();
  EXPECT_EQ(count_of<scene::ShipGone>(changes), 0u);
  EXPECT_EQ(count_of<scene::MissileLockBreak>(changes), 1u);
  EXPECT_EQ(h.c().unplaced.of(Unplaced::of(Unplaced::Kind::OlderContact)), 1u);
  EXPECT_TRUE(h.c().kept.first_freeze(ship(7), 35).has_value());
}

TEST(Picture, OpenAndReopenStateTheScene) {
  testing::Harness h;
  ASSERT_TRUE(h.apply(two_ships(), 20));
  h.drain();
  auto other = std::make_shared<const vey_asset::field::FieldLayout>(testing::field_layout());
  // A new scene knows nothing, so reopening writes again what it needs from the picture's
  // contents.
  ASSERT_TRUE(h.picture->reopen(h.gpu, other, h.tables));
  const SceneChanges changes = h.drain();
  // Weapons of both classes, both models, then each ship's appearance and motion.
  ASSERT_EQ(changes.size(), 8u);
  EXPECT_TRUE(std::holds_alternative<scene::ClassWeapons>(changes[0]));
  EXPECT_TRUE(std::holds_alternative<scene::ClassModel>(changes[3]));
  EXPECT_TRUE(std::holds_alternative<scene::ShipAppeared>(changes[4]));
  EXPECT_TRUE(std::holds_alternative<scene::ShipMoved>(changes[5]));
  EXPECT_EQ(h.picture->field().layout, other);

  h.gpu.refusal = open_scene_error::OutOfBudget{{vey_render::memory::Subsystem::Mesh, vey_render::quality::Bytes{1}}};
  auto third = std::make_shared<const vey_asset::field::FieldLayout>(field_layout());
  const auto refused = h.picture->reopen(h.gpu, third, h.tables);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<picture::picture_failure::Scene>(refused.error()));
  EXPECT_EQ(h.picture->field().layout, other) << "a refused scene keeps the old field";

  // Class 1 is the station, so without its kind the opening fails on that class.
  picture::AssetTables no_kinds = h.tables;
  no_kinds.kinds.erase(testing::asset("station"));
  // A separate gpu, so that `opened` tells of this call and not of the harness's own scenes.
  testing::FakeGpu gpu;
  const auto opened = Picture::open(gpu, testing::welcome(), 10, other, no_kinds);
  ASSERT_FALSE(opened);
  EXPECT_EQ(std::get<picture::picture_failure::ClassAsset>(opened.error()).class_id.value, 1);
  EXPECT_TRUE(gpu.opened.empty()) << "nothing is opened for a class without its kind";
}

// The ship says Alpha and the seat says Bravo, so the answer shows which source was used. With no
// lobby entry the viewer's ship decides, and once a seat is known it overrides the ship.
TEST(Picture, TheViewersSeatAndTeam) {
  testing::Harness h;
  EXPECT_FALSE(h.picture->seat().has_value());
  ASSERT_TRUE(h.apply(two_ships(), 20));
  EXPECT_EQ(picture::player_team(testing::player(1), h.c().lobby, h.c().ships), proto::Team::Alpha) << "from its first moving ship";
  ASSERT_TRUE(h.apply({{21, testing::lobby_player(1, proto::seat::Lobby{proto::Team::Bravo})}}, 21));
  EXPECT_EQ(picture::player_team(testing::player(1), h.c().lobby, h.c().ships), proto::Team::Bravo) << "the seat's team comes first";
  ASSERT_TRUE(h.picture->seat().has_value());
}

}  // namespace
}  // namespace vey_client::play::picture
