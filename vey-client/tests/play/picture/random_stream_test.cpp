// Random record streams applied to the picture a few records at a time, with the invariant checker
// run after every batch and every step: streams from the wire's independent Python writer (every
// record kind, hostile values included), and streams of records about a few ships and salvos, so
// that salvos are launched, held back, released, caught up and ended.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "vey-client/tests/play/picture/streams.hpp"

namespace vey_client::play::picture {
namespace {

using namespace testing;
namespace proto = vey_protocol;

// One test per seed: each stream is thousands of checked batches, and they run side by side.
class WrittenRecordStreams : public ::testing::TestWithParam<int> {};

TEST_P(WrittenRecordStreams, KeepTheInvariants) {
  const int seed = GetParam();
  const std::vector<proto::StreamRecord> records = written_records(seed, 4000);
  ASSERT_GT(records.size(), 3900u);
  Harness h;
  std::mt19937 random(seed);
  feed(h, records, random, 100'000);
  EXPECT_FALSE(h.c().unplaced.all().empty()) << "a random stream refers to ships the picture doesn't hold";
}

INSTANTIATE_TEST_SUITE_P(PictureStreams, WrittenRecordStreams, ::testing::Range(1, 5),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

TEST(PictureStreams, SmallWorldStreamsKeepTheInvariants) {
  std::size_t launched = 0;
  std::size_t held = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    Harness h;
    std::mt19937 random(seed);
    SmallWorld world(seed);
    Tick start = 1000;
    for (int round = 0; round < 20; ++round) {
      const auto records = world.records(100);
      feed(h, records, random, start);
      start += 100;
      held += h.c().missiles.held_back().size();
      for (const auto& [chain, salvo] : h.c().missiles.chains()) launched += salvo.live.size();
      if (HasFailure()) return;
    }
  }
  // The streams reach the interesting states, not only the refusals.
  EXPECT_GT(launched, 0u);
  EXPECT_GT(held, 0u);
}


}  // namespace
}  // namespace vey_client::play::picture
