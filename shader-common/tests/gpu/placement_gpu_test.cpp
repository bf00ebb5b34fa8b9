// Missile guidance, ship placement, overlay projection and the post-processing maths on the GPU
// (lavapipe) against the same source compiled as C++.
#include <gtest/gtest.h>

#include <cmath>

#include "shader-common/tests/gpu/agreement.hpp"

namespace vey_shader_common::testing {
namespace {

// Draws random missile, ship, view and colour inputs, runs the shared maths on them on the GPU and
// as C++, and compares the two results. Each test packs its inputs word by word into a CaseBuilder
// for one kernel operation, collects the cases and passes them all to expect_agreement at the end.
// The mask given there names the result words that may differ within a tolerance; the other words
// must be equal. The missile tests share the helpers that draw flight parameters and targets and
// that fix the word order of a missile case.
MissileFlight flight(Inputs& in) {
  MissileFlight f{};
  f.boost_s = in.uniform(0.5f, 4.0f);
  f.boost_acceleration = in.uniform(20.0f, 200.0f);
  f.cruise_acceleration = in.uniform(10.0f, 100.0f);
  f.cruise_lateral_limit = in.uniform(5.0f, 60.0f);
  f.cruise_gain = in.uniform(1.0f, 5.0f);
  f.terminal_range_m = in.uniform(100.0f, 2000.0f);
  f.drag = in.uniform(0.01f, 0.5f);
  f.fuze_m = in.uniform(1.0f, 20.0f);
  f.lifetime_s = in.uniform(10.0f, 100.0f);
  f.spent_grace_s = in.uniform(0.5f, 5.0f);
  f.eject_mps = in.uniform(5.0f, 50.0f);
  f.rise_s = in.uniform(0.1f, 1.0f);
  f.rise_acceleration = in.uniform(0.0f, 40.0f);
  f.null_time_constant_s = in.uniform(0.3f, 3.0f);
  return f;
}

// The order of these writes is the input layout of the missile step operation, so it can only
// change together with the kernel that reads it. The target and launcher words are written even
// when their flag is 0, which keeps the words behind them, the tick last of all, at the same place
// in each case.
CaseBuilder missile_case(const MissileState& m, const MissileFlight& f, bool has_target, const TargetMotion& t,
                         bool has_launch, const LaunchState& ls, uint tick) {
  CaseBuilder b(kOpMissileStep);
  b.u(m.phase).i(m.position.x).i(m.position.y).i(m.position.z).v3(vec3_of(m.velocity)).f(m.fuel);
  b.u(m.launch_tick).u(m.expiry_tick);
  // The flight parameters go out as 14 consecutive floats starting at boost_s, so their order in
  // the struct is their order in the case. Adding, removing or moving a field shifts the words and
  // needs the count here and the kernel's reading to follow.
  const float* fw = &f.boost_s;
  for (int i = 0; i < 14; ++i) b.f(fw[i]);
  const MotionSegment& s = t.segment;
  b.u(has_target ? 1u : 0u).u(t.start_tick);
  b.i(s.orientation.components[0]).i(s.orientation.components[1]).i(s.orientation.components[2]);
  b.u(s.orientation.largest).i(s.position.x).i(s.position.y).i(s.position.z);
  b.i(s.velocity.x).i(s.velocity.y).i(s.velocity.z).i(s.acceleration.x).i(s.acceleration.y).i(s.acceleration.z);
  b.i(s.angular_velocity.x).i(s.angular_velocity.y).i(s.angular_velocity.z);
  b.i(s.angular_acceleration.x).i(s.angular_acceleration.y).i(s.angular_acceleration.z);
  b.u(has_launch ? 1u : 0u).v4(vec4_of(ls.orientation)).i(ls.position.x).i(ls.position.y).i(ls.position.z);
  b.v3(vec3_of(ls.velocity)).v3(vec3_of(ls.angular_velocity)).v3(vec3_of(ls.semi_axes)).v3(vec3_of(ls.wrap_axis));
  return b.u(tick);
}

// The target does not turn: the orientation has only its fourth component, and both angular rates
// stay zero from the initialiser. The start tick is at most 1000, so it never lies after the ticks
// of the cruise test, which begin at 1000.
TargetMotion random_target(Inputs& in) {
  TargetMotion t{};
  t.start_tick = std::uint32_t(in.integer(0, 1000));
  t.segment.orientation = Orientation{{0, 0, 0}, 3u};
  t.segment.position = GridPos{in.integer(-3000000, 3000000), in.integer(-3000000, 3000000), in.integer(-300000, 300000)};
  t.segment.velocity = {in.integer(-20000, 20000), in.integer(-20000, 20000), in.integer(-2000, 2000)};
  t.segment.acceleration = {in.integer(-2000, 2000), in.integer(-2000, 2000), in.integer(-2000, 2000)};
  return t;
}

TEST(MissileOnGpu, CruiseAndCoastingStepsMatchBitForBit) {
  Inputs in(20);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 4000; ++n) {
    const MissileFlight f = flight(in);
    const uint tick = 1000u + std::uint32_t(in.integer(0, 100));
    MissileState m{};
    // Of each ten cases one is spent, one terminal and eight cruise. The periods 10, 7 (little
    // fuel) and 13 (no target) share no factor, so each combination of the three turns up within
    // 910 cases, well inside the 4000 run here.
    m.phase = n % 10 == 0 ? kPhaseSpent : n % 10 == 1 ? kPhaseTerminal : kPhaseCruise;
    m.position = GridPos{in.integer(-1000000, 1000000), in.integer(-1000000, 1000000), in.integer(-100000, 100000)};
    m.velocity = float3_of(vec3(in.spread(9), in.spread(9), in.spread(6)));
    m.fuel = n % 7 == 0 ? in.uniform(0.0f, 2.0f) : in.uniform(0.0f, 2000.0f);
    m.launch_tick = tick - 200u;
    // A negative draw wraps when converted to unsigned, and the addition wraps it back: tick 1050
    // with a draw of -10 gives 1040. Some missiles are therefore already past their expiry when
    // stepped.
    m.expiry_tick = tick + std::uint32_t(in.integer(-10, 300));
    const bool has_target = n % 13 != 0;
    cases.push_back(missile_case(m, f, has_target, random_target(in), false, LaunchState{}, tick).done());
  }
  expect_agreement(cases, {});
}

TEST(MissileOnGpu, BoostStepsBesideTheLauncherAgree) {
  Inputs in(21);
  std::vector<KernelIn> cases;
  int shaped = 0;
  for (int n = 0; n < 3000; ++n) {
    const MissileFlight f = flight(in);
    MotionSegment ship{};
    ship.orientation = *Orientation::round(in.unit_quaternion());
    ship.velocity = {in.integer(-3000, 3000), in.integer(-3000, 3000), in.integer(-3000, 3000)};
    ship.angular_velocity = {in.integer(-800, 800), in.integer(-800, 800), in.integer(-800, 800)};
    const vec3 semi(in.uniform(5, 60), in.uniform(5, 30), in.uniform(5, 30));
    const vec3 d = in.unit_quaternion().w > 0 ? vec3(1, 0, 0) : vec3(0, 1, 0);
    const LaunchCell cell{float3_of(vec3(in.uniform(-3, 3), in.uniform(-3, 3), in.uniform(-3, 3))), float3_of(d)};
    auto launched = launch(0u, ship, 0u, cell, semi, f, 3000.0f,
                           vec4(in.uniform(-1, 1), in.uniform(-1, 1), in.uniform(-1, 1), 0));
    ASSERT_TRUE(launched);
    auto [m, ls] = *launched;
    TargetMotion target = random_target(in);
    // The flight below starts at tick 1, so the random start tick, which can be as late as 1000,
    // is replaced by 0 to keep the target's segment from starting after the missile's ticks.
    target.start_tick = 0u;
    target.segment.position = GridPos{in.integer(-100000, 100000), in.integer(-100000, 100000), in.integer(-100000, 100000)};
    const uint ticks = std::uint32_t(in.integer(1, 40));
    // Flies the missile on the CPU up to the tick before the one compared. With ticks = 5, guide
    // runs for ticks 1 to 4 and the case holds the state that step 5 starts from; with ticks = 1
    // the launch state is used as it is.
    for (uint tick = 1; tick < ticks; ++tick) ASSERT_FALSE(guide(m, f, target, ls, tick));
    bool was_shaped = false;
    // The step that tells whether the launcher shaped the burn runs on a copy, so that m is packed
    // below as it was before that step.
    MissileState probe = m;
    (void)step(probe, f, target, ls, ticks, was_shaped);
    shaped += was_shaped;
    cases.push_back(missile_case(m, f, true, target, true, ls, ticks).done());
  }
  EXPECT_GT(shaped, 300);  // the launcher shapes a good share of these burns
  // The boost burn goes through turned (sin, cos), acos, sin and cos, and bending around the
  // launcher amplifies their differences (a nearly spent sideways budget leaves the square root of
  // a small difference): velocities and fuel agree to 2e-3 relative. The grid steps quantised from
  // them must still be the same integers.
  expect_agreement(cases, {0x3C0u, 2e-3f});
}

TEST(PlacementOnGpu, ShipsArePlacedAsOnTheCpu) {
  Inputs in(22);
  std::vector<KernelIn> exact, smoothed;
  for (int n = 0; n < 4000; ++n) {
    const bool smoothing = n % 2 == 1;
    CaseBuilder b(kOpShipPlace);
    const uint start = std::uint32_t(in.integer(0, 1000));
    // The axes get very different magnitudes, so large and small values meet in one case.
    b.i(in.integer(-kGridLimit, kGridLimit)).i(in.integer(-100000, 100000)).i(in.integer(-100, 100)).u(start);
    b.i(in.integer(-65535, 65535)).i(in.integer(-65535, 65535)).i(in.integer(-65535, 65535)).u(7u);
    b.i(in.integer(-65535, 65535)).i(in.integer(-650, 650)).i(in.integer(-65, 65)).u(start + 3u);
    const Orientation o = *Orientation::round(in.unit_quaternion());
    b.i(o.components[0]).i(o.components[1]).i(o.components[2]).u(o.largest);
    b.i(in.integer(-4095, 4095)).i(in.integer(-4095, 4095)).i(in.integer(-4095, 4095)).f(in.uniform(0, 1));
    b.i(in.integer(-32767, 32767)).i(in.integer(-300, 300)).i(in.integer(-3, 3)).u(1u);
    b.v3(smoothing ? vec3(in.spread(7), in.spread(7), in.spread(7)) : vec3(0)).u(9u);
    // The tick drawn here lies between start and start + 40, so it falls on both sides of the
    // start + 3 written above.
    b.u(start + std::uint32_t(in.integer(0, 40))).f(in.uniform(0, 1)).i(in.integer(-kGridLimit, kGridLimit)).i(0).i(5);
    (smoothing ? smoothed : exact).push_back(b.done());
  }
  // Without a smoothing offset the place needs no exp: only the rotation (sin, cos) may differ.
  expect_agreement(exact, {0xFu << 28, 1e-4f});
  // With an offset, exp takes part too, so bits 0 to 2 and 6 to 8 join the four orientation words
  // under the tolerance. This is why the two kinds of case are collected apart: in one list, the
  // wider mask would also loosen the check on cases without an offset.
  expect_agreement(smoothed, {(0xFu << 28) | 0x7u | (0x7u << 6), 1e-5f});
}

TEST(PlacementOnGpu, OverlayProjectionMatchesBitForBit) {
  Inputs in(23);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 2000; ++n) {
    // The view is built on the CPU alone and its finished matrix is sent as input. Only the
    // projection arithmetic is compared, not the functions that build the matrix.
    const View v = View::make({}, in.unit_quaternion(), 0, 0, in.uniform(0.3f, 2.5f), 1920, 1080, 0.5f);
    CaseBuilder b(kOpProject);
    for (int c = 0; c < 4; ++c) b.v4(v.view_projection[c]);
    b.f(v.near).v4(vec4(10, 20, 1920, 1080)).v3(vec3(in.spread(12), in.spread(12), in.spread(12)));
    cases.push_back(b.done());
  }
  expect_agreement(cases, {});
}

TEST(PostOnGpu, SkyAndToneMathsAgree) {
  Inputs in(24);
  std::vector<KernelIn> cases;
  for (int n = 0; n < 3000; ++n) {
    // Doubling a 31-bit draw and adding the parity of n reaches all 32 bits: 0x7FFFFFFF with an
    // odd n gives 0xFFFFFFFF. The lowest bit alternates from case to case.
    const std::uint32_t texel = std::uint32_t(in.integer(0, 0x7FFFFFFF)) * 2u + std::uint32_t(n & 1);
    cases.push_back(CaseBuilder(kOpPost).u(texel).u(std::uint32_t(in.integer(0, 1 << 30))).u(std::uint32_t(n))
                        .u(std::uint32_t(n * 7)).v3(vec3(in.uniform(0, 100), in.uniform(0, 100), in.uniform(0, 100)))
                        .f(in.uniform(-4, 4)).f(in.uniform(0.1f, 4)).f(in.uniform(-20, 20))
                        .f(in.uniform(0, 1)).f(in.uniform(0, 1)).f(in.uniform(0.001f, 0.1f)).done());
  }
  // Packed texels, hashes and sizes are exact; pow, exp2, sin and cos agree to 1e-4 relative,
  // except Cp, which cancels two PQ values about 4.3 times as large as itself: 2.5e-4.
  expect_agreement(cases, {0xFFFu << 20, 2.5e-4f});
}

}  // namespace
}  // namespace vey_shader_common::testing
