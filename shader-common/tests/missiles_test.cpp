/*
 * Checks the rows that carry missiles and motion between CPU and GPU, and the timing and aiming of
 * rounds. Row tests turn structures into 32-bit words, so both the position of each value and its
 * exact bits are compared, and then convert back to show that nothing is lost. Round tests use
 * ticks of 0.05 s. The lead time is held against lead_reference, a separate double-precision
 * solution, over many repeatable random cases.
 */
#include "shader-common/src/missiles.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>

namespace vey_shader_common {
namespace {

// Views a row as its words without changing a bit. A type whose size is not a multiple of four
// does not compile, as bit_cast needs equal sizes.
template <class T>
std::array<std::uint32_t, sizeof(T) / 4> row_words(const T& row) {
  return std::bit_cast<std::array<std::uint32_t, sizeof(T) / 4>>(row);
}

TEST(MissileRows, AStateAndItsLaunchersStateComeBackFromTheRowWhereTheGpuReadsThem) {
  // Nearly every field has a value of its own, so two swapped words would show up.
  const MissileState m{kPhaseBoost, GridPos{1, -2, 3}, Float3{4.0f, 5.0f, 6.0f}, 7.5f, 900u, 1500u};
  const LaunchState ls{Float4{0.0f, 0.6f, 0.0f, 0.8f}, GridPos{10, 20, 30}, Float3{1.0f, 2.0f, 3.0f},
                       Float3{0.1f, 0.2f, 0.3f}, Float3{30.0f, 8.0f, 8.0f}, Float3{0.0f, 1.0f, 0.0f}};
  MissileRow row = missile_row(m, 905u, 12u);
  const auto bare = row_words(row);
  EXPECT_EQ(bare[3], 905u);
  EXPECT_EQ(bare[7], kPhaseBoost);
  EXPECT_EQ(bare[11], std::bit_cast<std::uint32_t>(7.5f)) << "fuel is the first guidance word";
  EXPECT_EQ(bare[12], 900u) << "the launch tick is the first timing word";
  EXPECT_EQ(bare[13], 1500u);
  EXPECT_EQ(bare[14], 12u);
  for (std::size_t w = 15; w < 40; ++w) {
    // Before set_motion_block the orientation in words 24 to 27 is the identity quaternion, not
    // zero, so word 27 is 1.0f.
    EXPECT_EQ(bare[w], w == 27 ? std::bit_cast<std::uint32_t>(1.0f) : 0u) << "word " << w << " without a motion block";
  }

  set_motion_block(row, ls);
  const auto full = row_words(row);
  // This word was 0 before the call, so it tells a row with a motion block from one without.
  EXPECT_EQ(full[15], 1u);
  EXPECT_EQ(full[16], 10u);
  EXPECT_EQ(full[24], std::bit_cast<std::uint32_t>(0.0f));
  EXPECT_EQ(full[25], std::bit_cast<std::uint32_t>(0.6f));
  for (const std::size_t w : {19u, 23u, 31u, 35u, 39u}) EXPECT_EQ(full[w], 0u) << "the zero after each vector, word " << w;
  // The round trip is compared as bits, which is stricter than comparing floats: 0 and −0 would
  // differ.
  EXPECT_EQ(row_words(missile_state_of(row)), row_words(m));
  EXPECT_EQ(row_words(launch_state_of(row)), row_words(ls));
}

TEST(MissileRows, AMotionSegmentTakesTheFormOfALiveShipRowWithoutKindOrSmoothing) {
  MotionSegment s{};
  s.orientation = Orientation{{100, -200, 300}, 2u};
  s.position = GridPos{5, 6, 7};
  s.velocity = {8, 9, 10};
  s.acceleration = {-1, -2, -3};
  s.angular_velocity = {11, 12, 13};
  s.angular_acceleration = {14, 15, 16};
  const ShipRow row = next_row(std::nullopt, 77u, s, 0u, 0u, 0.0f, 80u);
  std::array<std::uint32_t, 24> first{};
  // Only the leading 24 words of the ship row are taken; these are the ones the motion form shares
  // with it.
  std::memcpy(first.data(), &row, sizeof first);
  EXPECT_EQ(row_words(motion_form(77u, s)), first);
  EXPECT_EQ(row_words(motion_form_of(row)), first);
  const auto still = row_words(still_motion_form());
  // A zeroed row is not a valid stand-still form: word 15 must be 3.
  for (std::size_t w = 0; w < 24; ++w) EXPECT_EQ(still[w], w == 15 ? 3u : 0u) << "word " << w;
}

TEST(MissileRounds, AFiringsRoundsAreFiredAtWholeTicksAndTheFractionLeft) {
  FiringRow f{};
  f.start_tick = 1000u;
  // The unsigned subtraction wraps on purpose, putting the end half the tick range away from the
  // start.
  f.end_tick = 1000u - 0x80000000u;  // open
  f.interval_s = 0.25f;
  struct Case {
    std::uint32_t slot;
    std::uint32_t now;
    float fraction;
    bool some;
    std::uint32_t number;
  };
  // At tick 1014.99 the firing has run 0.7495 s and round 2 is the newest; at 1015 it has run
  // exactly 0.75 s and round 3 appears. Slot 3 then holds round 0, and slot 4 would be older than
  // the first round.
  const Case cases[] = {{0, 999, 0.9f, false, 0}, {0, 1000, 0.0f, true, 0}, {0, 1014, 0.99f, true, 2},
                        {0, 1015, 0.0f, true, 3}, {3, 1015, 0.0f, true, 0},  {4, 1015, 0.0f, false, 0}};
  for (const Case& c : cases) {
    std::uint32_t number = 0;
    EXPECT_EQ(round_number(f, c.slot, c.now, c.fraction, number), c.some) << c.now << " slot " << c.slot;
    if (c.some) {
      EXPECT_EQ(number, c.number) << c.now << " slot " << c.slot;
    }
  }
  std::uint32_t tick = 0;
  // Starts at a value no fraction can have, so an output left unwritten is noticed.
  float fraction = -1.0f;
  round_fire_time(f, 3, tick, fraction);
  EXPECT_EQ(tick, 1015u);
  EXPECT_EQ(fraction, 0.0f);
  f.interval_s = 0.125f;
  // Round 3 leaves after 3 × 0.125 = 0.375 s, which is 7.5 ticks: tick 1007 and a fraction of 0.5.
  round_fire_time(f, 3, tick, fraction);
  EXPECT_EQ(tick, 1007u);
  EXPECT_EQ(fraction, 0.5f);

  f.end_tick = 1010u;  // closed after 0.5 s: rounds 0 and 1 only
  f.interval_s = 0.25f;
  std::uint32_t newest = 0;
  // Long after the end the newest round is still 1: the round due at exactly 0.5 s is not fired.
  ASSERT_TRUE(newest_round(f, 2000u, 0.0f, newest));
  EXPECT_EQ(newest, 1u);
}

// The smallest positive root of (|v|² − c²)s² + 2(d·v)s + |d|² in double precision.
std::optional<double> lead_reference(vec3 d, vec3 v, double c) {
  // The meeting condition |d + v s| = c s, squared, gives this quadratic in s.
  const double a = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z - c * c;
  const double b = double(d.x) * v.x + double(d.y) * v.y + double(d.z) * v.z;
  const double k = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
  std::optional<double> best;
  const auto keep = [&](double s) {
    // A meeting must lie in the future, and the earlier of two counts.
    if (s > 0.0 && std::isfinite(s) && (!best || s < *best)) best = s;
  };
  // With equal speeds the square term vanishes and one linear root is left, or none when b is zero
  // too.
  if (a == 0.0) {
    if (b != 0.0) keep(-k / (2.0 * b));
    return best;
  }
  const double disc = b * b - a * k;
  if (disc < 0.0) return std::nullopt;
  // Both roots are tried, because the sign of a decides which of them is the smaller.
  keep((-b + std::sqrt(disc)) / a);
  keep((-b - std::sqrt(disc)) / a);
  return best;
}

TEST(MissileRounds, TheLeadTimeIsTheFirstMeetingOfRoundAndTarget) {
  // A fixed seed gives the same sequence on every run, so a failing n can be reproduced.
  std::mt19937 random(45);
  std::uniform_real_distribution<float> near(-4000.0f, 4000.0f);
  std::uniform_real_distribution<float> speed(-900.0f, 900.0f);
  int met = 0;
  for (int n = 0; n < 20000; ++n) {
    const vec3 d(near(random), near(random), near(random));
    const vec3 v(speed(random), speed(random), speed(random));
    // Every fifth round is slow enough for some targets to outrun, so that the cases without a
    // meeting are covered as well.
    const double c = n % 5 == 0 ? 700.0 : 3000.0;
    const std::optional<double> expected = lead_reference(d, v, c);
    float s = -1.0f;
    const bool found = lead_time(d, v, static_cast<float>(c), s);
    ASSERT_EQ(found, expected.has_value()) << n;
    if (!found) continue;
    ++met;
    EXPECT_NEAR(s, *expected, 1e-4 * *expected + 1e-6) << n;
  }
  // The fastest target moves at about 900 × √3 = 1559 m/s, so the 16000 draws at 3000 m/s all have
  // a meeting.
  EXPECT_GT(met, 15000) << "a round three times faster than any target always meets it";

  float s = 0.0f;
  // The square term is zero and b is positive, so the only root is negative and there is no
  // meeting.
  EXPECT_FALSE(lead_time(vec3(100, 0, 0), vec3(3000, 0, 0), 3000.0f, s)) << "as fast as the round, running away";
  ASSERT_TRUE(lead_time(vec3(100, 0, 0), vec3(-3000, 0, 0), 3000.0f, s)) << "as fast as the round, head-on";
  // The two close on each other at 6000 m/s over 100 m.
  EXPECT_FLOAT_EQ(s, 100.0f / 6000.0f);
}

}  // namespace
}  // namespace vey_shader_common
