/*
 * Checks how recent ship motions are kept, trimmed and looked up. Pushing a motion for one ship
 * can move the newest tick, and with it a keep point 24 ticks earlier that applies to other ships
 * too. Pins hold motion back from trimming, ends mark a ship as gone, and freezes store final
 * motions by tick.
 */
#include "vey-client/src/play/picture/kept.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/picture/fixture.hpp"

namespace vey_client::play::picture {
namespace {

using testing::motion;
using testing::ship;

std::vector<Tick> ticks(const KeptSecond& kept, ShipId id) {
  std::vector<Tick> out;
  for (const ShipMotion& m : kept.ship(id)->motions) out.push_back(m.tick);
  return out;
}

TEST(KeptSecond, KeepsTheMotionInForceAtTheKeepPoint) {
  KeptSecond kept;
  for (Tick t : {100u, 110u, 130u}) kept.push(ship(1), motion(t, 0));
  // 130 − 24 = 106 lies between 100 and 110, so the motion at 100 is still in force and stays; at
  // 135 − 24 = 111 the one at 110 has taken over.
  EXPECT_EQ(ticks(kept, ship(1)), (std::vector<Tick>{100, 110, 130}));  // keep point 106
  kept.push(ship(1), motion(135, 0));                                   // keep point 111
  EXPECT_EQ(ticks(kept, ship(1)), (std::vector<Tick>{110, 130, 135}));
  EXPECT_EQ(kept.newest(), 135u);
}

TEST(KeptSecond, OlderMotionsAreIgnoredAndEqualTicksReplace) {
  KeptSecond kept;
  kept.push(ship(1), motion(100, 1));
  kept.push(ship(1), motion(90, 2));
  kept.push(ship(1), motion(100, 3));
  ASSERT_EQ(kept.ship(ship(1))->motions.size(), 1u);
  EXPECT_EQ(kept.ship(ship(1))->motions[0], motion(100, 3));
}

TEST(KeptSecond, InForceFindsTheLastMotionAtOrBeforeATick) {
  KeptSecond kept;
  for (Tick t : {100u, 110u, 120u}) kept.push(ship(1), motion(t, static_cast<int>(t)));
  const auto& motions = kept.ship(ship(1))->motions;
  // in_force counts the motions at or before the tick, one more than the index of the motion in
  // force; when it is 0, motion_in_force falls back to the first motion.
  EXPECT_EQ(in_force(motions, 99), 0u);
  EXPECT_EQ(motion_in_force(motions, 99)->tick, 100u);
  EXPECT_EQ(in_force(motions, 110), 2u);
  EXPECT_EQ(motion_in_force(motions, 119)->tick, 110u);
  EXPECT_EQ(motion_in_force(motions, 500)->tick, 120u);
}

TEST(KeptSecond, AnEndedShipLosesItsMotionsAfter24TicksUnlessPinned) {
  for (const bool pinned : {false, true}) {
    KeptSecond kept;
    kept.push(ship(1), motion(190, 0));
    if (pinned) kept.pin(ship(1), 190);
    kept.end(ship(1), KeptEnd{KeptEnd::Kind::Ended, 200}, std::nullopt);
    // Ship 2 is here only to move the newest tick: 224 − 24 = 200 still reaches ship 1's end, 225
    // − 24 = 201 is past it.
    kept.push(ship(2), motion(224, 0));
    EXPECT_EQ(kept.ship(ship(1))->motions.size(), 1u) << pinned;
    kept.push(ship(2), motion(225, 0));
    EXPECT_EQ(kept.ship(ship(1))->motions.size(), pinned ? 1u : 0u) << pinned;
    EXPECT_EQ(kept.left(ship(1))->tick, 200u);
    EXPECT_EQ(kept.gone().size(), pinned ? 1u : 0u);
  }
}

TEST(KeptSecond, PinsHoldOlderMotionAndCountUp) {
  KeptSecond kept;
  kept.push(ship(1), motion(100, 0));
  kept.pin(ship(1), 100);
  kept.pin(ship(1), 100);
  for (Tick t = 101; t <= 200; ++t) kept.push(ship(1), motion(t, 0));
  EXPECT_EQ(kept.ship(ship(1))->motions.front().tick, 100u);
  // One of two pins goes, so the tick stays pinned; after the second unpin the next push trims to
  // 201 − 24 = 177.
  kept.unpin(ship(1), 100);
  kept.unpin(ship(1), 55);  // not pinned: nothing
  EXPECT_TRUE(kept.pins().contains(ship(1)));
  kept.unpin(ship(1), 100);
  EXPECT_FALSE(kept.pins().contains(ship(1)));
  kept.push(ship(1), motion(201, 0));
  EXPECT_EQ(kept.ship(ship(1))->motions.front().tick, 177u);
}

// Unlike push, where an equal tick replaces, the first freeze at a tick wins. The lookup takes the
// earliest freeze at or after the given tick, so 51 finds 70.
TEST(KeptSecond, FreezesKeepTheFirstMotionAtATickAndAreFoundFromATick) {
  KeptSecond kept;
  kept.freeze(ship(3), 50, motion(40, 1));
  kept.freeze(ship(3), 50, motion(45, 2));
  kept.freeze(ship(3), 70, motion(60, 3));
  EXPECT_EQ(kept.first_freeze(ship(3), 50)->second, motion(40, 1));
  EXPECT_EQ(kept.first_freeze(ship(3), 51)->first, 70u);
  EXPECT_FALSE(kept.first_freeze(ship(3), 71));
  EXPECT_FALSE(kept.first_freeze(ship(4), 0));
}

TEST(KeptSecond, ANewerEnteringClearsAnOlderLeftMark) {
  KeptSecond kept;
  kept.end(ship(1), KeptEnd{KeptEnd::Kind::LeftPicture, 50}, motion(48, 9));
  EXPECT_EQ(kept.first_freeze(ship(1), 0)->first, 50u);
  // An entering at the very tick of the end is not newer, so the left mark holds until the one at
  // 51.
  kept.appeared(ship(1), 50, ClassId{0}, 1);
  EXPECT_TRUE(kept.left(ship(1)));
  kept.appeared(ship(1), 51, ClassId{0}, 1);
  EXPECT_FALSE(kept.left(ship(1)));
  EXPECT_TRUE(kept.gone().empty());
  EXPECT_EQ(kept.ship(ship(1))->team, 1);
}

}  // namespace
}  // namespace vey_client::play::picture
