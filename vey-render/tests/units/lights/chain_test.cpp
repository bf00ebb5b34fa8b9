/*
 * Pins the list of compute steps that the light chain makes from five input counts, with each
 * step's kernel and item count. The expected lists are compared in order, since emission is
 * repeated before each of cut, refine and ties, and the ranking steps follow the last of these.
 * Further cases cover the number of workgroups for a step and the bind group each kernel uses.
 */
#include "vey-render/src/lights/chain.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vey_render::lights {
namespace {

// A first count of 0 switches the lights off even though the other four counts are not zero.
TEST(LightsChain, WithLightsOffOnlyClearRuns) {
  EXPECT_EQ(chain({0, 500, 40, 600, 12}), (std::vector<ChainStep>{{Kernel::clear, 147456, 1}}));
}

TEST(LightsChain, RunsTheTwentyFourStepsWithThirtyTwoRoundSlotsAFiringRow) {
  const std::vector<ChainStep> emits{{Kernel::emit_engines, 500, 1},
                                     {Kernel::emit_missiles, 40, 1},
                                     {Kernel::emit_rounds, 12 * 32, 1},
                                     {Kernel::emit_beams, 4096, 1},
                                     {Kernel::emit_blasts, 8192, 1}};
  std::vector<ChainStep> expected{{Kernel::clear, 147456, 1}, {Kernel::occupy, 500, 1}};
  // The five emission steps run three times, each pass followed by one of these kernels. With two
  // steps before and four after, that makes 2 + 3 × 6 + 4 = 24.
  for (const Kernel between : {Kernel::cut, Kernel::refine, Kernel::ties}) {
    expected.insert(expected.end(), emits.begin(), emits.end());
    expected.push_back({between, between == Kernel::ties ? 2048u : 1u, 1});
  }
  // Rank and place take the first count, 300, and assign takes 64 items for each of them, 19200 in
  // all.
  expected.insert(expected.end(), {{Kernel::rank, 300, 1}, {Kernel::place, 300, 1}, {Kernel::assign, 300 * 64, 1},
                                   {Kernel::cap, 2304, 1}});
  const auto steps = chain({300, 500, 40, 600, 12});
  EXPECT_EQ(steps.size(), 24u);
  EXPECT_EQ(steps, expected);
}

// A source with a count of 0 gets no step, and occupy goes with the engines. Beams and blasts have
// fixed counts, so they stay in all three passes.
TEST(LightsChain, SkipsEmptySourcesAndKeepsTheCapAt2048) {
  const auto steps = chain({5000, 0, 0, 0, 0});
  std::vector<Kernel> kernels;
  for (const ChainStep& s : steps) kernels.push_back(s.kernel);
  EXPECT_EQ(kernels, (std::vector<Kernel>{Kernel::clear, Kernel::emit_beams, Kernel::emit_blasts, Kernel::cut,
                                          Kernel::emit_beams, Kernel::emit_blasts, Kernel::refine, Kernel::emit_beams,
                                          Kernel::emit_blasts, Kernel::ties, Kernel::rank, Kernel::place,
                                          Kernel::assign, Kernel::cap}));
  EXPECT_EQ(steps[10].count, 2048u) << "rank over at most 2048 candidates";
  // Workgroups are the count divided by 64 and rounded up: 2048 gives 32, 65 gives 2 and 1 gives
  // 1.
  EXPECT_EQ(workgroups(steps[10]), 32u);
  EXPECT_EQ(workgroups({Kernel::cut, 1, 1}), 1u);
  EXPECT_EQ(workgroups({Kernel::occupy, 65, 1}), 2u);
}

TEST(LightsChain, EachKernelBindsTheGroupItsLayoutsName) {
  EXPECT_EQ(group_of(Kernel::occupy), StepGroup::occupy);
  for (const Kernel k : {Kernel::emit_engines, Kernel::emit_missiles, Kernel::emit_rounds, Kernel::emit_beams,
                         Kernel::emit_blasts, Kernel::cut, Kernel::refine})
    EXPECT_EQ(group_of(k), StepGroup::emission);
  // Ties follows an emission pass as cut and refine do, yet it binds the lists group.
  for (const Kernel k : {Kernel::clear, Kernel::ties, Kernel::rank, Kernel::place, Kernel::assign, Kernel::cap})
    EXPECT_EQ(group_of(k), StepGroup::lists);
}

}  // namespace
}  // namespace vey_render::lights
