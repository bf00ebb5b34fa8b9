/*
 * Drives the missile ledger with scene changes and checks the chain rows, missile rows, member
 * entries and patches it hands out, together with its slots, chains and free ranges. A change
 * queues writes, and a drain up to a tick collects those that are due into one batch. Draining
 * leaves an ended missile in the held map; it goes only when the drained batch is given to settle,
 * so the tests that expect freed slots call both in that order. The Scene fixture keeps the ship
 * rows the ledger reads beside it and checks the ledger's invariants after each change it applies.
 */
#include "vey-render/src/missiles/ledger.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "vey-render/tests/support/ledger_check.hpp"

namespace vey_render::missiles::ledger {
namespace {

namespace proto = vey_protocol;
namespace sc = vey_shader_common;
using scene::SceneChange;
using scene::SceneRows;

// As a drain tick this takes whatever is queued, however late it is due. As a render tick it has
// no next tick, since adding one would wrap to 0, so plan and advance must do nothing with it.
constexpr Tick kMaxTick = std::numeric_limits<Tick>::max();

// The result of make is dereferenced unchecked here and in missile below, so pass only ids that
// make accepts.
ShipId ship(std::uint64_t id) { return *ShipId::make(id); }
MissileId missile(std::uint64_t id) { return *MissileId::make(id); }

// Velocity and acceleration stay zero, so the x given here, in grid steps, is enough to tell in a
// batch which segment was used.
sc::MotionSegment still_at(int x) {
  sc::MotionSegment s{};
  s.orientation.largest = 3;
  s.position = sc::GridPos{x, 0, 0};
  return s;
}

// A scene with ships 1 (the launcher, at x = 1000) and 7 (the target, at x = 7000), both moving.
struct Scene {
  SceneRows rows;
  SceneRows::Changed changed;
  // Indexed by the number a ClassModel change carries: 0 has no kind, 1 is kind 5, and 9 lies past
  // the end.
  std::vector<std::optional<KindId>> models{std::nullopt, KindId{5}};
  Ledger ledger;

  // The ships go into the rows alone; the ledger is never told of them and finds them through the
  // rows passed to its apply.
  Scene() {
    for (const std::uint64_t id : {1u, 7u}) {
      take_in_rows(scene::ShipAppeared{proto::ShipAppears{ship(id), proto::ClassId{0}, proto::Team::Alpha,
                                                          proto::owner::Station{}, *proto::NonZeroU16::make(1)}});
      take_in_rows(scene::ShipMoved{ship(id), 10, scene::ShipMotion{10, still_at(static_cast<int>(id) * 1000)}});
    }
  }
  void take_in_rows(const SceneChange& change) { rows.apply(10, 0.0f, change, changed); }
  // The ledger sees a change before the rows do, as the mirror hands it on.
  void apply(const SceneChange& change) {
    // The rows must still be as they were before the change: when a ship goes, the ledger freezes
    // its chains at the motion the ship's row holds, and that has to be there to read.
    ledger.apply(change, rows, models);
    take_in_rows(change);
    // Each broken invariant is a failure of its own that doesn't stop the test. A direct drain,
    // settle or free_idle is not followed by this check.
    for (const std::string& broken : testing::broken_invariants(ledger)) ADD_FAILURE() << broken;
  }
  // The blast counter starts at 0 and is thrown away. Tests that check blast rows call
  // ledger.drain themselves.
  Batch drain(Tick tick) {
    std::uint32_t blasts = 0;
    return ledger.drain(tick, blasts);
  }
};

// Announces a chain of count missiles with ids running up from first, one every interval ticks:
// first 10, count 3, at 100 and interval 10 gives missiles 10 to 12, launched at 100, 110 and 120.
// With a freeze the chain comes as Frozen and brings its own target motion, otherwise it follows
// the target ship.
SceneChange chain_change(std::uint64_t first, std::uint32_t count, Tick at, std::uint32_t interval,
                         std::optional<scene::FrozenMotion> freeze = std::nullopt, std::uint64_t target = 7) {
  const proto::Launch launch{ship(1),   *proto::MissileIdBlock::make(first, count), ship(target), at, interval, 0,
                             *proto::Direction::of(0.0f, 0.0f, 1.0f), false};
  return scene::ChainLaunched{scene::SceneChain{.kind = freeze ? scene::SceneChain::Kind::Frozen
                                                              : scene::SceneChain::Kind::Launched,
                                                .freeze = freeze,
                                                .chain = proto::LaunchChain{launch, std::nullopt},
                                                .tick = at,
                                                .class_id = proto::ClassId{0},
                                                .team = proto::Team::Bravo,
                                                .target = ship(target)}};
}

// The chain is named by its first missile's id, so id - chain is the missile's place in the member
// block. If that chain was not announced before, this change alone makes the ledger create it.
SceneChange flying(std::uint64_t id, std::uint64_t chain, Tick at, std::uint32_t launch_tick = 100) {
  sc::MissileState state{};
  state.position = sc::GridPos{static_cast<int>(id), 2, 3};
  state.launch_tick = launch_tick;
  state.expiry_tick = launch_tick + 600;
  state.fuel = 50.0f;
  return scene::VolleyFlying{scene::Flying{.freeze = std::nullopt,
                                           .launcher = std::nullopt,
                                           .state = state,
                                           .missile = missile(id),
                                           .chain = missile(chain),
                                           .target = ship(7),
                                           .at = at,
                                           .class_id = proto::ClassId{0},
                                           .team = proto::Team::Alpha,
                                           .launch_tick = launch_tick}};
}

// The reason decides the patch kind and the number of blast rows; the default 0 gives kind 2 and
// two rows.
SceneChange gone(std::uint64_t id, Tick tick, std::uint32_t why = 0) {
  return scene::MissileGone{why, missile(id), tick};
}

SceneChange lock_break(Tick tick, int x) { return scene::MissileLockBreak{ship(7), tick, scene::ShipMotion{tick, still_at(x)}}; }

// Until this change arrives a chain of class 0 uploads no target, so tests that look at target
// rows apply it first. The boost time of 2 is what shows in a row that the flight numbers came
// through.
SceneChange flight_of_class_0() {
  const auto above = [](float v) { return *proto::Ranged<proto::AboveZero>::make(v); };
  sc::MissileFlight flight{};
  flight.boost_s = 2.0f;
  const proto::Launcher launcher{1, 5.0f, above(1.0f), *proto::NonZeroU16::make(8), above(1.0f), flight};
  return scene::ClassWeapons{launcher, std::nullopt, std::nullopt, proto::ClassId{0}};
}

TEST(MissileRanges, BlocksRoundUpToAPowerOfTwoAndTheNewestFreedIsTakenFirst) {
  alloc::Ranges ranges;
  const std::uint32_t wanted[] = {0, 1, 3, 4097};
  // A block is its base and its size class, and holds 2^class rows. Asking for 0 still takes one
  // row; 3 rounds up to 4 rows (class 2) at base 2, which moves the cursor to 6; 4097 rounds up to
  // 8192 (class 13).
  const alloc::Block expected[] = {{0, 0}, {1, 0}, {2, 2}, {6, 13}};
  for (std::size_t i = 0; i < std::size(wanted); ++i) EXPECT_EQ(ranges.take(wanted[i]), expected[i]) << wanted[i];
  EXPECT_EQ(ranges.cursor, 6u + 8192u);

  // The free list works as a stack: 40 was pushed last and comes out first, then 2, and the third
  // take finds the list empty and uses the cursor at 8198.
  ranges.free[2].push_back(2);
  ranges.free[2].push_back(40);
  EXPECT_EQ(ranges.take(4), (alloc::Block{40, 2}));
  EXPECT_EQ(ranges.take(3), (alloc::Block{2, 2}));
  EXPECT_EQ(ranges.take(3), (alloc::Block{8198, 2})) << "an empty free list falls back to the cursor";

  // Four more rows would pass the 32-bit range. The cursor has to stop at the largest value,
  // because wrapping to 2 would hand out rows that are already in use.
  ranges.cursor = std::numeric_limits<std::uint32_t>::max() - 1;
  (void)ranges.take(4);
  EXPECT_EQ(ranges.cursor, std::numeric_limits<std::uint32_t>::max());
}

TEST(LedgerPlan, StepsTowardsTheRenderTickAtMostEightAFrame) {
  const auto steps = [](Tick from, Tick to) {
    std::vector<Dispatch> plan;
    // The second field keeps only the low 32 bits of the tick, so it wraps to 0 at 2^32 while the
    // third field goes on. The loop ends only if to is below kMaxTick.
    for (Tick t = from; t <= to; ++t) plan.push_back(Dispatch{Dispatch::Kind::Step, static_cast<std::uint32_t>(t), t});
    return plan;
  };
  Ledger first;
  EXPECT_EQ(first.plan(100), steps(101, 101)) << "the first frame steps once";

  struct Case {
    Tick render;
    std::vector<Dispatch> plan;
  };
  // Each case starts with tick 100 stepped, and the goal is one past the render tick. Render 110
  // aims at 111 and keeps the last eight steps, 104 to 111, leaving out 101 to 103. Render 99 aims
  // at 100, which is done, so a single flush remains. The last case crosses 2^32 and must still
  // count eight steps.
  const Case cases[] = {
      {100, steps(101, 101)},
      {110, steps(104, 111)},
      {99, {Dispatch{Dispatch::Kind::Flush, 0, 100}}},
      {kMaxTick, {}},
      {(Tick{1} << 32) + 5, steps((Tick{1} << 32) - 1, (Tick{1} << 32) + 6)},
  };
  for (const Case& c : cases) {
    Ledger ledger;
    ledger.advance(99);
    ASSERT_EQ(ledger.stepped(), Tick{100});
    EXPECT_EQ(ledger.plan(c.render), c.plan) << c.render;
  }
}

// Advancing to 200 leaves 201 stepped. 150 would give 151, which is lower and is ignored, and the
// largest tick has no successor to record.
TEST(LedgerPlan, WhatWasSteppedNeverGoesBack) {
  Ledger ledger;
  ledger.advance(200);
  ledger.advance(150);
  ledger.advance(kMaxTick);
  EXPECT_EQ(ledger.stepped(), Tick{201});
}

// Missile 5001 in chain 1 has offset 5000 and would need 5001 rows, but a member block stops at
// class 12, which is 4096 rows. The chain still counts it and it still gets a slot and a row; only
// the member entry is left out.
TEST(LedgerMembers, AMissileBeyondTheLargestBlockIsHeldWithoutAMemberEntry) {
  Scene s;
  s.apply(flying(5001, 1, 120));
  const Chain& chain = s.ledger.chains().at(missile(1));
  EXPECT_EQ(chain.member_class, 12u);
  EXPECT_EQ(chain.count, 5001u);
  const Held& held = s.ledger.held().at(missile(5001));
  EXPECT_FALSE(held.has_member);
  EXPECT_EQ(s.ledger.missile_slot(missile(5001)), held.slot);
  const Batch batch = s.drain(kMaxTick);
  EXPECT_TRUE(batch.members.empty());
  EXPECT_EQ(batch.rows.size(), 1u);
  EXPECT_EQ(batch.chains.at(chain.slot).member_rows, 4096u);
}

TEST(LedgerMembers, AGrownBlockIsClearedFirstThenItsMembersAreEnteredAgain) {
  Scene s;
  s.apply(chain_change(10, 4, 100, 1));
  for (const std::uint64_t id : {10u, 11u, 13u}) s.apply(flying(id, 10, 110));
  (void)s.drain(kMaxTick);
  const std::uint32_t old_base = s.ledger.chains().at(missile(10)).member_base;
  ASSERT_EQ(s.ledger.chains().at(missile(10)).member_class, 2u);

  // Missile 16 has offset 6, so seven rows are needed and the block grows from class 2 (4 rows) to
  // class 3 (8 rows). The old block goes on the free list of its class at once.
  s.apply(flying(16, 10, 111));
  const Chain& chain = s.ledger.chains().at(missile(10));
  EXPECT_EQ(chain.member_class, 3u);
  EXPECT_EQ(s.ledger.member_ranges().free.at(2), std::vector<std::uint32_t>{old_base});

  // The earlier drain emptied the queue, so these are just the writes the growth caused. The order
  // matters because the old block can be taken again: a clear that came late would wipe its new
  // owner's entries.
  const std::vector<Queued>& writes = s.ledger.queue().at(0);
  std::vector<std::uint32_t> entered;
  bool cleared = false;
  for (const Queued& write : writes) {
    if (const auto* clear = std::get_if<queued::ClearMembers>(&write)) {
      EXPECT_TRUE(entered.empty()) << "the old block is cleared before any member is entered";
      EXPECT_EQ(clear->base, old_base);
      EXPECT_EQ(clear->size_class, 2u);
      cleared = true;
    } else if (const auto* member = std::get_if<queued::WriteMember>(&write)) {
      entered.push_back(member->row - chain.member_base);
    }
  }
  EXPECT_TRUE(cleared);
  // Offsets follow the ids, not the order of arrival: 12, 14 and 15 never flew and leave gaps at
  // 2, 4 and 5.
  EXPECT_EQ(entered, (std::vector<std::uint32_t>{0, 1, 3, 6}));

  const Batch batch = s.drain(kMaxTick);
  for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(batch.members.at(old_base + k), 0u);
  for (const std::uint64_t id : {10u, 11u, 13u, 16u}) {
    const Held& held = s.ledger.held().at(missile(id));
    EXPECT_EQ(held.member, chain.member_base + (id - 10));
    // Entries hold the slot plus one, so that 0, the value of a cleared row, can't be taken for
    // slot 0.
    EXPECT_EQ(batch.members.at(held.member), held.slot + 1);
  }
}

// Chain 10 follows ship 7 and must end up with the break at tick 140, whose x of 40 marks it.
// Chain 20 came with its own frozen motion at x = -5, which no later lock break may replace.
TEST(LedgerTargets, TheEarliestLockBreakWinsInEitherOrderAndAGivenTargetIsKept) {
  const scene::FrozenMotion given{90, scene::ShipMotion{90, still_at(-5)}};
  for (const bool later_first : {true, false}) {
    SCOPED_TRACE(later_first);
    Scene s;
    s.apply(flight_of_class_0());
    s.apply(chain_change(10, 2, 100, 1));
    s.apply(chain_change(20, 2, 100, 1, given));
    // With the later break first, 140 has to replace 150; the other way round, 150 has to be
    // ignored. Both orders must end in the same row.
    if (later_first) {
      s.apply(lock_break(150, 50));
      s.apply(lock_break(140, 40));
    } else {
      s.apply(lock_break(140, 40));
      s.apply(lock_break(150, 50));
    }
    const Batch batch = s.drain(kMaxTick);
    const Chain& broken = s.ledger.chains().at(missile(10));
    ASSERT_TRUE(std::holds_alternative<target::Broken>(broken.target));
    EXPECT_EQ(std::get<target::Broken>(broken.target).tick, 140u);
    const ChainRow& row = batch.chains.at(broken.slot);
    EXPECT_EQ(row.target_kind, sc::kTargetMotion);
    EXPECT_EQ(row.target.position.x, 40);
    EXPECT_EQ(row.target.start_tick, 140u);

    const Chain& kept = s.ledger.chains().at(missile(20));
    ASSERT_TRUE(std::holds_alternative<target::Given>(kept.target));
    EXPECT_EQ(batch.chains.at(kept.slot).target.position.x, -5);
  }
}

TEST(LedgerTargets, ARemovedTargetFreezesAtOnceAndIsLostFromTheTickAfterItsEnd) {
  Scene s;
  s.apply(flight_of_class_0());
  s.apply(chain_change(10, 2, 100, 1));
  const std::uint32_t slot = s.ledger.chains().at(missile(10)).slot;
  // The word is the ship's row index plus one, which keeps 0 free for no target.
  EXPECT_EQ(s.drain(kMaxTick).chains.at(slot).target_word, s.rows.ship(ship(7))->index + 1);
  EXPECT_EQ(s.ledger.target_ship(missile(10)), 0u) << "a missile that is not held has no target";

  // The ship ends at tick 130. The frozen motion is due by 130 and shows its last place, 7000; the
  // loss is queued for 131, so it must not show in the first of the two drains.
  s.apply(scene::ShipGone{scene::ship_end::Ended{}, ship(7), 130});
  const Batch frozen = s.drain(130);
  EXPECT_EQ(frozen.chains.at(slot).target_kind, sc::kTargetMotion);
  EXPECT_EQ(frozen.chains.at(slot).target.position.x, 7000);
  const Batch lost = s.drain(131);
  EXPECT_EQ(lost.chains.at(slot).target_kind, sc::kTargetNone);
  EXPECT_TRUE(std::holds_alternative<target::Lost>(s.ledger.chains().at(missile(10)).target));
}

TEST(LedgerEnds, AMissileLaunchedAgainAfterItsEndIsRevivedAndItsPatchDropped) {
  Scene s;
  s.apply(flying(10, 10, 150));
  (void)s.drain(kMaxTick);
  // The end reserves two blast rows and hides the slot at once, though the patch itself still
  // waits in the queue.
  s.apply(gone(10, 200, 0));
  EXPECT_EQ(s.ledger.blasts_pending(), 2u);
  EXPECT_EQ(s.ledger.missile_slot(missile(10)), std::nullopt);
  // Flying again must take back the whole end: the queued patch, its two reserved rows and the
  // entry among the ended. If the missile stayed in ended, the settle below would free one that is
  // in flight.
  s.apply(flying(10, 10, 201));
  EXPECT_TRUE(s.ledger.missile_slot(missile(10)).has_value());

  std::uint32_t blasts = 0;
  const Batch batch = s.ledger.drain(201, blasts);
  EXPECT_TRUE(batch.patches.empty());
  EXPECT_TRUE(batch.ended.empty());
  EXPECT_EQ(s.ledger.blasts_pending(), 0u);
  EXPECT_EQ(blasts, 0u);
  s.ledger.settle(batch, 201);
  EXPECT_TRUE(s.ledger.held().contains(missile(10)));
}

TEST(LedgerEnds, EachGoneReasonPatchesItsKindAndReservesItsBlastRows) {
  struct Case {
    std::uint32_t why;
    std::uint32_t kind;
    std::uint32_t rows;
  };
  // Columns are reason, patch kind and blast rows. Reason 3, for example, gives kind 4 with two
  // rows, and reason 4 gives kind 1 with none; together they reserve 2 + 1 + 1 + 2 + 0 = 6.
  const Case cases[] = {{0, 2, 2}, {1, 3, 1}, {2, 3, 1}, {3, 4, 2}, {4, 1, 0}};
  Scene s;
  for (std::uint64_t i = 0; i < std::size(cases); ++i) s.apply(flying(10 + i, 10, 150));
  (void)s.drain(kMaxTick);
  for (std::uint64_t i = 0; i < std::size(cases); ++i) s.apply(gone(10 + i, 200, cases[i].why));
  s.apply(scene::MissileBurnout{missile(10), 200});  // ended already: no mark
  EXPECT_EQ(s.ledger.blasts_pending(), 6u);

  std::uint32_t blasts = 7;  // rows already handed out this frame
  const Batch batch = s.ledger.drain(201, blasts);
  // Blast rows are handed out in queue order from the caller's counter: slots 7, 9, 10 and 11,
  // then 0 for the patch without blasts, which leaves the counter at 13.
  std::uint32_t next_blast = 7;
  for (std::uint64_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const MissilePatch& patch = batch.patches.at(s.ledger.held().at(missile(10 + i)).slot);
    EXPECT_EQ(patch.kind, c.kind) << c.why;
    EXPECT_EQ(patch.tick, 200u);
    EXPECT_EQ(patch.blast_slot, c.rows == 0 ? 0u : next_blast) << c.why;
    next_blast += c.rows;
  }
  EXPECT_EQ(blasts, next_blast);
  EXPECT_EQ(s.ledger.blasts_pending(), 0u);
  EXPECT_EQ(batch.ended.size(), std::size(cases));
}

// Both patches fall into one drain, and a batch has one patch for each slot. A mark at 197 comes
// before the end at 198 and is replaced; a mark at 199 comes after it and is dropped.
TEST(LedgerEnds, AnEndingPatchReplacesAMarkButAMarkNeverReplacesAnEnd) {
  for (const bool mark_drains_first : {true, false}) {
    SCOPED_TRACE(mark_drains_first);
    Scene s;
    s.apply(flying(10, 10, 150));
    (void)s.drain(kMaxTick);
    // The mark is queued while the missile still flies; the end goes under its own tick.
    s.apply(scene::MissileBurnout{missile(10), mark_drains_first ? Tick{197} : Tick{199}});
    s.apply(gone(10, 198, 4));
    const Batch batch = s.drain(200);
    ASSERT_EQ(batch.patches.size(), 1u);
    EXPECT_EQ(batch.patches.begin()->second.kind, 1u);
    EXPECT_EQ(batch.patches.begin()->second.tick, 198u);
    EXPECT_EQ(batch.ended, std::vector<MissileId>{missile(10)});
  }
}

TEST(LedgerChains, AChainMadeByALaunchIsFreedByTheSettleThatEndsItsOnlyMissile) {
  Scene s;
  s.apply(flying(10, 10, 150));
  const std::uint32_t slot = s.ledger.chains().at(missile(10)).slot;
  const auto snapshot = s.ledger.volley_chains();
  (void)s.drain(kMaxTick);
  s.apply(gone(10, 200, 1));
  Batch batch = s.drain(201);
  // Settle frees the missiles listed as ended in the batch. This chain was made by a flying
  // missile and has no announced launches to wait for, so it goes with its last one.
  s.ledger.settle(std::move(batch), 201);
  EXPECT_TRUE(s.ledger.chains().empty());
  EXPECT_TRUE(s.ledger.held().empty());
  EXPECT_TRUE(s.ledger.instances().empty());
  EXPECT_FALSE((*s.ledger.volley_chains())[slot].has_value());
  ASSERT_TRUE((*snapshot)[slot].has_value()) << "a snapshot taken before keeps what it saw";
  EXPECT_EQ((*snapshot)[slot]->id, missile(10));

  // Freeing the chain queues a blank row for its slot, which only the next drain brings out.
  const Batch cleared = s.drain(kMaxTick);
  const ChainRow blank = blank_chain_row();
  EXPECT_EQ(std::memcmp(&cleared.chains.at(slot), &blank, sizeof blank), 0);
  EXPECT_EQ(s.ledger.missile_ranges().free.at(0).size(), 1u);
}

// The last launch is at 100 + 2 * 10 = 120 and the grace is 24 ticks. free_idle frees a chain once
// its tick reaches the end: 143 is short of 144, while 133 equals the end that was brought
// forward.
TEST(LedgerChains, AnAnnouncedChainIsKeptUntilItsLastLaunchAndTheGraceAfterIt) {
  Scene s;
  s.apply(chain_change(10, 3, 100, 10));  // last launch at 120, kept to 144
  ASSERT_EQ(s.ledger.chains().at(missile(10)).end, Tick{144});
  s.ledger.free_idle(143);
  EXPECT_TRUE(s.ledger.chains().contains(missile(10)));
  s.apply(scene::ShipGone{scene::ship_end::OutOfSight{}, ship(1), 110});
  EXPECT_EQ(s.ledger.chains().at(missile(10)).end, Tick{133}) << "the launcher's end brings it forward";
  s.ledger.free_idle(133);
  EXPECT_FALSE(s.ledger.chains().contains(missile(10)));
}

// The largest salvo the wire carries (a salvo of 0 is refused there): its last launch at the
// largest interval passes u64 from a late first launch, and the chain then ends at its first launch
// and the grace; its member block stops at 4096 rows.
TEST(LedgerChains, ASalvoWhoseLastLaunchPassesTheLargestTickEndsAtItsFirstLaunch) {
  constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();
  Scene s;
  // (2^32 - 2) * (2^32 - 1) is 2^64 - 3 * 2^32 + 2, so adding a first launch at 2^40 overflows.
  s.apply(chain_change(10, kLargest, Tick{1} << 40, kLargest));
  const Chain& late = s.ledger.chains().at(missile(10));
  EXPECT_EQ(late.end, (Tick{1} << 40) + 24);
  EXPECT_EQ(late.member_class, 12u);
  // From tick 100 the same product still fits, grace included, and the true end is kept. The id
  // lies inside the first chain's block, but chains are keyed by their first id, so the two stay
  // apart.
  s.apply(chain_change(1'000'000, kLargest, 100, kLargest));
  EXPECT_EQ(s.ledger.chains().at(missile(1'000'000)).end, 100 + Tick{kLargest - 1} * kLargest + 24);
}

TEST(LedgerChains, AChainWithoutFlightNumbersUploadsNoTargetUntilItsClassArrives) {
  Scene s;
  s.apply(chain_change(10, 2, 100, 1));
  const std::uint32_t slot = s.ledger.chains().at(missile(10)).slot;
  const ChainRow before = s.drain(kMaxTick).chains.at(slot);
  EXPECT_EQ(before.target_kind, sc::kTargetNone);
  EXPECT_EQ(before.target_word, 0u);
  EXPECT_EQ(before.flight.boost_s, 0.0f);
  EXPECT_EQ(before.target.orientation.largest, 3u);
  EXPECT_EQ(before.member_rows, 2u);
  EXPECT_EQ(before.origin.x, 1000) << "the launcher's place when the chain was announced";

  // The class's arrival must queue the rows of chains that already exist, or this chain would stay
  // without a target.
  s.apply(flight_of_class_0());
  const ChainRow after = s.drain(kMaxTick).chains.at(slot);
  EXPECT_EQ(after.target_kind, sc::kTargetShip);
  EXPECT_EQ(after.target_word, s.rows.ship(ship(7))->index + 1);
  EXPECT_EQ(after.flight.boost_s, 2.0f);
}

TEST(LedgerModels, HeldMissilesAreCountedUnderTheirClassModel) {
  Scene s;
  for (const std::uint64_t id : {10u, 11u}) s.apply(flying(id, 10, 150));
  EXPECT_TRUE(s.ledger.instance_counts().empty()) << "a class without a model counts under none";
  // Class 0 now points at entry 1 of models, kind 5, and the two missiles already held are counted
  // under it. The row's kind word is the kind plus one, hence 6.
  s.apply(scene::ClassModel{1, proto::ClassId{0}});
  EXPECT_EQ(s.ledger.instance_counts(), (std::vector<std::pair<KindId, std::uint32_t>>{{5, 2}}));
  const Batch batch = s.drain(kMaxTick);
  EXPECT_EQ(batch.chains.begin()->second.kind_word, 6u);
  s.apply(scene::ClassModel{9, proto::ClassId{0}});  // beyond the installed kinds
  EXPECT_TRUE(s.ledger.instance_counts().empty());
}

}  // namespace
}  // namespace vey_render::missiles::ledger
