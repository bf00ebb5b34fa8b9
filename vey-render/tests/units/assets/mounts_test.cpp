/*
 * Checks how a decoded body and a name-to-kind map become the mounts of a kind, and how thrusters
 * are placed on a hull from its mesh. Bodies go through the forge writer and the real decoder, and
 * meshes come from mesh_of, so the inputs have the form that real files decode to. The placement
 * tests run placed_thrusters as a whole; the later ones take up the geometry separately: gathering
 * tier-0 triangles, casting a ray back onto one, finding its nearest point and turning +x onto a
 * direction. Expected thrusters are compared by index, so the order of placement is part of what
 * is tested.
 */
#include "vey-render/src/assets/mounts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "shader-common/src/motion.hpp"
#include "vey-asset/tests/forge/body_writer.hpp"
#include "vey-render/tests/units/assets/kind_meshes.hpp"

namespace vey_render::assets::mounts {
namespace {

using testing::box_hull;
using testing::mesh_of;
using testing::MeshShape;
using vey_protocol::AssetName;

// Dereferences the result of make unchecked, so the text must be a valid asset name.
AssetName name(std::string_view text) { return *AssetName::make(text); }

// Throws instead of using ASSERT_TRUE, because gtest's fatal assertions return without a value and
// so need a void function.
vey_asset::body::BodyFile decoded(const vey_asset::forge::BodySpec& spec) {
  auto body = vey_asset::body::BodyFile::decode(spec.write());
  if (!body) throw std::runtime_error("the test's body did not decode");
  return std::move(*body);
}

// Two turrets (models "gun-a", "gun-b") and a missile bay ("dart"), through the body file's writer
// and reader.
vey_asset::forge::BodySpec armed_body() {
  // The two turrets differ in frame, half turn and both elevation limits, so taking a field from
  // the wrong turret shows up in the comparison.
  vey_asset::forge::BodySpec spec;
  spec.turrets.push_back({.frame = {{1, 2, 3}, {0, 0, 0, 1}}, .half_turn = 3.0f, .low = -0.25f, .high = 1.25f,
                          .model = "gun-a"});
  // Quaternions are stored x, y, z, w, so (0, 0, 1, 0) is a half turn about z: this turret and the
  // engine below face −x.
  spec.turrets.push_back({.frame = {{-4, 0, 1}, {0, 0, 1, 0}}, .half_turn = 1.0f, .low = 0, .high = 0.5f,
                          .model = "gun-b"});
  spec.launch_cells = vey_asset::forge::CellsSpec{.cells = {{}}, .model = "dart"};
  spec.engines.push_back({.frame = {{-30, 0, 0}, {0, 0, 1, 0}}, .size = 2.0f});
  spec.laser_cones.push_back({.frame = {{5, 0, 0}, {0, 0, 0, 1}}});
  spec.cone_mounts.push_back({.frame = {{6, 1, 0}, {0, 0, 0, 1}}});
  return spec;
}

// Turrets are resolved in body order, then the missile, and the first name without a kind ends the
// work. In the second case both "gun-b" and "dart" are absent and "gun-b" is reported; the
// missile's error appears once both guns are known.
TEST(MountsOf, TheFirstMissingTurretModelIsReportedBeforeTheMissileModel) {
  const auto body = decoded(armed_body());
  struct Case {
    KindsByName kinds;
    InstallError expected;
  };
  const Case cases[] = {
      {{}, {InstallError::TurretModelMissing{name("gun-a")}}},
      {{{name("gun-a"), 0}}, {InstallError::TurretModelMissing{name("gun-b")}}},
      {{{name("gun-b"), 0}, {name("dart"), 1}}, {InstallError::TurretModelMissing{name("gun-a")}}},
      {{{name("gun-a"), 0}, {name("gun-b"), 1}}, {InstallError::MissileModelMissing{name("dart")}}},
  };
  for (const Case& c : cases) {
    const auto mounts = Mounts::of(body, c.kinds);
    ASSERT_FALSE(mounts.has_value());
    EXPECT_EQ(mounts.error(), c.expected);
  }
}

TEST(MountsOf, ResolvesTurretsAndMissileAndCopiesTheRest) {
  const auto body = decoded(armed_body());
  // The kind numbers 4, 2 and 7 match no turret's position in the list, so an index stored in
  // place of the looked-up kind would fail.
  const KindsByName kinds{{name("gun-a"), 4}, {name("gun-b"), 2}, {name("dart"), 7}};
  const auto mounts = Mounts::of(body, kinds);
  ASSERT_TRUE(mounts.has_value());
  ASSERT_EQ(mounts->turrets.size(), 2u);
  // Turret is ordered low, high, kind, rotation, position, half turn, which is not the order of
  // the spec; the 3.0 at the end is the half turn.
  EXPECT_EQ(mounts->turrets[0], (Turret{-0.25f, 1.25f, 4, vec4(0, 0, 0, 1), vec3(1, 2, 3), 3.0f}));
  EXPECT_EQ(mounts->turrets[1], (Turret{0.0f, 0.5f, 2, vec4(0, 0, 1, 0), vec3(-4, 0, 1), 1.0f}));
  EXPECT_EQ(mounts->missile_kind, 7u);
  EXPECT_EQ(mounts->engines, body.engines);
  // Mounts::of receives no mesh and leaves this list empty; finding places on a hull is the work
  // of placed_thrusters.
  EXPECT_TRUE(mounts->thrusters.empty());
  ASSERT_EQ(mounts->laser_frames.size(), 1u);
  EXPECT_EQ(mounts->laser_frames[0].position, vec3(5, 0, 0));
  ASSERT_EQ(mounts->cone_frames.size(), 1u);
  EXPECT_EQ(mounts->cone_frames[0].position, vec3(6, 1, 0));
  // armed_body sets no ellipsoid of its own, so these are the extents a body has when its spec
  // leaves them alone.
  EXPECT_EQ(mounts->ellipsoid, (vey_asset::body::Ellipsoid{30, 6, 6}));

  // A body that names no models resolves against an empty map: having no missile is a valid result
  // with an empty kind, not an InstallError. The decoded body is a temporary that ends with the
  // call, so the mounts are read after their source is gone.
  vey_asset::forge::BodySpec bare;
  const auto unarmed = Mounts::of(decoded(bare), {});
  ASSERT_TRUE(unarmed.has_value());
  EXPECT_EQ(unarmed->missile_kind, std::nullopt);
  EXPECT_TRUE(unarmed->turrets.empty());
}

struct Expected {
  vec3 position;
  vec3 direction;
};

// Compares by position in the list, so a right set in the wrong order fails. The single size
// applies to the whole list, since one hull gives its thrusters one size. The count is asserted
// first, because the loop indexes both lists.
void expect_thrusters(const std::vector<EngineMount>& found, const std::vector<Expected>& expected, float size) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    const vec3 p = found[i].frame.position;
    EXPECT_NEAR(p.x, expected[i].position.x, 1e-6f);
    EXPECT_NEAR(p.y, expected[i].position.y, 1e-6f);
    EXPECT_NEAR(p.z, expected[i].position.z, 1e-6f);
    EXPECT_FLOAT_EQ(found[i].size, size);
    // The rotation takes +x onto the outward direction.
    const vec3 turned = vey_shader_common::rotate(found[i].frame.rotation, vec3(1, 0, 0));
    EXPECT_NEAR(turned.x, expected[i].direction.x, 1e-6f);
    EXPECT_NEAR(turned.y, expected[i].direction.y, 1e-6f);
    EXPECT_NEAR(turned.z, expected[i].direction.z, 1e-6f);
  }
}

const vec3 kUp(0, 1, 0), kDown(0, -1, 0), kOut(0, 0, 1), kIn(0, 0, -1), kFore(1, 0, 0);

// The sides sit at 0.6 of the half length, 0.6 × 10 = 6, and the front pair at z = ±1.5 × 0.3 =
// ±0.45. The same d of 0.3 is both the lift and the thruster size. The order is up, down, +z, −z
// at the fore station, the same four aft, then the front pair.
TEST(PlacedThrusters, ABoxHullGetsSideAndEndThrustersLiftedOffItsSkin) {
  const auto mesh = mesh_of(box_hull(vec3(10, 2, 4)));
  ASSERT_TRUE(mesh);
  // d = 0.15 × min(2, 4) = 0.3; sides at x = ±6, lifted 0.3; the front pair at 1.5 d either side
  // of the fan's centre (10, 0, 0), lifted along +x.
  expect_thrusters(placed_thrusters(*mesh),
                   {{vec3(6, 2.3f, 0), kUp},
                    {vec3(6, -2.3f, 0), kDown},
                    {vec3(6, 0, 4.3f), kOut},
                    {vec3(6, 0, -4.3f), kIn},
                    {vec3(-6, 2.3f, 0), kUp},
                    {vec3(-6, -2.3f, 0), kDown},
                    {vec3(-6, 0, 4.3f), kOut},
                    {vec3(-6, 0, -4.3f), kIn},
                    {vec3(10.3f, 0, 0.45f), kFore},
                    {vec3(10.3f, 0, -0.45f), kFore}},
                   0.3f);
}

TEST(PlacedThrusters, WithoutTrianglesTheTenCandidatesStayOnTheBoundingBox) {
  MeshShape shape = box_hull(vec3(10, 2, 4));
  // Tier 1 keeps the whole index list, so the mesh does have triangles; what counts is that tier 0
  // has none. The box must then come from the bounding sphere, which is why centre and radius are
  // set by hand to values that differ from the hull's.
  shape.first_range = {0, 0};  // tier 0 draws nothing
  shape.tiers = {2.0f, 1.0f};
  shape.centre = vec3(1, 2, 3);
  shape.radius = 5.0f;
  const auto mesh = mesh_of(shape);
  ASSERT_TRUE(mesh);
  // The sphere's box: centre (1, 2, 3), half extents 5; d = 0.75; the front pair around (y, z) of
  // the centre.
  expect_thrusters(placed_thrusters(*mesh),
                   {{vec3(4, 7, 3), kUp},
                    {vec3(4, -3, 3), kDown},
                    {vec3(4, 2, 8), kOut},
                    {vec3(4, 2, -2), kIn},
                    {vec3(-2, 7, 3), kUp},
                    {vec3(-2, -3, 3), kDown},
                    {vec3(-2, 2, 8), kOut},
                    {vec3(-2, 2, -2), kIn},
                    {vec3(6, 2, 4.125f), kFore},
                    {vec3(6, 2, 1.875f), kFore}},
                   0.75f);
}

// The size comes from the smaller of the y and z half extents, so a zero in either gives d = 0 and
// no thrusters, even with a half length of 10. The result is an empty list, not thrusters of size
// zero.
TEST(PlacedThrusters, AFlatHullGetsNone) {
  for (const vec3 h : {vec3(10, 0, 4), vec3(10, 2, 0), vec3(10, 0, 0)}) {
    SCOPED_TRACE(h.y + 10 * h.z);
    const auto mesh = mesh_of(box_hull(h));
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(placed_thrusters(*mesh).empty());
  }
}

TEST(PlacedThrusters, ACandidateWhoseRayMissesLandsOnTheNearestPointOfTheSkin) {
  // Only the ±y faces: nothing closes the hull along z, so the ±z candidates' rays run between
  // the two faces and meet nothing. The nearest skin point of (±6, 0, ±4) is on the +y face (the
  // −y face is as near, and comes later).
  MeshShape shape = box_hull(vec3(10, 2, 4), false);
  // Vertices 2, 3, 7 and 6 have y = 2 and vertices 0, 4, 5 and 1 have y = −2, two triangles each.
  // Those faces still span the full box, so the half extents stay (10, 2, 4) and d stays 0.3.
  shape.indices = {2, 3, 7, 2, 7, 6, 0, 4, 5, 0, 5, 1};
  const auto mesh = mesh_of(shape);
  ASSERT_TRUE(mesh);
  const auto found = placed_thrusters(*mesh);
  ASSERT_EQ(found.size(), 10u);
  // Indices 2, 3, 6 and 7 are the ±z candidates. The lift still follows the candidate's own
  // direction and not the face it landed on: (6, 0, 4) moves to (6, 2, 4) and then to z = 4.3,
  // with y left at 2.
  for (const auto& [index, expected] : {std::pair{2, vec3(6, 2, 4.3f)}, std::pair{3, vec3(6, 2, -4.3f)},
                                        std::pair{6, vec3(-6, 2, 4.3f)}, std::pair{7, vec3(-6, 2, -4.3f)}}) {
    SCOPED_TRACE(index);
    EXPECT_NEAR(found[index].frame.position.x, expected.x, 1e-6f);
    EXPECT_NEAR(found[index].frame.position.y, expected.y, 1e-6f);
    EXPECT_NEAR(found[index].frame.position.z, expected.z, 1e-6f);
  }
  // The ±y candidates still hit their faces.
  EXPECT_NEAR(found[0].frame.position.y, 2.3f, 1e-6f);
}

TEST(Tier0Triangles, PlacesEachTripleByItsNodeAndSkipsWhatCannotBePlaced) {
  MeshShape shape;
  shape.positions = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)};
  shape.indices = {0, 1, 2, 0, 2, 3, 1, 2, 3};
  shape.tiers = {2.0f, 1.0f};
  shape.first_range = {0, 6};  // the third triple is of the coarser tier only
  // The affine holds three columns and then the translation: x goes to (0, 2, 0), y to (−2, 0, 0),
  // z to (0, 0, 2). Vertex (1, 0, 0) thus lands on (5, 6, 7) + (0, 2, 0) = (5, 8, 7).
  shape.nodes = {vey_asset::mesh::Affine::identity(), vey_asset::mesh::Affine{{0, 2, 0, -2, 0, 0, 0, 0, 2, 5, 6, 7}}};
  shape.node = 1;  // a quarter turn about z, scale 2, moved to (5, 6, 7), under the identity root
  const auto mesh = mesh_of(shape);
  ASSERT_TRUE(mesh);
  const auto triangles = tier_0_triangles(*mesh, mesh->model_from_node());
  ASSERT_EQ(triangles.size(), 2u);
  EXPECT_EQ(triangles[0], (Triangle{vec3(5, 6, 7), vec3(5, 8, 7), vec3(3, 6, 7)}));
  EXPECT_EQ(triangles[1], (Triangle{vec3(5, 6, 7), vec3(3, 6, 7), vec3(5, 6, 9)}));
  // A primitive whose node has no transform gives nothing.
  const std::vector<vey_asset::mesh::Affine> root_only{vey_asset::mesh::Affine::identity()};
  // The primitive names node 1 and this list holds just node 0, so its triangles are skipped and
  // the list is not read past its end.
  EXPECT_TRUE(tier_0_triangles(*mesh, root_only).empty());
}

// The ray runs backwards: the result is the t ≥ 0 for which point − t × direction lies on the
// triangle. Winding has no effect, edges count as inside, and the direction need not have unit
// length.
TEST(OnSkin, HitsFromEitherSideAndRefusesBehindParallelAndOutside) {
  const Triangle t{vec3(0, 0, 0), vec3(2, 0, 0), vec3(0, 2, 0)};
  struct Case {
    vec3 point;
    vec3 direction;
    std::optional<float> t;
  };
  const Case cases[] = {
      {vec3(0.5f, 0.5f, 3), vec3(0, 0, 1), 3.0f},    // from above, back along −z
      {vec3(0.5f, 0.5f, -2), vec3(0, 0, -1), 2.0f},  // from below
      {vec3(0.5f, 0.5f, 0), vec3(0, 0, 1), 0.0f},    // on the face
      {vec3(0.5f, 0.5f, 3), vec3(0, 0, -1), std::nullopt},  // the triangle lies ahead, not behind
      {vec3(0.5f, 0.5f, 3), vec3(1, 0, 0), std::nullopt},   // parallel
      {vec3(1.5f, 1.5f, 3), vec3(0, 0, 1), std::nullopt},   // past the hypotenuse
      {vec3(-0.1f, 0.5f, 3), vec3(0, 0, 1), std::nullopt},  // outside an edge
      {vec3(1, 1, 3), vec3(0, 0, 1), 3.0f},                 // on the hypotenuse
      {vec3(0.5f, 0.5f, 4), vec3(0, 0, 2), 2.0f},           // t in units of the direction
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point.x + 10 * c.point.z);
    EXPECT_EQ(on_skin(c.point, c.direction, t), c.t);
  }
}

// The cases cover two corners off the right angle, the right angle itself, a point on each of the
// three edges, and the face. An outside point is clamped to the triangle, not just dropped onto
// its plane: (2, 2, 0) is already in the plane and still moves to (1, 1, 0).
TEST(NearestOnTriangle, FindsCornersEdgesAndTheFace) {
  const Triangle t{vec3(0, 0, 0), vec3(2, 0, 0), vec3(0, 2, 0)};
  struct Case {
    vec3 point;
    vec3 nearest;
  };
  const Case cases[] = {
      {vec3(-1, -1, 1), vec3(0, 0, 0)}, {vec3(3, -1, 0), vec3(2, 0, 0)}, {vec3(1, -1, 5), vec3(1, 0, 0)},
      {vec3(-1, 3, 0), vec3(0, 2, 0)},  {vec3(-1, 1, 0), vec3(0, 1, 0)}, {vec3(2, 2, 0), vec3(1, 1, 0)},
      {vec3(0.5f, 0.5f, -4), vec3(0.5f, 0.5f, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point.x + 10 * c.point.y);
    EXPECT_EQ(nearest_on_triangle(c.point, t), c.nearest);
  }
}

TEST(ShortestArc, TakesXOntoEachAxisDirection) {
  // The first five are the directions that placed thrusters point in; the last is an oblique unit
  // vector. For kFore the arc is zero and the rotation must leave +x where it is.
  for (const vec3 u : {kUp, kDown, kOut, kIn, kFore, vec3(0.6f, 0.8f, 0)}) {
    const vec4 q = shortest_arc_from_x(u);
    const vec3 turned = vey_shader_common::rotate(q, vec3(1, 0, 0));
    EXPECT_NEAR(turned.x, u.x, 1e-6f);
    EXPECT_NEAR(turned.y, u.y, 1e-6f);
    EXPECT_NEAR(turned.z, u.z, 1e-6f);
    // The shortest arc turns about an axis perpendicular to both.
    EXPECT_EQ(q.x, 0.0f);
  }
}

}  // namespace
}  // namespace vey_render::assets::mounts
