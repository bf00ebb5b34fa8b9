#pragma once
// The decisions a kind install takes before it makes anything on the GPU: whether a re-install
// keeps the kind's GPU resources, whether it needs new kind tables, whether its textures fit the
// free texture slots, and the tier it starts at.
//
//   if (same_files(installed_mesh, installed_impostor, mesh_hash, impostor_hash)) → Kept, and
//     new kind tables only when !feeds_unchanged(old, new)
//   else VEY_TRY(fit_textures(counts, replacing, mesh.textures().size())) → Staged
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "shader-common/src/ribbon.hpp"
#include "vey-asset/src/hash.hpp"
#include "vey-asset/src/look.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-render/src/assets/install_error.hpp"
#include "vey-render/src/assets/mounts.hpp"

namespace vey_render::assets {

// The material binding's texture slots; the first three hold its fallback textures.
inline constexpr std::uint32_t kTextureSlots = 1024;
inline constexpr std::uint32_t kFallbackTextures = 3;

// A kind's look override: a plume and material looks by material name. Equal when both parts are
// (floats by value).
struct KindLook {
  std::optional<vey_asset::look::PlumeLook> plume;
  std::map<std::string, vey_asset::look::MaterialLook, std::less<>> materials;
  friend bool operator==(const KindLook&, const KindLook&) = default;
};

// What the kind tables read of a kind that a re-install may change.
struct TableFeeds {
  const mounts::Mounts* mounts;  // never null
  std::optional<vey_asset::look::PlumeLook> plume;  // of the install's look
  std::optional<vey_shader_common::RibbonLook> ribbon;
};

// True when the turrets, engines, thrusters, ellipsoid, look plume and ribbon look are all equal
// (floats by value, so a NaN anywhere counts as a change).
[[nodiscard]] bool feeds_unchanged(const TableFeeds& old, const TableFeeds& now);

// True when a re-install keeps the kind's GPU resources: the same mesh, and either no impostor on
// both sides or the same impostor.
[[nodiscard]] bool same_files(const vey_asset::hash::ContentHash& installed_mesh,
                              const std::optional<vey_asset::hash::ContentHash>& installed_impostor,
                              const vey_asset::hash::ContentHash& mesh,
                              const std::optional<vey_asset::hash::ContentHash>& impostor);

// Whether `needed` textures fit the slots left by the installed kinds' textures (by KindId), not
// counting those of the kind being replaced.
[[nodiscard]] std::expected<void, InstallError> fit_textures(std::span<const std::uint32_t> installed_textures,
                                                             std::optional<KindId> replacing, std::uint32_t needed);

// The look a material is drawn with: the kind look's entry for its name, else its own.
[[nodiscard]] const vey_asset::look::MaterialLook& material_look(const vey_asset::mesh::Material& material,
                                                                 const std::optional<KindLook>& look);

// The colour of a kind's plain impostor quad: the mean base colour (red, green, blue) of its
// materials' looks, (0.5, 0.5, 0.5) without materials.
[[nodiscard]] vey_shader_common::vec3 plain_quad_colour(const vey_asset::mesh::MeshFile& mesh,
                                                        const std::optional<KindLook>& look);

// The tier a new kind starts at: its coarsest.
[[nodiscard]] std::uint32_t coarsest_tier(const vey_asset::mesh::MeshFile& mesh);

}  // namespace vey_render::assets
