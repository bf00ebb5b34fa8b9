/*
 * Checks how per-kind parts (a mesh, turrets, engines, looks) are flattened into index-linked
 * tables. The helpers build minimal parts, which go through kind_tables, effect_row or node_poses,
 * and the tests then read the resulting rows. Kind rows point into shared tier, pose and group
 * lists by first index and count, so most checks are about order and offsets, with one fallback
 * row after the installed kinds. Some checks compare raw bytes, which ties them to the exact
 * layout of the row structs.
 */
#include "vey-render/src/assets/tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "shader-common/src/motion.hpp"
#include "vey-render/tests/units/assets/kind_meshes.hpp"

namespace vey_render::assets::tables {
namespace {

using testing::mesh_of;
using testing::MeshShape;
using vey_asset::mesh::Affine;
using vey_shader_common::vec3;
using vey_shader_common::vec4;
using vey_shader_common::vec3_of;

// A one-triangle mesh with that bounding sphere, tiers of those coverages and that many nodes.
std::shared_ptr<const vey_asset::mesh::MeshFile> mesh(float radius, vec3 centre = vec3(0), std::vector<float> tiers = {1},
                                                      std::size_t nodes = 1) {
  // The sphere is set by hand and need not enclose the triangle, so a test can pick any radius and
  // centre without touching the geometry.
  MeshShape shape;
  shape.positions = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)};
  shape.indices = {0, 1, 2};
  shape.tiers = std::move(tiers);
  shape.centre = centre;
  shape.radius = radius;
  // Each node yields one pose in the tables, so this count shifts the first pose of every later
  // kind.
  shape.nodes.assign(nodes, Affine::identity());
  return mesh_of(shape);
}

// Only the mesh is set; a test adds turrets, engines or looks on top, and what it leaves alone
// keeps the KindParts defaults.
KindParts kind(std::shared_ptr<const vey_asset::mesh::MeshFile> m) {
  KindParts k;
  k.mesh = std::move(m);
  return k;
}

// The three angles differ (pitch from -0.5 to 1.0, yaw half arc 2.0), so a mix-up between them
// shows in the arc checks.
mounts::Turret turret(KindId model, vec3 position, vec4 rotation = vec4(0, 0, 0, 1)) {
  return {-0.5f, 1.0f, model, rotation, position, 2.0f};
}

mounts::EngineMount engine(vec3 position, vec4 rotation, float size = 1.0f) { return {{position, rotation}, size}; }

// Looks at the raw bytes in the half-open range from `from` to `to`, padding included, so a float
// of -0.0 counts as non-zero. T must be trivially copyable for the memcpy, and `to` may not exceed
// sizeof(T).
template <class T>
bool all_zero(const T& value, std::size_t from, std::size_t to) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (std::size_t i = from; i < to; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// With nothing installed the fallback takes index 0, the number of installed kinds. Its one tier
// is the dot: no mesh tiers, and a threshold of 0. It still has an effect row, all zero, so
// effects stay parallel to kinds.
TEST(KindTables, WithoutKindsHoldsOnlyTheFallback) {
  const KindTables t = kind_tables({});
  ASSERT_EQ(t.kinds.size(), 1u);
  const KindRow& f = t.kinds[0];
  EXPECT_EQ(f.radius, 50.0f);
  EXPECT_EQ(f.reach, 50.0f);
  EXPECT_EQ(f.tier_count, 1u);
  EXPECT_EQ(f.first_tier, 0u);
  EXPECT_EQ(f.mesh_tiers, 0u);
  ASSERT_EQ(t.tiers.size(), 1u);
  EXPECT_EQ(t.tiers[0].threshold, 0.0f);
  EXPECT_EQ(t.tiers[0].kind, 0u);
  ASSERT_EQ(t.effects.size(), 1u);
  EXPECT_TRUE(all_zero(t.effects[0], 0, sizeof(EffectKindRow)));
  EXPECT_TRUE(t.poses.empty() && t.arcs.empty() && t.groups.empty() && t.engines.empty() && t.mount_poses.empty());
  EXPECT_EQ(t.fallback, 0u);
}

// The plain kind has 1 mesh tier and a dot, 2 in all; the tiered one has 3 mesh tiers, an impostor
// and a dot, 5 in all. With the fallback's dot that makes 8 tier rows.
TEST(KindTables, TiersAreTheMeshTiersThenTheImpostorThenTheDot) {
  KindParts plain = kind(mesh(2.0f, vec3(0), {1.0f}));
  KindParts tiered = kind(mesh(3.0f, vec3(1, 2, 3), {0.5f, 0.25f, 0.125f}));
  tiered.has_impostor = true;
  tiered.drawn_tier = 2;
  const KindTables t = kind_tables(std::vector{plain, tiered});
  const KindRow& row = t.kinds[1];
  EXPECT_EQ(row.tier_count, 5u);
  EXPECT_EQ(row.mesh_tiers, 3u);
  EXPECT_EQ(row.first_tier, 2u);  // after the plain kind's mesh tier and dot
  EXPECT_EQ(row.drawn_tier, 2u);
  // The dot is the last of the kind's 5 tiers, hence index 4 counted from first_tier.
  EXPECT_EQ(vey_shader_common::dot_tier(row), 4u);
  EXPECT_EQ(vec3_of(row.centre), vec3(1, 2, 3));
  EXPECT_EQ(row.radius, 3.0f);
  EXPECT_EQ(t.kinds[0].tier_count, 2u);
  // Impostor and dot both have threshold 0, so only their position tells them apart. Each row also
  // names its owning kind, the fallback being kind 2.
  const std::vector<std::pair<float, KindId>> expected{{1.0f, 0}, {0.0f, 0},   {0.5f, 1}, {0.25f, 1},
                                                       {0.125f, 1}, {0.0f, 1}, {0.0f, 1}, {0.0f, 2}};
  ASSERT_EQ(t.tiers.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t.tiers[i].threshold, expected[i].first) << i;
    EXPECT_EQ(t.tiers[i].kind, expected[i].second) << i;
  }
}

// A hull (kind 0) with turrets of two models interleaved, A, B, A, B, and one of a kind that is
// not installed.
struct TwoModels : ::testing::TestWithParam<bool> {};

// Runs twice with the two models' ids swapped, so an ordering by kind id or by first appearance
// would fail in at least one run.
TEST_P(TwoModels, GroupsAreOrderedByModelRadiusWhateverTheirKindIds) {
  const bool large_first = GetParam();
  const KindId large = large_first ? 1 : 2;
  const KindId small = large_first ? 2 : 1;
  KindParts hull = kind(mesh(10.0f, vec3(0), {1}, 2));  // two nodes
  // The x positions 1 to 5 label the turrets by their place in the list, which lets the later
  // checks recognise each one after regrouping. Kind 9 is beyond the three installed kinds.
  hull.turrets = {turret(small, vec3(1, 0, 0)), turret(large, vec3(2, 0, 0)), turret(small, vec3(3, 0, 0)),
                  turret(large, vec3(4, 0, 0)), turret(9, vec3(5, 0, 0))};
  std::vector<KindParts> kinds{hull, kind(mesh(1.0f)), kind(mesh(1.0f))};
  kinds[large] = kind(mesh(3.0f));
  const KindTables t = kind_tables(kinds);

  // Node poses first: the hull's two, then one for each model; then the turret poses.
  EXPECT_EQ(t.kinds[0].first_pose, 0u);
  EXPECT_EQ(t.kinds[1].first_pose, 2u);
  EXPECT_EQ(t.kinds[2].first_pose, 3u);
  EXPECT_EQ(t.kinds[0].pose_count, 2u);
  ASSERT_EQ(t.groups.size(), 2u);
  EXPECT_EQ(t.groups[0].kind, large);
  // A group's scale is the model's radius over the hull's: 3 / 10 here, and 1 / 10 for the small
  // model.
  EXPECT_FLOAT_EQ(t.groups[0].scale, 0.3f);
  // The node poses take 2 + 1 + 1 = 4 rows, so turret poses start at 4; this group's two turrets
  // fill 4 and 5, and the next group starts at 6.
  EXPECT_EQ(t.groups[0].first_pose, 4u);
  EXPECT_EQ(t.groups[0].count, 2u);
  EXPECT_EQ(t.groups[1].kind, small);
  EXPECT_FLOAT_EQ(t.groups[1].scale, 0.1f);
  EXPECT_EQ(t.groups[1].first_pose, 6u);
  EXPECT_EQ(t.kinds[0].first_group, 0u);
  EXPECT_EQ(t.kinds[0].group_count, 2u);
  EXPECT_EQ(t.kinds[1].group_count, 0u);

  // Turret poses in group order, list order within a group; the missing model's turret has none.
  ASSERT_EQ(t.poses.size(), 8u);
  // The large model's turrets stand at x = 2 and 4, the small one's at 1 and 3.
  const float xs[] = {2, 4, 1, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.poses[4 + i].translation.x, xs[i]);
    EXPECT_EQ(t.poses[4 + i].scale, 1.0f);
  }
  // There is one list per installed kind and none for the fallback, unlike the kind and effect
  // rows.
  ASSERT_EQ(t.mount_poses.size(), 3u);
  // Maps each turret's place in the hull's list to its pose row. The first turret is the small
  // group's first, so 6; the second is the large group's first, so 4. The uninstalled model keeps
  // its place as an empty entry, so later indices would not shift.
  const std::vector<std::optional<std::uint32_t>> expected_mounts{6, 4, 7, 5, std::nullopt};
  EXPECT_EQ(t.mount_poses[0], expected_mounts);
  EXPECT_TRUE(t.mount_poses[1].empty());

  // Arcs run beside the poses: zero for nodes, the turret's three angles for turrets.
  ASSERT_EQ(t.arcs.size(), t.poses.size());
  EXPECT_TRUE(all_zero(t.arcs[3], 0, sizeof(MountArc)));
  EXPECT_EQ(t.arcs[4].yaw_half_arc, 2.0f);
  EXPECT_EQ(t.arcs[4].pitch_low, -0.5f);
  EXPECT_EQ(t.arcs[4].pitch_high, 1.0f);

  // The fallback points just past the last pose, group and tier.
  const KindRow& fallback = t.kinds.back();
  EXPECT_EQ(t.fallback, 3u);
  EXPECT_EQ(fallback.first_pose, 8u);
  EXPECT_EQ(fallback.first_group, 2u);
  EXPECT_EQ(fallback.first_tier, t.tiers.size() - 1);
  EXPECT_EQ(t.tiers.back().kind, 3u);

  // The hull, then its groups' kinds with their counts.
  EXPECT_EQ(t.groups_of(0), (std::vector<Mounted>{{0, 1}, {large, 2}, {small, 2}}));
  EXPECT_EQ(t.groups_of(1), (std::vector<Mounted>{{1, 1}}));
  EXPECT_EQ(t.groups_of(3), (std::vector<Mounted>{{3, 1}}));
  // An id beyond the tables still answers with itself, counted once, instead of failing.
  EXPECT_EQ(t.groups_of(40), (std::vector<Mounted>{{40, 1}}));
  EXPECT_EQ(TableMountGroups(t).groups_of(0), (std::vector<view::KindId>{0, large, small}));
  // The clip frame lists a near hull with its turret kinds.
  const std::optional<view::Resolved> near[] = {view::Resolved{5, 0, 10.0f}, std::nullopt};
  // The result is in ascending id order in both runs, whereas groups_of follows the model radius.
  // The empty entry adds nothing.
  EXPECT_EQ(view::cap_kinds(near, TableMountGroups(t)), (std::vector<view::KindId>{0, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(KindTables, TwoModels, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LargeFirst" : "SmallFirst"; });

// The drawn tiers come from a separate list by kind index; the copied rows otherwise match the
// tables.
TEST(KindRows, TakeEachKindsDrawnTierAndLeaveTheFallback) {
  KindParts a = kind(mesh(1.0f, vec3(0), {3, 2, 1}));
  a.drawn_tier = 2;
  const KindTables t = kind_tables(std::vector{a, a});
  const std::vector<std::uint32_t> drawn{0, 1, 7};  // one more than there are kinds
  const auto rows = kind_rows(t, drawn);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].drawn_tier, 0u);
  EXPECT_EQ(rows[1].drawn_tier, 1u);
  // Comparing whole rows shows that the surplus 7 did not reach the fallback, whose index is the
  // same as that entry's.
  EXPECT_EQ(std::memcmp(&rows[2], &t.kinds[2], sizeof(KindRow)), 0);
  EXPECT_EQ(rows[1].first_tier, t.kinds[1].first_tier);
  EXPECT_EQ(t.kinds[0].drawn_tier, 2u);  // the tables keep theirs
}

TEST(KindTables, ReachTakesTheFurthestTurretModelSphere) {
  // A quarter turn about z takes the model's centre (1, 0, 0) to (0, 1, 0); the turret stands at
  // (10, 0, 0): its sphere's centre is √101 from the hull's, plus its radius 3.
  const float s = std::sqrt(0.5f);
  KindParts hull = kind(mesh(5.0f));
  // The second turret's sphere reaches only 1 + 1 + 3 = 5, so the first, at about 13.05, must win
  // whatever the list order.
  hull.turrets = {turret(1, vec3(10, 0, 0), vec4(0, 0, s, s)), turret(1, vec3(1, 0, 0))};
  const KindTables t = kind_tables(std::vector{hull, kind(mesh(3.0f, vec3(1, 0, 0)))});
  EXPECT_NEAR(t.kinds[0].reach, std::sqrt(101.0) + 3.0, 1e-5);
  EXPECT_EQ(t.kinds[0].radius, 5.0f);
  EXPECT_EQ(t.kinds[1].reach, 3.0f);  // no turrets: its radius
}

// The trail starts at the mean of the engine positions and points along the normalised sum of
// their directions, each being +x turned by the engine's rotation.
TEST(EffectRow, TrailAndRibbonOnlyWithBothARibbonAndAnEngine) {
  const float s = std::sqrt(0.5f);
  const vec4 back(0, 0, 1, 0);  // a half turn about z: +x to −x
  struct Case {
    const char* what;
    std::vector<mounts::EngineMount> engines;
    bool ribbon;
    bool trail;
    vec3 origin;
    vec3 direction;
  };
  // With two engines the directions (0, 1, 0) and (1, 0, 0) sum to (1, 1, 0), normalised to (s, s,
  // 0). The cancelling pair sums to zero, which has no direction, so -x is used instead.
  const Case cases[] = {
      {"engines without a ribbon", {engine(vec3(-5, 1, 0), back)}, false, false, {}, {}},
      {"a ribbon without engines", {}, true, false, {}, {}},
      {"one engine", {engine(vec3(-5, 1, 0), back)}, true, true, vec3(-5, 1, 0), vec3(-1, 0, 0)},
      {"two engines", {engine(vec3(-4, 1, 0), vec4(0, 0, s, s)), engine(vec3(-6, 3, 0), vec4(0, 0, 0, 1))}, true, true,
       vec3(-5, 2, 0), vec3(s, s, 0)},
      {"cancelling engines", {engine(vec3(-4, 1, 0), back), engine(vec3(-6, 3, 0), vec4(0, 0, 0, 1))}, true, true,
       vec3(-5, 2, 0), vec3(-1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KindParts k = kind(mesh(4.0f));
    k.engines = c.engines;
    // Every case has a thruster, so the ribbon without engines also shows that thrusters alone
    // give no trail.
    k.thrusters = {engine(vec3(0, 2, 0), vec4(0, 0, s, s), 0.25f)};
    if (c.ribbon) k.ribbon = RibbonLook{{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3}};
    // The list is shared between kinds and effect_row appends to it; the row already there makes
    // first_engine 1 rather than 0.
    std::vector<EngineRow> engines{EngineRow{}};  // one row of an earlier kind
    const EffectKindRow row = effect_row(k, engines);
    EXPECT_EQ(row.first_engine, 1u);
    EXPECT_EQ(row.engine_count, c.engines.size());
    EXPECT_EQ(row.thruster_count, 1u);
    ASSERT_EQ(engines.size(), 2 + c.engines.size());
    // The thruster's row follows the engines', its direction turned from +x.
    EXPECT_EQ(engines.back().size, 0.25f);
    // The thruster's quarter turn about z takes +x to +y.
    EXPECT_NEAR(engines.back().direction.y, 1.0f, 1e-6f);
    if (!c.trail) {
      // From byte 48 on, the row must stay zero without a trail. The offsets here and below are
      // written out by hand, so a change to EffectKindRow's layout has to be carried over to them.
      EXPECT_TRUE(all_zero(row, 48, sizeof(EffectKindRow)));
      // Going on would dereference k.ribbon, which is empty in the case without a ribbon.
      continue;
    }
    EXPECT_EQ(vec3_of(row.trail_origin), c.origin);
    EXPECT_NEAR(row.trail_direction.x, c.direction.x, 1e-6f);
    EXPECT_NEAR(row.trail_direction.y, c.direction.y, 1e-6f);
    EXPECT_NEAR(row.trail_direction.z, c.direction.z, 1e-6f);
    EXPECT_EQ(row.ribbon, *k.ribbon);
    EXPECT_TRUE(all_zero(row, 60, 64) && all_zero(row, 76, 80) && all_zero(row, 40, 48));
  }
}

// The five plume values are a colour, a factor on it and a length. The look gives (0.5, 0.25, 1) ×
// 2 = (1, 0.5, 2) and length 30; the mesh gives (1, 0.5, 0) × 4 = (4, 2, 0) and length 12.
TEST(EffectRow, PlumeIsTheLooksThenTheMeshsThenTheDefaultForEngines) {
  const vey_asset::look::PlumeLook look{{0.5f, 0.25f, 1.0f, 2.0f, 30.0f}};
  MeshShape shape;
  shape.positions = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)};
  shape.indices = {0, 1, 2};
  shape.plume = std::array<float, 5>{1.0f, 0.5f, 0.0f, 4.0f, 12.0f};
  const auto plumed = mesh_of(shape);
  const auto bare = mesh(1.0f);
  struct Case {
    const char* what;
    std::shared_ptr<const vey_asset::mesh::MeshFile> mesh;
    std::optional<vey_asset::look::PlumeLook> look;
    bool engines;
    vec3 colour;
    float length;
  };
  // The first case has both a look and a plumed mesh, so it proves precedence. Neither source
  // needs engines; only the default does, and without engines a bare mesh gets a zero plume.
  const Case cases[] = {
      {"the look's", plumed, look, false, vec3(1.0f, 0.5f, 2.0f), 30.0f},
      {"the mesh's", plumed, std::nullopt, false, vec3(4.0f, 2.0f, 0.0f), 12.0f},
      {"the default", bare, std::nullopt, true, vec3(0.55f, 0.8f, 1.0f), 20.0f},
      {"none", bare, std::nullopt, false, vec3(0.0f), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KindParts k = kind(c.mesh);
    k.plume = c.look;
    if (c.engines) k.engines = {engine(vec3(0), vec4(0, 0, 0, 1))};
    // The semi-axes are checked in every case because they must come through whichever plume is
    // chosen.
    k.ellipsoid = vey_asset::body::Ellipsoid{3, 2, 1};
    std::vector<EngineRow> engines;
    const EffectKindRow row = effect_row(k, engines);
    EXPECT_EQ(vec3_of(row.plume_colour), c.colour);
    EXPECT_EQ(row.plume_length, c.length);
    EXPECT_EQ(vec3_of(row.semi_axes), vec3(3, 2, 1));
  }
}

// The scale is the x axis's length, negative for a mirroring transform. Unequal axes cannot be
// kept by a single scale: lengths 1, 3, 3 give scale 1, and only the directions of the other two
// survive.
TEST(NodePoses, DecomposeIntoScaleRotationAndTranslation) {
  const float s = std::sqrt(0.5f);
  struct Case {
    Affine transform;
    float scale;
  };
  // The mirror and the half turn both negate the x axis, but only the mirror changes handedness
  // and gets a negative scale. The half turn's quaternion has w = 0, so a conversion that divides
  // by w would break on it.
  const Case cases[] = {
      {Affine::identity(), 1.0f},
      {Affine{{0, 2, 0, -2, 0, 0, 0, 0, 2, 5, 6, 7}}, 2.0f},           // a quarter turn about z, ×2
      {Affine{{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, -1.0f},          // a mirror in x
      {Affine{{1, 0, 0, 0, 0, 3, 0, -3, 0, 1, 1, 1}}, 1.0f},           // unequal axes
      {Affine{{0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0}}, 1.0f},           // a quarter turn about y
      {Affine{{-1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0}}, 1.0f},          // a half turn about z
      {Affine{{s, s, 0, -s, s, 0, 0, 0, 1, 0, 0, 0}}, 1.0f},           // an eighth turn
  };
  for (const Case& c : cases) {
    const auto poses = node_poses(std::vector{c.transform});
    ASSERT_EQ(poses.size(), 1u);
    const ModelPose& pose = poses[0];
    // Twelve floats, column by column: the x, y and z axes, then the translation at 9 to 11.
    const auto& m = c.transform.columns;
    EXPECT_FLOAT_EQ(pose.scale, c.scale);
    EXPECT_EQ(vec3_of(pose.translation), vec3(m[9], m[10], m[11]));
    const vec4 q(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]);
    // A quaternion that is not of unit length would spoil the rotation checks below.
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
    // The rotation turns each unit axis onto the transform's axis divided by its length (the x
    // axis by the signed scale).
    const vec3 axes[3] = {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)};
    for (int a = 0; a < 3; ++a) {
      const vec3 column(m[3 * a], m[3 * a + 1], m[3 * a + 2]);
      const float length = std::sqrt(column.x * column.x + column.y * column.y + column.z * column.z);
      // For the mirror, (-1, 0, 0) / -1 = (1, 0, 0): the sign goes into the scale and the rotation
      // stays the identity.
      const vec3 want = column / (a == 0 ? c.scale : length);
      const vec3 got = vey_shader_common::rotate(q, axes[a]);
      EXPECT_NEAR(got.x, want.x, 1e-6f) << a;
      EXPECT_NEAR(got.y, want.y, 1e-6f) << a;
      EXPECT_NEAR(got.z, want.z, 1e-6f) << a;
    }
  }
}

}  // namespace
}  // namespace vey_render::assets::tables
