/*
 * Checks LiveChain::fly, which moves a missile on by one tick and keeps or clears its optional
 * guidance state. Launched supplies a missile and its state from a real launch, and the tests then
 * fly it tick by tick, changing both in place. Results are judged by the return code, by the
 * state's presence, and by comparison with what guide gives directly.
 */
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "protocol/src/live_chain.hpp"

#include "shader-common/tests/flight_fixture.hpp"

namespace vey_protocol {
namespace {

using vey_shader_common::GridPos;
using vey_shader_common::LaunchState;
using vey_shader_common::MissileFlight;
using vey_shader_common::MissileState;
using vey_shader_common::MotionSegment;
using vey_shader_common::TargetMotion;

MissileFlight flight() { return vey_shader_common::testing::test_flight(); }

// Only the position is set; the other terms of the motion are zero, so the target is at the same
// place at every tick.
TargetMotion resting_at(GridPos position) {
  return TargetMotion{0u, MotionSegment{{{0, 0, 0}, 3u}, position, {}, {}, {}, {}}};
}

// Compares raw bytes, so a difference of a single bit counts, even 0.0 against -0.0.
bool same(const MissileState& a, const MissileState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A missile launched at `launch_tick` from a ship at rest, 3 km from its target.
struct Launched {
  MissileState missile;
  LaunchState state;
  explicit Launched(std::uint32_t launch_tick) {
    const MotionSegment ship{{{0, 0, 0}, 3u}, {}, {}, {}, {}, {}};
    const vey_shader_common::LaunchCell cell{{0, 0, 0}, {0, 1, 0}};
    // The result is unwrapped below without a check, so these arguments must describe a launch
    // that succeeds.
    const auto launched = vey_shader_common::launch(launch_tick, ship, launch_tick, cell, {10, 5, 5}, flight(),
                                                    2000.0f, {0, 0, 1, 0});
    missile = launched->first;
    state = launched->second;
  }
};

TEST(LiveChain, KeepsTheGuidanceStateThroughTheWindowAndClearsItAfter) {
  // The window is 50 ticks; the second launch tick makes the ticks wrap past 2^32 on the way.
  for (const std::uint32_t launch_tick : {1000u, 0xFFFF'FFF0u}) {
    // From 0xFFFFFFF0 the tick becomes 0 at age 16, inside the window. The age must therefore be a
    // difference modulo 2^32, not a plain comparison of ticks.
    Launched l(launch_tick);
    std::optional<LaunchState> state = l.state;
    const LiveChain chain{resting_at(GridPos{0, 384000, 0})};
    for (std::uint32_t age = 1; age <= 50; ++age) {
      ASSERT_EQ(chain.fly(l.missile, flight(), state, std::nullopt, launch_tick + age), 0u) << age;
      ASSERT_TRUE(state.has_value()) << launch_tick << " age " << age;
    }
    // Age 51 is the first outside the window: the step still succeeds, and the state is cleared by
    // it.
    EXPECT_EQ(chain.fly(l.missile, flight(), state, std::nullopt, launch_tick + 51), 0u);
    EXPECT_FALSE(state.has_value()) << launch_tick;
  }
}

TEST(LiveChain, FliesAtItsOwnTargetElseTheFallbackElseNone) {
  const TargetMotion own = resting_at(GridPos{0, 384000, 0});
  const TargetMotion fallback = resting_at(GridPos{384000, 0, 0});
  struct Case {
    const char* what;
    std::optional<TargetMotion> chain_target;
    std::optional<TargetMotion> fallback;
    // The target handed to guide to work out the expected missile.
    std::optional<TargetMotion> flown_at;
  };
  const Case cases[] = {
      {"own target over the fallback", own, fallback, own},
      {"the fallback", std::nullopt, fallback, fallback},
      {"no target", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Launched l(100);
    // Past the rise, so that the burn depends on the target.
    for (std::uint32_t tick = 101; tick <= 115; ++tick) {
      ASSERT_FALSE(vey_shader_common::guide(l.missile, flight(), own, l.state, tick));
    }
    // A copy is guided directly for tick 116 while the original stays at 115, so that fly starts
    // from the same missile and must reach the same bytes.
    MissileState expected = l.missile;
    ASSERT_FALSE(vey_shader_common::guide(expected, flight(), c.flown_at, l.state, 116));
    std::optional<LaunchState> state = l.state;
    EXPECT_EQ(LiveChain{c.chain_target}.fly(l.missile, flight(), state, c.fallback, 116), 0u) << c.what;
    EXPECT_TRUE(same(l.missile, expected)) << c.what;
  }
  // Having no target at all is not an error: the step returns 0 and the missile becomes spent on
  // its first tick.
  Launched l(100);
  std::optional<LaunchState> state = l.state;
  EXPECT_EQ(LiveChain{}.fly(l.missile, flight(), state, std::nullopt, 101), 0u);
  EXPECT_EQ(l.missile.phase, vey_shader_common::kPhaseSpent);
}

TEST(LiveChain, AFailedStepChangesNeitherTheMissileNorTheState) {
  Launched l(100);
  // A target whose motion leaves the grid by the tick of the step.
  const TargetMotion leaving{0u, MotionSegment{{{0, 0, 0}, 3u},
                                               {vey_shader_common::kGridLimit, 0, 0},
                                               {6400, 0, 0},
                                               {},
                                               {},
                                               {}}};
  // A separate copy of the state, because these sixty steps run past the window and clear it.
  std::optional<LaunchState> flown = l.state;
  for (std::uint32_t tick = 101; tick <= 160; ++tick) {
    ASSERT_EQ(LiveChain{}.fly(l.missile, flight(), flown, resting_at({0, 384000, 0}), tick), 0u) << tick;
  }
  const MissileState before = l.missile;
  // A fresh copy that still holds a value at age 70. A successful step would clear it, so its
  // presence afterwards shows that the failed step left it alone.
  std::optional<LaunchState> state = l.state;
  EXPECT_EQ(LiveChain{leaving}.fly(l.missile, flight(), state, std::nullopt, 170), LiveChain::kGuidanceFailed);
  EXPECT_TRUE(same(l.missile, before));
  EXPECT_TRUE(state.has_value());  // past the window, but the step was not taken
}

}  // namespace
}  // namespace vey_protocol
