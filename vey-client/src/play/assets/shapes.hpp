#pragma once
// The kind shapes: the simple geometry derived once from the decoded meshes, bodies and field
// layouts, so that the picture and the in-match UI can reason about ships and rocks without the
// GPU. Every body with a mesh of its name gets a hull (its outline seen from above, at most 12
// corners, and its radius); every rock that a field layout lists gets a collision shape over one
// tier of its mesh, asked in the match's grid positions.
//
//   KindShapes shapes = KindShapes::of(meshes, bodies, field_layouts);   // once, when installing
//   std::move(shapes).fill(tables);                                      // the picture's tables
//   auto hit = rock.placed_ray_m(at, rotation, start, direction, scale); // metres to the first hit
//   auto parts = rock.buried(at, rotation, a, b, scale);                 // fractions of a–b inside
//
// A placed rock is its position `at` (grid steps), a unit rotation (x, y, z, w) and a uniform
// scale. Model space is the world relative to `at`, in metres, turned by the inverse rotation and
// divided by the scale; grid differences are taken in integers before they become floats, so a
// rock far from the origin is asked as precisely as one at it. Shapes are immutable once built
// and may be read from any thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "shader-common/src/glsl.hpp"
#include "shader-common/src/units.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-asset/src/tree.hpp"
#include "vey-client/src/play/picture/asset_tables.hpp"

namespace vey_client::play::assets::shapes {

using vey_protocol::AssetName;
using vey_shader_common::GridPos;
using vey_shader_common::vec2;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

// A hull outline keeps at most this many corners.
inline constexpr std::size_t kOutlineCorners = 12;
// A rock shape uses the first tier of at most this many triangles.
inline constexpr std::uint64_t kRockTriangles = 4096;

// The positions of one tier's triangles in model space, three per triangle in index order. A
// primitive without that tier, a backwards range or one past the index list adds nothing; an
// index past the vertices is skipped.
[[nodiscard]] std::vector<vec3> model_points(const vey_asset::mesh::MeshFile& mesh, std::size_t tier);

// A model point seen from above: (x, y, z) → (−z, x).
[[nodiscard]] vec2 from_above(vec3 point);

// The convex hull, counter-clockwise from the smallest point (first coordinate, then second),
// without collinear or repeated corners, cut to 12 corners by dropping the corner that adds the
// least area, one at a time. Fewer than 3 distinct points come back sorted without duplicates.
[[nodiscard]] std::vector<vec2> convex_hull(std::vector<vec2> points);

// The triangles of one tier: the whole triangles of every primitive's forward range.
[[nodiscard]] std::uint64_t tier_triangles(const vey_asset::mesh::MeshFile& mesh, std::size_t tier);
// The tier a rock shape uses: the first with at most 4096 triangles, else the last.
[[nodiscard]] std::size_t rock_tier(const vey_asset::mesh::MeshFile& mesh);

// A body's outline over its mesh's coarsest tier, and the mesh's bounding radius.
[[nodiscard]] picture::HullShape hull_of(const vey_asset::mesh::MeshFile& mesh);

// A rock's collision shape: a triangle tree over one tier of its mesh, in model units, and the
// largest distance of a corner from the model origin.
class RockShape final : public picture::RockShape {
 public:
  [[nodiscard]] static RockShape of(const vey_asset::mesh::MeshFile& mesh);

  // Metres from `start` along the unit world `direction` to the first hit, or none.
  [[nodiscard]] std::optional<float> placed_ray_m(GridPos at, vec4 rotation, GridPos start, vec3 direction,
                                                  float scale) const;
  // The signed metres from `point` to the surface (negative inside), or none when the point is
  // outside and further than `limit_m`.
  [[nodiscard]] std::optional<float> placed_signed_m(GridPos at, vec4 rotation, GridPos point, float scale,
                                                     float limit_m) const;
  // The parts of a–b inside the rock as (start, end) fractions from a, in order; parts under 1 m
  // are dropped. A segment that starts inside gives a first part starting at exactly 0.
  [[nodiscard]] picture::LineParts buried(GridPos at, vec4 rotation, GridPos a, GridPos b, float scale) const;

  // The picture's questions, asked of the rock at a field placement.
  [[nodiscard]] float radius_m() const override { return radius; }
  [[nodiscard]] std::optional<picture::LineParts> buried(const vey_asset::field::RockPlacement& placement, GridPos a,
                                                         GridPos b) const override;
  // Without a limit: the nearest-object search bounds its candidates by their spheres first.
  [[nodiscard]] std::optional<float> placed_signed_m(const vey_asset::field::RockPlacement& placement,
                                                     GridPos eye) const override;
  [[nodiscard]] std::optional<float> placed_ray_m(const vey_asset::field::RockPlacement& placement, GridPos start,
                                                  vec3 direction) const override;

  vey_asset::tree::TriangleTree tree;
  float radius;

 private:
  RockShape(vey_asset::tree::TriangleTree tree, float radius) : tree(std::move(tree)), radius(radius) {}
};

using Meshes = std::map<AssetName, const vey_asset::mesh::MeshFile*>;
using FieldLayouts = std::map<AssetName, std::shared_ptr<const vey_asset::field::FieldLayout>>;

struct KindShapes {
  // The hull of every body with a mesh of its name, the rock shape of every rock name a field
  // lists with a mesh of its name (a name listed again shares its shape), and the bodies.
  [[nodiscard]] static KindShapes of(const Meshes& meshes, const picture::BodyFiles& bodies,
                                     const FieldLayouts& field_layouts);

  // Moves the shapes into the picture's tables, whose installed kinds it leaves alone.
  void fill(picture::AssetTables& tables) &&;

  picture::BodyFiles bodies;
  std::map<AssetName, picture::HullShape> hulls;
  std::map<AssetName, std::shared_ptr<const RockShape>> rocks;
};

}  // namespace vey_client::play::assets::shapes
