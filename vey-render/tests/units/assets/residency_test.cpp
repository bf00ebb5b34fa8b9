#include "vey-render/src/assets/residency.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vey_render::assets {
namespace {

// Runs steps as the mesh pass would, every upload granted; records each step's upload and the
// drawn tier after it.
struct Kind {
  Residency r;
  std::vector<std::optional<std::uint32_t>> uploads;
  std::vector<std::uint32_t> drawn;

  void step(std::optional<std::uint32_t> demand, std::uint32_t level) {
    const StepPlan plan = plan_step(r, demand, level);
    uploads.push_back(plan.upload);
    r = plan.next;
    drawn.push_back(drawn_tier(r));
  }
  void steps(int n, std::optional<std::uint32_t> demand, std::uint32_t level) {
    for (int i = 0; i < n; ++i) step(demand, level);
  }
};

using Uploads = std::vector<std::optional<std::uint32_t>>;
constexpr auto kNone = std::nullopt;

TEST(Residency, ADemandForTier0IsResidentAtTheNextStepAtLevel3AndDrawnTheStepAfter) {
  Kind k{Residency::at_coarsest(3)};
  k.step(0, 3);
  EXPECT_EQ(k.uploads, (Uploads{0}));
  EXPECT_EQ(k.r.state, ResidencyState::Refined);
  EXPECT_EQ(k.drawn.back(), 3u);  // the old tier, this frame
  k.step(kNone, 3);
  EXPECT_EQ(k.uploads.back(), kNone);
  EXPECT_EQ(k.r.state, ResidencyState::Steady);
  EXPECT_EQ(k.drawn.back(), 0u);
}

TEST(Residency, TheLevelsFloorKeepsTheTargetCoarse) {
  struct Case {
    std::uint32_t coarsest;
    std::uint32_t level;
    std::uint32_t settles_at;
  };
  // Floor 3 − level; a mesh with fewer tiers than the floor stays at its coarsest and never uploads.
  for (const Case c : {Case{5, 0, 3}, Case{5, 1, 2}, Case{5, 2, 1}, Case{5, 3, 0}, Case{5, 9, 0}, Case{2, 0, 2},
                       Case{0, 3, 0}}) {
    SCOPED_TRACE(c.coarsest * 10 + c.level);
    Kind k{Residency::at_coarsest(c.coarsest)};
    k.steps(20, 0, c.level);
    EXPECT_EQ(k.r.resident, c.settles_at);
    EXPECT_EQ(k.r.state, ResidencyState::Steady);
    if (c.settles_at == c.coarsest) {
      EXPECT_EQ(k.uploads, Uploads(20, kNone));
    }
  }
}

TEST(Residency, WithoutDemandANewKindRefinesOneTierAtTheFirstStep) {
  Kind k{Residency::at_coarsest(3)};
  k.step(kNone, 1);
  EXPECT_EQ(k.uploads, (Uploads{2}));
  EXPECT_EQ(k.r, (Residency{ResidencyState::Refined, 2, 3, 3, 3, 1}));
  EXPECT_EQ(k.drawn.back(), 3u);
}

TEST(Residency, SilenceCoarsensOnlyAtThe121stStepThroughCoarseningThenAnUpload) {
  Kind k{Residency::at_coarsest(3)};
  k.step(0, 3);                // wanted 0, hold 0: tier 0 uploaded
  k.steps(120, kNone, 3);      // hold 1 … 120, wanted still 0
  EXPECT_EQ(k.r.wanted, 0u);
  EXPECT_EQ(k.r.hold, 120u);
  EXPECT_EQ(k.r.resident, 0u);
  k.step(kNone, 3);            // the 121st: wanted the coarsest, target one finer
  EXPECT_EQ(k.r.wanted, 3u);
  EXPECT_EQ(k.r.hold, 0u);
  EXPECT_EQ(k.r.state, ResidencyState::Coarsening);
  EXPECT_EQ(k.uploads.back(), kNone);
  EXPECT_EQ(k.drawn.back(), 2u);  // already the coarser target
  k.step(kNone, 3);
  EXPECT_EQ(k.uploads.back(), 2u);
  EXPECT_EQ(k.r, (Residency{ResidencyState::Steady, 2, 2, 3, 3, 1}));
  EXPECT_EQ(k.drawn.back(), 2u);
}

TEST(Residency, ACoarserDemandEveryStepWaitsForTheHold) {
  Kind k{Residency::at_coarsest(4)};
  k.step(0, 3);
  k.steps(120, 3, 3);  // coarser every frame: held
  EXPECT_EQ(k.r.resident, 0u);
  EXPECT_EQ(k.r.wanted, 0u);
  k.step(3, 3);        // hold reached: wanted 3, target 2
  EXPECT_EQ(k.r.wanted, 3u);
  EXPECT_EQ(k.r.state, ResidencyState::Coarsening);
  EXPECT_EQ(k.r.pending, 2u);
  // A finer-or-equal demand in between restarts the hold.
  Kind j{Residency::at_coarsest(4)};
  j.step(1, 3);
  j.steps(100, 3, 3);
  j.step(1, 3);
  j.steps(100, 3, 3);
  EXPECT_EQ(j.r.wanted, 1u);
  EXPECT_EQ(j.r.resident, 0u);
}

TEST(Residency, ATargetThatTurnsFinerWhileCoarseningGoesBackByComparison) {
  // Coarsening to 2 from 0; before the upload the demand comes back at 0 (taken at once).
  Residency r{ResidencyState::Coarsening, 0, 2, 3, 3, 0};
  const StepPlan back = plan_step(r, 0, 3);
  EXPECT_EQ(back, (StepPlan{{ResidencyState::Steady, 0, 2, 3, 0, 0}, kNone}));
  // A target between the resident tier and the pending one: coarsen to it instead.
  r = {ResidencyState::Coarsening, 0, 3, 3, 3, 0};
  EXPECT_EQ(plan_step(r, 2, 3), (StepPlan{{ResidencyState::Coarsening, 0, 1, 3, 2, 0}, kNone}));
  // A target finer than the resident tier: refine.
  r = {ResidencyState::Coarsening, 2, 3, 3, 3, 0};
  EXPECT_EQ(plan_step(r, 0, 3), (StepPlan{{ResidencyState::Refined, 0, 2, 3, 0, 0}, 0u}));
}

TEST(Residency, AOneTierMeshNeverUploadsAgain) {
  Kind k{Residency::at_coarsest(0)};
  for (const std::optional<std::uint32_t> demand : {std::optional<std::uint32_t>(0), std::optional<std::uint32_t>(5),
                                                    std::optional<std::uint32_t>()}) {
    for (const std::uint32_t level : {0u, 3u}) k.steps(150, demand, level);
  }
  EXPECT_EQ(k.uploads, Uploads(900, kNone));
  EXPECT_EQ(k.r.resident, 0u);
}

}  // namespace
}  // namespace vey_render::assets
