// One tick of a mirror row: the same flight as the catch-up's step, tick by tick, whatever the
// target (a chain's own motion, a live ship row, none), launched beside its launcher or cruising;
// and a step that fails leaves the missile standing where it was while its tick goes on.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

#include "protocol/src/live_chain.hpp"
#include "shader-common/src/missiles.hpp"
#include "shader-common/tests/flight_fixture.hpp"

namespace vey_shader_common {
namespace {

// Velocity covers x and y and acceleration covers z, so a step that dropped either would aim
// elsewhere and part from the other path within the run.
MotionSegment moving_target(int x) {
  MotionSegment s{};
  s.orientation = *Orientation::round(vec4(0.0f, 0.0f, 0.0f, 1.0f));
  s.position = GridPos{x, 1280, -640};
  s.velocity = Fixed<ShipVelocity>(-3000, 100, 0);
  s.acceleration = Fixed<ShipAcceleration>(0, 0, 500);
  return s;
}

// Compares bytes, not values, so even 0 and -0 count as different. Only what missile_state_of
// brings back is covered; the row's tick and step offset need checks of their own.
bool same_state(const MissileState& a, const MissileRow& r) {
  const MissileState b = missile_state_of(r);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Case {
  const char* name;
  std::uint32_t target_kind;  // as the chain row holds it
  // When set, both paths start with the launch state; when not, both start in cruise without it.
  bool with_launcher;
};

// Flies one missile along two paths, LiveChain::fly on a state and step_row on a mirror row, from
// the same start at tick 100 for 60 ticks.
TEST(StepRow, StepsEqualTheCatchUpsStepTickByTick) {
  const MissileFlight flight = testing::test_flight();
  const MotionSegment target = moving_target(640000);
  // The same motion in the form rows hold. It goes into the chain row or the ship row depending on
  // the case, so the aim is the same wherever it is read from.
  const MotionForm form = motion_form(90, target);
  ShipRow ship{};  // the target's row: the same motion, live
  ship.position = form.position;
  ship.start_tick = form.start_tick;
  ship.velocity = form.velocity;
  ship.acceleration = form.acceleration;
  ship.orientation = form.orientation;
  ship.angular_velocity = form.angular_velocity;
  ship.angular_acceleration = form.angular_acceleration;
  ship.live = 1u;

  for (const Case c : {Case{"own motion, cruising", kTargetMotion, false},
                       Case{"a live ship row, cruising", kTargetShip, false},
                       Case{"no target", 0, false},
                       Case{"own motion, beside the launcher", kTargetMotion, true}}) {
    MotionSegment launcher{};
    launcher.orientation = *Orientation::round(vec4(0.0f, 0.0f, 0.0f, 1.0f));
    launcher.velocity = Fixed<ShipVelocity>(640, 0, 0);
    auto launched = launch(100u, launcher, 100u, LaunchCell{float3_of(vec3(0, 0, 2)), float3_of(vec3(0, 0, 1))},
                           vec3(20, 8, 8), flight, 3000.0f, vec4(0, 1, 0, 0));
    ASSERT_TRUE(launched) << c.name;
    auto [state, launch_state] = *launched;
    // This must come before the row is built from the state, or the two paths would start in
    // different phases.
    if (!c.with_launcher) state.phase = kPhaseCruise;
    std::optional<LaunchState> guidance;
    if (c.with_launcher) guidance = launch_state;

    ChainRow chain{};
    chain.flight = flight;
    chain.target_kind = c.target_kind;
    // A ship or no-target case gets a still motion here, so a step that wrongly read the chain's
    // own motion would show up as a mismatch.
    chain.target = c.target_kind == kTargetMotion ? form : still_motion_form();
    MissileRow row = missile_row(state, 100u, 1u);
    if (c.with_launcher) set_motion_block(row, launch_state);

    // The target reaches fly by the matching way: as the chain's own motion, as the fallback for a
    // live ship, or not at all.
    const vey_protocol::LiveChain live{c.target_kind == kTargetMotion ? std::optional(TargetMotion{90, target})
                                                                     : std::nullopt};
    const std::optional<TargetMotion> fallback =
        c.target_kind == kTargetShip ? std::optional(TargetMotion{90, target}) : std::nullopt;
    for (std::uint32_t tick = 101; tick <= 160; ++tick) {
      // Kept because the step offset points backwards, from the new place to the one before the
      // step.
      const GridPos before = row.position;
      // Both state and guidance are changed in place and carried into the next tick, just as the
      // row is.
      const std::uint32_t failed = live.fly(state, flight, guidance, fallback, tick);
      TargetMotion aim{};
      const bool has_target = chain_target(chain, true, ship, aim);
      EXPECT_EQ(step_row(row, chain.flight, has_target, aim), failed != 0) << c.name << " tick " << tick;
      // Stops at the first difference, since every later tick would build on it.
      ASSERT_TRUE(same_state(state, row)) << c.name << " tick " << tick;
      EXPECT_EQ(row.row_tick, tick);
      const vec3 back = grid_metres(before, row.position);
      const std::array<float, 3> expected{back.x, back.y, back.z};
      // Turned into arrays so that == compares all three floats exactly, without a tolerance.
      const auto offset = std::bit_cast<std::array<float, 3>>(row.step_offset);
      EXPECT_EQ(offset, expected) << c.name << " tick " << tick;
    }
  }
}

TEST(StepRow, AFailedStepLeavesTheMissileStandingAndOnlyItsTickGoesOn) {
  MissileState state{};
  state.phase = kPhaseSpent;
  // Ten grid steps are left before the limit, far less than one tick of this velocity covers.
  state.position = GridPos{kGridLimit - 10, 0, 0};
  state.velocity = float3_of(vec3(3000.0f, 0.0f, 0.0f));  // 1200 steps a tick: off the grid
  MissileRow row = missile_row(state, 500u, 3u);
  // Set to nonzero values so that the zeros expected after the failed step prove it was cleared.
  row.step_offset = float3_of(vec3(1.0f, 2.0f, 3.0f));
  const MissileRow before = row;
  ChainRow chain{};
  chain.flight = testing::test_flight();
  EXPECT_TRUE(step_row(row, chain.flight, false, TargetMotion{}));
  EXPECT_EQ(row.row_tick, 501u);
  EXPECT_EQ(row.step_offset.x, 0.0f);
  EXPECT_EQ(row.step_offset.y, 0.0f);
  EXPECT_EQ(row.step_offset.z, 0.0f);
  MissileRow expected = before;
  expected.row_tick = 501u;
  // The offset was checked above, so it is copied over and the byte comparison covers the rest of
  // the row.
  expected.step_offset = row.step_offset;
  EXPECT_EQ(std::memcmp(&row, &expected, sizeof row), 0) << "phase, position, velocity and words stay as they were";

  const vey_protocol::LiveChain live{std::nullopt};
  std::optional<LaunchState> none;
  EXPECT_NE(live.fly(state, chain.flight, none, std::nullopt, 501u), 0u) << "the catch-up fails this step too";
  EXPECT_TRUE(same_state(state, row));
}

// A ship target needs three things at once: the chain's kind, a row in range and a live row. Each
// refusal below takes away just one of them.
TEST(StepRow, AChainAimsAtItsShipOnlyWhileItsRowIsLive) {
  ChainRow chain{};
  chain.target_kind = kTargetShip;
  ShipRow ship{};
  ship.live = 0u;
  TargetMotion aim{};
  EXPECT_FALSE(chain_target(chain, true, ship, aim));
  ship.live = 1u;
  EXPECT_TRUE(chain_target(chain, true, ship, aim));
  EXPECT_FALSE(chain_target(chain, false, ship, aim)) << "a row out of the table's range";
  chain.target_kind = 0;
  EXPECT_FALSE(chain_target(chain, true, ship, aim));
}

}  // namespace
}  // namespace vey_shader_common
