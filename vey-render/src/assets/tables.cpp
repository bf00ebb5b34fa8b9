/*
 * Flattens a list of model kinds into arrays in which a row finds its parts by a first index and a
 * count. `kind_tables` passes twice over the kinds: first for all node poses, then for turret
 * groups, tiers, effects and the kind row. A start index is the target array's length at that
 * moment, so it must be taken before the parts are appended. `arcs` has to grow in step with
 * `poses`, and `effects` with `kinds`, because they are matched by index alone. `kind_rows` and
 * the `groups_of` methods only read the finished tables.
 */
#include "vey-render/src/assets/tables.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <map>

#include "shader-common/src/motion.hpp"

namespace vey_render::assets::tables {

namespace {

using vey_shader_common::Float3;
using vey_shader_common::float3_of;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

// The fallback kind: a ship row without a kind is culled as a sphere of this radius, drawn only as
// its dot.
constexpr float kFallbackRadius = 50.0f;
// The plume of a kind with engines whose look and mesh give none.
constexpr vec3 kDefaultPlumeColour(0.55f, 0.8f, 1.0f);
constexpr float kDefaultPlumeStrength = 1.0f;
constexpr float kDefaultPlumeLength = 20.0f;

// Clamps instead of wrapping: 2^32 + 5 becomes 4294967295, where a plain cast would give 5.
std::uint32_t saturated(std::size_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(vec3 v) { return std::sqrt(dot(v, v)); }
vec3 cross(vec3 a, vec3 b) { return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }

// The unit quaternion of a rotation matrix given by its columns (Shepperd's choice of the largest
// diagonal term keeps the division well away from zero).
vec4 quaternion_of(vec3 x, vec3 y, vec3 z) {
  const float trace = x.x + y.y + z.z;
  vec4 q;
  // The trace equals 4w² − 1, so s is 4w here. A quarter turn about z has trace 1, s ≈ 2.83 and q
  // ≈ (0, 0, 0.71, 0.71). A half turn about x has trace −1, which would make s zero, so it takes
  // the next branch with s = 4 and gives (1, 0, 0, 0).
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = vec4((y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25f * s);
  } else if (x.x > y.y && x.x > z.z) {
    const float s = std::sqrt(1.0f + x.x - y.y - z.z) * 2.0f;
    q = vec4(0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s);
  } else if (y.y > z.z) {
    const float s = std::sqrt(1.0f + y.y - x.x - z.z) * 2.0f;
    q = vec4((y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s, (z.x - x.z) / s);
  } else {
    const float s = std::sqrt(1.0f + z.z - x.x - y.y) * 2.0f;
    q = vec4((z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s, (x.y - y.x) / s);
  }
  // Columns that are not quite orthogonal leave q off unit length, so it is normalised again.
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return vec4(q.x / n, q.y / n, q.z / n, q.w / n);
}

EngineRow engine_row(const mounts::EngineMount& mount) {
  EngineRow row{};
  row.position = float3_of(mount.frame.position);
  row.size = mount.size;
  // An engine points along its mount's local +x axis.
  row.direction = float3_of(vey_shader_common::rotate(mount.frame.rotation, vec3(1.0f, 0.0f, 0.0f)));
  return row;
}

// Colour × strength and length of the plume in effect: the kind look's, the mesh's, the default
// for a kind with engines, else none.
std::pair<vec3, float> plume_of(const KindParts& kind) {
  // One plume is taken whole; numbers of the look and the mesh are never mixed.
  const auto& plume = kind.plume ? kind.plume : kind.mesh->plume();
  if (plume) {
    const auto& n = plume->numbers;
    // Numbers 0 to 2 are the colour, 3 the strength and 4 the length: {0.5, 1, 1, 2, 30} gives
    // colour (1, 2, 2) and length 30.
    return {vec3(n[0], n[1], n[2]) * n[3], n[4]};
  }
  // Thrusters alone do not bring in the default plume.
  if (!kind.engines.empty()) return {kDefaultPlumeColour * kDefaultPlumeStrength, kDefaultPlumeLength};
  return {vec3(0.0f), 0.0f};
}

}  // namespace

std::vector<ModelPose> node_poses(std::span<const vey_asset::mesh::Affine> transforms) {
  std::vector<ModelPose> poses;
  poses.reserve(transforms.size());
  for (const auto& t : transforms) {
    const auto& c = t.columns;
    const vec3 x(c[0], c[1], c[2]);
    const vec3 y(c[3], c[4], c[5]);
    const vec3 z(c[6], c[7], c[8]);
    // A negative determinant means the axes are mirrored, which no quaternion can express. Giving
    // sx the sign turns x round again when it is divided: columns (−2,0,0), (0,2,0), (0,0,2) yield
    // scale −2 and the identity rotation.
    const float sx = dot(x, cross(y, z)) < 0.0f ? -length(x) : length(x);
    const float sy = length(y);
    const float sz = length(z);
    const vec4 q = quaternion_of(x / sx, y / sy, z / sz);
    // Only sx reaches the pose; sy and sz serve just to normalise their axes, so the pose
    // describes a uniform scale.
    poses.push_back({Float3{c[9], c[10], c[11]}, sx, {q.x, q.y, q.z, q.w}});
  }
  return poses;
}

std::vector<MountGroup> mount_groups(std::span<const mounts::Turret> turrets, std::span<const KindParts> all) {
  // The ordered map supplies the ascending KindId order that the stable sort below keeps among
  // equal radii.
  std::map<KindId, std::vector<std::uint32_t>> by_kind;
  for (std::size_t i = 0; i < turrets.size(); ++i) by_kind[turrets[i].kind].push_back(static_cast<std::uint32_t>(i));
  std::vector<MountGroup> groups;
  for (auto& [kind, members] : by_kind) {
    if (kind >= all.size()) continue;
    groups.push_back({kind, all[kind].mesh->bounds(), std::move(members)});
  }
  std::ranges::stable_sort(groups, [](const MountGroup& a, const MountGroup& b) {
    // A total order stays a valid sort predicate even if a radius is NaN, which a plain `>` would
    // not.
    return std::strong_order(a.model_sphere.radius, b.model_sphere.radius) > 0;
  });
  return groups;
}

EffectKindRow effect_row(const KindParts& kind, std::vector<EngineRow>& engines) {
  EffectKindRow row{};
  const std::size_t first_engine = engines.size();
  row.first_engine = saturated(first_engine);
  for (const auto& engine : kind.engines) engines.push_back(engine_row(engine));
  // This span points into `engines`, so its elements may be read only until the thrusters are
  // appended, which can reallocate the vector.
  const std::span<const EngineRow> added(engines.begin() + static_cast<std::ptrdiff_t>(first_engine), engines.end());

  const auto [colour, plume_length] = plume_of(kind);
  row.plume_colour = float3_of(colour);
  row.plume_length = plume_length;

  // Without engines there is nothing to trail from, so the ribbon and trail fields stay zero even
  // if the kind has a ribbon look.
  if (kind.ribbon && !added.empty()) {
    vec3 position_sum(0.0f);
    vec3 direction_sum(0.0f);
    for (const EngineRow& e : added) {
      position_sum += vey_shader_common::vec3_of(e.position);
      direction_sum += vey_shader_common::vec3_of(e.direction);
    }
    row.trail_origin = float3_of(position_sum / static_cast<float>(added.size()));
    // Opposed engines such as (1,0,0) and (−1,0,0) sum to zero, making the reciprocal infinite;
    // the first engine's direction is used then. The test also rejects NaN and a zero reciprocal.
    const float reciprocal = 1.0f / length(direction_sum);
    row.trail_direction = reciprocal > 0.0f && std::isfinite(reciprocal) ? float3_of(direction_sum * reciprocal)
                                                                         : added.front().direction;
    row.ribbon = *kind.ribbon;
  }
  row.engine_count = saturated(added.size());
  // Thrusters follow the engines directly, so their first index is `first_engine` + `engine_count`
  // and needs no field here.
  const std::size_t before_thrusters = engines.size();
  for (const auto& thruster : kind.thrusters) engines.push_back(engine_row(thruster));
  row.thruster_count = saturated(engines.size() - before_thrusters);
  if (kind.ellipsoid) row.semi_axes = float3_of(kind.ellipsoid->semi_axes());
  return row;
}

KindTables kind_tables(std::span<const KindParts> kinds) {
  KindTables t;
  std::vector<std::uint32_t> first_poses;
  first_poses.reserve(kinds.size());
  for (const KindParts& kind : kinds) {
    first_poses.push_back(saturated(t.poses.size()));
    const auto nodes = node_poses(kind.mesh->model_from_node());
    t.poses.insert(t.poses.end(), nodes.begin(), nodes.end());
  }
  // Zero arcs for the node poses written so far, so that the first turret arc lands at the same
  // index as the first turret pose.
  t.arcs.assign(t.poses.size(), MountArc{});

  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const KindParts& kind = kinds[k];
    const auto& sphere = kind.mesh->bounds();
    const std::size_t first_group = t.groups.size();
    // The radius around the hull sphere's centre that also encloses the turrets. With a hull
    // radius of 100, a turret sphere of radius 5 centred 98 away raises it to 103; it never falls
    // below the hull's own radius.
    float reach = sphere.radius;
    // Starts with no index for each turret; those in dropped groups keep that.
    auto& mount_poses = t.mount_poses.emplace_back(kind.turrets.size());
    for (const MountGroup& group : mount_groups(kind.turrets, kinds)) {
      const auto& model = group.model_sphere;
      // The second value is the turret's size relative to its hull: radius 5 on 100 gives 0.05.
      // The pose index is read before the group's poses are pushed, which makes them one
      // contiguous run.
      t.groups.push_back({group.kind, model.radius / sphere.radius, saturated(t.poses.size()),
                          saturated(group.turrets.size())});
      for (const std::uint32_t i : group.turrets) {
        const mounts::Turret& turret = kind.turrets[i];
        const vec3 centre = vey_shader_common::rotate(turret.rotation, model.centre) + turret.position;
        const float turret_reach = length(centre - sphere.centre) + model.radius;
        if (turret_reach > reach) reach = turret_reach;
        mount_poses[i] = saturated(t.poses.size());
        t.poses.push_back({float3_of(turret.position), 1.0f,
                           {turret.rotation.x, turret.rotation.y, turret.rotation.z, turret.rotation.w}});
        t.arcs.push_back({turret.yaw_half_arc, turret.pitch_low, turret.pitch_high, 0});
      }
    }

    const auto& spans = kind.mesh->tiers();
    KindRow row{};
    row.centre = float3_of(sphere.centre);
    row.radius = sphere.radius;
    row.first_tier = saturated(t.tiers.size());
    // Three mesh tiers with an impostor make five rows: three spans, the impostor and the closing
    // row every kind has. `mesh_tiers` stays 3, so the two can be told apart.
    row.tier_count = saturated(spans.size() + (kind.has_impostor ? 2 : 1));
    row.drawn_tier = kind.drawn_tier;
    row.first_pose = first_poses[k];
    // Counts node poses only; turret poses are reached through the group rows.
    row.pose_count = saturated(kind.mesh->nodes().size());
    row.first_group = saturated(first_group);
    row.group_count = saturated(t.groups.size() - first_group);
    row.reach = reach;
    row.mesh_tiers = saturated(spans.size());
    t.kinds.push_back(row);

    const auto id = static_cast<KindId>(k);
    for (const auto& span : spans) t.tiers.push_back({span.coverage, id});
    if (kind.has_impostor) t.tiers.push_back({0.0f, id});
    t.tiers.push_back({0.0f, id});

    t.effects.push_back(effect_row(kind, t.engines));
  }

  t.fallback = saturated(kinds.size());
  KindRow fallback{};
  fallback.radius = kFallbackRadius;
  fallback.first_tier = saturated(t.tiers.size());
  fallback.tier_count = 1;
  // Pose and group counts remain zero, so these starts at the ends of the arrays denote empty
  // ranges.
  fallback.first_pose = saturated(t.poses.size());
  fallback.first_group = saturated(t.groups.size());
  fallback.reach = kFallbackRadius;
  t.kinds.push_back(fallback);
  t.tiers.push_back({0.0f, t.fallback});
  t.effects.push_back(EffectKindRow{});
  return t;
}

std::vector<KindRow> kind_rows(const KindTables& tables, std::span<const std::uint32_t> drawn_tiers) {
  std::vector<KindRow> rows = tables.kinds;
  // Bounding by `fallback` protects the last row: with 3 kinds and 5 entries only rows 0 to 2 are
  // written. With 2 entries, row 2 keeps the tier from its `KindParts`.
  const std::size_t n = std::min(drawn_tiers.size(), static_cast<std::size_t>(tables.fallback));
  for (std::size_t k = 0; k < n && k < rows.size(); ++k) rows[k].drawn_tier = drawn_tiers[k];
  return rows;
}

std::vector<Mounted> KindTables::groups_of(KindId kind) const {
  std::vector<Mounted> out{{kind, 1}};
  if (kind >= kinds.size()) return out;
  const KindRow& row = kinds[kind];
  // The sum is taken in 64 bits because two 32-bit values could wrap; the size check covers
  // saturated indices.
  for (std::uint64_t g = row.first_group; g < std::uint64_t{row.first_group} + row.group_count && g < groups.size();
       ++g) {
    out.push_back({groups[g].kind, groups[g].count});
  }
  return out;
}

// The kind itself comes first here too; only the counts are dropped. The tables are borrowed
// through a pointer and must outlive this object.
std::vector<view::KindId> TableMountGroups::groups_of(view::KindId kind) const {
  std::vector<view::KindId> kinds;
  for (const Mounted& m : tables_->groups_of(kind)) kinds.push_back(m.kind);
  return kinds;
}

}  // namespace vey_render::assets::tables
