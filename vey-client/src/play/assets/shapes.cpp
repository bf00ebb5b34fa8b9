/*
 * Derives simple shapes from decoded meshes: an outline seen from above for each body kind, and a
 * triangle tree for each rock kind. KindShapes::of builds them once per name and fill moves them
 * into the tables. The rock queries share one scheme: undo the rock's position, rotation and
 * scale, ask the tree in model units, then scale the answer back to metres. The signed distance
 * leans on buried to learn whether a point lies inside. Scales must be positive and rotations unit
 * quaternions, since nothing here normalises or checks them.
 */
#include "vey-client/src/play/assets/shapes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace vey_client::play::assets::shapes {
namespace {

using vey_asset::mesh::MeshFile;
using vey_asset::triangle::Triangle;
using vey_asset::triangle::TriangleHit;

constexpr float kMetresPerStep = 1.0f / 128.0f;
// The clip sphere around a rock is a little larger than its corners, so that a surface on it is
// never cut away.
constexpr float kClipSphere = 1.01f;
// How far a crossing query that met an edge moves sideways before asking again, in radii.
constexpr float kSideways = 1e-5f;
// The sum of two perpendicular unit axes has length √2; this factor brings the diagonal back to
// unit length.
constexpr float kHalfSqrt2 = 0.70710677f;

float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(vec3 v) { return std::sqrt(dot(v, v)); }
vec3 cross(vec3 a, vec3 b) { return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
float cross2(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }
vec2 minus(vec2 a, vec2 b) { return vec2(a.x - b.x, a.y - b.y); }

// IEEE 754 totalOrder as an unsigned key: −NaN < −∞ < … < −0 < +0 < … < +∞ < +NaN.
std::uint32_t total_order_key(float x) {
  // Negative floats grow in magnitude as their bits grow, so all their bits are flipped to reverse
  // them; positive ones only gain the top bit and land above. For example −0 becomes 0x7FFFFFFF
  // and +0 becomes 0x80000000, one step apart. Sorting by this key stays a valid order even with
  // NaNs, which plain `<` would not.
  const auto bits = std::bit_cast<std::uint32_t>(x);
  return (bits & 0x8000'0000U) != 0 ? ~bits : bits | 0x8000'0000U;
}

// `to − from` in metres; the difference is taken in integers, so a large position loses nothing
// before it is converted.
vec3 metres(GridPos from, GridPos to) {
  // Widened to 64 bits because the difference of two ints can overflow an int. From −64 to 128 is
  // 192 steps, or 1.5 m.
  const auto axis = [](int a, int b) {
    return static_cast<float>(static_cast<std::int64_t>(b) - static_cast<std::int64_t>(a)) * kMetresPerStep;
  };
  return vec3(axis(from.x, to.x), axis(from.y, to.y), axis(from.z, to.z));
}

// v turned by the inverse of the unit quaternion (x, y, z, w).
vec3 unturned(vec4 q, vec3 v) {
  const vec3 u(q.x, q.y, q.z);
  const float w = q.w;
  // The order cross(v, u) is what makes this the inverse; cross(u, v) would turn forwards. A
  // quarter turn about z, (0, 0, 0.7071, 0.7071), takes (1, 0, 0) to (0, −1, 0) here.
  return (w * w - dot(u, u)) * v + 2.0f * dot(u, v) * u + 2.0f * w * cross(v, u);
}

// A completion of the unit `dir` to an orthonormal basis (Duff et al.): the two sideways axes.
std::pair<vec3, vec3> sideways(vec3 dir) {
  // Taking the sign of dir.z keeps the divisor below at least 1 in magnitude, so a direction
  // straight down does not divide by zero: dir.z = −1 gives −2 and a = 0.5.
  const float sign = std::copysign(1.0f, dir.z);
  const float a = -1.0f / (sign + dir.z);
  const float b = dir.x * dir.y * a;
  const vec3 t1(1.0f + sign * dir.x * dir.x * a, sign * b, -sign * dir.x);
  const vec3 t2(b, sign + dir.y * dir.y * a, -dir.y);
  return {t1, t2};
}

}  // namespace

// Collects the tier's corners in model space, in index order and with shared corners repeated,
// because RockShape::of reads them three at a time. A primitive that lacks the tier, or whose
// range is reversed or runs past the indices, adds nothing.
std::vector<vec3> model_points(const MeshFile& mesh, std::size_t tier) {
  const std::vector<vey_asset::mesh::Affine> model = mesh.model_from_node();
  const auto& indices = mesh.indices();
  const auto& vertices = mesh.vertices();
  std::vector<vec3> points;
  for (const vey_asset::mesh::Primitive& primitive : mesh.primitives()) {
    if (tier >= primitive.ranges.size()) continue;
    const vey_asset::mesh::IndexRange range = primitive.ranges[tier];
    if (range.start > range.end || range.end > indices.size()) continue;
    // A primitive whose node has no transform is taken to be in model space already.
    const vey_asset::mesh::Affine transform =
        primitive.node < model.size() ? model[primitive.node] : vey_asset::mesh::Affine::identity();
    for (std::uint32_t i = range.start; i < range.end; ++i) {
      if (indices[i] < vertices.size()) points.push_back(transform.apply(vertices[indices[i]].position()));
    }
  }
  return points;
}

// Drops the height: (1, 2, 3) becomes (−3, 1). The zero products leave finite values alone, but a
// non-finite y turns both results into NaN.
vec2 from_above(vec3 p) { return vec2(0.0f * p.x + 0.0f * p.y - p.z, p.x + 0.0f * p.y + 0.0f * p.z); }

// Andrew's monotone chain over sorted points, then a trim to the corner limit. Fewer than three
// distinct points come back as they are, and points all on one line give just its two ends.
std::vector<vec2> convex_hull(std::vector<vec2> points) {
  std::ranges::sort(points, [](vec2 a, vec2 b) {
    return std::pair(total_order_key(a.x), total_order_key(a.y)) < std::pair(total_order_key(b.x), total_order_key(b.y));
  });
  // Ordinary equality: +0 and −0 are one corner.
  const auto repeated = std::ranges::unique(points, [](vec2 a, vec2 b) { return a.x == b.x && a.y == b.y; });
  points.erase(repeated.begin(), repeated.end());
  if (points.size() < 3) return points;

  std::vector<vec2> hull;
  hull.reserve(points.size() + 1);
  const auto chain = [&](auto first, auto last) {
    const std::size_t base = hull.size();
    for (auto p = first; p != last; ++p) {
      // Pops the last corner unless the path turns left there, so points along a straight edge go
      // too. `base` keeps the second chain from popping corners of the first.
      while (hull.size() >= base + 2 && cross2(minus(hull.back(), hull[hull.size() - 2]), minus(*p, hull[hull.size() - 2])) <= 0.0f) {
        hull.pop_back();
      }
      hull.push_back(*p);
    }
    hull.pop_back();  // each chain's last point starts the other chain
  };
  chain(points.begin(), points.end());
  chain(points.rbegin(), points.rend());

  while (hull.size() > kOutlineCorners) {
    const std::size_t n = hull.size();
    std::size_t smallest = 0;
    float smallest_area = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const vec2 prev = hull[(i + n - 1) % n];
      const vec2 next = hull[(i + 1) % n];
      // Twice the area of the triangle the corner makes with its neighbours, which is what the
      // outline loses without it. For (0, 0), (1, 0.1), (2, 0) it is 0.2. Only the comparison
      // matters, so it is not halved; on a tie the earlier corner goes. Each pass removes one
      // corner, so the outline only shrinks inwards.
      const float area = std::fabs(cross2(minus(next, prev), minus(hull[i], prev)));
      if (i == 0 || area < smallest_area) {
        smallest = i;
        smallest_area = area;
      }
    }
    hull.erase(hull.begin() + static_cast<std::ptrdiff_t>(smallest));
  }
  return hull;
}

std::uint64_t tier_triangles(const MeshFile& mesh, std::size_t tier) {
  std::uint64_t count = 0;
  for (const vey_asset::mesh::Primitive& primitive : mesh.primitives()) {
    if (tier >= primitive.ranges.size()) continue;
    const vey_asset::mesh::IndexRange range = primitive.ranges[tier];
    // The test guards the unsigned subtraction, which would wrap for a reversed range. A range of
    // 6 to 18 counts 4 triangles.
    if (range.end > range.start) count += (range.end - range.start) / 3;
  }
  return count;
}

// Takes the first tier within the triangle limit, or the last tier if none fits. A mesh without
// tiers gives 0, not a wrapped-around index.
std::size_t rock_tier(const MeshFile& mesh) {
  const std::size_t tiers = mesh.tiers().size();
  for (std::size_t tier = 0; tier < tiers; ++tier) {
    if (tier_triangles(mesh, tier) <= kRockTriangles) return tier;
  }
  return tiers == 0 ? 0 : tiers - 1;
}

// The outline comes from the last tier, while the radius is the one the mesh states for its
// bounds.
picture::HullShape hull_of(const MeshFile& mesh) {
  const std::size_t coarsest = mesh.tiers().empty() ? 0 : mesh.tiers().size() - 1;
  std::vector<vec2> seen;
  for (const vec3 p : model_points(mesh, coarsest)) seen.push_back(from_above(p));
  return picture::HullShape{mesh.bounds().radius, seen.size() < 2 ? std::move(seen) : convex_hull(std::move(seen))};
}

// The radius is measured from the model origin, not from the middle of the corners, because the
// ray's reach and the clip sphere are both centred on that origin.
RockShape RockShape::of(const MeshFile& mesh) {
  const std::vector<vec3> points = model_points(mesh, rock_tier(mesh));
  float radius = 0.0f;
  for (const vec3 p : points) {
    const float distance = length(p);
    if (distance > radius) radius = distance;  // a NaN length leaves it
  }
  std::vector<Triangle> triangles;
  triangles.reserve(points.size() / 3);
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) triangles.push_back({points[i], points[i + 1], points[i + 2]});
  return RockShape(vey_asset::tree::TriangleTree(triangles), radius);
}

// Gives the distance in metres to the first hit, or nothing. `direction` must have unit length, or
// the result is not in metres.
std::optional<float> RockShape::placed_ray_m(GridPos at, vec4 rotation, GridPos start, vec3 direction,
                                             float scale) const {
  const vec3 v = metres(at, start);
  // No hit lies further than the start's distance from the model origin plus the radius.
  const float reach = radius + length(v) / scale;
  vey_asset::tree::FirstHit query{
      .origin = unturned(rotation, v) / scale, .delta = unturned(rotation, direction) * reach, .max_t = 1.0f};
  tree.walk(query);
  if (!query.found) return std::nullopt;
  return query.t * reach * scale;
}

// Positive outside the rock, negative inside. `limit_m` bounds only the search from outside, and
// nothing comes back when no surface lies within it.
std::optional<float> RockShape::placed_signed_m(GridPos at, vec4 rotation, GridPos point, float scale,
                                                float limit_m) const {
  const vec3 v = metres(at, point);
  const vec3 p = unturned(rotation, v) / scale;
  const float bound = radius * scale;
  const float distance = length(v);
  // Beyond the bounding sphere a point cannot be inside, which spares the crossing test. Written
  // as a negation so that a NaN distance does not skip the test.
  if (!(distance > bound)) {
    // Inside the bounding sphere: a segment from the point to well outside the rock starts with a
    // buried part exactly when the point lies inside.
    const float inverse = 1.0f / distance;
    // Steps straight away from the rock's origin by two bounding radii, which ends outside the
    // sphere from wherever it starts. At the origin itself there is no such direction and the
    // inverse is infinite, so x serves instead.
    const vec3 step = std::isfinite(inverse) && inverse > 0.0f ? v * inverse * (2.0f * bound) : vec3(2.0f * bound, 0, 0);
    if (const std::optional<GridPos> out = point.moved(step)) {
      const picture::LineParts parts = buried(at, rotation, point, *out, scale);
      // The exact comparison works because buried clamps a part that began behind the point to 0.
      if (!parts.empty() && parts.front().first == 0.0f) {
        const std::optional<float> depth = tree.nearest_m(p, std::numeric_limits<float>::infinity());
        if (!depth) return std::nullopt;
        return -(*depth * scale);
      }
    }
  }
  const std::optional<float> gap = tree.nearest_m(p, limit_m / scale);
  if (!gap) return std::nullopt;
  return *gap * scale;
}

// Gives the parts of the segment a–b inside the rock as fractions of its length, in order. It
// follows the whole line through the clip sphere, not just the segment, so that counting starts
// outside the rock even when `a` is buried. A segment of no length has no parts.
picture::LineParts RockShape::buried(GridPos at, vec4 rotation, GridPos a, GridPos b, float scale) const {
  const vec3 d = unturned(rotation, metres(a, b)) / scale;
  const float len = length(d);
  const float inverse = 1.0f / len;
  if (!(std::isfinite(inverse) && inverse > 0.0f)) return {};
  const vec3 o = unturned(rotation, metres(at, a)) / scale;
  const vec3 dir = d / len;

  const float clip = kClipSphere * radius;
  // Distance along the line to its point nearest the origin; `disc` is then half the chord
  // squared, negative when the line misses the sphere. With o = (−30, 0, 0), dir = +x and clip 10:
  // half = 30, disc = 100, t0 = 20 and chord = 20. t0 is negative when `a` lies inside the sphere.
  const float half = -dot(o, dir);
  const float disc = half * half - dot(o, o) + clip * clip;
  if (disc < 0.0f) return {};
  const float s = std::sqrt(disc);
  const float t0 = half - s;
  const float chord = 2.0f * s;
  const vec3 entry = o + t0 * dir;
  const vec3 delta = chord * dir;

  // A crossing exactly on an edge cannot say which side the segment goes on to; a segment moved
  // sideways by a hair can.
  std::optional<std::vector<TriangleHit>> hits = tree.crossings(entry, delta);
  if (!hits) {
    const auto [t1, t2] = sideways(dir);
    const float nudge = kSideways * radius;
    for (const vec3 side : {t1, t2, kHalfSqrt2 * (t1 + t2)}) {
      hits = tree.crossings(entry + nudge * side, delta);
      if (hits) break;
    }
    if (!hits) return {};
  }
  std::ranges::sort(*hits, [](const TriangleHit& x, const TriangleHit& y) {
    const std::uint32_t kx = total_order_key(x.t);
    const std::uint32_t ky = total_order_key(y.t);
    if (kx != ky) return kx < ky;
    // Where one shell ends as another begins, the depth goes 1, 2, 1 instead of touching 0, and
    // the two stay one part.
    return x.facing && !y.facing;  // at one place, entering before leaving
  });

  picture::LineParts parts;
  const float shortest = 1.0f / (scale * len);  // 1 m as a fraction of the segment
  // Counts how many shells the line is inside. A part opens when the count rises above 0 and
  // closes when it returns, so enter, enter, leave, leave makes one part.
  int depth = 0;
  float start = 0.0f;
  for (const TriangleHit& hit : *hits) {
    const int before = depth;
    depth += hit.facing ? 1 : -1;
    if (before <= 0 && depth > 0) {
      start = hit.t;
    } else if (before > 0 && depth <= 0) {
      // Turns a fraction of the chord into one of the segment and clamps it to its ends. With t0 =
      // 20, chord = 20 and len = 50, hits at 0.25 and 0.75 give 0.5 and 0.7. A part wholly before
      // `a` or past `b` ends up with first ≥ last and is dropped.
      const float first = std::max(0.0f, (chord * start + t0) / len);
      const float last = std::min(1.0f, (chord * hit.t + t0) / len);
      if (first < last && last <= 1.0f && last - first >= shortest) parts.emplace_back(first, last);
    }
  }
  return parts;
}

std::optional<picture::LineParts> RockShape::buried(const vey_asset::field::RockPlacement& placement, GridPos a,
                                                    GridPos b) const {
  return buried(placement.pose.position, placement.pose.rotation, a, b, placement.scale);
}

std::optional<float> RockShape::placed_signed_m(const vey_asset::field::RockPlacement& placement, GridPos eye) const {
  // No limit here: the nearest surface counts however far away it is.
  return placed_signed_m(placement.pose.position, placement.pose.rotation, eye, placement.scale,
                         std::numeric_limits<float>::infinity());
}

std::optional<float> RockShape::placed_ray_m(const vey_asset::field::RockPlacement& placement, GridPos start,
                                             vec3 direction) const {
  return placed_ray_m(placement.pose.position, placement.pose.rotation, start, direction, placement.scale);
}

// A body without a mesh stays in `bodies` but gets no hull. A rock kind named by several fields is
// built only once, since each build makes a whole triangle tree.
KindShapes KindShapes::of(const Meshes& meshes, const picture::BodyFiles& bodies, const FieldLayouts& field_layouts) {
  KindShapes shapes;
  shapes.bodies = bodies;
  for (const auto& [name, body] : bodies) {
    const auto mesh = meshes.find(name);
    if (mesh != meshes.end() && mesh->second != nullptr) shapes.hulls.emplace(name, hull_of(*mesh->second));
  }
  for (const auto& [field, layout] : field_layouts) {
    if (layout == nullptr) continue;
    for (const AssetName& name : layout->rock_kinds) {
      if (shapes.rocks.contains(name)) continue;
      const auto mesh = meshes.find(name);
      if (mesh == meshes.end() || mesh->second == nullptr) continue;
      shapes.rocks.emplace(name, std::make_shared<const RockShape>(RockShape::of(*mesh->second)));
    }
  }
  return shapes;
}

// Usable only on an expiring object, whose maps it empties. The old rocks are cleared first
// because emplace would keep an entry that is already there.
void KindShapes::fill(picture::AssetTables& tables) && {
  tables.bodies = std::move(bodies);
  tables.hulls = std::move(hulls);
  tables.rocks.clear();
  for (auto& [name, rock] : rocks) tables.rocks.emplace(name, std::move(rock));
}

}  // namespace vey_client::play::assets::shapes
