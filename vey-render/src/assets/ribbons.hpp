#pragma once
// The ribbon (trail) look of every installed kind with engines, by asset name, and the per-kind
// inputs of the kind tables.
//
//   Ribbons next = ribbons.installed(name, has_engines, mesh.bounds().radius);   // ribbons unchanged
//   auto looks = ribbon_looks(kinds_by_name, NewKind{name, id}, next);
//   KindTables tables = kind_tables(kinds_parts(sources, looks));
//
// Each install derives a default look from the kind's bounding radius. A field that still holds
// the name's previous default follows the new one; a field changed from its default keeps its
// value. A kind without engines has no look.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/asset_name.hpp"
#include "vey-render/src/assets/residency.hpp"
#include "vey-render/src/assets/tables.hpp"

namespace vey_render::assets::ribbons {

using vey_protocol::AssetName;
using vey_shader_common::RibbonLook;

// The default look of a kind of bounding radius r: (0.55, 0.8, 1.0, 0.107 r, 0.1, 0.32, 1.0, 4.0,
// 1.0; 0, 0, 0).
[[nodiscard]] RibbonLook default_look(float radius);

// The look after a re-install: each group of fields (floats 0–2, 3, 4–6, 7, 8) takes the new
// default when `current` still holds `old_default` there, else keeps `current`'s; words are 0.
[[nodiscard]] RibbonLook follow_defaults(const RibbonLook& current, const RibbonLook& old_default,
                                         const RibbonLook& new_default);

class Ribbons {
 public:
  // New ribbons with the name's install applied; this one is left as it was. A name is in both
  // maps or in neither.
  [[nodiscard]] Ribbons installed(const AssetName& name, bool has_engines, float radius) const;
  // The look in effect for the name, if any.
  [[nodiscard]] std::optional<RibbonLook> look(const AssetName& name) const;

  [[nodiscard]] const std::map<AssetName, RibbonLook>& looks() const { return looks_; }
  [[nodiscard]] const std::map<AssetName, RibbonLook>& defaults() const { return defaults_; }

 private:
  std::map<AssetName, RibbonLook> looks_;     // the look in effect
  std::map<AssetName, RibbonLook> defaults_;  // the default derived at the name's last install
};

// The kind being installed under a name that has no KindId yet.
struct NewKind {
  AssetName name;
  KindId kind;
};

// The looks in effect by KindId, over the installed names and the new kind.
[[nodiscard]] std::map<KindId, RibbonLook> ribbon_looks(const KindsByName& kinds, const std::optional<NewKind>& adding,
                                                        const Ribbons& ribbons);

// What the kind tables read of one installed kind (or of the kind being installed, in its place).
struct KindSource {
  const mounts::Mounts* mounts;  // never null
  std::optional<vey_asset::look::PlumeLook> plume;  // the plume of the kind's look, if it has one
  std::shared_ptr<const vey_asset::mesh::MeshFile> mesh;
  ResidencyState state = ResidencyState::Steady;
  std::uint32_t resident = 0;
  std::uint32_t pending = 0;
  bool has_impostor = false;
};

// One KindParts per source, in KindId order (a source's index is its KindId).
[[nodiscard]] std::vector<tables::KindParts> kinds_parts(std::span<const KindSource> kinds,
                                                         const std::map<KindId, RibbonLook>& looks);

}  // namespace vey_render::assets::ribbons
