// The picture's scene changes, from its random record streams, drained into the render scene's
// rows one change at a time: the rows keep their invariants after every change.
#include <gtest/gtest.h>

#include <random>

#include "vey-client/tests/play/picture/streams.hpp"
#include "vey-render/src/face/records.hpp"
#include "vey-render/tests/support/scene_rows_check.hpp"

namespace vey_client::play::picture {
namespace {

using namespace testing;
using vey_render::scene::RowState;
using vey_render::scene::SceneRows;

// Plays the render scene's side for `feed`: it takes the drained changes and applies them to the
// rows. The rows, the counters and the tick last as long as the object, so one `Drain` must follow
// one picture from its start.
struct Drain {
  SceneRows rows;
  SceneRows::Changed changed;
  std::uint32_t tick = 0;
  std::size_t applied = 0;

  void operator()(SceneChanges changes) {
    ++tick;
    // Checking after each change, not once per drain, names the change that broke a rule. The
    // first failure ends the drain.
    for (const scene::SceneChange& change : changes) {
      rows.apply(tick, 0.5f, change, changed);
      ++applied;
      for (const std::string& broken : vey_render::scene::testing::broken_invariants(rows)) {
        ADD_FAILURE() << "after change " << applied << " (variant " << change.index() << "): " << broken;
      }
      if (::testing::Test::HasFailure()) return;
    }
    // `changed` gathers over one drain and is emptied before the next.
    changed.clear();
  }
  [[nodiscard]] std::size_t moving() const {
    return static_cast<std::size_t>(std::ranges::count(rows.ship_states(), RowState::Moving, &vey_render::scene::ShipState::state));
  }
};

TEST(SceneRowsStreams, SmallWorldStreamsKeepTheRowsInvariants) {
  std::size_t moving = 0;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    Harness h;
    std::mt19937 random(seed);
    SmallWorld world(seed);
    Drain drain;
    // Held by reference, so the rows and counts build up in `drain` itself. A copy would leave
    // `applied` at 0.
    const Drained drained = std::ref(drain);
    // Twenty rounds of 100 records, at start ticks 1000 to 2900, on the same harness and rows.
    for (Tick start = 1000; start < 3000; start += 100) {
      feed(h, world.records(100), random, start, drained);
      if (HasFailure()) return;
    }
    EXPECT_GT(drain.applied, 100u);
    moving += drain.moving();
  }
  EXPECT_GT(moving, 0u) << "the streams move ships, not only make them appear";
}

TEST(SceneRowsStreams, WrittenRecordStreamsKeepTheRowsInvariants) {
  for (int seed = 1; seed <= 2; ++seed) {
    SCOPED_TRACE(seed);
    const auto records = written_records(seed, 4000);
    Harness h;
    std::mt19937 random(seed);
    Drain drain;
    feed(h, records, random, 100'000, std::ref(drain));
    if (HasFailure()) return;
    // Guards against a stream that passes because no change reached the rows.
    EXPECT_GT(drain.applied, 0u);
  }
}

}  // namespace
}  // namespace vey_client::play::picture
