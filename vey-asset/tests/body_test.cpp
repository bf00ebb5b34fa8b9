/*
 * Checks how body files are decoded, and the shapes and missile launches worked out from a decoded
 * body. Most tests describe a body in a spec, let the forge write it as bytes and hand these to
 * `BodyFile::decode`, then compare the fields, or the whole outcome as JSON. The launch tests
 * share one four-celled body and one builder of launch orders: `cell_launch` turns an order and an
 * index into a single missile's cell and tick, and `launch` on that result gives its first flight
 * state. The capsule test fills in a `BodyFile` directly, without decoding.
 */
#include "vey-asset/src/body.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vey-asset/tests/forge/body_writer.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/root_writer.hpp"
#include "vey-asset/tests/json_forms.hpp"

namespace vey_asset::body {
namespace {

using forge::BodySpec;
using forge::Bytes;
using forge::FrameSpec;
using testing::expected_json;
using testing::outcome;

// The float nearest to π, slightly above it. The cases below accept exactly this value as an angle
// and refuse the next float up.
constexpr float kPi = 3.1415927f;
// The outcome for a root whose bytes parse but whose values break a rule, as opposed to the
// Malformed, End and Trailing faults further down.
constexpr const char* kRefused = R"({"kind":"body","at":"Root","fault":{"Root":"Refused"}})";

// A rotation about x whose squared length is `squared` (x² + w² with w = 0).
FrameSpec scaled_rotation(float squared) { return FrameSpec{.rotation = {std::sqrt(squared), 0, 0, 0}}; }

TEST(BodyDecode, SoundBodyKeepsEveryValueAsRead) {
  BodySpec spec;
  spec.ellipsoid = {30, 6, 7};
  spec.laser_cones = {{.frame = {.position = {1, 2, 3}}, .half_angle = 0.25f}};
  spec.launch_cells = forge::CellsSpec{.cells = {{.position = {4, 0, 0}}, scaled_rotation(1.0001f)},
                                       .model = "missile-a"};
  spec.turrets = {{.frame = {.position = {0, 5, 0}}, .half_turn = 2, .low = -1, .high = 1.5f, .model = "turret"}};
  spec.cone_mounts = {{.half_angle = kPi}};
  spec.engines = {{.frame = {.position = {-30, 0, 0}}, .size = 2.5f}};

  const auto body = BodyFile::decode(spec.write());
  // Stops the test with the decoding error as its message; the lines below dereference `body`.
  ASSERT_TRUE(body.has_value()) << outcome(body);
  EXPECT_EQ(body->ellipsoid, (Ellipsoid{30, 6, 7}));
  EXPECT_EQ(body->ellipsoid.semi_axes(), vec3(30, 6, 7));
  ASSERT_EQ(body->laser_cones.size(), 1U);
  EXPECT_EQ(body->laser_cones[0].frame.position, vec3(1, 2, 3));
  EXPECT_EQ(body->laser_cones[0].half_angle, 0.25f);
  ASSERT_TRUE(body->launch_cells.has_value());
  EXPECT_EQ(body->launch_cells->model.text(), "missile-a");
  ASSERT_EQ(body->launch_cells->cells.size(), 2U);
  // A rotation within the tolerance is kept exactly as read, not normalised.
  EXPECT_EQ(body->launch_cells->cells[1].rotation, vec4(std::sqrt(1.0001f), 0, 0, 0));
  ASSERT_EQ(body->turrets.size(), 1U);
  EXPECT_EQ(body->turrets[0].high, 1.5f);
  EXPECT_EQ(body->turrets[0].model.text(), "turret");
  EXPECT_EQ(body->cone_mounts[0].half_angle, kPi);
  EXPECT_EQ(body->engines[0].size, 2.5f);
}

// Each case changes a default spec, which decodes as "ok" by itself, so a refusal comes from the
// changed values alone. Many cases stand in pairs on both sides of a limit, which pins whether the
// limit itself is included.
TEST(BodyDecode, RulesAreCheckedAsTheRootIsRead) {
  struct Case {
    std::string name;
    BodySpec spec;
    std::string json;
  };
  const auto with = [](auto change) {
    BodySpec spec;
    change(spec);
    return spec;
  };
  // The very next float, 2^-22 (about 2.4e-7) above `kPi`. Adding a smaller constant such as 1e-7
  // would round back to `kPi` and test nothing.
  const float past_pi = std::nextafter(kPi, 4.0f);
  const float past_quarter = std::nextafter(1.5707964f, 2.0f);
  // The smallest float above zero, about 1.4e-45. It is accepted as an engine size, so the rule is
  // "above zero" with no larger minimum.
  const float subnormal = std::numeric_limits<float>::denorm_min();
  // The rotation cases place the tolerance on the squared length between 1.0001, accepted, and
  // 1.0003, refused. A half-angle of -0 passes because it compares equal to 0, and NaN has to be
  // refused although every ordered comparison with it is false.
  const std::vector<Case> cases{
      {"rotation squared 1.0003", with([](BodySpec& s) { s.engines = {{.frame = scaled_rotation(1.0003f)}}; }), kRefused},
      {"rotation squared 0.9997", with([](BodySpec& s) { s.engines = {{.frame = scaled_rotation(0.9997f)}}; }), kRefused},
      {"rotation squared 1.0001", with([](BodySpec& s) { s.engines = {{.frame = scaled_rotation(1.0001f)}}; }), "ok"},
      {"rotation NaN", with([](BodySpec& s) { s.engines = {{.frame = {.rotation = {NAN, 0, 0, 1}}}}; }), kRefused},
      {"position infinite", with([](BodySpec& s) { s.laser_cones = {{.frame = {.position = {0, INFINITY, 0}}}}; }), kRefused},
      {"half-angle pi", with([](BodySpec& s) { s.laser_cones = {{.half_angle = kPi}}; }), "ok"},
      {"half-angle past pi", with([&](BodySpec& s) { s.laser_cones = {{.half_angle = past_pi}}; }), kRefused},
      {"half-angle -0", with([](BodySpec& s) { s.cone_mounts = {{.half_angle = -0.0f}}; }), "ok"},
      {"half-angle negative", with([](BodySpec& s) { s.cone_mounts = {{.half_angle = -0.01f}}; }), kRefused},
      {"turret low above high", with([](BodySpec& s) { s.turrets = {{.low = 0.5f, .high = 0.4f}}; }), kRefused},
      {"turret low equal to high", with([](BodySpec& s) { s.turrets = {{.low = 0.4f, .high = 0.4f}}; }), "ok"},
      {"turret high past pi/2", with([&](BodySpec& s) { s.turrets = {{.high = past_quarter}}; }), kRefused},
      {"turret low at -pi/2", with([](BodySpec& s) { s.turrets = {{.low = -1.5707964f}}; }), "ok"},
      {"turret half-turn past pi", with([&](BodySpec& s) { s.turrets = {{.half_turn = past_pi}}; }), kRefused},
      {"turret model not an asset name", with([](BodySpec& s) { s.turrets = {{.model = "Turret"}}; }), kRefused},
      {"no launch cells", with([](BodySpec& s) { s.launch_cells = forge::CellsSpec{}; }), kRefused},
      {"engine size 0", with([](BodySpec& s) { s.engines = {{.size = 0.0f}}; }), kRefused},
      {"engine size negative", with([](BodySpec& s) { s.engines = {{.size = -1.0f}}; }), kRefused},
      {"engine size infinite", with([](BodySpec& s) { s.engines = {{.size = INFINITY}}; }), kRefused},
      {"engine size subnormal", with([&](BodySpec& s) { s.engines = {{.size = subnormal}}; }), "ok"},
      {"ellipsoid axis 0", with([](BodySpec& s) { s.ellipsoid = {30, 0, 6}; }), kRefused},
      {"ellipsoid axis NaN", with([](BodySpec& s) { s.ellipsoid = {NAN, 6, 6}; }), kRefused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(BodyFile::decode(c.spec.write())), expected_json(c.json)) << c.name;
  }
}

TEST(BodyDecode, MalformedTruncatedAndSectionedFiles) {
  const Bytes sound = BodySpec{}.root();
  Bytes bad_option = sound;
  // Index 13: the ellipsoid's three 4-byte floats fill 0 to 11 and the empty list's count is at
  // 12. The value 2 is neither absent (0) nor present (1).
  bad_option[12 + 1] = 2;  // after the ellipsoid and the empty cone list: the option byte
  Bytes cut = sound;
  // Leaves 16 of the 17 bytes, so the reader runs out while reading the last part and reports End.
  cut.resize(cut.size() - 1);
  Bytes longer = sound;
  longer.push_back(0);

  // Wraps the root in an otherwise sound container of the body's kind, so only the root or the
  // sections can cause a fault.
  const auto decode = [](Bytes root, std::vector<Bytes> sections = {}) {
    return outcome(BodyFile::decode(forge::ContainerSpec{.kind = 1, .root = std::move(root), .sections = std::move(sections)}.write()));
  };
  EXPECT_EQ(decode(sound), "ok");
  EXPECT_EQ(decode(bad_option), expected_json(R"({"kind":"body","at":"Root","fault":{"Root":"Malformed"}})"));
  EXPECT_EQ(decode(cut), expected_json(R"({"kind":"body","at":"Root","fault":{"Root":"End"}})"));
  // The ellipsoid takes 12 bytes and the five empty parts after it one each, which makes 17 used;
  // the added byte makes 18 held.
  EXPECT_EQ(decode(longer),
            expected_json(R"({"kind":"body","at":"Root","fault":{"Trailing":{"used":17,"held":18}}})"));
  // The same root passes above, so the one section is what is refused, and the fault is placed at
  // the header.
  EXPECT_EQ(decode(sound, {{1}}),
            expected_json(R"({"kind":"body","at":"Header","fault":{"Sections":{"found":1,"expected":0}}})"));
}

TEST(BodyShape, LengthCapsuleAndSignedDistance) {
  BodyFile body{.ellipsoid = {3, 1, 2}};
  EXPECT_EQ(body.length_m(), 6.0f);
  // Semi-axes of 3, 1 and 2 give a radius of 2, the larger side axis, and a half-length of 3 − 2 =
  // 1.
  const Capsule capsule = body.capsule();
  EXPECT_EQ(capsule, (Capsule{.half_length = 1, .radius = 2}));
  EXPECT_EQ(capsule.signed_m(vec3(0, 0, 0)), -2.0f);
  EXPECT_EQ(capsule.signed_m(vec3(3, 0, 0)), 0.0f);     // on the axis at half_length + radius
  // The segment ends at x = -1, 3 m away, and 3 − 2 = 1. Negative distances lie inside, as at the
  // centre above.
  EXPECT_EQ(capsule.signed_m(vec3(-4, 0, 0)), 1.0f);
  EXPECT_EQ(capsule.signed_m(vec3(0.5f, 0, 5)), 3.0f);  // beside the segment: distance to the axis

  // Here 1.5 − 2 would be negative, so the half-length stops at 0. The point (0, 3, 4) is then 5
  // from the centre and 5 − 2 = 3 from the surface.
  body.ellipsoid.x = 1.5f;  // shorter than it is wide: a sphere of radius 2
  EXPECT_EQ(body.capsule(), (Capsule{.half_length = 0, .radius = 2}));
  EXPECT_EQ(body.capsule().signed_m(vec3(0, 3, 4)), 3.0f);
}

// Builds an order for `count` missiles with consecutive identifiers, `spacing` ticks apart,
// starting from cell `first_cell`. The identifiers must form a valid block, since the results of
// `make` are dereferenced at once.
vey_protocol::Launch launch_of(std::uint64_t first_missile, std::uint32_t count, vey_protocol::Tick at,
                               std::uint32_t spacing, std::uint16_t first_cell) {
  return vey_protocol::Launch{.ship = *vey_protocol::ShipId::make(1),
                              .missiles = *vey_protocol::MissileIdBlock::make(first_missile, count),
                              .target = *vey_protocol::ShipId::make(2),
                              .at = at,
                              .value = spacing,
                              .mount = first_cell,
                              .direction = *vey_protocol::Direction::of(0, 0, 1),
                              .flag = true};
}

// Cell i stands at x = i, so a test can tell the chosen cell from its position. Rotations are
// stored x, y, z, w: for 90 degrees the half-angle is 45, whose sine and cosine are both √0.5.
BodyFile four_cells() {
  BodySpec spec;
  spec.launch_cells = forge::CellsSpec{};
  for (int i = 0; i < 4; ++i) spec.launch_cells->cells.push_back({.position = {float(i), 0, 0}});
  // Cell 1 is turned 90 degrees about z: its missiles leave along +y.
  spec.launch_cells->cells[1].rotation = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
  return *BodyFile::decode(spec.write());
}

TEST(CellLaunch, VolleysWalkTheCellsInOrderAndWrap) {
  const BodyFile body = four_cells();
  // Missile i leaves from cell (3 + i) mod 4 at tick 1000 + 3i: the last, i = 5, is missile 105
  // from cell 0 at tick 1015.
  const auto launch = launch_of(100, 6, 1000, 3, 3);
  std::vector<float> cells;
  for (std::uint32_t i = 0; i < 6; ++i) {
    const auto one = body.cell_launch(launch, i);
    ASSERT_TRUE(one.has_value()) << i;
    cells.push_back(one->cell.position.x);
    EXPECT_EQ(one->missile, 100 + i);
    EXPECT_EQ(one->tick, 1000 + 3 * i);
    EXPECT_EQ(one->semi_axes, vec3(30, 6, 6));
    EXPECT_TRUE(one->direction.flag);
  }
  EXPECT_EQ(cells, (std::vector<float>{3, 0, 1, 2, 3, 0}));

  // Index 2 gives (3 + 2) mod 4 = 1. The order's own direction is +z, so the +y expected here
  // comes from the cell's rotation; √0.5 is rounded, hence the tolerance.
  const auto turned = body.cell_launch(launch, 2);  // cell 1
  EXPECT_NEAR(turned->cell.direction.x, 0.0f, 1e-6f);
  EXPECT_NEAR(turned->cell.direction.y, 1.0f, 1e-6f);
  EXPECT_NEAR(body.cell_launch(launch, 1)->cell.direction.x, 1.0f, 1e-6f);  // cell 0, unturned
}

TEST(CellLaunch, NoCellsAndOutOfRange) {
  const BodyFile body = four_cells();
  const BodyFile bare = *BodyFile::decode(BodySpec{}.write());
  constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(bare.cell_launch(launch_of(1, 2, 0, 1, 0), 0).error(), NoLaunch::NoCells);
  // Two missiles have the indices 0 and 1, so 2 is the first one outside the volley.
  EXPECT_EQ(body.cell_launch(launch_of(1, 2, 0, 1, 0), 2).error(), NoLaunch::OutOfRange);
  // The tick overflows: in the sum, and in the product.
  EXPECT_EQ(body.cell_launch(launch_of(1, 2, kMost - 5, 10, 0), 1).error(), NoLaunch::OutOfRange);
  // The largest tick that still fits: (kMost − 10) + 10 is exactly `kMost`, while the case above
  // passes it by 5.
  EXPECT_TRUE(body.cell_launch(launch_of(1, 2, kMost - 10, 10, 0), 1).has_value());
  // The offset 2 × 0xFFFFFFFF = 8589934590 needs 33 bits, so the product must be taken in 64 bits,
  // not in the 32 of its factors.
  EXPECT_EQ(body.cell_launch(launch_of(1, 3, 0, 0xFFFFFFFF, 0), 2)->tick, 2ULL * 0xFFFFFFFF);
  // The last identifier of a block still fits.
  EXPECT_EQ(body.cell_launch(launch_of(kMost - 1, 2, 0, 1, 65535), 1)->missile, kMost);
}

TEST(CellLaunch, LaunchGoesThroughTheSharedGuidance) {
  const BodyFile body = four_cells();
  const auto cell = *body.cell_launch(launch_of(7, 1, 40, 0, 1), 0);
  // Value-initialised, so the launcher adds no motion of its own to the missile's velocity.
  const vey_shader_common::MotionSegment still{};
  vey_shader_common::MissileFlight flight{};
  flight.eject_mps = 30.0f;
  flight.lifetime_s = 10.0f;
  const auto first = cell.launch(40, still, flight, 500.0f);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->first.launch_tick, 40U);
  // A lifetime of 10 s comes to 200 ticks, 20 a second, counted from the launch: 40 + 200 = 240.
  EXPECT_EQ(first->first.expiry_tick, 240U);
  EXPECT_EQ(first->first.fuel, 500.0f);
  // Cell 1 sits 1 m along x and points along y; the launcher rests at the origin, so the missile
  // leaves at the ejection speed along the turned cell's axis.
  EXPECT_EQ(std::abs(first->first.position.x), 128);
  // The absolute values here and for the position check the axis and the size but leave the sign
  // open.
  EXPECT_NEAR(std::fabs(first->first.velocity.y), 30.0f, 1e-4f);
  EXPECT_NEAR(first->first.velocity.x, 0.0f, 1e-4f);

  // Ticks past the guidance's 32 bits give nothing.
  const auto late = *body.cell_launch(launch_of(7, 1, 1ULL << 32, 0, 1), 0);
  // `cell_launch` does accept tick 2^32, as its dereferenced result shows; the refusal comes from
  // `launch`.
  EXPECT_FALSE(late.launch(0, still, flight, 500.0f).has_value());
}

}  // namespace
}  // namespace vey_asset::body
