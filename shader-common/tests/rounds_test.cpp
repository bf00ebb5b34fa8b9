/*
 * Checks how a round's flight, light and streak behave around another ship's shield, in one fixed
 * scene. The helpers build a firing, a shield pose and a latch; round_shield turns the firing and
 * the ship's state into a target, which round_end and round_light then take to cut the flight
 * short. The streak test passes no target, so there the fade, the flight's end and the latch alone
 * decide the result.
 */
#include "shader-common/src/rounds.hpp"

#include <gtest/gtest.h>

namespace vey_shader_common {
namespace {

// A ship 400 m ahead with a 20 m spherical shield, and a firing from another ship aimed past it
// along +x: rounds leave 100 m to the left of the shield's centre at 3000 m/s, so they reach its
// surface after 80 m, 1/45 s.
constexpr uint kRoundShooter = 1, kRoundShield = 2;
const vec3 kShieldCentre(0.0f, 0.0f, -400.0f);
const vec3 kShieldSemi(20.0f, 20.0f, 20.0f);

// The fourth position component carries the scale, and a scale of 0 makes a pose that round_shield
// refuses. The rotation is the identity quaternion, w = 1.
Pose shield_pose_at(float scale = 1.0f) {
  Pose p{};
  p.position[0] = kShieldCentre.x, p.position[1] = kShieldCentre.y, p.position[2] = kShieldCentre.z, p.position[3] = scale;
  p.rotation[3] = 1.0f;
  return p;
}

FiringRow shielded_firing() {
  FiringRow f{};
  f.shooter_word = kRoundShooter;
  f.shield_word = kRoundShield;
  f.start_tick = 1000;
  // Unsigned arithmetic wraps here: the result is 2147484648, exactly half the 32-bit range away
  // from start_tick.
  f.end_tick = 1000u - 0x80000000u;
  f.interval_s = 0.1f;
  f.flight_s = 1.2f;
  f.generation = 9;
  // Pairs with bit 16 of the ship's flags: with this value, round_shield accepts a ship that has
  // the bit set and refuses one that has it clear.
  f.shield_flag = 1;
  return f;
}

RoundLatch round_latch_at(vec3 start, vec3 velocity, uint number, uint generation) {
  RoundLatch l{};
  // Positions are in steps of 1/128 m, so −100 m becomes −12800. The cast truncates towards zero,
  // which loses nothing for the whole-metre starts used here.
  l.start = GridPos(int(start.x * 128.0f), int(start.y * 128.0f), int(start.z * 128.0f));
  // Stored one higher than the round's number, so round 0 is 1 and differs from a zeroed latch.
  l.number_word = number + 1;
  l.velocity = float3_of(velocity);
  l.generation = generation;
  return l;
}

RoundParams drawn_round_params() { return RoundParams{1, 0.03f, 1.0f, 1.0f, 10.0f, 3.0f, 1.0f, 0.3f}; }

TEST(RoundShield, OnlyAnotherLiveShipOnTheFiringsSideWithAShieldStopsRounds) {
  const uint team = 1u << 16;
  struct Case {
    const char* what;
    uint shooter, shield;
    bool exists;
    uint live, flags;
    float scale;
    vec3 semi;
    bool stops;
  };
  // Each refused row spoils one condition of the first. The extra 5 in the first row's flags shows
  // that other bits don't matter, and the last row that a single zero semi-axis is enough to mean
  // no shield.
  const Case cases[] = {
      {"another ship on the firing's side", kRoundShooter, kRoundShield, true, 1, team | 5, 1.0f, kShieldSemi, true},
      {"the shooter itself", kRoundShield, kRoundShield, true, 1, team, 1.0f, kShieldSemi, false},
      {"the other side", kRoundShooter, kRoundShield, true, 1, 0, 1.0f, kShieldSemi, false},
      {"a row that is not live", kRoundShooter, kRoundShield, true, 0, team, 1.0f, kShieldSemi, false},
      {"a state word other than 1", kRoundShooter, kRoundShield, true, 2, team, 1.0f, kShieldSemi, false},
      {"no shield ship", kRoundShooter, 0, true, 1, team, 1.0f, kShieldSemi, false},
      {"a row or pose not read", kRoundShooter, kRoundShield, false, 1, team, 1.0f, kShieldSemi, false},
      {"a pose that does not count", kRoundShooter, kRoundShield, true, 1, team, 0.0f, kShieldSemi, false},
      {"a kind without a shield", kRoundShooter, kRoundShield, true, 1, team, 1.0f, vec3(20.0f, 0.0f, 20.0f), false},
  };
  for (const Case& c : cases) {
    FiringRow f = shielded_firing();
    f.shooter_word = c.shooter;
    f.shield_word = c.shield;
    EXPECT_EQ(round_shield(f, c.exists, c.live, c.flags, shield_pose_at(c.scale), c.semi).valid, c.stops) << c.what;
  }
}

TEST(RoundEnd, AShieldCutsTheFlightWhereThePathEntersIt) {
  const LightTarget shield = round_shield(shielded_firing(), true, 1, 1u << 16, shield_pose_at(), kShieldSemi);
  ASSERT_TRUE(shield.valid);
  const vec3 v(3000.0f, 0.0f, 0.0f);
  // The near surface is at x = −20, 80 m from the start. The misses below compare exactly, because
  // the flight time must come back unchanged.
  EXPECT_NEAR(round_end(vec3(-100.0f, 0.0f, -400.0f), v, 1.2f, shield), 80.0f / 3000.0f, 1e-6f) << "hits";
  EXPECT_EQ(round_end(vec3(-100.0f, 30.0f, -400.0f), v, 1.2f, shield), 1.2f) << "passes above";
  EXPECT_EQ(round_end(vec3(-100.0f, 0.0f, -400.0f), v * -1.0f, 1.2f, shield), 1.2f) << "flies away";
  // 1.2 s at 3000 m/s covers 3600 m, which ends at x = −1400.
  EXPECT_EQ(round_end(vec3(-5000.0f, 0.0f, -400.0f), v, 1.2f, shield), 1.2f) << "ends before the shield";
  EXPECT_EQ(round_end(vec3(5.0f, 0.0f, -400.0f), v, 1.2f, shield), 0.0f) << "starts inside";
  EXPECT_EQ(round_end(vec3(-100.0f, 0.0f, -400.0f), v, 1.2f, no_target()), 1.2f) << "no shield";
}

// The light follows the drawn round: gone once the round reached another ship's shield, on while
// the shooter's own shield or the other side's is in the way; a round that starts inside the
// shield neither draws nor lights.
TEST(RoundLight, StopsAtAnotherShipsShieldAsTheDrawnRoundDoes) {
  LightParams p{};
  p.light_block[2] = vec4(0.0f, 1.0f, 5.0f, 0.0f);  // words 9 and 10: strength and radius
  const RoundParams r = drawn_round_params();
  const auto light_at = [&](const FiringRow& f, vec3 start, float age_s, bool shield_side) {
    EffectParams e{};
    // Splits the age into whole ticks and a remainder at 20 ticks a second, counted from the
    // firing's start_tick of 1000: 0.02 s is tick 1000 and 0.4, 0.05 s is tick 1001 and 0.
    e.tick = 1000 + uint(age_s * 20.0f);
    e.fraction = age_s * 20.0f - float(e.tick - 1000);
    const LightTarget shield = round_shield(f, true, 1, shield_side ? 1u << 16 : 0u, shield_pose_at(), kShieldSemi);
    return round_light(0, 0, 0, f, round_latch_at(start, vec3(3000.0f, 0.0f, 0.0f), 0, f.generation), shield,
                       GridPos(0, 0, 0), e, r, p);
  };
  const vec3 muzzle(-100.0f, 0.0f, -400.0f);
  const Light before = light_at(shielded_firing(), muzzle, 0.02f, true);
  EXPECT_GT(before.radius, 0.0f) << "60 m flown: short of the shield";
  // 60 m from −100 is −40; with the grid origin passed in, the light's ends compare directly with
  // the start in metres.
  EXPECT_NEAR(before.second.x, -40.0f, 1e-3f);
  EXPECT_NEAR(before.first.x, -100.0f, 1e-3f) << "younger than the streak: the tail is at the muzzle";
  EXPECT_EQ(light_at(shielded_firing(), muzzle, 0.05f, true).radius, 0.0f) << "150 m flown: stopped at 80 m";
  FiringRow own = shielded_firing();
  own.shooter_word = kRoundShield;
  const Light through = light_at(own, muzzle, 0.05f, true);
  EXPECT_GT(through.radius, 0.0f);
  // 150 m from −100 is 50, beyond the shield's far surface at x = 20.
  EXPECT_NEAR(through.second.x, 50.0f, 1e-3f);
  EXPECT_GT(light_at(shielded_firing(), muzzle, 0.05f, false).radius, 0.0f) << "the other side's shield";
  EXPECT_EQ(light_at(shielded_firing(), vec3(5.0f, 0.0f, -400.0f), 0.0f, true).radius, 0.0f) << "starts inside";
}

TEST(RoundStreak, FadesOverTheLastPartOfTheWholeFlightAndNeedsItsOwnLatch) {
  const FiringRow f = shielded_firing();
  const RoundParams r = drawn_round_params();
  const RoundLatch latch = round_latch_at(vec3(0.0f, 0.0f, -100.0f), vec3(0.0f, 0.0f, -3000.0f), 0, f.generation);
  struct Case {
    uint tick;
    float fraction;
    bool drawn;
    // The expected value follows a smoothstep: at 0.96 s, 0.24 / 0.36 = 2/3 of the fade remains,
    // and 3 (2/3)² − 2 (2/3)³ = 20/27 = 0.7407407. Tick 1016 is 0.8 s, just before the fade begins
    // at 0.84 s, and tick 1024 is exactly 1.2 s, where the round is already gone.
    float brightness;
  };
  // The fade begins 0.36 s before the 1.2 s flight ends: at 0.96 s a third of it has gone.
  const Case cases[] = {{1000, 0.5f, true, 1.0f}, {1016, 0.0f, true, 1.0f}, {1019, 0.2f, true, 0.7407407f},
                        {1024, 0.0f, false, 0.0f}, {1030, 0.0f, false, 0.0f}};
  for (const Case& c : cases) {
    RoundStreak s;
    EXPECT_EQ(round_streak(f, 0, latch, no_target(), GridPos(0, 0, 0), c.tick, c.fraction, r, s), c.drawn) << c.tick;
    if (c.drawn) {
      EXPECT_NEAR(s.brightness, c.brightness, 1e-5f) << c.tick;
    }
  }
  RoundStreak s;
  // The latch holds number_word 1, which is round 0, so asking for round 1 must fail although 0.2
  // s is past the 0.1 s interval.
  EXPECT_FALSE(round_streak(f, 1, latch, no_target(), GridPos(0, 0, 0), 1004, 0.0f, r, s)) << "round 1 not latched";
  RoundLatch stale = latch;
  // The round number still matches; the generation, 10 against the firing's 9, is the sole
  // difference.
  stale.generation = f.generation + 1;
  EXPECT_FALSE(round_streak(f, 0, stale, no_target(), GridPos(0, 0, 0), 1004, 0.0f, r, s)) << "another firing's";
}

}  // namespace
}  // namespace vey_shader_common
