// The owner's lock against the other threads': each side shuts the other out, and under load no
// two threads are ever inside together, whichever way the machine gives (the process barrier, or
// the spin lock where there is none and under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "vey-common/src/sync/owner_lock.hpp"

namespace vey_common::sync {
namespace {

TEST(OwnerLock, EachSideShutsTheOtherOutUntilReleased) {
  OwnerLock lock;
  ASSERT_TRUE(lock.owner().try_lock());
  std::thread([&] { EXPECT_FALSE(lock.others().try_lock()) << "the owner is inside"; }).join();
  lock.owner().unlock();
  std::thread([&] {
    ASSERT_TRUE(lock.others().try_lock());
    std::thread([&] { EXPECT_FALSE(lock.others().try_lock()) << "another thread is inside"; }).join();
  }).join();
  EXPECT_FALSE(lock.owner().try_lock()) << "still held by the thread that ended";
  lock.others().unlock();
  EXPECT_TRUE(lock.owner().try_lock());
  lock.owner().unlock();
}

// The owner adds to two plain counters under its side without pause, three other threads under
// theirs, each also checking that the two agree: a lost update or a torn pair (or, under
// ThreadSanitizer, a reported race) shows a lock that let two in.
TEST(OwnerLock, LetsOneThreadInAtATime) {
  OwnerLock lock;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  constexpr int kOwnerAdds = 200'000;
  constexpr int kOthers = 3;
  constexpr int kOtherAdds = 300;
  std::atomic<int> torn{0};
  const auto add = [&] {
    if (first != second) torn.fetch_add(1, std::memory_order_relaxed);
    first = first + 1;
    second = second + 1;
  };
  std::vector<std::thread> others;
  for (int t = 0; t < kOthers; ++t) {
    others.emplace_back([&] {
      for (int i = 0; i < kOtherAdds; ++i) {
        const std::lock_guard held(lock.others());
        add();
      }
    });
  }
  std::thread owner([&] {
    for (int i = 0; i < kOwnerAdds; ++i) {
      const std::lock_guard held(lock.owner());
      add();
    }
  });
  owner.join();
  for (std::thread& thread : others) thread.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(first, std::uint64_t{kOwnerAdds} + std::uint64_t{kOthers} * kOtherAdds);
  EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace vey_common::sync
