// The adapter search at the GPU build: one request on a first start, retries within 10 s after a
// lost device, and a stop of the tree ending the retries. Time and sleep are the test's own.
#include "vey-render/src/gpu/adapter_search.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/tree.hpp"

namespace vey_render::gpu {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The refusal of the n-th request (from 1): each differs, so a test sees which one was returned.
vk::SetupError refusal(int n) { return vk::setup_error::NoPresentingAdapter{static_cast<std::uint32_t>(n)}; }

// A machine without an adapter, on a clock that moves only when the search sleeps.
struct NoAdapterYet {
  Clock::time_point start = Clock::time_point{} + 1000h;
  Clock::time_point now = start;
  int requests = 0;
  int found_at = -1;       // the request (from 1) that finds an adapter; -1: never
  int stop_on_sleep = -1;  // the sleep (from 1) during which the tree is stopped; -1: never
  std::vector<std::chrono::nanoseconds> waits;

  AdapterSearch search() {
    return {.request = [this]() -> std::expected<vk::Adapter, vk::SetupError> {
              ++requests;
              if (requests == found_at) return vk::Adapter{};
              return std::unexpected(refusal(requests));
            },
            .now = [this] { return now; },
            .sleep =
                [this](std::chrono::nanoseconds d) {
                  waits.push_back(d);
                  if (static_cast<int>(waits.size()) == stop_on_sleep) return true;
                  now += d;
                  return false;
                },
            .seed = 0x9e3779b97f4a7c15ull};
  }
};

TEST(AdapterSearch, AFirstStartAsksOnceAndFailsAtOnce) {
  NoAdapterYet machine;
  const auto found = search_adapter(false, machine.start, machine.search());
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), refusal(1));
  EXPECT_EQ(machine.requests, 1);
  EXPECT_TRUE(machine.waits.empty());
}

TEST(AdapterSearch, AfterALostDeviceRetriesForTenSecondsWithWaitsOfAtMostOneSecond) {
  NoAdapterYet machine;
  const auto found = search_adapter(true, machine.start, machine.search());
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), refusal(machine.requests)) << "the last error";
  EXPECT_EQ(machine.now, machine.start + 10s) << "the last wait is cut to end at 10 s, not past it";
  EXPECT_EQ(machine.requests, static_cast<int>(machine.waits.size()) + 1);
  EXPECT_GE(machine.waits.size(), 10u) << "ten seconds of waits of at most one second";
  for (std::size_t k = 0; k < machine.waits.size(); ++k) {
    // The k-th delay is drawn from [0, min(100 ms × 2^k, 1 s)].
    const auto cap = std::min<std::chrono::nanoseconds>(100ms * (1ll << std::min<std::size_t>(k, 20)), 1s);
    EXPECT_GE(machine.waits[k], 0ns) << k;
    EXPECT_LE(machine.waits[k], cap) << k;
  }
}

TEST(AdapterSearch, AnAdapterThatComesBackEndsTheRetries) {
  NoAdapterYet machine;
  machine.found_at = 4;
  EXPECT_TRUE(search_adapter(true, machine.start, machine.search()));
  EXPECT_EQ(machine.requests, 4);
  EXPECT_EQ(machine.waits.size(), 3u);
}

TEST(AdapterSearch, AStopDuringAWaitEndsTheSearchWithTheLastError) {
  NoAdapterYet machine;
  machine.stop_on_sleep = 3;
  const auto found = search_adapter(true, machine.start, machine.search());
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), refusal(3));
  EXPECT_EQ(machine.requests, 3) << "no request after the stop";
}

TEST(AdapterSearch, SleepingOnAStoppedTreeNodeEndsTheSearch) {
  using namespace vey_common::isolation;
  auto record = record::StuckRecord::make([] {}, 1s).value();
  struct Unit {};
  auto tree =
      tree::SpawnTree<Unit>::make(record.recorded(), "pipeline", [](tree::SpawnTreeNode) -> std::expected<Unit, int> {
        return Unit{};
      }).value();
  const tree::ThreadSpawnTreeNode node(tree.root().node());
  node.stop(1s);
  NoAdapterYet machine;
  auto search = machine.search();
  search.sleep = [&](std::chrono::nanoseconds d) { return node.sleep(d); };
  search.now = [] { return Clock::now(); };
  EXPECT_FALSE(search_adapter(true, Clock::now(), search));
  EXPECT_EQ(machine.requests, 1) << "the stop is seen at the first wait";
  tree.finish_dropping(1s);
}

}  // namespace
}  // namespace vey_render::gpu
