/*
 * Feeds ticked records to a picture and checks how its missile salvos are launched, held back,
 * ended and drawn. Each test hands batches to apply together with the current tick, moves the
 * clock with advance where members or records fall due later, and takes the resulting scene
 * changes with drain. The same steps are also checked from the inside, through the chains, the
 * launch queue, the held-back salvos and the waiting records. Changes pile up in one shared list
 * until drained, so a drain whose result is dropped marks where the changes of interest begin.
 */
#include "vey-client/src/play/picture/missiles.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/picture/volley_walk.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::picture {
namespace {

using namespace testing;
namespace proto = vey_protocol;

// Copies out the changes that hold a T, keeping their order, so tests can compare by position.
// Changes of other types are passed over without notice, so a test that expects complete silence
// checks the drained list itself for emptiness.
template <class T>
std::vector<T> all_of(const SceneChanges& changes) {
  std::vector<T> out;
  for (const SceneChange& change : changes) {
    if (const auto* c = std::get_if<T>(&change)) out.push_back(*c);
  }
  return out;
}

// Ship 5 (the viewer's frigate, Alpha) launches at ship 6 (Bravo); both move from tick 20.
struct Salvos : Harness {
  // Both ships need an appearance and a whole before the tests start, because a salvo whose
  // launcher or target is unknown is held back instead of placed. The drain drops the setup's own
  // changes, so the first drain in a test shows only what that test caused.
  Salvos() {
    EXPECT_TRUE(apply({{20, appears(5, 1, proto::Team::Alpha)}, {20, whole(5, 20)},
                       {20, appears(6, 2, proto::Team::Bravo)}, {20, whole(6, 20, 8000)},
                       {20, lobby_player(1, proto::seat::Playing{proto::Team::Alpha})}},
                      20));
    drain();
  }
  // Moves only the missiles to a tick, without new records. Their changes go into the list that
  // drain empties, and the picture's invariants are checked after each step, so a test fails here
  // even if its own expectations would not notice.
  void advance(Tick now) {
    const MissileContext context = picture->missile_context(tables.bodies);
    c().missiles.advance(now, context, c().changes);
    for (const std::string& broken : broken_invariants(*picture)) ADD_FAILURE() << broken;
  }
  Missiles& m() { return c().missiles; }
};

const proto::MissileGoneWhy kGone0 = proto::missile_gone_why::Kind0{};

TEST(Missiles, MembersLaunchedBeforeNowAreCaughtUpAndLaterOnesQueued) {
  Salvos s;
  // The launch arguments are launcher, first missile, member count, target, first launch tick and
  // interval. Member i leaves at 93 + 5i, so the four leave at 93, 98, 103 and 108. With the clock
  // at 100 the first two are already in flight and the last two are queued.
  ASSERT_TRUE(s.apply({{95, launch(ship(5), 100, 4, ship(6), 93, 5)}}, 100));
  SceneChanges changes = s.drain();
  ASSERT_EQ(all_of<scene::ChainLaunched>(changes).size(), 1u);
  const auto flying = all_of<scene::VolleyFlying>(changes);
  ASSERT_EQ(flying.size(), 2u);
  EXPECT_EQ(flying[0].flying.missile, missile(100));
  EXPECT_EQ(flying[1].flying.missile, missile(101));
  EXPECT_EQ(flying[1].flying.launch_tick, 98u);
  EXPECT_EQ(s.m().live_of(missile(100)), (Live{Live::Kind::Launched, 93}));
  ASSERT_EQ(s.m().queue().size(), 2u);

  // Tick 102 is one short of member 2's launch at 103. The pair of steps pins the boundary: a
  // member launches on its own tick, neither before nor after.
  s.advance(102);
  EXPECT_TRUE(s.drain().empty());
  s.advance(103);
  const auto launched = all_of<scene::MissileLaunched>(s.drain());
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(s.m().live_of(missile(102)), (Live{Live::Kind::Launched, 103}));
  s.advance(108);
  EXPECT_EQ(all_of<scene::MissileLaunched>(s.drain()).size(), 1u);
  EXPECT_TRUE(s.m().queue().empty());
  EXPECT_TRUE(s.m().chains().at(missile(100)).unlaunched.empty());

  // The same launch record again changes nothing.
  ASSERT_TRUE(s.apply({{96, launch(ship(5), 100, 4, ship(6), 93, 5)}}, 110));
  EXPECT_TRUE(s.drain().empty());
}

// A whole names its missile and its index in the salvo, so 102 with index 2 gives chain 100 before
// any launch record is known. The launch that follows fills in the other members and turns the
// chain's kind from FromWhole to Launched, leaving member 2 as it was.
TEST(Missiles, AWholeBeforeItsLaunchRecordIsCompletedWithoutASecondLaunch) {
  Salvos s;
  ASSERT_TRUE(s.apply({{95, missile_whole(102, 2, 6)}}, 95));
  const auto& chain = s.m().chains().at(missile(100));
  EXPECT_EQ(chain.chain.kind, Salvo::Kind::FromWhole);
  EXPECT_EQ(chain.chain.team, 1);
  s.drain();
  // Members leave at 90, 95, 100 and 105. At 96 members 0 and 1 are flown, member 2 already
  // belongs to the whole, and only member 3 is left for the queue.
  ASSERT_TRUE(s.apply({{96, launch(ship(5), 100, 4, ship(6), 90, 5)}}, 96));
  const SceneChanges changes = s.drain();
  std::vector<std::uint64_t> flown;
  for (const auto& f : all_of<scene::VolleyFlying>(changes)) flown.push_back(f.flying.missile.value());
  EXPECT_EQ(flown, (std::vector<std::uint64_t>{100, 101})) << "member 2 stays the whole's";
  EXPECT_EQ(s.m().live_of(missile(102)), (Live{Live::Kind::Whole, 95}));
  EXPECT_EQ(s.m().chains().at(missile(100)).chain.kind, Salvo::Kind::Launched);
  s.advance(105);
  EXPECT_EQ(all_of<scene::MissileLaunched>(s.drain()).size(), 1u) << "only member 3";
}

TEST(Missiles, OlderWholesAndWholesAfterAnEndAreRefused) {
  Salvos s;
  ASSERT_TRUE(s.apply({{95, missile_whole(102, 2, 6)}, {94, missile_whole(102, 2, 6)}}, 95));
  EXPECT_EQ(all_of<scene::VolleyFlying>(s.drain()).size(), 1u);
  // The whole at 98 is newer than the end at 97 and is still refused: an ended missile does not
  // come back. Member 2 was the only one known, so its chain goes too.
  ASSERT_TRUE(s.apply({{97, proto::MissileGone{missile(102), kGone0}}, {98, missile_whole(102, 2, 6)}}, 98));
  const SceneChanges changes = s.drain();
  EXPECT_EQ(all_of<scene::MissileGone>(changes).size(), 1u);
  EXPECT_TRUE(all_of<scene::VolleyFlying>(changes).empty());
  EXPECT_FALSE(s.m().live_of(missile(102)).has_value());
  EXPECT_FALSE(s.m().chains().contains(missile(100))) << "a salvo with nothing left goes";

  // An index below the id, and an index past a volley's room, name no member that can exist.
  ASSERT_TRUE(s.apply({{99, missile_whole(7, 9, 6)}}, 99));
  EXPECT_EQ(s.m().unplaced().of(Unplaced::of(Unplaced::Kind::WholeOffset)), 1u);
  // Indexes count from 0, so kMaxSalvoMembers - 1 is the last that fits and kMaxSalvoMembers is
  // one too many. Only the second record raises the count, from 1 to 2.
  ASSERT_TRUE(s.apply({{99, missile_whole(20'000 + kMaxSalvoMembers - 1, kMaxSalvoMembers - 1, 6)},
                       {99, missile_whole(30'000 + kMaxSalvoMembers, kMaxSalvoMembers, 6)}},
                      99));
  EXPECT_EQ(s.m().unplaced().of(Unplaced::of(Unplaced::Kind::WholeOffset)), 2u);
  EXPECT_TRUE(s.m().live_of(missile(20'000 + kMaxSalvoMembers - 1)).has_value()) << "the last member with room";
  EXPECT_FALSE(s.m().chains().contains(missile(30'000))) << "no salvo is made for a member past the room";
}

TEST(Missiles, TheLaunchersEndStopsLaterMembers) {
  Salvos s;
  ASSERT_TRUE(s.apply({{95, launch(ship(5), 100, 4, ship(6), 96, 5)}}, 95));
  s.advance(101);  // members 0 (96) and 1 (101) launched by the client
  ASSERT_EQ(all_of<scene::MissileLaunched>(s.drain()).size(), 2u);
  // The end is dated 99 but arrives when the clock is at 101. Member 0 left at 96 and flies on;
  // member 1 was launched at 101, after its launcher had ended, and is taken back with tick 99.
  // Members 2 and 3, due at 106 and 111, are never launched.
  ASSERT_TRUE(s.apply({{99, proto::ShipGone{ship(5), proto::ship_gone_why::Ended{proto::ship_end::Removed{}}}}}, 101));
  const auto gone = all_of<scene::MissileGone>(s.drain());
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0], (scene::MissileGone{kLauncherGoneWhy, missile(101), 99}));
  s.advance(200);
  EXPECT_TRUE(all_of<scene::MissileLaunched>(s.drain()).empty());
  EXPECT_TRUE(s.m().live_of(missile(100)).has_value());
}

TEST(Missiles, PointDefenceFireWaitsForItsMissileAndOnlyTheMountsNewestIsDrawn) {
  Salvos s;
  // One missile that leaves at 103, so the firings at 100 to 102 name a missile that is not live
  // yet and have to wait.
  ASSERT_TRUE(s.apply({{90, launch(ship(5), 100, 1, ship(6), 103, 5)}}, 90));
  const proto::PdFire fire{{ship(6), 1}, proto::PdSeries{missile(100), 0}};
  // The ticks are out of order on purpose: 101 arrives after 102 from the same mount and must not
  // replace it. When the missile goes live at 103, the one firing drawn is that of 102.
  ASSERT_TRUE(s.apply({{100, fire}, {102, fire}, {101, fire}}, 100));
  EXPECT_TRUE(all_of<scene::PdFired>(s.drain()).empty()) << "not live yet; the firing at 101 is older";
  ASSERT_TRUE(s.apply({{103, proto::Burnout{missile(100)}}}, 100));
  s.advance(103);
  const SceneChanges changes = s.drain();
  const auto fired = all_of<scene::PdFired>(changes);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].tick, 102u);
  ASSERT_EQ(all_of<scene::MissileBurnout>(changes).size(), 1u);
  EXPECT_EQ(all_of<scene::MissileBurnout>(changes)[0].tick, 103u);
}

TEST(Missiles, AVolleyNamesItsLauncherOrItsClass) {
  Salvos s;
  // Chain 100 comes from a launch record and knows its launcher; chain 200 is derived from 203 - 3
  // and knows only a class. Missiles 200 to 202 were never reported, so the first live one there
  // is 203.
  ASSERT_TRUE(s.apply({{95, launch(ship(5), 100, 4, ship(6), 90, 5)}, {95, missile_whole(203, 3, 6)}}, 96));
  const auto launched = s.m().volley(missile(100));
  ASSERT_TRUE(launched.has_value());
  EXPECT_EQ(launched->launcher, ship(5));
  EXPECT_FALSE(launched->class_id.has_value());
  EXPECT_EQ(launched->target, ship(6));
  EXPECT_EQ(launched->first_live, missile(100));
  EXPECT_EQ(launched->team, 0);
  const auto whole = s.m().volley(missile(200));
  ASSERT_TRUE(whole.has_value());
  EXPECT_FALSE(whole->launcher.has_value());
  EXPECT_EQ(whole->class_id, proto::ClassId{0});
  EXPECT_EQ(whole->first_live, missile(203));
  EXPECT_EQ(whole->team, 1);
  EXPECT_FALSE(s.m().volley(missile(300)).has_value());
}

// A walk over a run of chains gives what looking each one up gives, whatever the order it is asked
// in: ascending with chains skipped (more than it steps over before it searches), descending,
// asked twice, between chains, and past the last.
TEST(Missiles, AVolleyWalkGivesWhatLookingEachChainUpGives) {
  Salvos s;
  Batch launches;
  // Eleven chains of four, ten apart, so ids such as 125 and 155 fall in gaps between them; the
  // whole below adds chain 300.
  for (std::uint64_t chain = 100; chain <= 200; chain += 10) {
    launches.push_back({95, launch(ship(5), chain, 4, ship(6), 90, 5)});
  }
  launches.push_back({95, missile_whole(303, 3, 6)});
  ASSERT_TRUE(s.apply(launches, 96));
  const std::vector<std::vector<std::uint64_t>> orders{
      {100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 300},
      {100, 170, 180, 300, 110},
      {200, 190, 150, 100},
      {120, 120, 125, 130, 205, 999, 140},
  };
  for (const auto& order : orders) {
    // One walk serves a whole order, since the point is that earlier questions must not change
    // later answers. Going from 100 to 170 passes six chains, and 999 is followed by 140 to show
    // that running past the end is no dead end.
    VolleyWalk walk(s.m());
    for (const std::uint64_t chain : order) {
      SCOPED_TRACE(chain);
      const auto want = s.m().volley(missile(chain));
      const auto got = walk.volley(missile(chain));
      ASSERT_EQ(got.has_value(), want.has_value());
      if (!want) continue;
      EXPECT_EQ(got->launcher, want->launcher);
      EXPECT_EQ(got->class_id, want->class_id);
      EXPECT_EQ(got->target, want->target);
      EXPECT_EQ(got->first_live, want->first_live);
      EXPECT_EQ(got->team, want->team);
    }
  }
  // A fresh walk whose first question lies in the middle of the chains, once on a chain and once
  // in a gap.
  EXPECT_TRUE(VolleyWalk(s.m()).volley(missile(150)).has_value());
  EXPECT_FALSE(VolleyWalk(s.m()).volley(missile(155)).has_value());
}

TEST(Missiles, LastLaunchFollowsTheRunOfBackToBackSalvos) {
  Salvos s;
  // The first salvo leaves at 100, 105, 110 and 115, and the second starts at 120, exactly one
  // interval later, so the two form one run. It lasts from 100 to 120 + 3 × 5 = 135.
  ASSERT_TRUE(s.apply({{90, launch(ship(5), 10, 4, ship(6), 100, 5)}, {91, launch(ship(5), 14, 4, ship(6), 120, 5)}}, 90));
  EXPECT_EQ(s.m().last_launch(ship(5)), (std::pair<Tick, Tick>{100, 135}));
  EXPECT_FALSE(s.m().last_launch(ship(6)).has_value());
  const auto run = newest_run(s.m().launches().at(ship(5)));
  ASSERT_TRUE(run);
  // The pair gives the newest salvo first and the one that opens the run second.
  EXPECT_EQ(run->first.missiles.first(), missile(14));
  EXPECT_EQ(run->second.missiles.first(), missile(10));
}

// A salvo of 2^32 − 1 members is one record: only the members a volley has room for exist, and
// those launched too long ago are not flown forward.
TEST(Missiles, AHostileSalvoIsAppliedInBoundedTimeAndMemory) {
  Salvos s;
  // The first salvo began at tick 1 and adds nothing to fly or queue. The second, with interval 0,
  // left as a whole 50 ticks ago, and the third starts one tick from now. The first ids lie far
  // enough apart that even 2^32 − 1 members would not overlap.
  ASSERT_TRUE(s.apply({{1'000'000, launch(ship(5), 1000, 0xFFFF'FFFF, ship(6), 1, 1)},
                       {1'000'000, launch(ship(5), 1ull << 40, 0xFFFF'FFFF, ship(6), 999'950, 0)},
                       {1'000'000, launch(ship(5), 1ull << 41, 0xFFFF'FFFF, ship(6), 1'000'001, 1)}},
                      1'000'000));
  const SceneChanges changes = s.drain();
  EXPECT_EQ(all_of<scene::VolleyFlying>(changes).size(), kMaxSalvoMembers) << "the salvo with interval 0";
  EXPECT_EQ(s.m().queue().size(), kMaxSalvoMembers) << "the salvo still to come";
}

// A spoke that repeats a full salvo leaving far ahead, each time with later ticks, and loses sight
// of its launcher after each: the queue holds the members still to come, never those dropped, so
// the rounds leave it no larger than one salvo. A whole for a queued member takes it off as well.
TEST(Missiles, TheQueueHoldsOnlyTheMembersStillToCome) {
  Salvos s;
  for (Tick round = 0; round < 3; ++round) {
    const Tick at = 100 + 10 * round;
    // Each round shifts the launch ticks by one, so member 0 is due at 1'000'000, then 1'000'001.
    // Queue entries contain the tick, so leftovers of an earlier round would not merge with the
    // new ones and would show in the size.
    ASSERT_TRUE(s.apply({{at, launch(ship(5), 1000, kMaxSalvoMembers, ship(6), 1'000'000 + round, 1)}}, at));
    EXPECT_EQ(s.m().queue().size(), kMaxSalvoMembers) << "round " << round;
    ASSERT_TRUE(s.apply({{at + 1, proto::ShipGone{ship(5), proto::ship_gone_why::Unseen{}}}}, at + 1));
    EXPECT_TRUE(s.m().queue().empty()) << "round " << round;
    EXPECT_FALSE(s.m().chains().contains(missile(1000))) << "round " << round;
    // The launcher has to be known again, or the next round's salvo would be held back and nothing
    // queued.
    ASSERT_TRUE(s.apply({{at + 2, appears(5, 1, proto::Team::Alpha)}, {at + 2, whole(5, at + 2)}}, at + 2));
  }

  ASSERT_TRUE(s.apply({{200, launch(ship(5), 100, 4, ship(6), 300, 5)}, {201, missile_whole(102, 2, 6)}}, 201));
  using Entry = std::tuple<Tick, MissileId, std::uint32_t>;
  // Entries are launch tick, chain and member index, ordered by tick. Member 2 would have been due
  // at 310; its whole took that entry out.
  EXPECT_EQ(s.m().queue(), (std::set<Entry>{{300, missile(100), 0}, {305, missile(100), 1}, {315, missile(100), 3}}));
}

TEST(Missiles, ASalvoAtAnUnseenTargetIsHeldBackWithItsRecords) {
  Salvos s;
  // Ship 9 has not appeared, so the salvo is set aside. The burnout of its missile is stored with
  // it and not among the waiting records, so that both can be replayed together.
  ASSERT_TRUE(s.apply({{95, launch(ship(5), 100, 2, ship(9), 96, 5)}, {96, proto::Burnout{missile(100)}}}, 96));
  EXPECT_TRUE(s.m().chains().empty());
  ASSERT_TRUE(s.m().held_back().contains(missile(100)));
  EXPECT_EQ(s.m().held_back().at(missile(100)).records.size(), 1u);
  EXPECT_TRUE(s.m().waiting().empty());

  // While held, the launcher's motion at the launch record's tick outlives the keep window.
  ASSERT_TRUE(s.apply({{130, whole(5, 130, 50)}}, 130));
  // The motion of tick 20 is the one in force at 95, the launch record's tick. Replaying the salvo
  // later needs it, so it is pinned until the salvo is released.
  EXPECT_EQ(s.c().kept.ship(ship(5))->motions.front().tick, 20u);

  s.drain();
  // Knowing the target releases the salvo. Its members left at 96 and 101, both past by 131, so
  // both come out as flying, followed up by the stored burnout.
  ASSERT_TRUE(s.apply({{131, appears(9, 2, proto::Team::Bravo)}, {131, whole(9, 131)}}, 131));
  const SceneChanges changes = s.drain();
  EXPECT_EQ(all_of<scene::VolleyFlying>(changes).size(), 2u);
  ASSERT_EQ(all_of<scene::MissileBurnout>(changes).size(), 1u);
  EXPECT_TRUE(s.m().held_back().empty());
  EXPECT_TRUE(s.c().kept.pins().empty());
}

TEST(Missiles, AWholeAtAnUnseenTargetIsReplayedWhenTheTargetIsKnown) {
  Salvos s;
  ASSERT_TRUE(s.apply({{95, missile_whole(101, 1, 9)}}, 95));
  ASSERT_TRUE(s.m().held_back().contains(missile(100)));
  // Held salvos can also be found by the ship they wait for, which is how its appearance finds
  // them.
  EXPECT_EQ(s.m().held_by_targets().at(ship(9)).size(), 1u);
  s.drain();
  ASSERT_TRUE(s.apply({{96, appears(9, 2, proto::Team::Bravo)}, {96, whole(9, 96)}}, 96));
  EXPECT_EQ(all_of<scene::VolleyFlying>(s.drain()).size(), 1u);
  // The replay keeps the record's own tick, 95, not the tick 96 at which the target became known.
  EXPECT_EQ(s.m().live_of(missile(101)), (Live{Live::Kind::Whole, 95}));
}

TEST(Missiles, ALockBreakReleasesTheSalvosAimedAtTheShip) {
  Salvos s;
  ASSERT_TRUE(s.apply({{95, launch(ship(5), 100, 1, ship(9), 95, 5)}}, 95));
  ASSERT_TRUE(s.m().held_back().contains(missile(100)));
  s.drain();
  // Ship 9 never appears here. The lock break brings a motion of its own, which is enough to fly
  // the salvo towards, so the salvo need not wait for the ship.
  ASSERT_TRUE(s.apply({{97, proto::LockBreak{ship(9), wire_motion(97, 300)}}}, 98));
  const SceneChanges changes = s.drain();
  EXPECT_EQ(all_of<scene::MissileLockBreak>(changes).size(), 1u);
  const auto flying = all_of<scene::VolleyFlying>(changes);
  ASSERT_EQ(flying.size(), 1u);
  ASSERT_TRUE(flying[0].flying.freeze.has_value()) << "flown towards the frozen motion";
  EXPECT_EQ(flying[0].flying.freeze->tick, 97u);
}

TEST(Missiles, ShipKnownReplaysHeldSalvosInAscendingChainId) {
  Salvos s;
  // Chain 300 waits for its launcher and chain 200 for its target, both ship 9. They arrive as 300
  // then 200 and must come out by id, so the order of arrival cannot pass unnoticed.
  ASSERT_TRUE(s.apply({{95, launch(ship(9), 300, 1, ship(6), 200, 5)}, {95, launch(ship(5), 200, 1, ship(9), 200, 5)}},
                      95));
  EXPECT_EQ(s.m().held_back().size(), 2u);
  s.drain();
  ASSERT_TRUE(s.apply({{96, appears(9, 2, proto::Team::Bravo)}, {96, whole(9, 96)}}, 96));
  const auto launched = all_of<scene::ChainLaunched>(s.drain());
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0].chain.chain->launch.missiles.first(), missile(200));
  EXPECT_EQ(launched[1].chain.chain->launch.missiles.first(), missile(300));
}

TEST(Missiles, WaitingRecordsExpireAfterTheirWindow) {
  Salvos s;
  ASSERT_TRUE(s.apply({{100, proto::Burnout{missile(500)}}}, 100));
  // Missile 500 never becomes known, so its burnout can only expire. It is still there 24 ticks
  // after its own tick of 100 and gone at 25.
  s.advance(124);
  EXPECT_FALSE(s.m().waiting().empty());
  s.advance(125);
  EXPECT_TRUE(s.m().waiting().empty());
}

}  // namespace
}  // namespace vey_client::play::picture
