#pragma once
// What a model kind carries on its hull: turrets tied to installed turret kinds, engines, the
// manoeuvring thrusters the renderer places on the hull by itself, its missile kind and its body
// ellipsoid. Built when a kind is staged, from its body and mesh files; the kind tables read them.
//
//   auto mounts = Mounts::of(body, kinds_by_name);             // TurretModelMissing first
//   if (!mounts->engines.empty()) mounts->thrusters = placed_thrusters(mesh);
//
// Thrusters: the tier-0 triangles' box gives size d = 0.15 × min(h.y, h.z); ten candidates (four
// sides at ±0.6 of the half length, two at the front end) are shot back along their outward
// direction onto the skin, or dropped onto the nearest point of the skin when the ray misses, and
// lifted by d. A flat box, or a box of no finite size, gets none.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "shader-common/src/glsl.hpp"
#include "vey-asset/src/body.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-asset/src/triangle.hpp"
#include "vey-render/src/assets/install_error.hpp"

namespace vey_render::assets {

// The installed kinds by asset name.
using KindsByName = std::map<vey_protocol::AssetName, KindId>;

}  // namespace vey_render::assets

namespace vey_render::assets::mounts {

using vey_asset::body::EngineMount;
using vey_asset::body::MountFrame;
using vey_asset::triangle::Triangle;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

// A turret mount resolved against the installed kinds, in the hull's model space. The three angles
// keep the body file's units; a yaw half-arc of π or more means no yaw limit.
struct Turret {
  float pitch_low;
  float pitch_high;
  KindId kind;
  vec4 rotation;
  vec3 position;
  float yaw_half_arc;
  friend bool operator==(const Turret&, const Turret&) = default;  // floats by value
};

struct Mounts {
  std::vector<Turret> turrets;
  // The frames of the body's laser cones and of its other cone mounts, in body order; carried for
  // the effects, read by no kind table.
  std::vector<MountFrame> laser_frames;
  std::vector<MountFrame> cone_frames;
  std::vector<EngineMount> engines;
  std::vector<EngineMount> thrusters;  // empty until placed
  std::optional<KindId> missile_kind;
  std::optional<vey_asset::body::Ellipsoid> ellipsoid;  // present whenever the kind has a body

  // Turrets resolve first, so a body with a missing turret model and a missing missile model
  // reports the turret.
  [[nodiscard]] static std::expected<Mounts, InstallError> of(const vey_asset::body::BodyFile& body,
                                                              const KindsByName& kinds);
};

inline constexpr std::size_t kMaxThrusters = 10;

// At most ten thrusters on the hull of the mesh's tier 0, in candidate order.
[[nodiscard]] std::vector<EngineMount> placed_thrusters(const vey_asset::mesh::MeshFile& mesh);

// The mesh's tier-0 triangles in model space. Primitives on a node without a transform, ranges
// outside the index list, incomplete triples and triples naming a missing vertex give nothing.
[[nodiscard]] std::vector<Triangle> tier_0_triangles(const vey_asset::mesh::MeshFile& mesh,
                                                     std::span<const vey_asset::mesh::Affine> node_transforms);

// Where the ray from `point` against `direction` (point − t·direction, t ≥ 0) meets the
// triangle, from either side: the distance t, or none. Parallel when |det| ≤ 2^−23 |u| |e1| |e2|.
[[nodiscard]] std::optional<float> on_skin(vec3 point, vec3 direction, const Triangle& triangle);

// The triangle's point closest to `point`.
[[nodiscard]] vec3 nearest_on_triangle(vec3 point, const Triangle& triangle);

// The shortest-arc rotation (unit quaternion x, y, z, w) taking +x to the unit vector `u`; not of
// unit length for u = −x, where no single shortest arc exists.
[[nodiscard]] vec4 shortest_arc_from_x(vec3 u);

}  // namespace vey_render::assets::mounts
