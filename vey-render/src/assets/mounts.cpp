/*
 * Resolves a body's mounts against the installed kinds, and places thrusters on a hull from its
 * mesh alone. Mounts::of fills everything but the thrusters, which placed_thrusters computes in a
 * separate call. That function flattens tier 0 into model-space triangles, derives a size and
 * candidate points from their box, and moves each candidate onto the skin through on_skin, or
 * nearest_on_triangle when no triangle is hit. A rotation from +x completes each mount. No state
 * is kept between calls.
 */
#include "vey-render/src/assets/mounts.hpp"

#include <array>
#include <cmath>

namespace vey_render::assets::mounts {

namespace {

using vey_asset::mesh::Affine;
using vey_asset::mesh::MeshFile;

// 2^−23, the 32-bit float epsilon: the parallel test's scale.
constexpr float kParallel = 1.1920929e-7f;
// Candidate stations along the hull, as fractions of its half length, forward first.
constexpr std::array<float, 2> kStations{0.6f, -0.6f};
constexpr float kSizeOfShortSide = 0.15f;
// The two front thrusters sit this many sizes either side of the foremost vertex.
constexpr float kFrontSpread = 1.5f;
// Largest accepted difference between a rotation's squared length and 1.
constexpr float kUnitTolerance = 0.0002f;

float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b) { return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
float length(vec3 v) { return std::sqrt(dot(v, v)); }
bool finite(vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Box {
  vec3 min;
  vec3 max;
};

Box box_of(std::span<const Triangle> triangles, const MeshFile& mesh) {
  if (triangles.empty()) {
    // Without triangles the box is the cube around the bounding sphere: radius 2 gives half
    // extents of 2 and so a thruster size of 0.3.
    const auto& [centre, radius] = mesh.bounds();
    return {centre - radius, centre + radius};
  }
  // Seeded from a real vertex, not from zero, so a mesh lying away from the origin does not get a
  // box stretched to include it.
  Box box{triangles.front().a, triangles.front().a};
  for (const Triangle& t : triangles) {
    for (const vec3 p : {t.a, t.b, t.c}) {
      for (int axis = 0; axis < 3; ++axis) {
        if (p[axis] < box.min[axis]) box.min[axis] = p[axis];
        if (p[axis] > box.max[axis]) box.max[axis] = p[axis];
      }
    }
  }
  return box;
}

// The y and z of the first vertex (in triangle order) of greatest x.
std::optional<std::array<float, 2>> front_of(std::span<const Triangle> triangles) {
  std::optional<vec3> best;
  for (const Triangle& t : triangles) {
    for (const vec3 p : {t.a, t.b, t.c}) {
      if (!best || p.x > best->x) best = p;
    }
  }
  if (!best) return std::nullopt;
  return std::array<float, 2>{best->y, best->z};
}

// A starting point and its outward unit direction; the skin is searched for against that
// direction.
struct Candidate {
  vec3 point;
  vec3 direction;
};

// Where the candidate meets the skin: the nearest hit back along its direction, else the closest
// point of the skin.
vec3 skin_point(const Candidate& c, std::span<const Triangle> triangles) {
  // The smallest t is the first surface met coming inwards: of hits at 0.5 and 3 the one at 0.5
  // wins, so the mount lands on the outer skin and not on an inner wall.
  std::optional<float> nearest_t;
  for (const Triangle& t : triangles) {
    const auto hit = on_skin(c.point, c.direction, t);
    if (hit && (!nearest_t || *hit < *nearest_t)) nearest_t = hit;
  }
  if (nearest_t) return c.point - c.direction * *nearest_t;
  // Needs at least one triangle, since front() of an empty span is undefined; placed_thrusters
  // checks this before calling.
  vec3 best = nearest_on_triangle(c.point, triangles.front());
  float best_d2 = dot(best - c.point, best - c.point);
  for (const Triangle& t : triangles.subspan(1)) {
    const vec3 q = nearest_on_triangle(c.point, t);
    const float d2 = dot(q - c.point, q - c.point);
    if (d2 < best_d2) {
      best = q;
      best_d2 = d2;
    }
  }
  return best;
}

}  // namespace

std::expected<Mounts, InstallError> Mounts::of(const vey_asset::body::BodyFile& body, const KindsByName& kinds) {
  Mounts mounts;
  mounts.turrets.reserve(body.turrets.size());
  for (const auto& t : body.turrets) {
    const auto found = kinds.find(t.model);
    if (found == kinds.end()) return std::unexpected(InstallError{InstallError::TurretModelMissing{t.model}});
    // Filled by position in Turret's field order; two swapped floats would still compile.
    mounts.turrets.push_back({t.low, t.high, found->second, t.frame.rotation, t.frame.position, t.half_turn});
  }
  if (body.launch_cells) {
    // The missile model is looked up only when the body has launch cells, so missile_kind stays
    // empty for the others.
    const auto found = kinds.find(body.launch_cells->model);
    if (found == kinds.end()) {
      return std::unexpected(InstallError{InstallError::MissileModelMissing{body.launch_cells->model}});
    }
    mounts.missile_kind = found->second;
  }
  for (const auto& cone : body.laser_cones) mounts.laser_frames.push_back(cone.frame);
  for (const auto& cone : body.cone_mounts) mounts.cone_frames.push_back(cone.frame);
  mounts.engines = body.engines;
  mounts.ellipsoid = body.ellipsoid;
  return mounts;
}

std::vector<Triangle> tier_0_triangles(const MeshFile& mesh, std::span<const Affine> node_transforms) {
  const auto& indices = mesh.indices();
  const auto& vertices = mesh.vertices();
  std::vector<Triangle> triangles;
  for (const auto& primitive : mesh.primitives()) {
    // Each primitive's first range is taken as its tier 0, so one without ranges has nothing to
    // read.
    if (primitive.node >= node_transforms.size() || primitive.ranges.empty()) continue;
    const auto [start, end] = primitive.ranges.front();
    // Ruling out end < start here keeps the unsigned end - i below from wrapping around.
    if (end < start || end > indices.size()) continue;
    const Affine& to_model = node_transforms[primitive.node];
    // Counts the indices left: a range of 8 gives two triangles and drops the last two indices.
    for (std::uint32_t i = start; end - i >= 3; i += 3) {
      const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
      if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
      triangles.push_back({to_model.apply(vertices[a].position()), to_model.apply(vertices[b].position()),
                           to_model.apply(vertices[c].position())});
    }
  }
  return triangles;
}

// Möller–Trumbore test: solves point + t·ray = a + u·e1 + v·e2 and rejects as soon as one unknown
// is out of range. For the triangle (0,0,0), (1,0,0), (0,1,0), the point (0.25, 0.25, 2) and
// direction +z, det is 1, u and v are 0.25, and t is 2.
std::optional<float> on_skin(vec3 point, vec3 direction, const Triangle& triangle) {
  const vec3 ray = -direction;
  const vec3 e1 = triangle.b - triangle.a;
  const vec3 e2 = triangle.c - triangle.a;
  const vec3 p = cross(ray, e2);
  const float det = dot(e1, p);
  // Scaling by the three lengths keeps the test independent of the triangle's size. The negated
  // comparisons here and below also reject NaN, and a triangle with no area fails because 0 > 0 is
  // false.
  if (!(std::fabs(det) > kParallel * length(direction) * length(e1) * length(e2))) return std::nullopt;
  const float inverse = 1.0f / det;
  const vec3 from_a = point - triangle.a;
  const float u = dot(from_a, p) * inverse;
  if (!(u >= 0.0f)) return std::nullopt;
  const vec3 q = cross(from_a, e1);
  const float v = dot(ray, q) * inverse;
  if (!(v >= 0.0f) || !(u + v <= 1.0f)) return std::nullopt;
  const float t = dot(e2, q) * inverse;
  if (!(t >= 0.0f)) return std::nullopt;
  return t;
}

vec3 nearest_on_triangle(vec3 point, const Triangle& triangle) {
  return vey_asset::triangle::closest_on_triangle(point, triangle);
}

// For u = +y the sum is (0, 0, 1, 1), which normalises to about (0, 0, 0.707, 0.707), a quarter
// turn about z. The argument must already be of unit length, or the angle comes out wrong.
vec4 shortest_arc_from_x(vec3 u) {
  // (x × u, 1 + x · u), normalised: the half-angle quaternion of the turn from x to u.
  const vec4 q(0.0f, -u.z, u.y, 1.0f + u.x);
  // For u = −x all four parts are 0, so the divisions give NaN.
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return vec4(q.x / n, q.y / n, q.z / n, q.w / n);
}

std::vector<EngineMount> placed_thrusters(const MeshFile& mesh) {
  const std::vector<Triangle> triangles = tier_0_triangles(mesh, mesh.model_from_node());
  const Box box = box_of(triangles, mesh);
  const vec3 c = (box.min + box.max) * 0.5f;
  const vec3 h = (box.max - box.min) * 0.5f;
  const float d = kSizeOfShortSide * vey_shader_common::min(h.y, h.z);
  // Written as a negation so that a NaN size also ends here, before any candidate is built from
  // it.
  if (!(d > 0.0f) || !std::isfinite(d)) return {};

  // With no triangles there is no foremost vertex, and the box centre's y and z stand in.
  const auto [front_y, front_z] = front_of(triangles).value_or(std::array<float, 2>{c.y, c.z});
  std::vector<Candidate> candidates;
  for (const float f : kStations) {
    const vec3 s(c.x + f * h.x, c.y, c.z);
    // Each side pairs its outward axis with the half extent along it, which puts the candidate on
    // that face of the box.
    for (const auto& [u, extent] : {std::pair{vec3(0, 1, 0), h.y}, std::pair{vec3(0, -1, 0), h.y},
                                    std::pair{vec3(0, 0, 1), h.z}, std::pair{vec3(0, 0, -1), h.z}}) {
      candidates.push_back({s + u * extent, u});
    }
  }
  // With d = 0.2 the front pair sits 0.3 either side of the foremost vertex in z.
  candidates.push_back({vec3(box.max.x, front_y, front_z + kFrontSpread * d), vec3(1, 0, 0)});
  candidates.push_back({vec3(box.max.x, front_y, front_z - kFrontSpread * d), vec3(1, 0, 0)});

  std::vector<EngineMount> thrusters;
  for (const Candidate& candidate : candidates) {
    // Without triangles the candidate stays on the box itself and is not lifted by d.
    const vec3 position =
        triangles.empty() ? candidate.point : skin_point(candidate, triangles) + candidate.direction * d;
    const vec4 rotation = shortest_arc_from_x(candidate.direction);
    const float norm2 = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                        rotation.w * rotation.w;
    // The negated test drops NaN lengths too. A dropped candidate shortens the list, so an index
    // in the result does not tell which station it came from.
    if (!finite(position) || !(std::fabs(norm2 - 1.0f) <= kUnitTolerance)) continue;
    thrusters.push_back({{position, rotation}, d});
  }
  return thrusters;
}

}  // namespace vey_render::assets::mounts
