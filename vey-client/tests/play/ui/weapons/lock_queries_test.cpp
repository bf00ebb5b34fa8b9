// The lock queries: a ship's locks oldest first, one pair's lock, and whether a ship has room for
// another lock.
#include "vey-client/src/play/ui/weapons/locks.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/ui/ui_rig.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;

// The order of the locks is kept, since the order is what the listing test checks.
std::vector<std::uint64_t> targets_of(const std::vector<weapons::SeenLock>& locks) {
  std::vector<std::uint64_t> ids;
  for (const auto& lock : locks) ids.push_back(lock.target.value());
  return ids;
}

// locks_of writes into the caller's vector; a new one for each call keeps earlier results out.
std::vector<weapons::SeenLock> locks_held(proto::ShipId ship, const PictureView& view) {
  std::vector<weapons::SeenLock> held;
  weapons::locks_of(ship, view, held);
  return held;
}

TEST(LockQueries, LocksOfListsTheOldestFirstThenByTarget) {
  UiRig rig{weapons_match()};
  // The locks go in out of order. Target 9 comes first because it began at 200; 7 and 4 both began
  // at 300, so the lower id, 4, goes ahead.
  rig.lock(1, 7, 300);
  rig.lock(1, 4, 300, 360);
  rig.lock(1, 9, 200);
  rig.lock(2, 3, 100);  // another locker's
  EXPECT_EQ(targets_of(locks_held(ship(1), rig.view)), (std::vector<std::uint64_t>{9, 4, 7}));
  const auto locks = locks_held(ship(1), rig.view);
  EXPECT_EQ(locks[1].state, proto::LockState{proto::lock_state::Making{360}}) << "the made-at tick travels with it";
  EXPECT_EQ(locks[1].since, 300u);

  // The last argument leaves an entry for this pair that holds no lock, so both the list and the
  // single query must pass over it.
  rig.lock(1, 9, 400, std::nullopt, true);
  EXPECT_EQ(targets_of(locks_held(ship(1), rig.view)), (std::vector<std::uint64_t>{4, 7}))
      << "an entry that holds no lock is never returned";
  EXPECT_FALSE(weapons::lock_on(ship(1), ship(9), rig.view).has_value());
}

// The locker comes first and the target second. The two directions get different states, so an
// answer for the wrong direction would show.
TEST(LockQueries, LockOnAnswersOnePairBothWays) {
  UiRig rig{weapons_match()};
  rig.lock(1, 10, 100, 160);
  rig.lock(10, 1, 100);
  EXPECT_EQ(weapons::lock_on(ship(1), ship(10), rig.view), proto::LockState{proto::lock_state::Making{160}});
  EXPECT_EQ(weapons::lock_on(ship(10), ship(1), rig.view), proto::LockState{proto::lock_state::Held{}});
  EXPECT_FALSE(weapons::lock_on(ship(1), ship(11), rig.view).has_value());
}

// The result pairs the full flag with the capacity. Ship 1 goes from 0 to 1 to 2 locks against 2
// places, and only the last is full. The station and an unseen ship have 0 places and so count as
// full without any lock.
TEST(LockQueries, LocksFullCountsBothStatesAgainstTheClassCapacity) {
  UiRig rig{weapons_match()};
  EXPECT_EQ(weapons::locks_full(ship(1), rig.view), (weapons::LocksFull{false, 2}));
  rig.lock(1, 10, 100);
  EXPECT_EQ(weapons::locks_full(ship(1), rig.view), (weapons::LocksFull{false, 2}));
  rig.lock(1, 11, 120, 180);
  EXPECT_EQ(weapons::locks_full(ship(1), rig.view), (weapons::LocksFull{true, 2})) << "one made, one being made";
  EXPECT_EQ(weapons::locks_full(ship(20), rig.view), (weapons::LocksFull{true, 0})) << "the station";
  EXPECT_EQ(weapons::locks_full(ship(99), rig.view), (weapons::LocksFull{true, 0})) << "a ship not seen";
}

}  // namespace
}  // namespace vey_client::play::ui
