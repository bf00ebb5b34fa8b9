#include "vey-common/src/parallel/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vey-common/src/parallel/cores.hpp"
#include "vey-common/tests/parallel/one_core.hpp"

namespace vey_common::parallel {
namespace {

Pool* local_pool(std::size_t threads) {
  Pool::Builder builder{.threads = threads, .spawn = [](std::size_t, std::function<void()> main_loop, std::function<void()>) {
                          std::thread(std::move(main_loop)).detach();
                          return true;
                        }};
  return Pool::make(std::move(builder)).value();
}

TEST(Pool, EveryIndexRunsExactlyOnce) {
  Pool* pool = local_pool(3);
  for (std::size_t count : {0uz, 1uz, 7uz, 100'000uz}) {
    std::vector<std::atomic<int>> hits(count);
    pool->parallel_for(count, [&](std::size_t i) { hits[i].fetch_add(1); });
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << "index " << i << " of " << count;
  }
}

// Jobs that follow each other at once find the workers still watching for work; jobs after a pause
// find them asleep. Either way no job is lost or run twice, whatever its size against the pool's.
TEST(Pool, JobsBackToBackAndAfterPausesEachRunEveryIndexOnce) {
  Pool* pool = local_pool(4);
  for (int round = 0; round < 400; ++round) {
    const std::size_t count = 1 + static_cast<std::size_t>(round) % 37 * 11;
    std::vector<std::atomic<int>> hits(count);
    pool->parallel_for(count, [&](std::size_t i) { hits[i].fetch_add(1); });
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << "index " << i << " of round " << round;
    // Longer than a worker watches for work, so that the next job must wake it.
    if (round % 8 == 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Sized by the cores the process may run on, not by the machine's: pinned to one core, one worker.
TEST(Pool, ZeroThreadsMeansOnePerCoreTheCallerMayRunOn) {
  EXPECT_EQ(local_pool(0)->threads(), cores());
  const testing::OneCore pinned;
  EXPECT_EQ(local_pool(0)->threads(), 1u);
}

TEST(Pool, AnItemsExceptionReachesTheCallerAfterTheStartedItemsFinish) {
  Pool* pool = local_pool(2);
  std::atomic<int> running{0};
  std::atomic<int> ran{0};
  try {
    pool->parallel_for(10'000, [&](std::size_t i) {
      running.fetch_add(1);
      ran.fetch_add(1);
      if (i == 5'000) {
        running.fetch_sub(1);
        throw std::runtime_error("item 5000");
      }
      running.fetch_sub(1);
    });
    FAIL() << "the item's exception was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "item 5000");
  }
  EXPECT_EQ(running.load(), 0) << "no item still runs once the caller has the exception";
  EXPECT_LE(ran.load(), 10'000);

  // The pool is still usable afterwards.
  std::atomic<int> after{0};
  pool->parallel_for(100, [&](std::size_t) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 100);
}

// The owner of the workers stops them and joins them; a job posted afterwards is run by its caller.
TEST(Pool, StoppedWorkersReturnAndLaterJobsRunOnTheCaller) {
  std::vector<std::thread> workers;
  std::function<void()> stop;
  Pool::Builder builder{.threads = 3, .spawn = [&](std::size_t, std::function<void()> main_loop,
                                                   std::function<void()> pool_stop) {
                          workers.emplace_back(std::move(main_loop));
                          stop = std::move(pool_stop);
                          return true;
                        }};
  Pool* pool = Pool::make(std::move(builder)).value();
  std::atomic<int> before{0};
  pool->parallel_for(10'000, [&](std::size_t) { before.fetch_add(1); });
  ASSERT_EQ(before.load(), 10'000);

  stop();
  for (std::thread& worker : workers) worker.join();  // hangs while a worker keeps looping

  const auto caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  pool->parallel_for(10'000, [&](std::size_t) {
    if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
  });
  EXPECT_EQ(elsewhere.load(), 0);
}

TEST(Pool, ASpawnThatFailsRefusesTheBuild) {
  Pool::Builder builder{.threads = 2, .spawn = [](std::size_t index, std::function<void()> main_loop, std::function<void()>) {
                          if (index == 1) return false;
                          std::thread(std::move(main_loop)).detach();
                          return true;
                        }};
  EXPECT_EQ(Pool::make(std::move(builder)), std::unexpected(Pool::Refusal::SpawnFailed));
}

}  // namespace
}  // namespace vey_common::parallel
