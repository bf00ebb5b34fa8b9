// The warm-up's batch follows the last submission's measured time: as many as fit in the budget at
// that time a warm-up, at least one, and at most twice the last batch.
#include "vey-render/src/pipeline/warm_pace.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vey_render::pipeline {
namespace {

using namespace std::chrono_literals;

TEST(WarmPace, StartsWithOneWarmUpASubmission) { EXPECT_EQ(WarmPace().batch(), 1u); }

struct PaceCase {
  std::string name;
  std::size_t count;             // warm-ups in the submission that ended
  std::chrono::nanoseconds elapsed;  // its submission to the poll that saw it end
  std::size_t batch;             // the next submission's
};

TEST(WarmPace, TheNextBatchIsWhatFitsInTheBudgetAtTheLastTimeAWarmUp) {
  const std::vector<PaceCase> cases{
      {"a quick one doubles", 1, 17ms, 2},
      {"growth stops at twice the last batch", 4, 1ms, 8},
      {"nothing measured counts as quick", 3, 0ms, 6},
      {"within the budget, grows by what fits", 4, 40ms, 5},
      {"exactly the budget keeps it", 5, 50ms, 5},
      {"over the budget, shrinks to what fits", 8, 100ms, 4},
      {"a slow one leaves one", 8, 1s, 1},
      {"a slow single one stays one", 1, 300ms, 1},
  };
  for (const PaceCase& c : cases) {
    WarmPace pace(50ms);
    pace.ended(c.count, c.elapsed);
    EXPECT_EQ(pace.batch(), c.batch) << c.name;
  }
}

// Quick submissions grow the batch step by step; one slow one brings it back to one, and it grows
// again from there.
TEST(WarmPace, ASlowSubmissionBringsTheBatchBackToOne) {
  WarmPace pace(50ms);
  std::vector<std::size_t> batches;
  for (int i = 0; i < 4; ++i) {
    pace.ended(pace.batch(), 17ms);
    batches.push_back(pace.batch());
  }
  EXPECT_EQ(batches, (std::vector<std::size_t>{2, 4, 8, 16}));
  pace.ended(pace.batch(), 2s);
  EXPECT_EQ(pace.batch(), 1u);
  pace.ended(pace.batch(), 17ms);
  EXPECT_EQ(pace.batch(), 2u);
}

}  // namespace
}  // namespace vey_render::pipeline
