// The effect rules the kernels and draws run, against figures worked by hand from the look
// defaults: blast sizes over their lives, the thruster pulse, the tier shares and the throttle.
#include "shader-common/src/effects.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vey_shader_common {
namespace {

void set_look(EffectParams& e, int word, float value) { e.tuning[word / 4][word % 4] = value; }

// The looks these rules read, at their default values.
EffectParams looks() {
  EffectParams e{};
  set_look(e, kLookFullThrottle, 12.0f);
  for (const auto& [word, value] :
       {std::pair{kLookBallLife, 1.37f}, {kLookBallStartRadius, 30.0f}, {kLookBallBrightness, 40.0f},
        {kLookBallFadeExponent, 2.0f}, {kLookBallGrowth, 230.0f}, {kLookBallGrowthExponent, 0.5f},
        {kLookBallScale, 0.3f}, {kLookFlashLife, 0.08f}, {kLookFlashStartRadius, 20.0f}, {kLookFlashGrowth, 140.0f},
        {kLookFlashBrightness, 8.0f}, {kLookFlashScale, 0.2f}, {kLookThrusterPulsePeriod, 0.3f},
        {kLookThrusterShortestPulse, 0.06f}, {kLookThrusterPulseEdge, 0.03f}})
    set_look(e, word, value);
  for (int i = 0; i < 3; ++i) {
    set_look(e, kLookBallColour + i, i == 0 ? 1.0f : i == 1 ? 0.55f : 0.22f);
    set_look(e, kLookFlashColour + i, i == 0 ? 1.0f : i == 1 ? 0.75f : 0.35f);
  }
  return e;
}

TEST(BlastShape, ABallGrowsFrom9To78MetresAndAFlashFrom4To32) {
  const EffectParams e = looks();
  struct Case {
    std::uint32_t kind;
    float age;
    bool drawn;
    float radius;
  };
  const Case cases[] = {
      {0, 0.0f, true, 9.0f},   {0, 1.37f, true, 78.0f}, {0, 1.38f, false, 0.0f}, {0, -0.01f, false, 0.0f},
      {1, 0.0f, true, 4.0f},   {1, 0.08f, true, 32.0f}, {1, 0.081f, false, 0.0f}, {2, 0.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    const BlastShape b = blast_shape(c.kind, c.age, e);
    EXPECT_EQ(b.drawn, c.drawn) << c.kind << " at " << c.age;
    if (c.drawn) {
      EXPECT_NEAR(b.radius, c.radius, 1e-4f) << c.kind << " at " << c.age;
    }
  }
  EXPECT_NEAR(blast_shape(0, 0.0f, e).colour.x, 40.0f, 1e-5f) << "a fresh ball at full brightness";
  EXPECT_NEAR(blast_shape(1, 0.04f, e).colour.y, 0.75f * 8.0f * 0.5f, 1e-5f) << "a flash fades linearly";
  EffectParams no_flashes = e;
  set_look(no_flashes, kLookFlashScale, 0.0f);
  EXPECT_FALSE(blast_shape(1, 0.0f, no_flashes).drawn);
}

// How much of the time a thruster of `strength` on `row` is lit, and fully lit, over 300 periods.
struct Lit {
  float on;
  float full;
};
Lit lit_share(float strength, std::uint32_t row, const EffectParams& e) {
  int on = 0;
  int full = 0;
  const int steps = 6000;  // 300 periods of 0.3 s at 0.005 s
  for (int i = 0; i < steps; ++i) {
    const float gate = thruster_gate(strength, row, 5000 + std::uint32_t(i / 10), float(i % 10) * 0.1f, e);
    on += gate > 0.0f ? 1 : 0;
    full += gate == 1.0f ? 1 : 0;
  }
  return {float(on) / steps, float(full) / steps};
}

// At strength 0.25 a thruster burns a quarter of each 0.3 s period with 0.03 s soft edges, each
// ship row at its own phase; at strength 1 it burns steadily; the shortest pulse is 0.06 s.
TEST(ThrusterGate, AQuarterStrengthPulsesAndFullStrengthIsSteady) {
  const EffectParams e = looks();
  for (const std::uint32_t row : {0u, 7u, 1234u}) {
    const Lit quarter = lit_share(0.25f, row, e);
    // Sampled at 60 points a period: within a sample or so of the duty.
    EXPECT_NEAR(quarter.on, 0.25f, 0.02f) << row;
    // Each edge ramps over 0.03 s of the 0.075 s pulse, so about 0.075 − 2 × 0.03 of it is full.
    EXPECT_NEAR(quarter.full, 0.05f, 0.01f) << row;
    EXPECT_EQ(lit_share(1.0f, row, e).full, 1.0f) << row;
    EXPECT_NEAR(lit_share(0.1f, row, e).on, 0.2f, 0.02f) << "the shortest pulse, 0.06 of 0.3 s";
  }
  std::set<std::uint32_t> phases;
  for (std::uint32_t row = 0; row < 64; ++row) phases.insert(thruster_pulse_hash(row));
  EXPECT_EQ(phases.size(), 64u) << "each row its own phase";
  for (const std::uint32_t h : phases) EXPECT_LT(h, 1u << 24);
  EffectParams steady = e;
  set_look(steady, kLookThrusterPulsePeriod, 0.0f);
  EXPECT_EQ(lit_share(0.25f, 3, steady).full, 1.0f) << "no period, no pulsing";
}

// A kind of three mesh tiers, an impostor tier (3) and a dot tier (4).
TEST(TierShares, DistantTiersAreTheImpostorAndTheDot) {
  KindRow kind{};
  kind.tier_count = 5;
  kind.mesh_tiers = 3;
  const TierShares mesh = tier_shares(1, 1, 0, 127, kind);
  EXPECT_EQ(mesh.distant, 0.0f) << "drawn only at a mesh tier: no plume";
  EXPECT_EQ(mesh.drawn, 1.0f);
  const TierShares fading = tier_shares(1, 3, 3, 95, kind);  // the impostor at 95/127 from mesh tier 2
  EXPECT_NEAR(fading.distant, 95.0f / 127.0f, 1e-6f) << "follows the impostor's share";
  EXPECT_NEAR(fading.drawn, 1.0f, 1e-6f);
  const TierShares dot = tier_shares(1, 4, 4, 127, kind);
  EXPECT_EQ(dot.distant, 1.0f);
  const TierShares hidden = tier_shares(0, 4, 0, 127, kind);
  EXPECT_EQ(hidden.distant, 0.0f);
  EXPECT_EQ(hidden.drawn, 0.0f);
}

// 6 m/s² of forward thrust is half throttle; thrust backwards none; 24 m/s² saturates.
TEST(ShipThrottle, ForwardThrustAgainstFullThrottle) {
  const EffectParams e = looks();
  ShipRow row{};
  row.orientation.largest = 3;
  row.live = 1;
  for (const auto& [steps, throttle] : {std::pair{6 * 256, 0.5f}, {-6 * 256, 0.0f}, {24 * 256, 1.0f}}) {
    row.acceleration.x = steps;
    EXPECT_EQ(ship_throttle(row, e, 10, 0.0f), throttle) << steps;
  }
  EXPECT_EQ(planar_depth(0.5f, 0.0f), 3.4028235e38f);
  EXPECT_EQ(planar_depth(0.5f, 0.25f), 2.0f);
}

}  // namespace
}  // namespace vey_shader_common
