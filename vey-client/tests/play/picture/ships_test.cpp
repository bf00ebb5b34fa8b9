/*
 * Feeds a ship table enterings, wholes, changes, locks and gone records at chosen ticks, then
 * checks what it accepts, what it refuses and what a player can see. The table, the kept motions
 * and the list of scene changes travel together, because one record can touch all three. The tick
 * given with a record decides whether it is news or too old, so the order of calls and the tick
 * numbers in a test both matter. Later tests cover the table's stamp, positions worked out from
 * kept motions, the velocity of a drawn pose and the restating of the picture.
 */
#include "vey-client/src/play/picture/ships.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::picture {
namespace {

using namespace testing;
namespace proto = vey_protocol;

// One set of the three objects a record can write to. The state carries over from call to call, so
// a test that counts scene changes from some point on must clear `changes` first.
struct Table {
  Ships ships;
  KeptSecond kept;
  SceneChanges changes;

  // True means the record was refused as too old, both here and in `whole`. That is why the tests
  // expect false for a record that is taken.
  bool appears(const proto::ShipAppears& a, Tick t) { return ships.appears(a, t, kept, changes); }
  bool whole(std::uint64_t id, Tick from, int x = 0, int vx = 0) {
    // The qualifier is needed: inside this struct the plain name `whole` finds the member and
    // hides the fixture's function that builds the record.
    return ships.whole(testing::whole(id, from, x, vx), kept, changes);
  }
  // The result is empty when the record is refused. `ended` chooses between a ship that was
  // removed and one that merely went out of sight, and the two treat locks differently.
  std::optional<ShipEndOf> gone(std::uint64_t id, Tick t, bool ended = false) {
    // Both arms are wrapped in ShipGoneWhy because the conditional operator needs one common type,
    // and Ended and Unseen are different types.
    const proto::ShipGoneWhy why = ended ? proto::ShipGoneWhy{proto::ship_gone_why::Ended{proto::ship_end::Removed{}}}
                                         : proto::ShipGoneWhy{proto::ship_gone_why::Unseen{}};
    return ships.gone(ship(id), why, t, kept);
  }
};

TEST(Ships, AWholeBeforeTheEnteringWaitsOutOfThePicture) {
  Table t;
  // The motion is accepted and held, but with no entering yet it makes no scene change and the
  // ship can't be seen.
  EXPECT_FALSE(t.whole(4, 100, 10));
  EXPECT_TRUE(t.changes.empty());
  EXPECT_FALSE(t.ships.seen(ship(4), player(1)).has_value());
  // The entering at 101 releases the waiting motion as a second change, after the appearance. It
  // keeps its own tick, 100, and not the tick of the entering.
  EXPECT_FALSE(t.appears(appears(4, 1), 101));
  ASSERT_EQ(t.changes.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<scene::ShipAppeared>(t.changes[0]));
  EXPECT_EQ(std::get<scene::ShipMoved>(t.changes[1]).tick, 100u);

  // A second, newer entering changes only the contact.
  t.changes.clear();
  // The ship already shows as Alpha, so the Bravo in this entering does not reach what is seen,
  // while the contact's `appeared` moves from 101 to 105.
  EXPECT_FALSE(t.appears(appears(4, 1, proto::Team::Bravo), 105));
  EXPECT_TRUE(t.changes.empty());
  EXPECT_EQ(t.ships.seen(ship(4), player(1))->team, proto::Team::Alpha);
  EXPECT_EQ(t.ships.contact(ship(4))->appeared, 105u);
}

TEST(Ships, EnteringAndGoneAtTheSameTick) {
  Table t;
  // At an equal tick the gone record wins in either order: gone after entering at 50 is applied,
  // entering after gone at 50 is refused. An entering needs a later tick, here 51, to bring the
  // ship back.
  EXPECT_FALSE(t.appears(appears(4), 50));
  EXPECT_TRUE(t.gone(4, 50).has_value()) << "a gone record at the entering's tick is applied";
  EXPECT_TRUE(t.appears(appears(4), 50)) << "an entering at the gone tick is refused";
  EXPECT_FALSE(t.gone(4, 49).has_value());
  EXPECT_FALSE(t.appears(appears(4), 51));
}

TEST(Ships, WholesReplaceAtTheSameTickAndOlderOnesAreRefused) {
  Table t;
  EXPECT_FALSE(t.whole(4, 100, 10));
  // An equal tick replaces the motion, so x becomes 20 and not 10. Only a lower tick, such as 99
  // against 100, is refused.
  EXPECT_FALSE(t.whole(4, 100, 20));
  // The held segment uses finer steps than the wire, so the wire's 20 has to be scaled before
  // comparing.
  EXPECT_EQ(t.ships.held(ship(4))->motion()->segment.position.x, 20 * proto::WirePosition::kStepsPerWireStep);
  EXPECT_TRUE(t.whole(4, 99, 30));
}

TEST(Ships, ChangesAreRefusedWithTheirReason) {
  Table t;
  const proto::ShipChange change{ship(4), {256, 0, 0}, {}};
  EXPECT_EQ(t.ships.change(change, 100, t.kept, t.changes).error(), ChangeDropped::UnknownShip);
  // Makes a record without any motion, which moves the refusal on from UnknownShip to NoSegment.
  t.ships.held_or_new(ship(4));
  EXPECT_EQ(t.ships.change(change, 100, t.kept, t.changes).error(), ChangeDropped::NoSegment);
  ASSERT_FALSE(t.whole(4, 100));
  // The motion in force starts at 100, so a change at 99 would give it a negative length.
  EXPECT_EQ(t.ships.change(change, 99, t.kept, t.changes).error(), ChangeDropped::Span);
  EXPECT_TRUE(t.ships.change(change, 110, t.kept, t.changes).has_value());
  EXPECT_EQ(t.ships.held(ship(4))->motion()->tick, 110u);
  EXPECT_EQ(t.kept.ship(ship(4))->motions.back().tick, 110u);
  // The motion now starts at 110, so this span is exactly 2^32 ticks, one more than 32 bits can
  // hold. The refusal leaves the start at 110, and the next call measures from there too.
  EXPECT_EQ(t.ships.change(change, 110 + (Tick{1} << 32), t.kept, t.changes).error(), ChangeDropped::Span);
  // One tick less fits. The change may still fail for another reason over so long a time, so the
  // check rules out Span alone; `error()` is read only when there is no value.
  const auto longest = t.ships.change(change, 110 + (Tick{1} << 32) - 1, t.kept, t.changes);
  EXPECT_TRUE(longest || longest.error() != ChangeDropped::Span) << "2^32 − 1 ticks is still a span";
}

// Every way in that can change the table takes a new stamp, read or not; the const reads keep it;
// a copy and a move are tables of their own, and so is the table a move leaves.
TEST(Ships, TheStampIsNewOnEveryWayInThatCanChangeTheTable) {
  Table t;
  ASSERT_FALSE(t.appears(appears(4, 1), 101));
  ASSERT_FALSE(t.whole(4, 100));
  // The entries run in this order on one table and lean on each other: ship 5 must have entered at
  // 102 before it is locked at 111 and gone at 120. The last one names an unknown ship, to show
  // that a refusal takes a new stamp as well.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"an entering", [&] { (void)t.appears(appears(5, 1), 102); }},
      {"a whole", [&] { (void)t.whole(5, 102); }},
      {"a change", [&] { (void)t.ships.change(proto::ShipChange{ship(4), {256, 0, 0}, {}}, 110, t.kept, t.changes); }},
      {"a lock", [&] { t.ships.lock(proto::LockChange{ship(4), ship(5), proto::lock_state::Held{}}, 111); }},
      {"standing orders", [&] { t.ships.standing(ship(4), proto::StandingOrders{}); }},
      {"a record made", [&] { (void)t.ships.held_or_new(ship(6)); }},
      {"a record lent to change", [&] { (void)t.ships.held(ship(4)); }},
      {"a gone", [&] { (void)t.gone(5, 120); }},
      {"a refused change", [&] { (void)t.ships.change(proto::ShipChange{ship(9), {256, 0, 0}, {}}, 121, t.kept, t.changes); }},
  };
  // Holds the stamps seen so far. `insert(...).second` is false for a repeat, so a stamp must
  // differ from all those collected earlier and not just from the one before it.
  std::set<std::uint64_t> shown{t.ships.stamp()};
  for (const auto& [what, change] : changes) {
    const std::uint64_t before = t.ships.stamp();
    // The const reference picks the const `held`. Calling it on `t.ships` directly would lend a
    // record to change and so take a new stamp.
    const Ships& read = t.ships;
    (void)read.seen(ship(4), player(1));
    (void)read.seen_all(player(1));
    (void)read.held(ship(4));
    (void)read.locks();
    EXPECT_EQ(t.ships.stamp(), before) << "reads before " << what;
    change();
    EXPECT_TRUE(shown.insert(t.ships.stamp()).second) << what << " shows a stamp never shown";
  }
  Ships copy = t.ships;
  EXPECT_TRUE(shown.insert(copy.stamp()).second) << "a copy";
  Ships moved = std::move(copy);
  EXPECT_TRUE(shown.insert(moved.stamp()).second) << "a move";
  // Reading the moved-from table is intended: it must not go on showing the stamp it had before
  // the move.
  EXPECT_TRUE(shown.insert(copy.stamp()).second) << "the table a move left";
  copy = moved;
  EXPECT_TRUE(shown.insert(copy.stamp()).second) << "a copy assigned";
  moved = std::move(copy);
  EXPECT_TRUE(shown.insert(moved.stamp()).second) << "a move assigned";
  EXPECT_TRUE(shown.insert(copy.stamp()).second) << "the table a move assignment left";
}

TEST(Ships, LockSinceRestartsOnlyForANewOrRemadeLock) {
  Table t;
  // Ship 1 is the locker and ship 2 the target. An empty state ends the lock.
  const auto lock = [&](std::optional<proto::LockState> state, Tick at) {
    t.ships.lock(proto::LockChange{ship(1), ship(2), state}, at);
  };
  lock(proto::lock_state::Making{20}, 10);
  lock(proto::lock_state::Held{}, 20);
  EXPECT_EQ(t.ships.locks().at(0).since, 10u) << "made from being made keeps since";
  lock(proto::lock_state::Making{40}, 30);
  EXPECT_EQ(t.ships.locks().at(0).since, 30u) << "made then being made again restarts";
  lock(std::nullopt, 40);
  EXPECT_TRUE(t.ships.locks().empty());
  // The end at 40 is remembered though the lock is no longer listed, so a late Held from 35 can't
  // bring it back; the one at 41 can.
  lock(proto::lock_state::Held{}, 35);
  EXPECT_TRUE(t.ships.locks().empty()) << "an older record after the lock ended is ignored";
  lock(proto::lock_state::Held{}, 41);
  EXPECT_EQ(t.ships.locks().at(0).since, 41u);
}

TEST(Ships, LeavingSightKeepsLocksAndAnEndDropsThemBothWays) {
  Table t;
  // Ship 1 is locker in the first lock and target in the second. Its end must drop both and leave
  // the lock of 3 on 2.
  t.ships.lock(proto::LockChange{ship(1), ship(2), proto::lock_state::Held{}}, 10);
  t.ships.lock(proto::LockChange{ship(3), ship(1), proto::lock_state::Held{}}, 10);
  t.ships.lock(proto::LockChange{ship(3), ship(2), proto::lock_state::Held{}}, 10);
  ASSERT_TRUE(t.gone(1, 20));
  EXPECT_EQ(t.ships.locks().size(), 3u);
  ASSERT_TRUE(t.gone(1, 21, true));
  ASSERT_EQ(t.ships.locks().size(), 1u);
  EXPECT_EQ(t.ships.locks()[0].locker, ship(3));
}

TEST(Ships, SeenAllListsOwnShipsFirstEachInIdOrder) {
  Table t;
  // Enters the ships from 9 down to 1, so the order of arrival can't pass for id order. The
  // unsigned counter stops safely at 0, because the loop needs `id >= 1`.
  for (std::uint64_t id = 9; id >= 1; --id) {
    const bool own = id == 7 || id == 3;
    ASSERT_FALSE(t.appears(appears(id, own ? 1 : 2), 10));
  }
  t.ships.held_or_new(ship(10));  // out of the picture: never listed
  std::vector<std::uint64_t> order;
  for (const SeenShip& seen : t.ships.seen_all(player(1))) order.push_back(seen.ship.value());
  EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 7, 1, 2, 4, 5, 6, 8, 9}));
}

TEST(Ships, StandingOrdersAndTurnsShowOnlyForOwnShips) {
  Table t;
  ASSERT_FALSE(t.appears(appears(1, 1), 10));
  ASSERT_FALSE(t.appears(appears(2, 2), 10));
  const proto::StandingOrders orders{proto::movement::Holding{}, std::nullopt, std::nullopt, std::nullopt};
  // Both ships get orders and a turn, so their absence for ship 2 can come only from player 1 not
  // owning it.
  for (std::uint64_t id : {1, 2}) {
    t.ships.standing(ship(id), orders);
    t.ships.held(ship(id))->turn = 4;
  }
  const auto own = t.ships.seen(ship(1), player(1));
  const auto other = t.ships.seen(ship(2), player(1));
  EXPECT_NE(own->standing, nullptr);
  EXPECT_EQ(own->turn, 4);
  EXPECT_EQ(other->standing, nullptr);
  EXPECT_FALSE(other->turn.has_value());
  // These orders name no waypoints, which leaves a list that is present and empty, not an unset
  // one.
  EXPECT_EQ(t.ships.held(ship(1))->waypoint_ids, std::vector<std::uint8_t>{});
}

// The position is the shared motion maths of the kept motion in force, bit for bit.
TEST(Ships, PositionIsTheSegmentAtTheTicksSinceItsStart) {
  Table t;
  ASSERT_FALSE(t.appears(appears(4), 90));
  proto::ShipWhole w = whole(4, 100, 1000, 300);
  w.motion.segment.acceleration = vey_shader_common::Fixed<vey_shader_common::ShipAcceleration>{-77, 13, 5};
  ASSERT_FALSE(t.ships.whole(w, t.kept, t.changes));
  const vey_shader_common::MotionSegment segment = segment_of(w.motion.segment);
  // At 20 ticks a second these are 0, 0.1, 0.85 and 245 seconds after the start at 100.
  for (Tick at : {Tick{100}, Tick{102}, Tick{117}, Tick{5000}}) {
    const auto position = t.ships.position(ship(4), at, t.kept);
    const auto expected = segment.at(static_cast<float>(at - 100) / 20.0f);
    ASSERT_TRUE(position.has_value());
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(std::memcmp(&*position, &expected->position, sizeof(*position)), 0) << at;
  }
  EXPECT_EQ(t.ships.position(ship(4), 102, t.kept)->x, segment.at(0.1f)->position.x);
  EXPECT_FALSE(t.ships.position(ship(4), 99, t.kept).has_value()) << "before the first kept motion";
  EXPECT_FALSE(t.ships.position(ship(5), 100, t.kept).has_value());
}

TEST(Ships, DrawnPoseVelocityAddsTheAccelerationOverTheTimeSinceTheRow) {
  vey_shader_common::ShipRow row{};
  row.start_tick = 90;
  row.velocity = {64, 0, 0};
  row.acceleration = {256, 0, 0};
  row.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  row.live = 1;
  // The time since the row is 10 whole ticks and a half, 10.5 / 20 = 0.525 s. A velocity of 64 is
  // 1 and an acceleration of 256 is 1, so the result is 1 + 0.525 = 1.525.
  const DrawnShip drawn = drawn_pose(row, vey_shader_common::GridPos{0, 0, 0}, 100, 0.5f);
  EXPECT_FLOAT_EQ(drawn.velocity[0], 1.525f);
  EXPECT_EQ(drawn.velocity[1], 0.0f);
}

TEST(Ships, ReappearRestatesEveryShipInThePicture) {
  Table t;
  // Ship 2 enters before ship 1, yet the restating goes by id. Ship 1 has no motion and gives one
  // change, ship 2 gives an appearance and then its motion, and ship 3 gives none: three in all.
  ASSERT_FALSE(t.appears(appears(2), 10));
  ASSERT_FALSE(t.whole(2, 10));
  ASSERT_FALSE(t.appears(appears(1), 10));
  ASSERT_FALSE(t.whole(3, 10));  // out of the picture
  t.changes.clear();
  t.ships.reappear(t.changes);
  ASSERT_EQ(t.changes.size(), 3u);
  EXPECT_EQ(std::get<scene::ShipAppeared>(t.changes[0]).appears.ship, ship(1));
  EXPECT_EQ(std::get<scene::ShipAppeared>(t.changes[1]).appears.ship, ship(2));
  EXPECT_EQ(std::get<scene::ShipMoved>(t.changes[2]).ship, ship(2));
}

}  // namespace
}  // namespace vey_client::play::picture
