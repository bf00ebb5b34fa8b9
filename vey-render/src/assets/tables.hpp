#pragma once
// The per-kind GPU tables of all installed model kinds, rebuilt whole on the CPU whenever the kinds
// or what feeds them change, and uploaded by the mesh pass into its kind buffers. Rows of one kind
// are contiguous and follow KindId order; after the last kind come the fallback kind's row (a 50 m
// sphere drawn only as its dot), its one tier row and its zero effect row.
//
//   const KindTables tables = kind_tables(kinds_parts(...));   // no kinds: the fallback alone
//   for (const auto& [kind, count] : tables.groups_of(hull)) …   // the hull, then its turret kinds
//
// Model poses hold first every kind's node poses (kind order, node order), then every kind's turret
// poses (kind order, group order, turret order); mount arcs run beside them, zero for node poses.
// Nothing here fails: a turret group naming no kind is dropped, counts saturate at 2^32 − 1.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "shader-common/src/kinds.hpp"
#include "vey-asset/src/body.hpp"
#include "vey-asset/src/look.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-render/src/assets/mounts.hpp"
#include "vey-render/src/view/clip.hpp"

namespace vey_render::assets::tables {

using vey_shader_common::EffectKindRow;
using vey_shader_common::EngineRow;
using vey_shader_common::KindRow;
using vey_shader_common::ModelPose;
using vey_shader_common::MountArc;
using vey_shader_common::MountGroupRow;
using vey_shader_common::RibbonLook;
using vey_shader_common::TierRow;

// What the tables read of one kind.
struct KindParts {
  std::optional<vey_asset::body::Ellipsoid> ellipsoid;
  std::optional<vey_asset::look::PlumeLook> plume;  // the kind look's, overriding the mesh's
  std::shared_ptr<const vey_asset::mesh::MeshFile> mesh;  // never null
  std::vector<mounts::Turret> turrets;
  std::vector<mounts::EngineMount> engines;
  std::vector<mounts::EngineMount> thrusters;
  std::optional<RibbonLook> ribbon;
  std::uint32_t drawn_tier = 0;
  bool has_impostor = false;
};

// One mount group of a kind, or the kind itself: a kind and how many of it an instance carries.
struct Mounted {
  KindId kind;
  std::uint32_t count;
  friend bool operator==(const Mounted&, const Mounted&) = default;
};

struct KindTables {
  std::vector<KindRow> kinds;            // one per kind, then the fallback row
  std::vector<TierRow> tiers;
  std::vector<MountGroupRow> groups;
  std::vector<ModelPose> poses;
  std::vector<MountArc> arcs;            // one per model pose
  std::vector<EffectKindRow> effects;    // one per kind, then a zero row
  std::vector<EngineRow> engines;        // per kind its engines, then its thrusters
  // Per kind, per turret in body order: the index of its pose, none when its group was dropped.
  std::vector<std::vector<std::optional<std::uint32_t>>> mount_poses;
  std::uint32_t fallback = 0;            // the fallback row's index: the number of kinds

  // The kind itself (count 1), then, for a kind with a row, each mount group's turret kind with
  // its turret count, in group order.
  [[nodiscard]] std::vector<Mounted> groups_of(KindId kind) const;
};

[[nodiscard]] KindTables kind_tables(std::span<const KindParts> kinds);

// The kind rows with each installed kind's drawn tier (by KindId) written in, refreshed every
// frame; rows without a drawn tier, the fallback's among them, are copied unchanged.
[[nodiscard]] std::vector<KindRow> kind_rows(const KindTables& tables, std::span<const std::uint32_t> drawn_tiers);

// One group of turrets of one model on a kind.
struct MountGroup {
  KindId kind;                           // the turret model's kind
  vey_asset::mesh::Sphere model_sphere;  // its bounding sphere
  std::vector<std::uint32_t> turrets;    // indices into the kind's turret list, in list order
};

// The kind's turrets grouped by model kind (ascending KindId), groups of kinds past `all` dropped,
// then stably sorted by model radius, largest first (floats in total order).
[[nodiscard]] std::vector<MountGroup> mount_groups(std::span<const mounts::Turret> turrets,
                                                   std::span<const KindParts> all);

// The kind's effect row; appends its engine rows, then its thruster rows, to `engines`.
[[nodiscard]] EffectKindRow effect_row(const KindParts& kind, std::vector<EngineRow>& engines);

// One pose per node transform: translation, the x scale (negative for a mirroring transform) and
// the rotation of the axes divided by their scales.
[[nodiscard]] std::vector<ModelPose> node_poses(std::span<const vey_asset::mesh::Affine> transforms);

// The clip frame's view of the tables: the turret kinds mounted on a kind.
class TableMountGroups final : public view::MountGroups {
 public:
  explicit TableMountGroups(const KindTables& tables) : tables_(&tables) {}
  [[nodiscard]] std::vector<view::KindId> groups_of(view::KindId kind) const override;

 private:
  const KindTables* tables_;
};

}  // namespace vey_render::assets::tables
