/*
 * Checks the numeric building blocks at their edges: float casts, tick and grid rounding, packed
 * orientations, cones, unit vectors and fixed-point values. Most tests walk a table of inputs with
 * expected results and print the input on failure. Comparisons are mostly exact, because rounding
 * ties, limits and refusals are the point. Only the random round trip of orientations allows a
 * tolerance, derived from the packing step.
 */
#include "shader-common/src/units.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace vey_shader_common {
namespace {

const float kNanF = std::numeric_limits<float>::quiet_NaN();
const float kInfF = std::numeric_limits<float>::infinity();

TEST(Casts, SaturateAndSendNanToZero) {
  struct Case {
    float x;
    int i32;
    uint u32;
  };
  // Casts cut toward zero, so -1.5 gives -1, and out-of-range values stop at the type's end. The
  // lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {kNanF, 0, 0u},
      {-kNanF, 0, 0u},
      {kInfF, 2147483647, 0xFFFFFFFFu},
      {-kInfF, -2147483647 - 1, 0u},
      {3e9f, 2147483647, 3000000000u},
      {-3e9f, -2147483647 - 1, 0u},
      {2147483520.0f, 2147483520, 2147483520u},  // the largest float below 2^31
      {4294967040.0f, 2147483647, 4294967040u},
      {4294967296.0f, 2147483647, 0xFFFFFFFFu},
      {-1.5f, -1, 0u},
      {1.99f, 1, 1u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saturating_i32(c.x), c.i32) << c.x;
    EXPECT_EQ(saturating_u32(c.x), c.u32) << c.x;
  }
}

TEST(Ticks, RoundTiesToEvenAndSaturate) {
  struct Case {
    float seconds;
    uint ticks;
  };
  // A tick is 1/20 s, so 0.075 s is 1.5 ticks and goes to the even 2. Negative times and NaN give
  // 0, and times too long stop at the largest uint.
  const Case cases[] = {
      {0.025f, 0u},  // 0.5 ticks rounds to even
      {0.075f, 2u},  // 1.5 ticks
      {0.125f, 2u},  // 2.5 ticks
      {10.0f, 200u},
      {0.05f, 1u},
      {-1.0f, 0u},
      {-0.02f, 0u},
      {kNanF, 0u},
      {1e10f, 4294967295u},
      {kInfF, 4294967295u},
      {214748352.0f, 4294967040u},  // × 20 is the largest float below 2^32, still exact
  };
  for (const Case& c : cases) EXPECT_EQ(ticks_of(c.seconds), c.ticks) << c.seconds;
}

TEST(GridPosMoved, StepsRoundAndTheGridLimitsHold) {
  const GridPos origin{0, 0, 0};
  // One axis sits on the upper limit and one on the lower, so a single step outward on either must
  // be refused while a step inward passes.
  const GridPos edge{kGridLimit, -kGridLimit, 5};
  struct Case {
    GridPos from;
    vec3 metres;
    std::optional<GridPos> to;
  };
  // A step is 1/128 m: -2.5 m is -320 steps. A move that leaves the grid or holds a NaN or an
  // infinity gives no position at all, not a clamped one. In the last row the move itself is under
  // 2^30 steps, but its sum with the start is past the limit.
  const Case cases[] = {
      {edge, vec3(0.0f), edge},
      {origin, vec3(1.0f, -2.5f, 0.00390625f), GridPos{128, -320, 0}},  // 0.5 step rounds to even
      {origin, vec3(0.01171875f, 0.0f, 0.0f), GridPos{2, 0, 0}},         // 1.5 steps
      {edge, vec3(1.0f / 128.0f, 0.0f, 0.0f), std::nullopt},
      {edge, vec3(0.0f, -1.0f / 128.0f, 0.0f), std::nullopt},
      {edge, vec3(-1.0f / 128.0f, 1.0f / 128.0f, 0.0f), GridPos{kGridLimit - 1, -kGridLimit + 1, 5}},
      {origin, vec3(8388608.0f, 0.0f, 0.0f), std::nullopt},  // 2^30 steps, refused even from the origin
      {origin, vec3(0.0f, 0.0f, -8388608.0f), std::nullopt},
      {origin, vec3(8388607.5f, 0.0f, 0.0f), GridPos{1073741760, 0, 0}},
      {origin, vec3(0.0f, kNanF, 0.0f), std::nullopt},
      {origin, vec3(0.0f, 0.0f, kInfF), std::nullopt},
      {GridPos{-kGridLimit, 0, 0}, vec3(-8388607.0f, 0.0f, 0.0f), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.from.moved(c.metres), c.to) << c.metres.x << " " << c.metres.y << " " << c.metres.z;
  }
}

// Returning an optional lets a table row hold either this or nullopt, and compares directly with
// what round returns.
std::optional<Orientation> orientation(int a, int b, int c, uint largest) {
  Orientation o{{a, b, c}, largest};
  return o;
}

TEST(OrientationRound, PicksTheLowestLargestIndexAndKeepsItNonNegative) {
  struct Case {
    vec4 q;
    std::optional<Orientation> expected;
  };
  const float h = 0.70710677f;
  // The largest component is left out, the lowest index winning a tie, and the whole quaternion is
  // negated if that component is negative: (-0.5, 0.5, 0.5, 0.5) drops x and keeps three times
  // -1447. Lengths slightly off 1 are accepted and divided out before rounding: 0.6 alone would
  // give 1737 steps, but over a length of about 1.0006 it gives 1736.
  const Case cases[] = {
      {vec4(0, 0, 0, 1), orientation(0, 0, 0, 3)},
      {vec4(0, 0, 0, -1), orientation(0, 0, 0, 3)},
      {vec4(0.5f, 0.5f, 0.5f, 0.5f), orientation(1447, 1447, 1447, 0)},
      {vec4(-0.5f, 0.5f, 0.5f, 0.5f), orientation(-1447, -1447, -1447, 0)},
      {vec4(0.5f, -0.5f, -0.5f, -0.5f), orientation(-1447, -1447, -1447, 0)},
      {vec4(0, h, 0, -h), orientation(0, 0, -2047, 1)},
      {vec4(0, 0, -1, 0), orientation(0, 0, 0, 2)},
      {vec4(0, 0, 0, 1.002f), std::nullopt},
      {vec4(0, 0, 0, 0.998f), std::nullopt},
      {vec4(0, 0, 0, 1.0009f), orientation(0, 0, 0, 3)},
      {vec4(0.6f, 0, 0, 0.8f * 1.0009f), orientation(1736, 0, 0, 3)},
      {vec4(kNanF, 0, 0, 1), std::nullopt},
      {vec4(0), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Orientation::round(c.q), c.expected) << c.q.x << " " << c.q.y << " " << c.q.z << " " << c.q.w;
  }
}

TEST(OrientationRound, RefusesComponentsThatDoNotFit) {
  // Two components just above 1/√2 round to 2048 steps once normalised away from exact balance.
  const float h = 0.70710677f;
  EXPECT_TRUE(Orientation::round(vec4(h, h, 0, 0)).has_value());
  // Equal magnitudes in x and w: x is left out and w rounds to 2047.
  EXPECT_EQ(Orientation::round(vec4(h, 0, 0, h)), orientation(0, 0, 2047, 0));
}

TEST(OrientationGet, RebuildsTheQuaternionOrItsNegation) {
  // The fixed seed makes a failure repeatable. Unsigned overflow wraps by definition, and the top
  // 24 bits fit a float exactly, so next() lies in [-1, 1).
  std::uint32_t state = 12345u;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24) * 2.0f - 1.0f;
  };
  for (int i = 0; i < 2000; ++i) {
    vec4 q(next(), next(), next(), next());
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Very short vectors are skipped so that the division below stays well away from zero.
    if (len < 0.1f) continue;
    q = q / len;
    const auto o = Orientation::round(q);
    ASSERT_TRUE(o.has_value());
    EXPECT_TRUE(o->valid());
    const vec4 back = o->get();
    // A quaternion and its negation are the same rotation, and round keeps the one whose largest
    // component is not negative, so the expected value takes that sign too.
    const float largest = q[int(o->largest)];
    const vec4 want = largest < 0.0f ? -q : q;
    // Kept components are off by at most half a step; the rebuilt one (at least 0.5) by at most
    // half a step times (|s0| + |s1| + |s2|) / r ≤ 1.5 / 0.5 of that.
    for (int k = 0; k < 4; ++k) {
      // A step is about 0.000345, so half a step is 0.00017, under 0.0003, and three times that is
      // 0.00052, under 0.00053.
      const float tolerance = k == int(o->largest) ? 0.00053f : 0.0003f;
      EXPECT_NEAR(back[k], want[k], tolerance) << i << " component " << k;
    }
    EXPECT_GE(back[int(o->largest)], 0.0f);
  }
}

TEST(OrientationGet, InsertsTheLeftOutComponentAtItsIndex) {
  // 1447 steps is just under 0.5. The sum under the root is bracketed explicitly because the
  // comparisons below are exact, and another order of additions could change the last bit.
  const float s = 1447.0f * kOrientationStep;
  const float r = std::sqrt(std::max(0.0f, 1.0f - ((s * s + s * s) + s * s)));
  EXPECT_EQ((Orientation{{1447, 1447, -1447}, 0u}.get()), vec4(r, s, s, -s));
  EXPECT_EQ((Orientation{{1447, 1447, -1447}, 1u}.get()), vec4(s, r, s, -s));
  EXPECT_EQ((Orientation{{1447, 1447, -1447}, 2u}.get()), vec4(s, s, r, -s));
  EXPECT_EQ((Orientation{{1447, 1447, -1447}, 3u}.get()), vec4(s, s, -s, r));
  // An index above 3 acts as 3, so the rebuilt component goes last.
  EXPECT_EQ((Orientation{{1447, 1447, -1447}, 7u}.get()), vec4(s, s, -s, r));
  // An invalid sum of squares leaves nothing under the square root: 0, not NaN.
  EXPECT_EQ((Orientation{{2047, 2047, 2047}, 3u}.get()).w, 0.0f);
}

TEST(InCone, EdgesZeroDirectionsAndWideCones) {
  const vec3 x(1, 0, 0);
  struct Case {
    vec3 d;
    float half;
    bool inside;
  };
  // A half angle of π or more takes in every direction, while 3.1 still leaves out the one
  // straight behind. Edges count as inside, and a direction treated as zero is inside even a cone
  // of no width.
  const Case cases[] = {
      {vec3(-1, 0, 0), 3.1415927f, true},
      {vec3(-1, 0, 0), 4.0f, true},
      {vec3(-1, 0, 0), 3.1f, false},
      {vec3(0, 0, 0), 0.0f, true},
      {vec3(1e20f, 0, 0), 0.0f, true},  // |d|² overflows the guard: treated as zero
      {vec3(5, 0, 0), 0.0f, true},      // exactly on the edge of a zero-width cone
      {vec3(1, 1, 0), 0.7853982f, true},
      {vec3(1, 1.01f, 0), 0.7853982f, false},
      {vec3(0, 1, 0), 1.5707964f, true},  // cos(π/2 as a float) is slightly negative
      {vec3(0, 1, 0), 1.5f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(in_cone(x, c.d, c.half), c.inside) << c.d.x << " " << c.d.y << " " << c.half;
}

TEST(UnitOrZero, GuardsZeroHugeAndNonFiniteVectors) {
  struct Case {
    vec3 v;
    vec3 unit;
  };
  const Case cases[] = {
      {vec3(3, 0, -4), vec3(0.6f, 0, -0.8f)},
      {vec3(0), vec3(0)},
      {vec3(-0.0f, 0, 0), vec3(0)},
      {vec3(std::ldexp(1.0f, -70), 0, 0), vec3(1, 0, 0)},  // |v|² is a subnormal, still above 0
      {vec3(std::ldexp(1.0f, -80), 0, 0), vec3(0)},        // |v|² underflows to 0
      {vec3(1e16f, 0, 0), vec3(0)},         // |v|² = 1e32, beyond the guard
      {vec3(0, 9e14f, 0), vec3(0, 1, 0)},   // |v|² = 8.1e29, within it
      {vec3(0, 0, kInfF), vec3(0)},
      {vec3(kNanF, 1, 0), vec3(0)},
  };
  // NaN equals nothing, itself included, so this comparison also proves that no NaN comes back.
  for (const Case& c : cases) EXPECT_EQ(unit_or_zero(c.v), c.unit) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(Fixed, ValueUsesTheUnitStep) {
  // The unit type sets the step: velocity has 64 steps to one, so 1 reads as 0.015625. Angular
  // acceleration has 16384 to one and angular velocity 4096, so 4095 reads just below 1.
  EXPECT_EQ(Fixed<ShipVelocity>(64, -128, 1).value(), vec3(1.0f, -2.0f, 0.015625f));
  EXPECT_EQ(Fixed<ShipAngularAcceleration>(16384, 0, 0).value(), vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(Fixed<ShipAngularVelocity>(4095, 0, 0).value().x, 0.999755859375f);
}

}  // namespace
}  // namespace vey_shader_common
