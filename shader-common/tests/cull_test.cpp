// The cull's per-step maths on the CPU against worked cases: where a tier ends and a cross-fade
// lies, the complementary dither of the fade partner, near words, the turret's aim step and a
// missile's burn.
#include "shader-common/src/cull.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vey_shader_common {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

KindRow kind_of(uint mesh, uint tiers) {
  KindRow k{};
  k.mesh_tiers = mesh;
  k.tier_count = tiers;
  return k;
}

TEST(CullTierTest, MeshTiersOfAKindWithImpostorAndDotStayAboveTheFloorAndEveryTierAboveTheMinimumSize) {
  struct Case {
    uint mesh, tiers, k;
    float raw, bias, min_size, expected;
  };
  const Case cases[] = {
      {2, 4, 0, 0.3f, 1.0f, 0.02f, 0.3f},    // above both floors
      {2, 4, 1, 0.01f, 1.0f, 0.02f, 0.05f},  // a mesh tier held at 0.05 × bias
      {2, 4, 1, 0.01f, 2.0f, 0.02f, 0.1f},
      {2, 4, 2, 0.0f, 1.0f, 0.02f, 0.02f},   // the impostor: only the minimum size
      {2, 3, 1, 0.01f, 1.0f, 0.02f, 0.02f},  // no impostor: no mesh floor
      {0, 1, 0, 0.0f, 2.0f, 0.03f, 0.06f},   // the fallback's dot
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(cull_threshold(c.raw, kind_of(c.mesh, c.tiers), c.k, c.bias, c.min_size), c.expected) << c.k;
  }
}

TEST(CullTierTest, ExactlyNineTenthsMovesOnAndTheBandFadesStrictlyBetweenTheEnds) {
  const float t = 0.5f;
  const float edge = 0.9f * t;
  EXPECT_TRUE(keeps_coarser(edge, t));
  EXPECT_FALSE(keeps_coarser(std::nextafter(edge, 1.0f), t));
  EXPECT_EQ(fade_level(edge, t), kNoFadeLevel) << "the band is open at its ends";
  EXPECT_EQ(fade_level(1.1f * t, t), kNoFadeLevel);
  for (float s = 0.46f; s < 0.54f; s += 0.01f) {
    const uint level = fade_level(s, t);
    EXPECT_GT(level, 0u) << s;
    EXPECT_LT(level, 127u) << s;
  }
  EXPECT_EQ(fade_level(0.5f, t), 64u) << "halfway: floor(0.5 × 127 + 0.5)";
  EXPECT_EQ(fade_level(0.5f, std::nanf("")), kNoFadeLevel);
}

TEST(CullTierTest, TheFadePartnerDithersComplementarilyAndKeepsTheHigherBits) {
  for (uint level : {0u, 1u, 40u, 64u, 126u, 127u}) {
    const uint partner = partner_fade(level);
    EXPECT_EQ((partner & 127u) + level, 127u);
    EXPECT_EQ(partner & 128u, 128u);
    EXPECT_EQ(partner_fade(partner), level) << "twice is the identity";
  }
  EXPECT_EQ(partner_fade(missile_fade(30, 200)) >> 8, missile_fade(30, 200) >> 8) << "the burn and flag stay";
}

TEST(CullTierTest, NearWordsMarkTheTwoNearObjectsWithTheirLow14Bits) {
  EXPECT_EQ(near_word(7, 7, 9, 0xFFFFu, 3), 16384u | 16383u);
  EXPECT_EQ(near_word(9, 7, 9, 1, 3), 16384u | 3u);
  EXPECT_EQ(near_word(8, 7, 9, 1, 3), 0u);
  EXPECT_EQ(near_word(0xFFFFFFFFu, 0xFFFFFFFFu - 1, 5, 1, 3), 0u);
}

TEST(CullAimTest, AShortTurnIsTakenWholeAndALongOneIsCutToTheStep) {
  const AimAngles from{0.0f, 0.0f};
  // 4 rad/s for 0.05 s: 0.2 rad a step.
  const AimAngles near_turn = aim_toward(from, {0.12f, 0.16f}, 1.0f, 0.2f);
  EXPECT_FLOAT_EQ(near_turn.yaw, 0.12f);
  EXPECT_FLOAT_EQ(near_turn.pitch, 0.16f);
  const AimAngles far_turn = aim_toward(from, {0.6f, 0.8f}, 1.0f, 0.2f);
  EXPECT_FLOAT_EQ(far_turn.yaw, 0.12f) << "0.2 along the direction (0.6, 0.8)";
  EXPECT_FLOAT_EQ(far_turn.pitch, 0.16f);
}

TEST(CullAimTest, YawWrapsOnlyForATurretThatTurnsAllRound) {
  const AimAngles from{3.0f, 0.0f};
  const AimAngles to{-3.0f, 0.0f};
  // All round: the short way over ±π (0.283 rad), cut to the step.
  const AimAngles round = aim_toward(from, to, kPi, 0.1f);
  EXPECT_NEAR(round.yaw, 3.1f, 1e-5f);
  // A limited arc may not pass behind: the long way back.
  const AimAngles limited = aim_toward(from, to, 3.0f, 0.1f);
  EXPECT_NEAR(limited.yaw, 2.9f, 1e-5f);
}

TEST(CullAimTest, TargetsAreLimitedToTheArcsAndTheRotationPointsTheXAxisThere) {
  const MountArc arc{1.0f, -0.2f, 0.5f, 0};
  const AimAngles up = aim_target(vec3(1.0f, 1.0f, 0.0f), arc);
  EXPECT_FLOAT_EQ(up.yaw, 0.0f);
  EXPECT_FLOAT_EQ(up.pitch, 0.5f) << "45° up, limited to 0.5";
  const AimAngles behind = aim_target(vec3(-1.0f, 0.0f, -0.1f), arc);  // yaw π − 0.1
  EXPECT_FLOAT_EQ(behind.yaw, 1.0f);
  const AimAngles any = aim_target(vec3(std::nanf(""), 0.0f, 1.0f), arc);
  EXPECT_FLOAT_EQ(any.yaw, -1.0f) << "not a number takes the lower limit";
  const vec3 x = rotate(aim_rotation({0.7f, 0.3f}), vec3(1, 0, 0));
  EXPECT_NEAR(x.x, std::cos(0.3f) * std::cos(0.7f), 1e-6f);
  EXPECT_NEAR(x.y, std::sin(0.3f), 1e-6f);
  EXPECT_NEAR(x.z, -std::cos(0.3f) * std::sin(0.7f), 1e-6f);
  const AimAngles back = aim_angles_of(x);
  EXPECT_NEAR(back.yaw, 0.7f, 1e-6f);
  EXPECT_NEAR(back.pitch, 0.3f, 1e-6f);
  EXPECT_EQ(previous_step(1), 0xFFFFFFFFu) << "the counter wraps from 2^32 − 1 to 1";
  EXPECT_EQ(previous_step(5), 4u);
}

TEST(CullMissileTest, BurnByPhaseAndFlightFiguresIntoBitsEightToFifteen) {
  struct Case {
    uint phase;
    float f1, f2, f12;
    float burn;
  };
  const Case cases[] = {
      {0, 4.0f, 9.0f, 1.0f, 0.25f}, {2, 4.0f, 3.0f, 9.0f, 0.75f}, {2, 0.0f, 3.0f, 9.0f, 0.0f},
      {1, 0.0f, 0.0f, 0.0f, 1.0f},  {3, 1.0f, 1.0f, 1.0f, 1.0f},  {4, 4.0f, 9.0f, 9.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(missile_burn(c.phase, c.f1, c.f2, c.f12), c.burn) << c.phase;
  EXPECT_EQ(burn_byte(0.25f), 64u);
  EXPECT_EQ(burn_byte(7.0f), 255u);
  EXPECT_EQ(burn_byte(std::nanf("")), 0u);
  EXPECT_EQ(missile_fade(127, 64), 65536u | (64u << 8) | 127u);
}

TEST(CullMissileTest, TheBodyTurnsAlongTheVelocityAndTheRowMovesBetweenSteps) {
  const vec4 along = missile_rotation({0.0f, 0.0f, -30.0f});
  const vec3 x = rotate(along, vec3(1, 0, 0));
  EXPECT_NEAR(x.z, -1.0f, 1e-6f);
  EXPECT_EQ(missile_rotation({5.0f, 0.0f, 0.0f}), vec4(0, 0, 0, 1));
  EXPECT_EQ(missile_rotation({-5.0f, 0.0f, 0.0f}), vec4(0, 1, 0, 0)) << "a half turn about y";
  EXPECT_EQ(missile_rotation({0.0f, 0.0f, 0.0f}), vec4(0, 0, 0, 1));
  // A row of tick 100 drawn at 99.5: half its step; at 100 − 3: all of it; at 100.5, after its
  // tick: on along its velocity for 0.5 ticks.
  const Float3 v{20.0f, 0.0f, 0.0f};
  const Float3 step{1.0f, 2.0f, 0.0f};
  EXPECT_EQ(missile_offset(100, v, step, 99, 0.5f), vec3(0.5f, 1.0f, 0.0f));
  EXPECT_EQ(missile_offset(103, v, step, 100, 0.0f), vec3(1.0f, 2.0f, 0.0f));
  EXPECT_EQ(missile_offset(100, v, step, 100, 0.5f), vec3(0.5f, 0.0f, 0.0f));
}

}  // namespace
}  // namespace vey_shader_common
