#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "vey-common/src/sync/spin_lock.hpp"

namespace vey_common::sync {
namespace {

TEST(SpinLock, TryLockFailsWhileHeldAndSucceedsOnceReleased) {
  SpinLock lock;
  ASSERT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  {
    const std::lock_guard held(lock);
    std::thread other([&] { EXPECT_FALSE(lock.try_lock()); });
    other.join();
  }
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

// Four threads add to a plain counter under the lock: a lost update (or, under ThreadSanitizer, a
// reported race) shows a lock that let two in.
TEST(SpinLock, LetsOneThreadInAtATime) {
  SpinLock lock;
  std::uint64_t counter = 0;
  constexpr int kThreads = 4;
  constexpr int kEach = 20'000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        const std::lock_guard held(lock);
        counter = counter + 1;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, std::uint64_t{kThreads} * kEach);
}

}  // namespace
}  // namespace vey_common::sync
