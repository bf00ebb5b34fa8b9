// Picking: what lies under the cursor as one table of scenes over a small picture (picked again
// through the frame's projected ships and volleys, which must answer the same), the pick looks
// of the pick states, the acts of item commands, and a rock's ray at a field placement against a
// numpy ray–triangle model.
#include "vey-client/src/play/ui/pick.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/drawn_places.hpp"
#include "vey-client/src/play/ui/hover/leg_bounds.hpp"
#include "vey-client/src/play/ui/pick_modes.hpp"
#include "vey-client/src/play/ui/projected_volleys.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::ui {
namespace {

using namespace picture::testing;
namespace proto = vey_protocol;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

// The screen size and field of view are shared by looking_ahead and ahead: the pixel offsets that
// ahead takes hold only for a projection made from these same values.
constexpr float kWidth = 1280.0f;
constexpr float kHeight = 800.0f;
constexpr float kCentreX = kWidth / 2;
constexpr float kCentreY = kHeight / 2;
constexpr float kFov = 0.8726646f;

// A rock that the ray hits on a ball of `core` m inside a bounding sphere of `bound` m.
class CoreRock final : public picture::RockShape {
 public:
  // `bound` is what radius_m reports and `core` is what the ray meets, so a core smaller than its
  // bound gives a sphere the ray enters well before, or without, an exact hit.
  CoreRock(float bound, float core) : bound_(bound), core_(core) {}
  float radius_m() const override { return bound_; }
  std::optional<picture::LineParts> buried(const vey_asset::field::RockPlacement&, GridPos, GridPos) const override {
    return std::nullopt;
  }
  std::optional<float> placed_signed_m(const vey_asset::field::RockPlacement&, GridPos) const override {
    return std::nullopt;
  }
  // Solves the ray against the scaled core ball about the placement's position; the placement's
  // orientation plays no part. `direction` must have unit length, since t is used as a distance in
  // metres. A ball 500 m straight ahead with a 10 m core gives t = 500 and q = 100, so the hit is
  // at 490 m.
  std::optional<float> placed_ray_m(const vey_asset::field::RockPlacement& placement, GridPos start,
                                    vec3 direction) const override {
    // Counted before the test for a miss, so a ray that misses counts too.
    ++rays;
    const vec3 c = camera::offset_m(start, placement.pose.position);
    // Worked in double because q is a small difference of large squares: at 2000 m the squares are
    // 4,000,000, where floats lie 0.25 apart.
    const double t = double(c.x) * direction.x + double(c.y) * direction.y + double(c.z) * direction.z;
    const double r = core_ * placement.scale;
    const double q = t * t - (double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z) + r * r;
    // A negative q means the line passes outside the ball; a negative far root means the whole
    // ball lies behind the start.
    if (q < 0 || t + std::sqrt(q) < 0) return std::nullopt;
    // A start inside the ball has a negative near root, which is clamped so that the hit is at 0
    // m.
    return float(std::max(t - std::sqrt(q), 0.0));
  }
  // Mutable because placed_ray_m is const; it lets a test prove that a rock was never tried.
  mutable int rays = 0;

 private:
  float bound_;
  float core_;
};

// The camera at the origin looking along −z with a 50° field of view on 1280 × 800.
camera::Projection looking_ahead() {
  // The identity quaternion, so the view axes are the world's axes and ahead can write positions
  // directly.
  const vec4 level(0.0f, 0.0f, 0.0f, 1.0f);
  return camera::Projection{vey_render::view::CameraPose{1, 0.0f, GridPos{}, level, kFov}, kWidth, kHeight,
                            vey_shader_common::View::make(GridPos{}, level, 0, 0.0f, kFov, kWidth, kHeight, 0.5f)};
}

// The point `depth_m` ahead whose mark lies (dx, dy) pixels from the screen's centre.
GridPos ahead(float depth_m, float dx_px = 0, float dy_px = 0) {
  // Metres per pixel at that depth: half the height over tan 25° is about 858 px, so at 1000 m a
  // pixel is about 1.17 m and an offset of 80 px is about 93 m.
  const double per_px = depth_m / (0.5 * kHeight / std::tan(kFov / 2.0));
  // Positions are whole steps of 1/128 m. At 1000 m a step is under 0.01 px, but at 1 m it is
  // about 6.7 px, so near points land only roughly where asked. Screen y grows downwards and world
  // y upwards, hence the minus; a negative depth puts the point behind the camera.
  return GridPos{int(std::lround(dx_px * per_px * 128)), int(std::lround(-dy_px * per_px * 128)),
                 int(std::lround(-depth_m * 128.0))};
}

// A picture whose viewer (player 1) owns ships 1 to 3 and 6 (Alpha), with ships 4 and 5 of Bravo, and
// rocks of two shapes; ships are drawn where a test puts them.
struct PickHarness : Harness {
  // Fills the picture with six ships at tick 20, then reopens it on a field with the two rock
  // shapes. The ball and core members are set by their own initialisers before this body runs, so
  // they can be put in the tables here.
  PickHarness() {
    Batch batch;
    for (std::uint64_t id = 1; id <= 6; ++id) {
      const bool own = id <= 3 || id == 6;
      batch.push_back({20, appears(id, own ? std::optional<std::uint64_t>(1) : std::optional<std::uint64_t>(2),
                                   own ? proto::Team::Alpha : proto::Team::Bravo, std::uint16_t(id))});
      batch.push_back({20, whole(id, 20)});
    }
    EXPECT_TRUE(apply(batch, 20));
    vey_asset::field::FieldLayout field = field_layout();
    // The order here fixes the numbers rock() takes: kind 0 is the ball and kind 1 the core.
    field.rock_kinds = {asset("ball"), asset("core")};
    layout = std::make_shared<const vey_asset::field::FieldLayout>(field);
    tables.rocks.emplace(asset("ball"), ball);
    tables.rocks.emplace(asset("core"), core);
    EXPECT_TRUE(picture->reopen(gpu, layout, tables));
  }
  // FIXME: the same as UiRig::draw in tests/support/ui/ui_rig.hpp; use the rig.
  // Draws ship `id` at `at`.
  void draw(std::uint64_t id, GridPos at) {
    // Zeroed first, so that everything not set below is zero. The picks ask for tick 25, five
    // ticks after the row starts, and count on the ship still being at `at`.
    vey_shader_common::ShipRow row{};
    row.position = at;
    row.start_tick = 20;
    row.orientation = *vey_shader_common::Orientation::round(vec4(0.0f, 0.0f, 0.0f, 1.0f));
    row.live = 1;
    (*gpu.rows)[ship(id)] = row;
  }
  // A rock of kind 0 (a ball of 50 m) or 1 (a core of 10 m in a sphere of 100 m) at `at`.
  void rock(std::uint16_t kind, GridPos at) {
    // The layout is shared as const, so a rock is added by copying it, appending and reopening the
    // picture. under::Rock numbers follow the order of these calls, not the kind. Take the view
    // after the last rock, as the tests here do.
    vey_asset::field::FieldLayout field = *layout;
    field.rocks.push_back(vey_asset::field::RockPlacement{kind, {at, vec4(0, 0, 0, 1)}, 1.0f});
    layout = std::make_shared<const vey_asset::field::FieldLayout>(field);
    EXPECT_TRUE(picture->reopen(gpu, layout, tables));
  }
  PictureView view() { return PictureView(*picture, tables); }

  // Kept here as well as in the tables so that a test can read the ray counters.
  std::shared_ptr<CoreRock> ball = std::make_shared<CoreRock>(50.0f, 50.0f);
  std::shared_ptr<CoreRock> core = std::make_shared<CoreRock>(100.0f, 10.0f);
};

// One scene: what the test sets up beside the picture, and the pointer.
struct Scene {
  Marks marks;
  std::vector<ShownVolley> volleys;
  std::vector<Group> groups;
  std::vector<VolleyGroup> volley_groups;
  Push push;
  std::optional<proto::ShipId> selected;
  // The pointer rests at the screen's centre and the cases place marks around it, so an offset
  // given to ahead or handle_at is also the distance from the pointer.
  float x = kCentreX;
  float y = kCentreY;
};

HandleMark handle_at(std::uint64_t id, std::uint8_t waypoint, float dx) {
  return HandleMark{ship(id), waypoint, kCentreX + dx, kCentreY};
}

// The one missile id stands both in the picture's volley and as the mark's own id, which is what a
// VolleyGroup lists and what under::Volley answers with.
ShownVolley volley_at(std::uint64_t id, GridPos at) {
  return ShownVolley{picture::Volley{std::nullopt, std::nullopt, ship(1), missile(id), 0}, missile(id), at, {}, 1};
}

struct HitCase {
  const char* name;
  std::function<void(PickHarness&, Scene&)> set_up;
  // Empty when nothing may be picked; otherwise the target together with its score.
  std::optional<Under> want;
};

// The wanted scores show the ranking: a lower score wins and a tie goes to the kind tried first. A
// ship or group scores its pixel distance less 4, a volley or volley group its distance less 8, a
// handle its distance, less 3 if it is the selected ship's, and a rock its distance in metres.
std::vector<HitCase> hit_cases() {
  // The leg starts exactly under the pointer and ends 80 px to its right. The leg cases capture
  // both points by value because they run after this function has returned.
  const GridPos leg_from = ahead(1000, 0);
  const GridPos leg_to = ahead(1000, 80);
  return {
      {"a handle within 10 px beats a ship exactly under the pointer",
       [](PickHarness& h, Scene& s) {
         // The ship alone would score 0 − 4 = −4, lower than the handle's 9.5, so this shows that
         // a handle in reach wins whatever the other scores are.
         h.draw(4, ahead(1000));
         s.marks.handles = {handle_at(1, 3, 9.5f)};
       },
       Under{under::Handle{ship(1), 3}, 9.5f}},
      {"the selected ship's handle at 9 px beats another's at 7 px",
       [](PickHarness&, Scene& s) {
         // The selected ship's handle scores 9 − 3 = 6 against 7 for the other, although it lies
         // farther away and later in the list.
         s.marks.handles = {handle_at(2, 1, -7), handle_at(1, 4, 9)};
         s.selected = ship(1);
       },
       Under{under::Handle{ship(1), 4}, 6.0f}},
      {"a ship whose body is not loaded is picked within 11 px",
       [](PickHarness& h, Scene&) {
         // Without a body the ship has only the fixed 11 px reach; with one, 10.5 px would be in
         // reach at this depth anyway.
         h.tables.bodies.clear();
         h.draw(4, ahead(1000, 10.5f));
       },
       Under{under::Ship{ship(4)}, 6.5f}},
      {"but not beyond",
       [](PickHarness& h, Scene&) {
         h.tables.bodies.clear();
         h.draw(4, ahead(1000, 11.5f));
       },
       std::nullopt},
      {"a loaded body widens the pick to its projected half length (25.7 px at 1 km)",
       [](PickHarness& h, Scene&) { h.draw(4, ahead(1000, 25)); }, Under{under::Ship{ship(4)}, 21.0f}},
      {"a ship's mark is where the push moved it",
       [](PickHarness& h, Scene& s) {
         h.tables.bodies.clear();
         // At 40 px the ship is far out of reach; the push brings its mark to 2 px, which scores 2
         // − 4 = −2.
         h.draw(4, ahead(1000, 40));
         s.push.offsets.set(ship(4), {-38, 0});
       },
       Under{under::Ship{ship(4)}, -2.0f}},
      {"a ship at 10 px ties a volley at 14 px and wins by coming first",
       [](PickHarness& h, Scene& s) {
         // Both score 6: 10 − 4 for the ship and 14 − 8 for the volley.
         h.draw(4, ahead(1000, 10));
         s.volleys = {volley_at(900, ahead(1000, -14))};
       },
       Under{under::Ship{ship(4)}, 6.0f}},
      {"own ships come before the others, whatever their ids",
       [](PickHarness& h, Scene&) {
         // Both ships are 5 px away, on different axes, and score 5 − 4 = 1, so only their order
         // can decide; ship 6 is the viewer's own.
         h.draw(4, ahead(1000, 0, 5));
         h.draw(6, ahead(1000, 5, 0));
       },
       Under{under::Ship{ship(6)}, 1.0f}},
      {"among the others, the lower id",
       [](PickHarness& h, Scene&) {
         // Drawn with the higher id first, so the order of drawing cannot be what decides.
         h.draw(5, ahead(1000, 0, 5));
         h.draw(4, ahead(1000, 5, 0));
       },
       Under{under::Ship{ship(4)}, 1.0f}},
      {"a grouped ship is never picked alone; its group is, within 14 px of the centre",
       [](PickHarness& h, Scene& s) {
         // The centre is at (2 + 22) / 2 = 12 px, which scores 12 − 4 = 8. Ship 4 alone would
         // score −2 and win if grouped ships were still tried one by one.
         h.draw(4, ahead(1000, 2));
         h.draw(5, ahead(1000, 22));
         s.groups = {Group{{ship(4), ship(5)}, ship(5)}};
       },
       Under{under::Group{ship(5)}, 8.0f}},
      {"a group 15 px away is not picked",
       [](PickHarness& h, Scene& s) {
         // The loaded body would bring 15 px within the ship's own reach of 25.7 px, so an empty
         // answer also shows that its group hides it.
         h.draw(4, ahead(1000, 15));
         s.groups = {Group{{ship(4)}, ship(4)}};
       },
       std::nullopt},
      {"a volley group is picked at its missiles' centre; its volleys are not picked alone",
       [](PickHarness&, Scene& s) {
         // The centre is at (4 + 10) / 2 = 7 px, which scores 7 − 8 = −1; volley 900 alone would
         // score 4 − 8 = −4.
         s.volleys = {volley_at(900, ahead(10000, 4)), volley_at(901, ahead(10000, 10))};
         s.volley_groups = {VolleyGroup{{missile(900), missile(901)}, missile(900)}};
       },
       Under{under::VolleyGroup{missile(900)}, -1.0f}},
      {"a distant volley is picked within 13 px",
       [](PickHarness&, Scene& s) { s.volleys = {volley_at(900, ahead(10000, 12.5f))}; },
       Under{under::Volley{missile(900)}, 4.5f}},
      {"but not beyond", [](PickHarness&, Scene& s) { s.volleys = {volley_at(900, ahead(10000, 13.5f))}; },
       std::nullopt},
      {"a near volley is picked within at most 120 px",
       [](PickHarness&, Scene& s) { s.volleys = {volley_at(900, ahead(100, 119))}; },
       Under{under::Volley{missile(900)}, 111.0f}},
      {"but not beyond", [](PickHarness&, Scene& s) { s.volleys = {volley_at(900, ahead(100, 121))}; },
       std::nullopt},
      {"a leg drawn shorter than 12 px is never picked",
       [=](PickHarness&, Scene& s) { s.marks.legs = {LegMark{ship(1), 0, 11.9f, leg_from, leg_to}}; }, std::nullopt},
      {"a click at a leg's end picks the point at 3 % of it",
       [=](PickHarness&, Scene& s) { s.marks.legs = {LegMark{ship(1), 2, 80.0f, leg_from, leg_to}}; },
       Under{under::Leg{*leg_from.moved(0.03f * camera::offset_m(leg_from, leg_to)), 2, ship(1)}, 0.0f}},
      {"and at its other end the point at 97 %",
       [=](PickHarness&, Scene& s) { s.marks.legs = {LegMark{ship(1), 2, 80.0f, leg_to, leg_from}}; },
       Under{under::Leg{*leg_to.moved(0.97f * camera::offset_m(leg_to, leg_from)), 2, ship(1)}, 0.0f}},
      {"a ship's mark in front of a rock is picked",
       [](PickHarness& h, Scene&) {
         h.rock(0, ahead(2000));
         h.draw(4, ahead(1000, 3));
       },
       Under{under::Ship{ship(4)}, -1.0f}},
      {"the rock when nothing else is under the pointer",
       [](PickHarness& h, Scene&) { h.rock(0, ahead(2000)); }, Under{under::Rock{0}, 1950.0f}},
      {"the nearer exact hit wins though the other rock's sphere starts nearer",
       [](PickHarness& h, Scene&) {
         h.rock(1, ahead(500));  // sphere from 400 m, hit at 490 m
         h.rock(0, ahead(510));  // sphere and hit at 460 m
       },
       Under{under::Rock{1}, 460.0f}},
      {"a ship and a volley behind the camera are not picked, though they mirror onto the pointer",
       [](PickHarness& h, Scene& s) {
         h.tables.bodies.clear();
         h.draw(4, ahead(-1000));
         s.volleys = {volley_at(900, ahead(-1000))};
       },
       std::nullopt},
  };
}

TEST(Picking, WhatLiesUnderThePointer) {
  const std::vector<HitCase> cases = hit_cases();
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh harness because set_up may clear the bodies or add rocks, which would
    // otherwise leak into the next case.
    PickHarness h;
    Scene s;
    c.set_up(h, s);
    const PictureView view = h.view();
    const auto got = pick::hit(looking_ahead(), s.marks, s.volleys, {s.push, s.groups, s.volley_groups}, s.x, s.y,
                               {25, 0.0f}, s.selected, view);
    // Must be an ASSERT: the lines below read both optionals, so a mismatch has to end the test
    // first.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->is, c.want->is);
    // The tolerance covers the rounding of positions to 1/128 m, which at 100 m shifts a mark by
    // up to about 0.03 px.
    EXPECT_NEAR(got->score, c.want->score, 0.1f);
  }
}

// The frame's drawn places and volley marks, made once, answer every scene as projecting the ships
// and volleys anew does, bit for bit; a record made through another camera is not read.
TEST(Picking, TheFramesProjectedShipsAndVolleysPickAsProjectingThemAnew) {
  // One time serves both picks and the drawn places; places built for another moment would not be
  // comparable.
  const vey_render::view::RenderTime time{25, 0.0f};
  for (const HitCase& c : hit_cases()) {
    SCOPED_TRACE(c.name);
    PickHarness h;
    Scene s;
    c.set_up(h, s);
    PictureView view = h.view();
    const camera::Projection frame = looking_ahead();
    // Picked before anything is lent to the view, so this is the answer with every ship and volley
    // projected afresh.
    const auto anew = pick::hit(frame, s.marks, s.volleys, {s.push, s.groups, s.volley_groups}, s.x, s.y, time, s.selected, view);

    DrawnPlaces places;
    places.build(view, frame.view, time);
    view.lend(&places);
    ProjectedVolleys volley_marks;
    volley_marks.build(frame, s.volleys);
    // Makes sure the record is really read through this camera; otherwise the second pick would
    // have nothing shared to test and the comparison would prove nothing.
    ASSERT_EQ(volley_marks.through(frame, s.volleys).size(), s.volleys.size());
    // Differs from the pick above only in the volley marks passed along and in the places lent to
    // the view.
    const auto shared = pick::hit(frame, s.marks, s.volleys, {s.push, s.groups, s.volley_groups, &volley_marks}, s.x,
                                  s.y, time, s.selected, view);
    ASSERT_EQ(shared.has_value(), anew.has_value());
    if (shared) {
      EXPECT_EQ(shared->is, anew->is);
      // Comparing bits catches a difference in the last place, and even 0 against −0, which a
      // float comparison would let pass.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(shared->score), std::bit_cast<std::uint32_t>(anew->score));
    }
    // `places` is declared after `view` and so is destroyed before it; taking it back keeps the
    // view from holding a pointer to a dead object.
    view.lend(nullptr);
  }
}

// Legs bounded through the frame pick as legs tried point by point, bit for bit, for pointers all
// along each leg and across the edge of its reach: far and long legs, legs just in front of two
// near planes (where a step of the grid moves a pixel by several), one nearly along the view and
// one crossing the near plane (which has no bound).
TEST(Picking, BoundedLegsPickAsLegsTriedPointByPoint) {
  // No ship is drawn and no rock placed, so a leg is all there is to pick.
  PickHarness h;
  const PictureView view = h.view();
  const camera::Projection frame = looking_ahead();
  const LegBounds bounds(frame);
  struct Ends {
    GridPos from;
    GridPos to;
  };
  const std::vector<Ends> legs = {
      {ahead(1000, -300, 100), ahead(1000, 200, -150)}, {ahead(2000, 0, 0), ahead(100000, 400, 300)},
      {ahead(1.0f, -200, 50), ahead(1.01f, 250, 60)},   {ahead(1.05f, 10, -300), ahead(30, 40, 200)},
      {ahead(2.0f, 30, 30), ahead(5000, 31, 29)},       {ahead(0.3f, 100, 0), ahead(50, -100, 20)},
  };
  // The two counters keep the test from passing emptily: one shows that bounds were made, the
  // other that pointers did land on legs.
  int bounded = 0;
  int picked = 0;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    SCOPED_TRACE(i);
    const vec4 from_clip = frame.clip_of(legs[i].from);
    const vec4 to_clip = frame.clip_of(legs[i].to);
    const auto line = frame.screen_line(from_clip, to_clip);
    ASSERT_TRUE(line.has_value());
    // The drawn length is set to 100 px whatever the leg's real one, so that no leg is passed over
    // for being shorter than 12 px.
    LegMark leg{ship(1), i, 100.0f, legs[i].from, legs[i].to};
    // The bound is written into the leg before it is copied into the marks, so both sets carry it
    // and differ only in bounded_through.
    bounds.bound(leg, from_clip.w, to_clip.w, line->first, line->second);
    bounded += leg.bound.has_value() ? 1 : 0;
    Marks tried;
    tried.legs = {leg};
    Marks skipped = tried;
    // Names the camera the bounds were made through; left unset in `tried`, whose legs are
    // therefore tried point by point.
    skipped.bounded_through = frame;
    const auto [a, b] = *line;
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    // Starts 5 % before the leg and runs to about 5 % past it, so that pointers beyond both ends
    // are compared as well.
    for (float t = -0.05f; t <= 1.05f; t += 0.05f) {
      for (float off = 0.0f; off <= 24.0f; off += 0.75f) {
        for (const float side : {-1.0f, 1.0f}) {
          // Goes the fraction t along the line, then `off` pixels along its unit normal (−dy, dx)
          // / length, to one side or the other.
          const float x = a.x + t * (b.x - a.x) - side * off * (b.y - a.y) / length;
          const float y = a.y + t * (b.y - a.y) + side * off * (b.x - a.x) / length;
          const auto want = pick::hit(frame, tried, {}, {Push{}, {}, {}}, x, y, {25, 0.0f}, std::nullopt, view);
          const auto got = pick::hit(frame, skipped, {}, {Push{}, {}, {}}, x, y, {25, 0.0f}, std::nullopt, view);
          ASSERT_EQ(got.has_value(), want.has_value()) << x << ", " << y;
          if (!got) continue;
          picked += std::holds_alternative<under::Leg>(got->is) ? 1 : 0;
          EXPECT_EQ(got->is, want->is);
          EXPECT_EQ(std::bit_cast<std::uint32_t>(got->score), std::bit_cast<std::uint32_t>(want->score));
        }
      }
    }
  }
  EXPECT_EQ(bounded, 5);  // all but the leg across the near plane
  EXPECT_GT(picked, 100);
}

// A near volley, whose reach is the most, 120 px, is picked exactly while the pointer's distance
// from its mark is within that: the bound that passes over volleys far off drops none it reaches,
// for pointers stepped float by float across the edge along an axis and on a diagonal.
TEST(Picking, TheFarVolleyBoundDropsOnlyVolleysPastTheMostReach) {
  PickHarness h;
  const PictureView view = h.view();
  const camera::Projection frame = looking_ahead();
  Scene s;
  // At 100 m straight ahead the volley's mark is at the screen's centre, with room for 300 px to
  // the right on the axis and on the diagonal.
  s.volleys = {volley_at(900, ahead(100))};
  const auto at = on_screen(frame, camera::offset_m(frame.pose.eye, s.volleys[0].place));
  ASSERT_TRUE(at.has_value());
  int picked = 0;
  int passed = 0;
  // Both directions have unit length (0.36 + 0.64 = 1), so reach_px is the true distance from the
  // mark.
  for (const vey_shader_common::vec2 direction : {vey_shader_common::vec2(1.0f, 0.0f), vey_shader_common::vec2(0.6f, 0.8f)}) {
    for (const float reach_px : {119.99f, 120.0f, 121.0f, 300.0f}) {
      float x = at->x + direction.x * reach_px;
      float y = at->y + direction.y * reach_px;
      for (int step = 0; step < 40; ++step) {
        // Only x moves, to the next larger float. Between 512 and 1024 that is 1/16384 px, so
        // forty steps cover about 0.0024 px: the run from 119.99 stays inside and those from 121
        // and 300 stay outside.
        x = std::nextafter(x, x + 1.0f);
        const float dx = at->x - x;
        const float dy = at->y - y;
        // Measured from the pointer as rounded to floats, not from reach_px, and with exactly 120
        // px counting as inside.
        const bool within = std::sqrt(dx * dx + dy * dy) <= 120.0f;
        const auto got =
            pick::hit(frame, s.marks, s.volleys, {s.push, s.groups, s.volley_groups}, x, y, {25, 0.0f}, std::nullopt, view);
        EXPECT_EQ(got.has_value() && std::holds_alternative<under::Volley>(got->is), within)
            << "pointer " << x << ", " << y << " at " << std::sqrt(dx * dx + dy * dy) << " px";
        (within ? picked : passed) += 1;
      }
    }
  }
  EXPECT_GT(picked, 0) << "the steps cross the edge from inside";
  EXPECT_GT(passed, 0);
}

// The walk goes by where each rock's bounding sphere starts, not by the order of placing: 940 m,
// 950 m, then 1100 m. Once the ball is hit at 950 m, a sphere that starts at 1100 m cannot hold
// anything nearer, so the walk can end there.
TEST(Picking, TheRockWalkStopsAtTheFirstSphereBeyondTheBestHit) {
  PickHarness h;
  h.rock(0, ahead(1000));  // hit at 950 m
  h.rock(1, ahead(1200));  // its sphere starts at 1100 m: never tested
  h.rock(1, ahead(1040));  // its sphere starts at 940 m: tested, hit at 1030 m
  const auto got = pick::hit(looking_ahead(), {}, {}, {Push{}, {}, {}}, kCentreX, kCentreY, {25, 0.0f}, std::nullopt,
                             h.view());
  ASSERT_TRUE(got.has_value());
  // Only the target is compared; the 0 merely fills in the score.
  EXPECT_EQ(got->is, (Under{under::Rock{0}, 0}.is));
  // Both core rocks share this one shape and so this one counter: a count of 1 means that one of
  // them was tried and the other was not.
  EXPECT_EQ(h.core->rays, 1);
}

TEST(Picking, TheHandleSearchPrefersTheShipAndSkipsTheExcludedPoint) {
  Marks marks;
  // Distances from the pointer are 7, 9 and 2 px, the last two belonging to ship 1.
  marks.handles = {handle_at(2, 1, -7), handle_at(1, 4, 9), handle_at(1, 5, 2)};
  EXPECT_EQ(pick::handle(marks, ship(1), std::nullopt, kCentreX, kCentreY), (pick::HandleId{ship(1), 5}));
  // With point 5 left out, ship 1's point 4 still beats ship 2's nearer one, as 9 − 3 = 6 is less
  // than 7.
  EXPECT_EQ(pick::handle(marks, ship(1), pick::HandleId{ship(1), 5}, kCentreX, kCentreY),
            (pick::HandleId{ship(1), 4}));
  // With no ship preferred, plain distance decides and 7 px beats 9 px.
  EXPECT_EQ(pick::handle(marks, std::nullopt, pick::HandleId{ship(1), 5}, kCentreX, kCentreY),
            (pick::HandleId{ship(2), 1}));
  // From here the handles are 37, 21 and 28 px away, all out of reach.
  EXPECT_FALSE(pick::handle(marks, std::nullopt, std::nullopt, kCentreX + 30, kCentreY).has_value());
}

// Takes the name from the item itself, so the expected texts follow whatever names the picture
// gives its ships.
std::string name_of(std::uint64_t id, PictureView& view) { return Item{item::Ship{ship(id)}}.name(view); }

TEST(Picking, PickLooksFollowTheStateAndTheHover) {
  PickHarness h;
  h.rock(0, ahead(2000));
  PictureView view = h.view();
  Ui ui = Ui::at(GridPos{});
  // The pick state is set while no ship is selected; below it is the other way round. Each half
  // alone gives no look.
  ui.drafts.slot = drafting::ApproachTarget{};
  EXPECT_FALSE(ui.pick_look(view).has_value()) << "no selected ship";
  ui.selection.ship = ship(1);
  ui.drafts.slot = drafting::None{};
  EXPECT_FALSE(ui.pick_look(view).has_value()) << "no pick state";

  struct Case {
    Drafting state;
    std::optional<Under> hover;
    std::string heading;
    std::string doing;
    pass::Premul colour;
  };
  const pass::Premul orbit{0x66, 0xD9, 0xF2, 255};
  const pass::Premul approach{0xFF, 0x9E, 0x4A, 255};
  const pass::Premul formation{0x8F, 0xE0, 0x8A, 255};
  // When the state takes what is hovered, `doing` names the act and its target; otherwise it falls
  // back to the state's plain name. Approach takes any ship but the commanded one, an orbit centre
  // takes a rock but not a handle, and a formation lead must be of the viewer's team.
  const Case cases[] = {
      {drafting::ApproachTarget{}, Under{under::Ship{ship(2)}}, "Approach or follow", "follow " + name_of(2, view),
       approach},
      {drafting::ApproachTarget{}, Under{under::Ship{ship(4)}}, "Approach or follow", "approach " + name_of(4, view),
       approach},
      {drafting::ApproachTarget{}, Under{under::Ship{ship(1)}}, "Approach or follow", "Approach or follow", approach},
      {drafting::ApproachTarget{}, Under{under::Rock{0}}, "Approach or follow", "Approach or follow", approach},
      {drafting::ApproachTarget{}, Under{under::Volley{missile(900)}}, "Approach or follow", "Approach or follow",
       approach},
      {drafting::OrbitCentre{}, Under{under::Rock{0}}, "Orbit \u00B7 1/2", "orbit Rock", orbit},
      {drafting::OrbitCentre{}, Under{under::Handle{ship(2), 1}}, "Orbit \u00B7 1/2", "Orbit", orbit},
      {drafting::OrbitRadius{}, Under{under::Rock{0}}, "Orbit \u00B7 2/2", "Orbit", orbit},
      {drafting::FormationLead{}, Under{under::Ship{ship(3)}}, "Formation \u00B7 1/2", "form on " + name_of(3, view),
       formation},
      {drafting::FormationLead{}, Under{under::Ship{ship(4)}}, "Formation \u00B7 1/2", "Formation", formation},
  };
  // One Ui serves all the cases; only the draft and the hover change between them, so a look must
  // follow from the current values alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doing);
    ui.drafts.slot = c.state;
    ui.hover.under = c.hover;
    const auto look = ui.pick_look(view);
    ASSERT_TRUE(look.has_value());
    EXPECT_EQ(look->heading, c.heading);
    EXPECT_EQ(look->doing, c.doing);
    EXPECT_EQ(look->colour, c.colour);
  }

  // No ship is drawn in this test, so the candidates come from the ships the picture knows and not
  // from what is on the screen.
  ui.drafts.slot = drafting::OrbitCentre{};
  EXPECT_EQ(ui.pick_look(view)->candidates,
            (std::vector<Item>{{item::Ship{ship(2)}}, {item::Ship{ship(3)}}, {item::Ship{ship(6)}},
                               {item::Ship{ship(4)}}, {item::Ship{ship(5)}}, {item::Rock{0}}}))
      << "own ships, the others, then rocks; never the commanded ship";
  ui.drafts.slot = drafting::FormationLead{};
  EXPECT_EQ(ui.pick_look(view)->candidates,
            (std::vector<Item>{{item::Ship{ship(2)}}, {item::Ship{ship(3)}}, {item::Ship{ship(6)}}}));
  // This step places a point about the lead rather than choosing an item, so it has a help text
  // but no candidates.
  ui.drafts.slot = drafting::FormationSlot{ship(2), {}};
  EXPECT_EQ(ui.pick_look(view)->help,
            "Move to place your slot about " + name_of(2, view) + ", hold Alt for its height, right-click to join");
  EXPECT_TRUE(ui.pick_look(view)->candidates.empty());
}

// Ship 1 is the commanded ship throughout; on_item answers with an act, or with nothing when the
// command does not take that item.
TEST(Picking, ItemCommandsActOnlyOnWhatTheyTake) {
  PickHarness h;
  h.rock(0, ahead(2000));
  PictureView view = h.view();
  using keys::Command;
  using keys::CommandKind;
  const Item own{item::Ship{ship(2)}};
  const Item enemy{item::Ship{ship(4)}};
  const Item self{item::Ship{ship(1)}};
  const Item rock{item::Rock{0}};
  // No such missile is in the picture: the item can still be made, but a command on it must give
  // no act.
  const Item gone{item::Volley{missile(900)}};
  struct Case {
    CommandKind command;
    Item item;
    std::optional<ItemAct> want;
  };
  // Approach takes ships only, while Orbit and Facing take a rock as well; neither Approach nor
  // Facing takes the commanded ship itself, and Lock gives no act even on an enemy.
  const Case cases[] = {
      {CommandKind::Approach, enemy, act::ApproachShip{ship(4)}},
      {CommandKind::Approach, rock, std::nullopt},
      {CommandKind::Orbit, rock, act::OrbitItem{item::Rock{0}}},
      {CommandKind::Orbit, own, act::OrbitItem{item::Ship{ship(2)}}},
      {CommandKind::Orbit, gone, std::nullopt},
      {CommandKind::Facing, rock, act::FaceAim{proto::aim::Rock{0}}},
      {CommandKind::Facing, self, std::nullopt},
      {CommandKind::Approach, self, std::nullopt},
      {CommandKind::Lock, enemy, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick_modes::on_item(Command{c.command}, c.item, ship(1), view), c.want)
        << int(c.command) << " on item " << c.item.is.index();
  }
  const auto acts = pick_modes::item_acts(own, ship(1), view);
  // Must be an ASSERT, because the lines below index up to acts[2].
  ASSERT_EQ(acts.size(), 3u);
  EXPECT_EQ(acts[0].label, "Follow") << "a ship of the viewer's team";
  EXPECT_EQ(pick_modes::item_acts(enemy, ship(1), view)[0].word, "approach");
  EXPECT_EQ(acts[1].label, "Orbit");
  EXPECT_EQ(acts[2].label, "Point to");
  // Orbit and Point to remain, matching the Orbit and Facing rows for the rock in the table above.
  EXPECT_EQ(pick_modes::item_acts(rock, ship(1), view).size(), 2u) << "no approach on a rock";
  // Without a commanded ship there is nothing to carry out an act, so the list is empty even for
  // an item that otherwise has three.
  EXPECT_TRUE(pick_modes::item_acts(own, std::nullopt, view).empty());
}

}  // namespace
}  // namespace vey_client::play::ui
