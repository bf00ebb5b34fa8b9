#include "vey-client/src/play/ui/view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::picture {
namespace {

using namespace testing;
namespace proto = vey_protocol;
using vey_shader_common::GridPos;

// A rock shaped as a ball of `radius` × the placement's scale.
class BallRock final : public RockShape {
 public:
  // With `solid` false the ball keeps its radius but reports nothing buried and no distance, like
  // a rock whose bounding sphere is crossed while the rock itself is missed.
  explicit BallRock(float radius, bool solid = true) : radius_(radius), solid_(solid) {}
  float radius_m() const override { return radius_; }
  std::optional<LineParts> buried(const vey_asset::field::RockPlacement& placement, GridPos a, GridPos b) const override {
    if (!solid_) return std::nullopt;
    const double r = radius_ * placement.scale;
    double d[3], p[3];
    const int pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    const int c[3] = {placement.pose.position.x, placement.pose.position.y, placement.pose.position.z};
    for (int i = 0; i < 3; ++i) {
      // Converts to double before subtracting, so that far-apart grid positions can't overflow an
      // int.
      d[i] = (double(pb[i]) - pa[i]) / 128.0;
      p[i] = (double(pa[i]) - c[i]) / 128.0;
    }
    // Solves |p + t·d|² = r² for t, where t is 0 at `a` and 1 at `b`. For a ball of 50 m at the
    // origin and a line from -100 to 100 m, qa is 40000, qb is -40000 and qc is 7500, which gives
    // t = 0.25 and 0.75.
    const double qa = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double qb = 2 * (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]);
    const double qc = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - r * r;
    const double disc = qb * qb - 4 * qa * qc;
    // No real root: the endless line through `a` and `b` misses the ball.
    if (disc < 0) return std::nullopt;
    // The clamp cuts the crossing down to the stretch between the two points, so a line that
    // starts inside the ball begins its part at 0.
    const double lo = std::clamp((-qb - std::sqrt(disc)) / (2 * qa), 0.0, 1.0);
    const double hi = std::clamp((-qb + std::sqrt(disc)) / (2 * qa), 0.0, 1.0);
    // When the ball lies wholly beyond one end, both roots clamp to the same value and nothing is
    // left.
    if (!(lo < hi)) return std::nullopt;
    return LineParts{{float(lo), float(hi)}};
  }
  std::optional<float> placed_signed_m(const vey_asset::field::RockPlacement& placement, GridPos eye) const override {
    if (!solid_) return std::nullopt;
    const GridPos c = placement.pose.position;
    const double d = std::hypot(double(eye.x) - c.x, double(eye.y) - c.y, double(eye.z) - c.z) / 128.0;
    // Negative inside the ball, zero on its surface.
    return float(d - radius_ * placement.scale);
  }
  std::optional<float> placed_ray_m(const vey_asset::field::RockPlacement&, GridPos, vey_shader_common::vec3) const override {
    return std::nullopt;  // the view's queries cast no rays
  }

 private:
  float radius_;
  bool solid_;
};

struct ViewHarness : Harness {
  // Rocks at the given places (metres along x), each a ball of 50 m; the station capsule comes from
  // the station's body file.
  explicit ViewHarness(std::vector<std::pair<double, double>> rocks = {}, bool solid = true) {
    // A local copy that hides the member of the same name, which is why the member is written
    // `this->layout` below.
    vey_asset::field::FieldLayout layout = field_layout();
    // A single rock kind. Its name must match the key under which the shape is put in the tables,
    // or the rocks would have no shape.
    layout.rock_kinds = {asset("ball")};
    for (const auto& [x, y] : rocks) {
      layout.rocks.push_back(vey_asset::field::RockPlacement{
          0, {{int(x * 128), int(y * 128), 0}, vey_shader_common::vec4(0, 0, 0, 1)}, 1.0f});
    }
    tables.rocks.emplace(asset("ball"), std::make_shared<BallRock>(50.0f, solid));
    this->layout = std::make_shared<const vey_asset::field::FieldLayout>(layout);
    // The layout and the rock shape have to be in place before this. It is an EXPECT because
    // gtest's fatal checks return from the function, which a constructor doesn't allow.
    EXPECT_TRUE(picture->reopen(gpu, this->layout, tables));
  }
  // Made afresh for each question, so tests can change the picture or the tables between two
  // calls.
  ui::PictureView view() { return ui::PictureView(*picture, tables); }
};

// Metres to grid steps. The cast drops any fraction of a step, towards zero.
GridPos at(double x, double y = 0, double z = 0) { return GridPos{int(x * 128), int(y * 128), int(z * 128)}; }

vey_render::view::CameraPose camera(bool orbiting, float distance_m, GridPos eye) {
  return {orbiting ? 1u : 0u, distance_m, eye, vey_shader_common::vec4(0, 0, 0, 1), 1.0f};
}

TEST(PictureView, WaypointIdSkipsTakenIdsAndWraps) {
  ViewHarness h;
  ASSERT_TRUE(h.apply({{20, appears(5, 1)}}, 20));
  HeldShip& held = *h.c().ships.held(ship(5));
  held.next_waypoint = 5;
  held.waypoint_ids = std::vector<std::uint8_t>{5, 6};
  // Ids 5 and 6 are taken by the ship's orders and 7 by the edit in hand, so the search from 5
  // stops at 8 and leaves the next id at 9.
  const std::vector<proto::Waypoint> edited = {proto::Waypoint{proto::WaypointId{7}, wire(0), std::nullopt}};
  EXPECT_EQ(h.view().waypoint_id(ship(5), edited), 8);
  EXPECT_EQ(held.next_waypoint, 9);

  // The counter is 8 bits wide, so after giving out 255 it goes on at 0. With the ship's id list
  // unset and no edit, no id counts as taken.
  held.next_waypoint = 255;
  held.waypoint_ids.reset();
  EXPECT_EQ(h.view().waypoint_id(ship(5), {}), 255);
  EXPECT_EQ(held.next_waypoint, 0);

  // Every id taken: the one before the next id, unless that is taken too.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = std::uint8_t(i);
  held.waypoint_ids = all;
  held.next_waypoint = 10;
  EXPECT_EQ(h.view().waypoint_id(ship(5), {}), 10);
  // Frees id 9 alone; the index equals the id in this list.
  all.erase(all.begin() + 9);
  held.waypoint_ids = all;
  // Set again because a call moves the counter on. The search tries 10 to 255 and 0 to 8, which is
  // 246 + 9 = 255 ids, and finds none free; that leaves 9, the one before the start.
  held.next_waypoint = 10;
  EXPECT_EQ(h.view().waypoint_id(ship(5), {}), 9) << "255 candidates from 10 never reach 9";
  EXPECT_FALSE(h.view().waypoint_id(ship(77), {}).has_value());
}

TEST(PictureView, MergeJoinsOverlappingAndTouchingParts) {
  EXPECT_EQ(ui::merged({{0.3f, 0.6f}, {0.1f, 0.4f}}), (LineParts{{0.1f, 0.6f}}));
  // The parts share just the point 0.3, and that is enough to join them.
  EXPECT_EQ(ui::merged({{0.3f, 0.5f}, {0.1f, 0.3f}}), (LineParts{{0.1f, 0.5f}}));
  // The third part lies inside the second and vanishes into it, while the gap from 0.3 to 0.6
  // keeps the first apart. The result is sorted by start.
  EXPECT_EQ(ui::merged({{0.6f, 0.7f}, {0.1f, 0.3f}, {0.2f, 0.25f}}), (LineParts{{0.1f, 0.3f}, {0.6f, 0.7f}}));
  // Equal starts merge to the longest, whichever comes first.
  EXPECT_EQ(ui::merged({{0.2f, 0.3f}, {0.2f, 0.5f}}), (LineParts{{0.2f, 0.5f}}));
  EXPECT_EQ(ui::merged({{0.2f, 0.5f}, {0.2f, 0.3f}}), (LineParts{{0.2f, 0.5f}}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A part with a NaN at either end is dropped whole, and the good part beside it survives.
  EXPECT_EQ(ui::merged({{nan, 0.5f}, {0.1f, 0.2f}, {0.3f, nan}, {nan, nan}}), (LineParts{{0.1f, 0.2f}}));
  EXPECT_TRUE(ui::merged({}).empty());
}

TEST(PictureView, BuriedEdgeCases) {
  ViewHarness h({{0.0, 0.0}});
  // Both ends are one point, 3 m from the centre of a 50 m ball. A line without length has no
  // buried part even inside a rock.
  EXPECT_TRUE(h.view().buried(at(3), at(3)).empty());
  // Inside the Alpha station's capsule from end to end.
  EXPECT_EQ(h.view().buried(at(-10001), at(-9999)), (LineParts{{0.0f, 1.0f}}));

  ViewHarness hollow({{0.0, 0.0}}, false);
  EXPECT_TRUE(hollow.view().buried(at(-100), at(100)).empty()) << "through the sphere but not the rock";

  // Without the station's body file only rocks bury.
  h.tables.bodies.erase(asset("station"));
  EXPECT_TRUE(h.view().buried(at(-10001), at(-9999)).empty());
  EXPECT_FALSE(h.view().buried(at(-100), at(100)).empty());
}

// Burial against a sampled reference: 10,000 points along each random line, inside when within a
// rock's ball or a station's capsule.
TEST(PictureView, BuriedAgreesWithASampledReference) {
  const std::vector<std::pair<double, double>> rocks = {{-9900, 30}, {-9700, 0}, {200, -40}, {9950, 10}};
  ViewHarness h(rocks);
  // Read from the same table the view uses, so the reference follows the body file if its size
  // changes.
  const vey_asset::body::Capsule capsule = h.tables.bodies.at(asset("station"))->capsule();
  const auto inside = [&](double x, double y, double z) {
    for (const auto& [rx, ry] : rocks) {
      if (std::hypot(x - rx, y - ry, z) <= 50.0) return true;
    }
    for (double sx : {-10000.0, 10000.0}) {
      // The nearest point on the capsule's axis: the offset along x is held within half the axis
      // length, and the distance is then taken from there. This gives the round ends as well.
      const double along = std::clamp(x - sx, double(-capsule.half_length), double(capsule.half_length));
      if (std::hypot(x - sx - along, y, z) <= capsule.radius) return true;
    }
    return false;
  };
  // A fixed seed, so a failing line number means the same line on the next run of the same build.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(-10200, 10200), yz(-60, 60);
  constexpr int kSamples = 10000;
  for (int line = 0; line < 200; ++line) {
    const GridPos a = at(x(random), yz(random), yz(random) / 4);
    const GridPos b = at(x(random), yz(random), yz(random) / 4);
    LineParts reference;
    bool was = false;
    // Takes both ends of the line, so there are kSamples + 1 points, spaced 0.0001 of the line
    // apart.
    for (int i = 0; i <= kSamples; ++i) {
      const double t = double(i) / kSamples;
      const bool now = inside((a.x + t * (b.x - a.x)) / 128.0, (a.y + t * (b.y - a.y)) / 128.0,
                              (a.z + t * (b.z - a.z)) / 128.0);
      // The first inside point after an outside one opens a part. Further inside points push its
      // end along, so a part ends at its last inside sample.
      if (now && !was) reference.emplace_back(float(t), float(t));
      if (now) reference.back().second = float(t);
      was = now;
    }
    const LineParts got = h.view().buried(a, b);
    // Parts shorter than a sample may be missed by the reference: compare the ones it saw.
    LineParts seen;
    for (const auto& part : got) {
      // Keeps parts longer than two sample steps, 0.0002 of the line. One of that length must have
      // a sample inside it.
      if (part.second - part.first > 2.0f / kSamples) seen.push_back(part);
    }
    ASSERT_EQ(seen.size(), reference.size()) << "line " << line;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      // The reference can start up to one step late and end up to one step early, 0.0001 of the
      // line. The limit of one and a half steps leaves room for float rounding.
      EXPECT_NEAR(seen[i].first, reference[i].first, 1.5e-4) << "line " << line;
      EXPECT_NEAR(seen[i].second, reference[i].second, 1.5e-4) << "line " << line;
    }
  }
}

TEST(PictureView, TeamRadiusAndDrawn) {
  ViewHarness h;
  EXPECT_FALSE(h.view().team().has_value());
  ASSERT_TRUE(ui::home(h.view()).has_value()) << "no team: Alpha's station";
  // Alpha's station stands at -10000 m, and -10000 × 128 = -1280000 grid steps; Bravo's is its
  // mirror.
  EXPECT_EQ(ui::home(h.view())->position.x, -1280000);
  // The entering of player 1's ship tells the view its team, and the home station changes sides
  // with it.
  ASSERT_TRUE(h.apply({{20, appears(5, 1, proto::Team::Bravo)}, {20, whole(5, 20)}}, 20));
  EXPECT_EQ(h.view().team(), proto::Team::Bravo);
  EXPECT_EQ(ui::home(h.view())->position.x, 1280000) << "Bravo's station";

  EXPECT_FALSE(h.view().radius_m(proto::ClassId{0}).has_value()) << "no hull shapes loaded";
  // The hull shapes are optional as a whole. This makes an empty set, and the next line adds the
  // frigate, the hull of class 0. A class without a hull gives no radius instead of a default.
  h.tables.hulls.emplace();
  h.tables.hulls->emplace(asset("frigate"), HullShape{42.0f});
  EXPECT_EQ(h.view().radius_m(proto::ClassId{0}), 42.0f);
  EXPECT_FALSE(h.view().radius_m(proto::ClassId{1}).has_value());
  EXPECT_FALSE(h.view().radius_m(proto::ClassId{2}).has_value());

  // The ship has a motion from its whole, but drawing reads the moving rows, and none exists for
  // it yet.
  EXPECT_FALSE(h.view().drawn(ship(5), GridPos{}, {100, 0.5f}).has_value()) << "no moving row";
  vey_shader_common::ShipRow row{};
  row.start_tick = 90;
  row.velocity = {64, 0, 0};
  row.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  row.live = 1;
  h.gpu.rows->emplace(ship(5), row);
  const auto drawn = h.view().drawn(ship(5), GridPos{}, {100, 0.5f});
  ASSERT_TRUE(drawn.has_value());
  // A row velocity of 64 is 1, and with no acceleration in the row the time since tick 90 adds
  // nothing.
  EXPECT_FLOAT_EQ(drawn->velocity[0], 1.0f);
}

// Any implementation of the UI's interface gets its home station from its team and field alone.
struct OtherSeen {
  std::optional<proto::Team> side;
  const vey_asset::field::FieldLayout* layout;
  // Not const, unlike the rest: giving out an id may move a counter on, as the picture's own view
  // does.
  std::optional<std::uint8_t> waypoint_id(ShipId, std::span<const proto::Waypoint>) { return std::nullopt; }
  std::optional<proto::Team> team() const { return side; }
  std::optional<DrawnShip> drawn(ShipId, GridPos, RenderTime) const { return std::nullopt; }
  std::optional<float> radius_m(proto::ClassId) const { return std::nullopt; }
  LineParts buried(GridPos, GridPos) const { return {}; }
  const vey_asset::field::FieldLayout* field_layout() const { return layout; }
};
// Checked when compiling, so if the interface gains a member this type lacks, the build stops here
// with a plain reason.
static_assert(ui::Seen<OtherSeen>);

TEST(PictureView, TheInterfaceGivesTheHomeOfTheViewersTeam) {
  vey_asset::field::FieldLayout layout = field_layout();
  // Small, unlike numbers for the two sides, so that a mix-up of the stations shows at once.
  layout.sides[proto::Team::Alpha].station.position = GridPos{-7, 0, 0};
  layout.sides[proto::Team::Bravo].station.position = GridPos{9, 0, 0};
  EXPECT_EQ(ui::home(OtherSeen{proto::Team::Alpha, &layout})->position.x, -7);
  EXPECT_EQ(ui::home(OtherSeen{proto::Team::Bravo, &layout})->position.x, 9);
  ASSERT_TRUE(ui::home(OtherSeen{std::nullopt, &layout}).has_value()) << "no team: Alpha's";
  EXPECT_EQ(ui::home(OtherSeen{std::nullopt, &layout})->position.x, -7);
  EXPECT_FALSE(ui::home(OtherSeen{proto::Team::Alpha, nullptr}).has_value()) << "no field open";
}

TEST(PictureView, NearQueryListsRocksThenMovingShipsWithACapsule) {
  ViewHarness h({{0, 0}, {500, 0}});
  // Ship 6 comes in before ship 5, yet 5 must be listed first: the candidates go by id and not by
  // arrival.
  ASSERT_TRUE(h.apply({{20, appears(6, 2)}, {20, whole(6, 20)}, {20, appears(5, 1)}, {20, whole(5, 20)},
                       {20, appears(7, 2)}},
                      20));
  std::array<float, 6> clip = {0.0f, 0.1f, 0.0f, 0.05f, 0.0f, 0.0f};
  // The same picture and clip, but a camera that doesn't orbit gets no query at all.
  EXPECT_FALSE(ui::near_query(*h.picture, h.tables, camera(false, 100.0f, GridPos{}), clip).has_value());
  auto query = ui::near_query(*h.picture, h.tables, camera(true, 100.0f, GridPos{}), clip);
  ASSERT_TRUE(query.has_value());
  // The reach is a clip figure times the camera's distance: 0.1 × 100 m = 10 m, with the 0.1
  // winning over the 0.05.
  EXPECT_FLOAT_EQ(query->reach_m, 10.0f);
  ASSERT_EQ(query->candidates.size(), 4u) << "two rocks, ships 5 and 6; ship 7 has no motion";
  EXPECT_EQ(std::get<vey_render::view::NearRock>(query->candidates[1]).placement, 1u);
  EXPECT_EQ(std::get<vey_render::view::NearShip>(query->candidates[2]).ship, ship(5));

  // A clip figure that is not a number gives way to the other one.
  clip[1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FLOAT_EQ(ui::near_query(*h.picture, h.tables, camera(true, 100.0f, GridPos{}), clip)->reach_m, 5.0f);
  clip = {0.0f, 0.1f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
  EXPECT_FLOAT_EQ(ui::near_query(*h.picture, h.tables, camera(true, 100.0f, GridPos{}), clip)->reach_m, 10.0f);

  // A ship whose class has no body file is never a candidate.
  h.tables.bodies.erase(asset("frigate"));
  // Both ships are frigates and drop out together, which leaves the two rocks.
  EXPECT_EQ(ui::near_query(*h.picture, h.tables, camera(true, 100.0f, GridPos{}), clip)->candidates.size(), 2u);
}

TEST(PictureView, NearObjectsMeasureRocksAndShipsWithAMovingRow) {
  ViewHarness h({{0, 0}, {500, 0}});  // balls of 50 m
  ASSERT_TRUE(h.apply({{20, appears(5)}, {20, whole(5, 20)}, {20, appears(6)}, {20, whole(6, 20)}}, 20));
  const std::array<float, 6> clip = {0.0f, 0.1f, 0.0f, 0.05f, 0.0f, 0.0f};
  // Equal to the row's start tick with no part of a tick over, so the ship stands exactly at the
  // row's position.
  const RenderTime time{20, 0.0f};
  // The eye 70 m from the second rock's centre, with a reach of 100 m: 20 m from its surface.
  const auto orbit = camera(true, 1000.0f, at(430));
  const auto rock = vey_render::view::NearObject{vey_render::view::NearKind::Rock, 1, 0, 20.0f};

  vey_shader_common::ShipRow row{};
  row.position = at(430, 30);  // the frigate's capsule (radius 8) lies along x, 22 m from the eye
  row.start_tick = 20;
  row.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  row.live = 1;
  h.gpu.rows->emplace(ship(5), row);  // ship 6 has no moving row

  // Nearest first: the rock at 20 m comes before the ship at 30 - 8 = 22 m. Ship 6 has a body and
  // a motion but is left out for want of a row.
  auto near = h.picture->near_objects(h.tables, orbit, time, clip);
  EXPECT_EQ(near.first, rock);
  ASSERT_TRUE(near.second.has_value());
  EXPECT_EQ(near.second->kind, vey_render::view::NearKind::Ship);
  EXPECT_EQ(near.second->ship, 5u);
  EXPECT_NEAR(near.second->distance_m, 22.0f, 1e-4f);

  // Ten metres closer puts the ship's surface at 20 - 8 = 12 m, so the two trade places.
  h.gpu.rows->at(ship(5)).position = at(430, 20);
  near = h.picture->near_objects(h.tables, orbit, time, clip);
  ASSERT_TRUE(near.first.has_value());
  EXPECT_EQ(near.first->ship, 5u);
  EXPECT_EQ(near.second, rock);

  EXPECT_EQ(h.picture->near_objects(h.tables, camera(false, 1000.0f, at(430)), time, clip),
            vey_render::view::NearObjects{})
      << "a camera that doesn't orbit has no near objects";
  // Without the frigate's body file no ship is a candidate.
  h.tables.bodies.erase(asset("frigate"));
  near = h.picture->near_objects(h.tables, orbit, time, clip);
  EXPECT_EQ(near.first, rock);
  // The row of ship 5 is still there, but without a body there is no capsule to measure to, so the
  // second place stays empty.
  EXPECT_EQ(near.second, std::nullopt);
}

}  // namespace
}  // namespace vey_client::play::picture
