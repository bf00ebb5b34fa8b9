#pragma once
// The installed model kinds on the GPU. An install is two-phase: `stage` checks the files and
// builds everything that can fail (mounts, the resident mesh tier, new tables and draw slots)
// without changing the Assets; `commit` swaps in what was built and cannot fail. A dropped
// `Staged` or `Kept` leaves the Assets as they were and releases what it made.
//
//   auto staged = VEY_TRY(assets.stage(context, name, std::move(files)));
//   const KindId kind = std::visit([](auto& s) { return s.commit(); }, staged);
//
// KindIds are given in install order and never reused; re-installing a name keeps its KindId.
// A re-install whose mesh and impostor are unchanged is `Kept` (no GPU work; new tables only
// when something they read changed); any other install is `Staged`.
//
// The Assets own the material binding: every kind's textures fill its slots in KindId order and
// its "materials" buffer holds every kind's material rows (`records`). A staged kind brings its
// textures at its first tier's window and a new rows buffer; a kept install with a new look
// rewrites the rows in place. A residency upload re-uploads the textures whose window changes with
// the tier, and swaps them and the new mesh buffers in only when every one of them was granted.
//
// Main thread only.
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "vey-asset/src/body.hpp"
#include "vey-asset/src/hash.hpp"
#include "vey-asset/src/impostor.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-render/src/assets/draw_slots.hpp"
#include "vey-render/src/assets/install_rules.hpp"
#include "vey-render/src/assets/mesh_buffers.hpp"
#include "vey-render/src/assets/residency.hpp"
#include "vey-render/src/assets/ribbons.hpp"
#include "vey-render/src/assets/tables.hpp"
#include "vey-render/src/assets/quad_kind.hpp"
#include "vey-render/src/material/material.hpp"

namespace vey_render::assets {

using vey_asset::hash::ContentHash;
using ribbons::KindSource;
using ribbons::NewKind;
using ribbons::Ribbons;
using tables::KindTables;

// What one install receives besides its name.
struct KindFiles {
  std::shared_ptr<const vey_asset::body::BodyFile> body;  // none: a kind without mounts
  std::optional<KindLook> look;
  ContentHash mesh_hash;
  std::shared_ptr<const vey_asset::mesh::MeshFile> mesh;  // never null
  std::optional<std::pair<ContentHash, std::shared_ptr<const vey_asset::impostor::ImpostorFile>>> impostor;
};

struct Installed {
  mounts::Mounts mounts;
  std::optional<std::uint32_t> demand;  // the finest tier asked since the last residency step
  std::vector<pass::Target> textures;  // one per mesh texture, in its order
  std::optional<KindLook> look;
  Residency residency;
  std::shared_ptr<const vey_asset::impostor::ImpostorFile> impostor;
  std::vector<pass::Target> impostor_textures;  // the impostor's four, whole; none without one
  MeshBuffers mesh_buffers;
  std::shared_ptr<const vey_asset::mesh::MeshFile> mesh;
  std::uint64_t install_number = 0;
  bool reported = false;
  ContentHash mesh_hash;
  std::optional<ContentHash> impostor_hash;
};

// The kind's quad kind under `look`, its kind row left zero: with an impostor, the atlas's layout,
// bounding sphere and colour factors; without one, a plain quad over the mesh's bounding sphere in
// the mean base colour of its materials.
[[nodiscard]] assets::QuadKind quad_kind_under(const Installed& installed, const std::optional<KindLook>& look);

// One quad kind per kind, in KindId order, each with its look and its row of `tables`.
[[nodiscard]] std::vector<assets::QuadKind> quad_kinds_of(std::span<const Installed> installed,
                                                            const KindTables& tables);

class Assets;

// A new or replaced kind, ready to commit.
class Staged {
 public:
  // Puts the kind in place (replacing the installed one at its KindId, or appended) with the new
  // tables, slots, ribbons and "materials" buffer, and rebinds the textures; returns its KindId.
  KindId commit();
  [[nodiscard]] KindId kind() const { return kind_; }
  [[nodiscard]] const KindTables& tables() const { return tables_; }
  // The draw slots of every kind once committed.
  [[nodiscard]] const std::vector<DrawSlot>& slots() const { return slots_; }
  // The quad kinds of every kind once committed.
  [[nodiscard]] std::vector<assets::QuadKind> quad_kinds() const;

 private:
  friend class Assets;
  Staged(Assets& assets, const vk::Device& device, vey_protocol::AssetName name, Installed installed,
         std::vector<DrawSlot> slots, KindTables tables, material::TrackedBuffer rows, Ribbons ribbons, KindId kind)
      : assets_(&assets), device_(&device), name_(std::move(name)), installed_(std::move(installed)),
        slots_(std::move(slots)), tables_(std::move(tables)), rows_(std::move(rows)), ribbons_(std::move(ribbons)),
        kind_(kind) {}

  Assets* assets_;
  const vk::Device* device_;
  vey_protocol::AssetName name_;
  Installed installed_;
  std::vector<DrawSlot> slots_;
  KindTables tables_;
  material::TrackedBuffer rows_;
  Ribbons ribbons_;
  KindId kind_;
};

// A re-install of an installed name whose mesh and impostor are unchanged.
class Kept {
 public:
  // Puts the new mounts, look, ribbons and (when any) tables in place; a changed look rewrites the
  // "materials" rows in place (the mesh, so the row count, is unchanged). Returns the KindId.
  KindId commit();
  [[nodiscard]] KindId kind() const { return kind_; }
  // The new tables, none when nothing they read changed.
  [[nodiscard]] const std::optional<KindTables>& tables() const { return tables_; }
  // The quad kinds of every kind once committed: the kept kind with its new look.
  [[nodiscard]] std::vector<assets::QuadKind> quad_kinds() const;

 private:
  friend class Assets;
  Kept(Assets& assets, const vk::Device& device, mounts::Mounts mounts, std::optional<KindTables> tables,
       std::optional<KindLook> look, Ribbons ribbons, KindId kind)
      : assets_(&assets), device_(&device), mounts_(std::move(mounts)), tables_(std::move(tables)),
        look_(std::move(look)), ribbons_(std::move(ribbons)), kind_(kind) {}

  Assets* assets_;
  const vk::Device* device_;
  mounts::Mounts mounts_;
  std::optional<KindTables> tables_;
  std::optional<KindLook> look_;
  Ribbons ribbons_;
  KindId kind_;
};

using Stage = std::variant<Kept, Staged>;

class Assets {
 public:
  // No kinds: the material binding's fallbacks and default row, the fallback kind's tables alone,
  // install number 0. Fails with the material binding's refusal.
  [[nodiscard]] static std::expected<Assets, memory::OutOfBudget> make(const pass::ContextView& context);

  // Changes nothing of the Assets; what it makes for a Staged is owned by it. Errors:
  // TurretModelMissing, MissileModelMissing, TextureSlots, OutOfBudget.
  [[nodiscard]] std::expected<Stage, InstallError> stage(const pass::ContextView& context,
                                                         const vey_protocol::AssetName& name, KindFiles files);

  // Notes a residency demand read back from the cull pass: the finest tier wins until the next
  // step. A kind that is not installed is ignored.
  void ask(KindId kind, std::uint32_t tier);
  // Notes that a read-back of the kind's demand arrived; it counts as reported once the stamp (the
  // install number it was recorded under) is not below the kind's install number.
  void note_stamp(KindId kind, std::uint64_t stamp);
  // One residency step over the kinds in KindId order at the frame's Residency level. A refused
  // upload ends the step at once: that kind keeps its residency, mesh buffers and textures (its
  // demand is spent) and the kinds after it are not stepped. The textures are rebound when any kind
  // uploaded, refused step or not.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> step(const pass::ContextView& context, std::uint32_t level);
  // The kind rows with each kind's drawn tier, for the GPU every frame.
  [[nodiscard]] std::vector<vey_shader_common::KindRow> kind_rows() const;

  [[nodiscard]] std::optional<KindId> kind_named(const vey_protocol::AssetName& name) const;
  [[nodiscard]] const std::vector<Installed>& installed() const { return installed_; }
  [[nodiscard]] const std::vector<DrawSlot>& slots() const { return slots_; }
  [[nodiscard]] const KindTables& tables() const { return tables_; }
  [[nodiscard]] const Ribbons& ribbons() const { return ribbons_; }
  [[nodiscard]] const KindsByName& kinds_by_name() const { return by_name_; }
  [[nodiscard]] std::uint64_t install_number() const { return install_number_; }
  [[nodiscard]] const material::Materials& materials() const { return materials_; }

 private:
  friend class Staged;
  friend class Kept;

  explicit Assets(material::Materials materials);

  // New material bind groups over every kind's textures in KindId order.
  void rebind(const vk::Device& device);

  // The kind tables over the installed kinds with `kind` standing for its KindId (replacing or
  // appended).
  [[nodiscard]] KindTables tables_with(KindId kind, const KindSource& source,
                                               const Ribbons& ribbons,
                                               const std::optional<NewKind>& adding) const;

  std::vector<Installed> installed_;
  material::Materials materials_;
  std::vector<DrawSlot> slots_;
  KindTables tables_;
  KindsByName by_name_;
  Ribbons ribbons_;
  std::uint64_t install_number_ = 0;
};

}  // namespace vey_render::assets
