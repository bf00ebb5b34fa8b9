// Group marks: groups from the separation's or the GPU's pairs, the mark boxes of ship and volley
// groups, the breakdown, the spread outline and its hull, the framing geometry.
#include "vey-client/src/play/ui/groups.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "vey-client/tests/play/ui/marks_rig.hpp"

namespace vey_client::play::ui::groups {
namespace {

using testing::MarksRig;
using picture::testing::missile;
using picture::testing::ship;
using vey_render::labels::LabelGroups;
using vey_render::labels::ShipPair;
using vey_render::labels::VolleyPair;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

// Checks how marks are gathered into groups and how a group is boxed, described, outlined and
// framed by the camera. Member and root pairs become groups first; the box, breakdown and volley
// tests then take groups built by hand, so a fault in gathering doesn't reach them. The outline
// and framing tests need no rig and work on plain points and grid places. Expected values are sums
// written out in the tests, so a changed size or margin shows up as a changed term.
LabelGroups ship_pairs(std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> list) {
  LabelGroups out;
  for (const auto& [member, root] : list) out.ships.push_back({ship(member), ship(root)});
  return out;
}

// Hands groups an empty output and an empty pair list on each call, so nothing carries over from
// an earlier one. Only the groups are returned.
std::vector<Group> groups_of(const push::Push& push, const LabelGroups& gpu) {
  std::vector<Group> out;
  std::vector<ShipPair> pairs;
  groups(out, push, gpu, pairs);
  return out;
}

std::vector<VolleyGroup> volley_groups_of(const LabelGroups& gpu) {
  std::vector<VolleyGroup> out;
  std::vector<VolleyPair> pairs;
  volley_groups(out, gpu, pairs);
  return out;
}

TEST(GroupMarks, PairsGatherByRootAndLoneRootsDrop) {
  push::Push push;
  // Ship 7 is listed twice under root 5 but joins once, and ship 9, alone under its own root,
  // makes no group.
  const LabelGroups gpu = ship_pairs({{5, 5}, {7, 5}, {9, 9}, {7, 5}});
  EXPECT_EQ(groups_of(push, gpu), (std::vector<Group>{Group{{ship(5), ship(7)}, ship(5)}}));

  // While the separation runs its pairs hold and the GPU's ship pairs are ignored.
  push.active = true;
  push.roots.set(ship(2), ship(2));
  push.roots.set(ship(3), ship(2));
  // The GPU pairs passed here still name ships 5 and 7; only the separation's ships 2 and 3 may
  // come out.
  EXPECT_EQ(groups_of(push, gpu), (std::vector<Group>{Group{{ship(2), ship(3)}, ship(2)}}));

  LabelGroups volleys;
  // Missile 40 is listed before its root 30, yet the group comes back as 30, 40. Missile 50 is
  // alone and drops out.
  volleys.volleys = {{missile(40), missile(30)}, {missile(30), missile(30)}, {missile(50), missile(50)}};
  // Ship pairs in the same input must not appear among the volley groups.
  volleys.ships = {{ship(1), ship(2)}, {ship(2), ship(2)}};
  EXPECT_EQ(volley_groups_of(volleys), (std::vector<VolleyGroup>{VolleyGroup{{missile(30), missile(40)}, missile(30)}}));
}

// Ships drawn 1000 m ahead with their marks at one screen point.
struct GroupRig : MarksRig {
  static constexpr float kX = 600.0f;
  static constexpr float kY = 400.0f;
  // Both ends are included, and the first ship is the group's root.
  Group group_of(std::uint64_t first, std::uint64_t last) {
    Group group{{}, ship(first)};
    for (std::uint64_t id = first; id <= last; ++id) group.members.push_back(ship(id));
    return group;
  }
  void place(std::uint64_t first, std::uint64_t last, std::uint16_t class_id = 0) {
    for (std::uint64_t id = first; id <= last; ++id) add(id, class_id == 0 ? std::optional<std::uint64_t>(1) : std::nullopt,
                                                          vey_protocol::Team::Alpha, class_id);
    // All the ships land on one screen point, so a box's size comes from its icons, count and
    // margins and not from any spread between members.
    for (std::uint64_t id = first; id <= last; ++id) draw(id, at_pixel(1000, kX, kY));
  }
};

// The ASSERT leaves only this helper, which is enough to keep an empty box from being read; the
// calling test goes on.
void expect_box(std::optional<MarkBox> got, MarkBox want, const char* what) {
  ASSERT_TRUE(got.has_value()) << what;
  EXPECT_NEAR(got->min_x, want.min_x, 1e-2) << what;
  EXPECT_NEAR(got->min_y, want.min_y, 1e-2) << what;
  EXPECT_NEAR(got->max_x, want.max_x, 1e-2) << what;
  EXPECT_NEAR(got->max_y, want.max_y, 1e-2) << what;
}

TEST(GroupMarks, AShipGroupsBoxHoldsItsIconsAndItsCount) {
  const float x = GroupRig::kX;
  const float y = GroupRig::kY;
  {
    GroupRig rig;  // twelve frigates: icon 5 points, a two-digit count of 22.5 points, plus 4
    rig.place(1, 12);
    // Each side takes 1.6 × 5 = 8 points for the icon and a margin of 3, so the box runs from 589
    // to 637.5 across and from 389 to 411 down.
    expect_box(mark_box(rig.group_of(1, 12), rig.view(), rig.camera, rig.time),
               MarkBox{x - 8 - 3, y - 8 - 3, x + 8 + 22.5f + 4 + 3, y + 8 + 3}, "twelve frigates");
  }
  {
    GroupRig rig;  // three frigates and three stations: the tie goes to the smaller class id
    rig.place(1, 3, 0);
    rig.place(4, 6, 1);
    // The larger icon sets the height, 11.2 points each way, while the left edge keeps the
    // frigate's 8 because frigates come first. The right edge is 600 + 8 + 20.4 + 15 + 4 + 3 =
    // 650.4.
    const float station = 1.6f * 7;
    expect_box(mark_box(rig.group_of(1, 6), rig.view(), rig.camera, rig.time),
               MarkBox{x - 8 - 3, y - station - 3, x + 8 + (3.2f * 7 - 2) + 15 + 4 + 3, y + station + 3},
               "frigates and stations");
  }
  {
    GroupRig rig;  // behind the camera: no box
    rig.add(1);
    rig.add(2);
    rig.draw(1, MarksRig::at_pixel(-1000, x, y));
    rig.draw(2, MarksRig::at_pixel(-1000, x, y));
    EXPECT_FALSE(mark_box(rig.group_of(1, 2), rig.view(), rig.camera, rig.time));
    // Ships 77 and 78 were never added to this rig.
    EXPECT_FALSE(mark_box(Group{{ship(77), ship(78)}, ship(77)}, rig.view(), rig.camera, rig.time)) << "unseen";
  }
}

TEST(GroupMarks, AVolleyGroupsBoxReachesPastItsCount) {
  MarksRig rig;
  const auto at = MarksRig::at_pixel(1000, 300, 200);
  const vey_render::missiles::Volley volleys[] = {{missile(10), at, {}, 100}, {missile(20), at, {}, 50},
                                                  {missile(30), MarksRig::at_pixel(-1000, 0, 0), {}, 7}};
  // Missile 99 has no entry in volleys, so the group has three members but only two places.
  const VolleyGroup group{{missile(10), missile(20), missile(99)}, missile(10)};
  EXPECT_EQ(volley_places(group, volleys).size(), 2u) << "a member without a volley is skipped";
  // The counts 100 and 50 add up to 150. The box reaches 12 points from the mark on three sides
  // and 51 on the right, where the count stands: 288 to 351 across.
  expect_box(volley_mark_box(group, volleys, rig.camera), MarkBox{300 - 12, 200 - 12, 300 + 51, 200 + 12},
             "150 missiles");
  EXPECT_FALSE(volley_mark_box(VolleyGroup{{missile(30)}, missile(30)}, volleys, rig.camera)) << "behind the camera";
}

TEST(GroupMarks, TheBreakdownCountsClassesThenTheMeanShield) {
  GroupRig rig;
  rig.place(1, 3, 0);
  rig.place(4, 4, 1);
  const Group group = rig.group_of(1, 4);
  EXPECT_EQ(breakdown(group, rig.view(), 20), "Frigate ×3 · Station ×1") << "no member health: no shields part";

  // Shares 0.9, 0.86 and 0.862 of the frigates' 500: a mean of 0.874. The station's maximum is not
  // known before the match runs, so its shield is left out.
  const std::uint32_t shields[] = {450, 430, 431, 100};
  for (std::uint64_t id = 1; id <= 4; ++id) {
    // Health is written straight into the held ships, stamped with tick 20, the same tick the
    // breakdown is asked for.
    rig.picture->contents.ships.held(ship(id))->health = vey_protocol::Health{ship(id), {1000, shields[id - 1]}, 20};
  }
  EXPECT_EQ(breakdown(group, rig.view(), 20), "Frigate ×3 · Station ×1 · shields 87%");
  // With no member seen the text is empty, without zero counts.
  EXPECT_EQ(breakdown(Group{{ship(80), ship(81)}, ship(80)}, rig.view(), 20), "") << "members not seen";
}

// Whether `p` lies inside or on the convex polygon `corners` (counter-clockwise in y-up terms).
bool holds(std::span<const vec2> corners, vec2 p) {
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const vec2 a = corners[i];
    const vec2 b = corners[(i + 1) % corners.size()];
    // Cross product of the edge a → b with a → p: positive when p lies left of the edge. For the
    // edge (0, 0) → (10, 0), the point (5, 5) gives 50 and (5, -1) gives -10, which is outside.
    const double turn = (double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x);
    // The small allowance lets points on an edge pass despite rounding.
    if (turn < -1e-3) return false;
  }
  return true;
}

TEST(GroupMarks, TheHullHoldsEveryPointWithInputCornersInConvexOrder) {
  // The fixed seed gives the same engine output on each run, so a scene number in a failure can be
  // looked up again.
  std::mt19937 random(123);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  for (int scene = 0; scene < 300; ++scene) {
    std::vector<vec2> points;
    for (int i = 0; i < 3 + scene % 40; ++i) {
      // Some points on a coarse lattice, so that repeats and collinear runs occur.
      const float x = coordinate(random);
      const float y = coordinate(random);
      // Odd scenes snap to multiples of 25 from -50 to 50. That leaves 25 possible places, so
      // larger scenes must repeat some.
      points.push_back(scene % 2 == 0 ? vec2(x, y) : vec2(std::round(x / 25) * 25, std::round(y / 25) * 25));
    }
    const std::vector<vec2> corners = hull(points);
    // Points that all coincide or lie on one line enclose no area, so there is no polygon to
    // check.
    if (corners.size() < 3) continue;
    // Exact equality is meant: a corner has to be one of the input points, not a computed one.
    for (const vec2 c : corners) EXPECT_NE(std::ranges::find(points, c), points.end()) << "scene " << scene;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const vec2 a = corners[i];
      const vec2 b = corners[(i + 1) % corners.size()];
      const vec2 c = corners[(i + 2) % corners.size()];
      // Strictly above zero also rules out repeated corners and corners in the middle of a
      // straight side.
      EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f) << "a strict left turn, scene " << scene;
    }
    for (const vec2 p : points) EXPECT_TRUE(holds(corners, p)) << "scene " << scene;
  }
}

TEST(GroupMarks, TheSpreadOutlineGrowsItsCornersAwayFromTheCentre) {
  const pass::Stroke stroke{1.0f, {153, 153, 153, 153}};
  const vec2 collinear[] = {{10, 10}, {20, 10}, {30, 10}};
  EXPECT_EQ(spread_shapes(collinear, stroke, vec2(20, 10), 8.0f),
            (std::vector<LineShape>{LineShape{{2, 10}, {38, 10}, stroke}}))
      << "collinear members: one segment, each end 8 points out";

  // The inner point (5, 5) and the second (0, 0) must add no corner, which leaves four segments.
  const vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {0, 0}};
  // Growing by √2 along the diagonal moves the corner (0, 0) one point out on each axis, to (-1,
  // -1).
  const auto shapes = spread_shapes(square, stroke, vec2(5, 5), std::numbers::sqrt2_v<float>);
  ASSERT_EQ(shapes.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(shapes[i].to, shapes[(i + 1) % 4].from) << "a closed loop";
  EXPECT_NEAR(shapes[0].from.x, -1.0f, 1e-5);
  EXPECT_NEAR(shapes[0].from.y, -1.0f, 1e-5);

  const vec2 one[] = {{3, 3}, {3, 3}};
  EXPECT_TRUE(spread_shapes(one, stroke, vec2(3, 3), 8.0f).empty());
  // Once the two unusable points are gone only (4, 4) is left, too little for a segment.
  const vec2 bad[] = {{NAN, 1}, {2, INFINITY}, {4, 4}};
  EXPECT_TRUE(spread_shapes(bad, stroke, vec2(0, 0), 8.0f).empty()) << "points that are not numbers are left out";
}

TEST(GroupMarks, TheFramingDistanceFitsEveryPlaceAndSpreadsTheClosestPair) {
  const vec4 level(0, 0, 0, 1);
  const float fov = 0.8726646f;
  const double t = std::tan(double(fov) / 2);
  const GridPos centre{};
  // A metre is 128 grid units, so these places lie 10 m to either side of the centre.
  const GridPos two[] = {{-10 * 128, 0, 0}, {10 * 128, 0, 0}};
  // The pair 20 m apart across the line of sight stands 42.5 points apart at the spread distance.
  const auto d = frame_distance(two, centre, level, 1280, 800, fov, 42.5f);
  ASSERT_TRUE(d.has_value());
  // With t about 0.466 this is some 404 m, well beyond what fitting the two places needs.
  EXPECT_NEAR(*d, 20.0 * 800 / (42.5 * 2 * t), 1e-2);

  // A wide spread needs the fit: 2000 m across, 0.8 of the view.
  const GridPos wide[] = {{-1000 * 128, 0, 0}, {1000 * 128, 0, 0}, {-1000 * 128, 0, 128}};
  const auto far = frame_distance(wide, centre, level, 1280, 800, fov, 42.5f);
  ASSERT_TRUE(far.has_value());
  // 1000 / (0.466 × 0.8) is about 2681 m, plus the 1 m by which the third place stands nearer the
  // camera. The wide view's aspect of 1.6 does not shorten the distance.
  EXPECT_NEAR(*far, 1000.0 / (t * 0.8) + 1.0, 1e-1) << "the place 1 m nearer the camera fits last";

  // A tall view narrows by its aspect; along the line of sight a pair has no spread.
  const auto tall = frame_distance(two, centre, level, 400, 800, fov, 42.5f);
  // The aspect of 0.5 doubles the fit distance to about 54 m, still less than the 404 m of the
  // spread, so the larger one stands.
  EXPECT_NEAR(*tall, std::max(20.0 * 800 / (42.5 * 2 * t), 10.0 / (0.5 * t * 0.8)), 1e-2);
  const GridPos in_line[] = {{0, 0, -128}, {0, 0, -256}};
  // Both places lie beyond the centre with no sideways offset, and the distance ends at 0, not
  // below it.
  EXPECT_NEAR(*frame_distance(in_line, centre, level, 1280, 800, fov, 42.5f), 0.0, 1e-6);

  const GridPos single[] = {{5, 5, 5}};
  EXPECT_FALSE(frame_distance(single, centre, level, 1280, 800, fov, 42.5f)) << "one place: no pair";
}

TEST(GroupMarks, TheCentreIsTheFirstPlaceMovedByTheMeanOffset) {
  const GridPos places[] = {{0, 0, 0}, {256, 0, 0}, {0, 512, -128}};
  // The offsets sum to (256, 512, -128); a third of that is (85.3, 170.7, -42.7), rounded to the
  // nearest unit. Cutting off the fraction would give 170 and -42.
  EXPECT_EQ(centre_of(places), (GridPos{85, 171, -43}));
  EXPECT_FALSE(centre_of({}));
}

}  // namespace
}  // namespace vey_client::play::ui::groups
