// The picture's scene changes, from its random record streams, drained into a missile ledger one
// change at a time (each before the scene's rows take it, as the mirror hands them on), with a
// frame of plan, drain and settle after each batch: the ledger keeps its invariants throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "vey-client/tests/play/picture/streams.hpp"
#include "vey-render/src/face/readbacks.hpp"
#include "vey-render/src/face/records.hpp"
#include "vey-render/tests/support/ledger_check.hpp"

namespace vey_client::play::picture {
namespace {

using namespace testing;
// Aliases of their own: the files of a unity batch share this namespace.
namespace stream_books = vey_render::missiles::ledger;

struct LedgerDrain {
  vey_render::scene::SceneRows rows;
  vey_render::scene::SceneRows::Changed changed;
  stream_books::Ledger ledger;
  // The picture installs every shown class as kind 9; half the kinds carry a missile model.
  std::vector<std::optional<vey_render::scene::KindId>> models{std::nullopt, 1, std::nullopt, 3, std::nullopt,
                                                               5,            std::nullopt, 7, std::nullopt, 9};
  Tick tick = 0;
  std::size_t applied = 0;
  std::size_t most_held = 0;
  std::size_t ended = 0;

  void check(const char* after, std::size_t variant) {
    for (const std::string& broken : stream_books::testing::broken_invariants(ledger)) {
      ADD_FAILURE() << "after " << after << " " << applied << " (variant " << variant << "): " << broken;
    }
  }
  // The frame follows the newest tick the changes name, so that the plan reaches their writes.
  void follow(const scene::SceneChange& change) {
    std::visit(
        [&](const auto& c) {
          if constexpr (requires { c.tick; }) tick = std::max<Tick>(tick, c.tick);
          if constexpr (requires { c.flying.at; }) tick = std::max<Tick>(tick, c.flying.at);
        },
        change);
  }
  void operator()(SceneChanges changes) {
    for (const scene::SceneChange& change : changes) {
      follow(change);
      ledger.apply(change, rows, models);
      rows.apply(static_cast<std::uint32_t>(tick), 0.5f, change, changed);
      ++applied;
      check("change", change.index());
      if (::testing::Test::HasFailure()) return;
    }
    changed.clear();
    most_held = std::max(most_held, ledger.held().size());
    std::uint32_t blasts = 0;
    for (const stream_books::Dispatch& d : ledger.plan(tick)) {
      stream_books::Batch batch = ledger.drain(d.tick, blasts);
      ended += batch.ended.size();
      ledger.settle(std::move(batch), d.tick);
      check("frame", 0);
    }
    ledger.advance(tick);
    check("frame end", 0);
  }
};

TEST(LedgerStreams, SmallWorldStreamsKeepTheLedgersInvariants) {
  std::size_t held = 0;
  std::size_t ended = 0;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    Harness h;
    std::mt19937 random(seed);
    SmallWorld world(seed);
    LedgerDrain drain;
    for (Tick start = 1000; start < 3000; start += 100) {
      feed(h, world.records(100), random, start, std::ref(drain));
      if (HasFailure()) return;
    }
    EXPECT_GT(drain.applied, 100u);
    held += drain.most_held;
    ended += drain.ended;
  }
  EXPECT_GT(held, 0u) << "the streams place missiles, not only chains";
  EXPECT_GT(ended, 0u) << "and end some of them";
}

TEST(LedgerStreams, WrittenRecordStreamsKeepTheLedgersInvariants) {
  for (int seed = 1; seed <= 2; ++seed) {
    SCOPED_TRACE(seed);
    const auto records = written_records(seed, 4000);
    Harness h;
    std::mt19937 random(seed);
    LedgerDrain drain;
    feed(h, records, random, 100'000, std::ref(drain));
    if (HasFailure()) return;
    EXPECT_GT(drain.applied, 0u);
  }
}

}  // namespace
}  // namespace vey_client::play::picture
