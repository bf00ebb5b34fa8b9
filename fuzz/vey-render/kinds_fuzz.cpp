// A model kind's body and mesh files, decoded and turned into what the kind install builds from
// them: the mounts, the placed thrusters, the kind tables and the material rows. Input: a little-endian u32 n, then n
// bytes of body file (none when n is 0), then the mesh file. Seeds: the test forge's frigate and
// station bodies with its box mesh.
//
// Oracles: resolving the body against every model it names succeeds, and against no kinds fails
// with its first turret model, else its missile model; at most ten thrusters, each of the same
// positive size at a finite place with a unit rotation; every index of the tables points inside
// its table, each kind's tier rows carry its own KindId, and the fallback row points past the end;
// one material row per material of each kind, each texture word the map's fallback slot or a slot
// of that kind's own textures.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "vey-render/src/assets/mounts.hpp"
#include "vey-render/src/assets/records.hpp"
#include "vey-render/src/assets/ribbons.hpp"
#include "vey-render/src/assets/tables.hpp"

namespace {

using namespace vey_render::assets;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// The body's models named as kinds 1, 2, … (the hull is kind 0).
KindsByName models_of(const vey_asset::body::BodyFile& body) {
  KindsByName kinds;
  for (const auto& turret : body.turrets) kinds.emplace(turret.model, static_cast<KindId>(kinds.size() + 1));
  if (body.launch_cells) kinds.emplace(body.launch_cells->model, static_cast<KindId>(kinds.size() + 1));
  return kinds;
}

void check_unresolved(const vey_asset::body::BodyFile& body) {
  const auto none = mounts::Mounts::of(body, {});
  if (!body.turrets.empty()) {
    check(!none && none.error() == InstallError{InstallError::TurretModelMissing{body.turrets.front().model}});
  } else if (body.launch_cells) {
    check(!none && none.error() == InstallError{InstallError::MissileModelMissing{body.launch_cells->model}});
  } else {
    check(none.has_value());
  }
}

void check_thrusters(const std::vector<mounts::EngineMount>& thrusters) {
  check(thrusters.size() <= mounts::kMaxThrusters);
  for (const auto& t : thrusters) {
    check(t.size > 0.0f && std::isfinite(t.size) && t.size == thrusters.front().size);
    const auto& p = t.frame.position;
    check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    const auto& q = t.frame.rotation;
    check(std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) <= 0.0002f);
  }
}

void check_tables(const tables::KindTables& t, std::span<const tables::KindParts> parts) {
  const std::size_t kinds = parts.size();
  check(t.kinds.size() == kinds + 1 && t.effects.size() == kinds + 1 && t.fallback == kinds);
  check(t.arcs.size() == t.poses.size() && t.mount_poses.size() == kinds);
  for (std::size_t k = 0; k <= kinds; ++k) {
    const auto& row = t.kinds[k];
    check(std::uint64_t{row.first_tier} + row.tier_count <= t.tiers.size() && row.tier_count >= 1);
    for (std::uint32_t i = 0; i < row.tier_count; ++i) check(t.tiers[row.first_tier + i].kind == k);
    check(std::uint64_t{row.first_pose} + row.pose_count <= t.poses.size());
    check(std::uint64_t{row.first_group} + row.group_count <= t.groups.size());
    const auto& effect = t.effects[k];
    check(std::uint64_t{effect.first_engine} + effect.engine_count + effect.thruster_count <= t.engines.size());
    if (k == kinds) continue;
    check(row.tier_count == parts[k].mesh->tiers().size() + (parts[k].has_impostor ? 2 : 1));
    check(t.mount_poses[k].size() == parts[k].turrets.size());
    for (const auto& pose : t.mount_poses[k]) check(pose && *pose < t.poses.size());
    check(effect.engine_count == parts[k].engines.size() && effect.thruster_count == parts[k].thrusters.size());
    check(t.groups_of(static_cast<KindId>(k)).size() == row.group_count + 1);
  }
  for (const auto& group : t.groups) {
    check(group.kind < kinds && std::uint64_t{group.first_pose} + group.count <= t.poses.size());
  }
  const auto& fallback = t.kinds.back();
  check(fallback.first_pose == t.poses.size() && fallback.first_group == t.groups.size() &&
        fallback.first_tier + 1 == t.tiers.size());
}

// `kinds` kinds of the same mesh, without looks.
void check_rows(const vey_asset::mesh::MeshFile& mesh, std::size_t kinds) {
  const std::optional<KindLook> no_look;
  const std::vector<MaterialSource> sources(kinds, MaterialSource{&mesh, &no_look});
  const auto rows = records(sources, kFallbackTextures);
  const std::size_t materials = mesh.materials().size();
  const auto textures = static_cast<std::uint32_t>(mesh.textures().size());
  check(rows.size() == materials * kinds);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& m = mesh.materials()[r % materials];
    const std::uint32_t base = kFallbackTextures + static_cast<std::uint32_t>(r / materials) * textures;
    const auto slot_holds = [&](std::uint32_t word, const std::optional<std::uint16_t>& index, std::uint32_t fallback) {
      check(index ? word == base + *index && *index < textures : word == fallback);
    };
    slot_holds(rows[r].base_colour_texture, m.base_colour, 0);
    slot_holds(rows[r].normal_texture, m.normal, 2);
    slot_holds(rows[r].metallic_roughness_texture, m.metallic_roughness, 1);
    slot_holds(rows[r].emissive_texture, m.emissive, 0);
    check(rows[r].reserved_0 == 0 && rows[r].reserved_1 == 0 && rows[r].reserved_2 == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t body_bytes = 0;
  std::memcpy(&body_bytes, data, 4);
  const std::span<const std::uint8_t> rest(data + 4, size - 4);
  if (body_bytes > rest.size()) return 0;
  auto decoded_mesh = vey_asset::mesh::MeshFile::decode(rest.subspan(body_bytes));
  if (!decoded_mesh) return 0;
  const auto mesh = std::make_shared<const vey_asset::mesh::MeshFile>(std::move(*decoded_mesh));

  mounts::Mounts hull;
  KindsByName kinds;
  if (body_bytes > 0) {
    const auto body = vey_asset::body::BodyFile::decode(rest.first(body_bytes));
    if (!body) return 0;
    check_unresolved(*body);
    kinds = models_of(*body);
    auto resolved = mounts::Mounts::of(*body, kinds);
    check(resolved.has_value());
    hull = std::move(*resolved);
  }
  auto thrusters = mounts::placed_thrusters(*mesh);
  check_thrusters(thrusters);
  if (!hull.engines.empty()) hull.thrusters = std::move(thrusters);

  // The hull, then one kind per model it names, all of the same mesh.
  const auto name = *vey_protocol::AssetName::make("hull");
  const auto ribbons = ribbons::Ribbons{}.installed(name, !hull.engines.empty(), mesh->bounds().radius);
  const mounts::Mounts bare;
  std::vector<ribbons::KindSource> sources{{&hull, std::nullopt, mesh, ResidencyState::Steady, 0, 0, true}};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    sources.push_back({&bare, std::nullopt, mesh, ResidencyState::Refined, 0, 0, false});
  }
  const auto parts = ribbons::kinds_parts(sources, ribbons::ribbon_looks({}, ribbons::NewKind{name, 0}, ribbons));
  check_tables(tables::kind_tables(parts), parts);
  check_rows(*mesh, sources.size());
  return 0;
}
