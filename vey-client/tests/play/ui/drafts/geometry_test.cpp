// The drafts' geometry: the octahedral pair of a leg, the first orbit plane, the points under the
// pointer on planes and spheres against a float32 model written from their definitions, and the
// worked figures of the orbit draft, the aim sphere, the alt lift and the sent radius and slot.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include "vey-client/src/play/ui/facing.hpp"
#include "vey-client/src/play/ui/formation.hpp"
#include "vey-client/src/play/ui/orbit.hpp"
#include "vey-client/src/play/ui/pick.hpp"
#include "vey-client/src/play/ui/placing.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::ui {
namespace {

using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;
namespace proto = vey_protocol;

constexpr float kDegrees50 = 0.8726646f;

// The camera at `eye`, turned by yaw and pitch, on a `width` × `height` view.
camera::Projection camera_at(GridPos eye, float yaw = 0.0f, float pitch = 0.0f, float width = 1280.0f,
                             float height = 800.0f) {
  const vec4 rotation = vey_render::view::orbit_rotation(yaw, pitch);
  return camera::Projection{vey_render::view::CameraPose{1, 0.0f, eye, rotation, kDegrees50}, width, height,
                            vey_shader_common::View::make(eye, rotation, 0, 0.0f, kDegrees50, width, height, 0.5f)};
}

GridPos metres(float x, float y, float z) {
  return GridPos{int(std::lround(x * 128.0)), int(std::lround(y * 128.0)), int(std::lround(z * 128.0))};
}

double distance_m(GridPos a, GridPos b) {
  const vec3 d = camera::offset_m(a, b);
  return std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
}

std::string hex(float x) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", std::bit_cast<std::uint32_t>(x));
  return buffer;
}
std::string grid(GridPos g) { return std::to_string(g.x) + " " + std::to_string(g.y) + " " + std::to_string(g.z); }
std::string pair(proto::Direction d) { return std::to_string(d.u) + " " + std::to_string(d.v); }
std::string moved_from(GridPos eye, std::optional<GridPos> at) {
  if (!at) return "none";
  return std::to_string(std::int64_t{at->x} - eye.x) + " " + std::to_string(std::int64_t{at->y} - eye.y) + " " +
         std::to_string(std::int64_t{at->z} - eye.z);
}

// Cases for the float32 model, one a line.
class ModelCases {
 public:
  void direction(vec3 d) { add("direction " + hex(d.x) + " " + hex(d.y) + " " + hex(d.z), pair(placing::leg_direction(d))); }
  void normal(vec3 r, vec3 v) {
    const auto n = orbit::first_normal(r, v);
    add("normal " + hex(r.x) + " " + hex(r.y) + " " + hex(r.z) + " " + hex(v.x) + " " + hex(v.y) + " " + hex(v.z),
        n ? pair(*n) : "none");
  }
  void plane(const camera::Projection& p, GridPos point, float x, float y, float h) {
    const vec3 d = pick::pointer_ray(p, x, y);
    add("plane " + grid(p.pose.eye) + " " + grid(point) + " " + hex(d.x) + " " + hex(d.y) + " " + hex(d.z) + " " + hex(h),
        moved_from(p.pose.eye, facing::on_plane(p, point, x, y, h)));
  }
  void sphere(const camera::Projection& p, GridPos centre, float x, float y) {
    const vec3 d = pick::pointer_ray(p, x, y);
    add("sphere " + grid(p.pose.eye) + " " + grid(centre) + " " + hex(d.x) + " " + hex(d.y) + " " + hex(d.z),
        moved_from(p.pose.eye, facing::on_sphere(p, centre, x, y)));
  }
  void expect_model_agrees() const {
    std::string folder = (std::filesystem::temp_directory_path() / "vey-drafts.XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
    const std::string path = folder + "/cases.txt";
    std::ofstream(path) << text_;
    const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                                "/vey-client/tests/play/ui/drafts/drafts_reference.py " + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove_all(folder);
  }

 private:
  void add(const std::string& in, const std::string& given) { text_ += in + " | " + given + "\n"; }
  std::string text_;
};

TEST(OrderDrafts, OctahedralPairsAndFirstNormalsAgreeWithTheFloatModel) {
  ModelCases cases;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const vec3 d : {vec3(0, 0, 0), vec3(nan, 0, 1), vec3(inf, 0, 0), vec3(0, 1, 0), vec3(0, 0, -1), vec3(1, -1, -1),
                       vec3(-3, 2, -0.5f), vec3(1e-30f, 0, 0), vec3(-0.0f, -2, -0.0f)}) {
    cases.direction(d);
  }
  // Slow (under 5 m/s), radial, level, and a motion that is not a number.
  cases.normal(vec3(1000, 0, 0), vec3(0, 0, 4.9f));
  cases.normal(vec3(1000, 0, 0), vec3(-80, 0, 0));
  cases.normal(vec3(1000, 0, 0), vec3(80, 0.01f, 0));
  cases.normal(vec3(1000, 0, 0), vec3(0, 0, 80));
  cases.normal(vec3(nan, 0, 0), vec3(0, 0, 80));
  std::mt19937 random(48);
  std::uniform_real_distribution<float> spread(-3000.0f, 3000.0f);
  for (int k = 0; k < 300; ++k) {
    const vec3 d(spread(random), spread(random), spread(random));
    cases.direction(d);
    cases.normal(d, vec3(spread(random) / 30, spread(random) / 30, spread(random) / 30));
  }
  cases.expect_model_agrees();
}

TEST(OrderDrafts, PointsOnPlanesAndSpheresAgreeWithTheFloatModel) {
  ModelCases cases;
  std::mt19937 random(110);
  std::uniform_real_distribution<float> spread(-20000.0f, 20000.0f);
  std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
  std::uniform_real_distribution<float> tilt(-1.4f, 1.4f);
  std::uniform_real_distribution<float> px(0.0f, 1280.0f);
  std::uniform_real_distribution<float> py(0.0f, 800.0f);
  for (int k = 0; k < 300; ++k) {
    const auto p = camera_at(metres(spread(random), spread(random) / 10, spread(random)), angle(random), tilt(random));
    const GridPos point = metres(spread(random), spread(random) / 10, spread(random));
    const float h = spread(random) / 10;
    cases.plane(p, point, px(random), py(random), h);
    cases.sphere(p, point, px(random), py(random));
  }
  // A level ray never meets a plane; a plane behind the camera; the pointer straight at the centre.
  const auto level = camera_at(metres(0, 100, 0));
  cases.plane(level, metres(0, 0, -5000), 640, 400, 0);
  cases.plane(level, metres(3000, 0, -4000), 640, 100, 0);
  cases.sphere(level, metres(0, 100, -500), 640, 400);
  cases.sphere(level, metres(0, 100, -100), 640, 400);
  cases.expect_model_agrees();
}

TEST(OrderDrafts, TheAimSphereIsATenthLessOfTheDistanceButNeverUnder30m) {
  // The pointer at the screen's centre leaves the sphere on its far side: centre + R along −z.
  const auto p = camera_at(GridPos{});
  EXPECT_NEAR(distance_m(*facing::on_sphere(p, metres(0, 0, -500), 640, 400), metres(0, 0, -500)), 45.0, 0.02);
  EXPECT_NEAR(distance_m(*facing::on_sphere(p, metres(0, 0, -100), 640, 400), metres(0, 0, -100)), 30.0, 0.02);
  // A pointer that misses the sphere still lands on it, on its side nearest the ray.
  const GridPos missed = *facing::on_sphere(p, metres(0, 0, -500), 1200, 400);
  EXPECT_NEAR(distance_m(missed, metres(0, 0, -500)), 45.0, 0.02);
  EXPECT_GT(missed.x, metres(0, 0, -500).x);
}

TEST(OrderDrafts, APlaneMissedOrOutOfReachKeepsThePointsDistanceOnThePointersBearing) {
  const auto p = camera_at(metres(0, 100, 0));
  // Looking up (above the centre) the plane below lies behind: 4000 m out along −z, at its height.
  const GridPos kept = *facing::on_plane(p, metres(0, 0, -4000), 640, 100, 0.0f);
  EXPECT_EQ(kept.y, 0);
  EXPECT_NEAR(distance_m(metres(0, 0, 0), kept), 4000.0, 0.01);
  // Below the centre the ray meets it, its height exactly the plane's.
  const GridPos hit = *facing::on_plane(p, metres(0, 0, -4000), 640, 700, 0.0f);
  EXPECT_EQ(hit.y, 0);
  EXPECT_LT(hit.z, 0);
}

TEST(OrderDrafts, AnAltDragOfTenPixelsUpAt1000mRaisesThePointByAbout10Point4m) {
  // 50° field of view on a 900-pixel-high view: 10 × 1000 × tan 25° ÷ 450 m.
  const auto p = camera_at(GridPos{}, 0.0f, 0.0f, 1600.0f, 900.0f);
  const auto moved = placing::plane_follow(p, metres(0, 0, -1000), true, 0, 0, -5.0f, 5.0f, -10.0f);
  ASSERT_TRUE(moved.has_value());
  const double rise = moved->first.y / 128.0;
  EXPECT_NEAR(rise, 10.0 * 1000.0 * std::tan(25.0 * M_PI / 180.0) / 450.0, 0.01);
  EXPECT_NEAR(moved->second, rise + 5.0, 0.01) << "the offset is the height over the base";
  EXPECT_FALSE(placing::plane_follow(p, GridPos{2147483000, 0, 0}, true, 0, 0, 0, 0, -1e7f)) << "off the grid";
}

TEST(OrderDrafts, SlowAndRadialMotionsGiveAFlatOrbitAndCrossingOnesTheirPlanePointingUp) {
  const proto::Direction up = *proto::Direction::of(0, 1, 0);
  EXPECT_EQ(orbit::first_normal(vec3(100, 0, 0), vec3(0, 0, 4.99f)), up) << "under 5 m/s";
  EXPECT_EQ(orbit::first_normal(vec3(100, 0, 0), vec3(-50, 0, 0)), up) << "straight at the centre";
  EXPECT_EQ(orbit::first_normal(vec3(100, 0, 0), vec3(50, 0.04f, 0)), up) << "all but straight away";
  // Both turning senses give the same upward normal: the sense lives in the reverse flag.
  EXPECT_EQ(orbit::first_normal(vec3(100, 0, 0), vec3(0, 0, -50)), up);
  EXPECT_EQ(orbit::first_normal(vec3(100, 0, 0), vec3(0, 0, 50)), up);
  const auto tilted = orbit::first_normal(vec3(100, 0, 0), vec3(0, 50, 50));
  ASSERT_TRUE(tilted.has_value());
  EXPECT_GE(tilted->unit()[1], 0.0f);
  EXPECT_FALSE(orbit::first_normal(vec3(std::numeric_limits<float>::infinity(), 0, 0), vec3(0, 0, 50)));
}

TEST(OrderDrafts, TheOrbitDraftTiltsReversesAndReaches) {
  const auto p = camera_at(metres(0, 0, 3000));  // looking along −z: its level back axis is +z
  OrbitDraft flat{proto::orbit_centre::Rock{0}, 300.0f, *proto::Direction::of(0, 1, 0), 0.0f, false, false};
  EXPECT_FLOAT_EQ(flat.inclination(p), 0.0f);

  OrbitDraft tilted = flat;
  tilted.tilt_by(p, 10.0f);  // ten pixels down
  EXPECT_FLOAT_EQ(tilted.tilt, -0.1f);
  EXPECT_TRUE(tilted.lean);
  EXPECT_NEAR(tilted.inclination(p), -0.1f, 1e-3f) << "the normal follows the tilt";
  OrbitDraft clamped = flat;
  clamped.tilt_by(p, -1000.0f);
  EXPECT_FLOAT_EQ(clamped.tilt, 1.5707964f);
  clamped.tilt_by(p, 5000.0f);
  EXPECT_FLOAT_EQ(clamped.tilt, -1.5707964f);

  OrbitDraft twice = tilted;
  twice.reverse();
  EXPECT_TRUE(twice.reversed);
  EXPECT_NE(twice.normal, tilted.normal);
  EXPECT_NEAR(twice.inclination(p), tilted.tilt, 1e-3f) << "the tilt is the unreversed normal's";
  twice.reverse();
  EXPECT_EQ(twice, tilted);

  // The pointer below the screen's centre meets the level plane through a centre 100 m below.
  OrbitDraft reached = flat;
  reached.reach(metres(0, -100, 0), p, 640, 700);
  EXPECT_GT(reached.radius_m, 300.0f);
  OrbitDraft near = flat;
  near.radius_m = 800.0f;
  near.reach(metres(0, -100, 2900), p, 640, 799);  // a hit a few metres from the centre
  EXPECT_FLOAT_EQ(near.radius_m, 300.0f) << "never under 300 m";
  for (const float y : {400.0f /* level: parallel */, 100.0f /* behind the camera */}) {
    OrbitDraft kept = flat;
    kept.radius_m = 800.0f;
    kept.reach(metres(0, -100, 0), p, 640, y);
    EXPECT_FLOAT_EQ(kept.radius_m, 800.0f) << y;
  }
  OrbitDraft far = flat;
  far.radius_m = 800.0f;
  far.reach(metres(0, -1, 0), p, 640, 400.001f);  // meets the plane some 850 km out
  EXPECT_FLOAT_EQ(far.radius_m, 800.0f);
}

TEST(OrderDrafts, RadiiAndSlotsAreSentAsWholeMetresHalvesAwayFromZero) {
  struct Case {
    float metres;
    std::uint32_t radius;
    std::int32_t whole;
  };
  const Case cases[] = {
      {300.5f, 301, 301},
      {300.4f, 300, 300},
      {-300.5f, 301, -301},
      {std::numeric_limits<float>::quiet_NaN(), 0, 0},
      {1e12f, 2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orbit::sent_radius_m(c.metres), c.radius) << c.metres;
    EXPECT_EQ(formation::whole_m(c.metres), c.whole) << c.metres;
  }
  const drafting::FormationSlot behind{proto::ShipId::make(7).value()};
  EXPECT_EQ(formation::movement_of(behind), (proto::movement::Formation{*proto::ShipId::make(7), proto::Slot{0, 0, 800}}));
  EXPECT_EQ(formation::slot_of(vec3(10.5f, -2.5f, 30.4f)), (proto::Slot{30, -3, -11})) << "right, up, back";
}

}  // namespace
}  // namespace vey_client::play::ui
