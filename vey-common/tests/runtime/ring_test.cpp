#include "vey-common/src/runtime/ring.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>

namespace vey_common::runtime {
namespace {

// Random pushes and pops against a deque, with move-only values, so every growth meets the ring
// wrapped at some offset.
TEST(Ring, KeepsTheOrderOfADequeAcrossGrowthAndWrapping) {
  std::mt19937 random(7);
  Ring<std::unique_ptr<int>> ring;
  std::deque<int> model;
  int next = 0;
  for (int step = 0; step < 20000; ++step) {
    // Pushes win slightly, so the ring keeps growing through the run, then drains at the end.
    const bool push = step < 19000 ? random() % 100 < 55 : false;
    if (push) {
      ring.push_back(std::make_unique<int>(next));
      model.push_back(next++);
    } else if (!model.empty()) {
      ASSERT_FALSE(ring.empty());
      ASSERT_EQ(*ring.front(), model.front()) << step;
      ring.pop_front();
      model.pop_front();
    }
    ASSERT_EQ(ring.size(), model.size()) << step;
  }
  while (!model.empty()) {
    ASSERT_EQ(*ring.front(), model.front());
    ring.pop_front();
    model.pop_front();
  }
  EXPECT_TRUE(ring.empty());
}

TEST(Ring, StopsGrowingAtItsWorkingSize) {
  Ring<int> ring;
  for (int i = 0; i < 100; ++i) ring.push_back(i);
  const std::size_t grown = ring.capacity();
  EXPECT_GE(grown, 100u);
  for (int round = 0; round < 1000; ++round) {
    ring.pop_front();
    ring.push_back(round);
  }
  EXPECT_EQ(ring.capacity(), grown);
  EXPECT_EQ(ring.front(), 900);  // 0..99 and rounds 0..899 were taken in order
  EXPECT_EQ(ring.size(), 100u);
}

}  // namespace
}  // namespace vey_common::runtime
