#include "vey-common/src/parallel/processors.hpp"

#include <sched.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>


namespace vey_common::parallel {
namespace {

// The processors of the calling thread's affinity mask, in order.
std::vector<int> mask_processors() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  EXPECT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  std::vector<int> out;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) out.push_back(cpu);
  }
  return out;
}

// Runs `body` on a thread of its own pinned to the first `count` processors of this thread's mask,
// as taskset pins a process.
template <class Body>
void pinned_to(std::size_t count, Body body) {
  const std::vector<int> processors = mask_processors();
  ASSERT_GE(processors.size(), count);
  std::thread([&] {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (std::size_t i = 0; i < count; ++i) CPU_SET(processors[i], &mask);
    ASSERT_EQ(::sched_setaffinity(0, sizeof mask, &mask), 0);
    body();
  }).join();
}

TEST(UsableProcessors, AreThoseOfTheAffinityMaskNotEveryOnlineOne) {
  EXPECT_EQ(usable_processors(), mask_processors().size());
  pinned_to(1, [] { EXPECT_EQ(usable_processors(), 1u); });
  if (mask_processors().size() >= 2) pinned_to(2, [] { EXPECT_EQ(usable_processors(), 2u); });
}

}  // namespace
}  // namespace vey_common::parallel
