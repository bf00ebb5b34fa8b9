/*
 * Holds the checks and fallbacks an install rests on: comparing hashes and table inputs, counting
 * texture slots, and choosing looks, quad colour and first tier. The functions keep no state and
 * change none of their arguments, so they can be called in whatever order suits.
 */
#include "vey-render/src/assets/install_rules.hpp"

#include <cstdint>

namespace vey_render::assets {

namespace {

// The colour of a plain quad of a kind without materials.
constexpr float kPlainQuadGrey = 0.5f;

}  // namespace

// Mounts are compared field by field, so a new field that the kind tables read has to be added
// here.
bool feeds_unchanged(const TableFeeds& old, const TableFeeds& now) {
  const mounts::Mounts& a = *old.mounts;
  const mounts::Mounts& b = *now.mounts;
  return a.turrets == b.turrets && a.engines == b.engines && a.thrusters == b.thrusters &&
         a.ellipsoid == b.ellipsoid && old.plume == now.plume && old.ribbon == now.ribbon;
}

bool same_files(const vey_asset::hash::ContentHash& installed_mesh,
                const std::optional<vey_asset::hash::ContentHash>& installed_impostor,
                const vey_asset::hash::ContentHash& mesh, const std::optional<vey_asset::hash::ContentHash>& impostor) {
  return installed_mesh == mesh && installed_impostor == impostor;
}

std::expected<void, InstallError> fit_textures(std::span<const std::uint32_t> installed_textures,
                                               std::optional<KindId> replacing, std::uint32_t needed) {
  // Summed in 64 bits so large counts do not wrap. Kinds with 500 and 400 textures use 903 slots
  // and leave 121; replacing the second leaves 521.
  std::uint64_t used = kFallbackTextures;
  for (std::size_t k = 0; k < installed_textures.size(); ++k) {
    // An empty `replacing` is unequal to any index, so all kinds are counted.
    if (k != replacing) used += installed_textures[k];
  }
  const std::uint32_t free = used >= kTextureSlots ? 0 : static_cast<std::uint32_t>(kTextureSlots - used);
  if (free < needed) return std::unexpected(InstallError{InstallError::TextureSlots{needed, free}});
  return {};
}

// The result refers into `look` or `material` and must not outlive them.
const vey_asset::look::MaterialLook& material_look(const vey_asset::mesh::Material& material,
                                                  const std::optional<KindLook>& look) {
  if (look) {
    const auto found = look->materials.find(material.name.text());
    if (found != look->materials.end()) return found->second;
  }
  return material.look;
}

vey_shader_common::vec3 plain_quad_colour(const vey_asset::mesh::MeshFile& mesh, const std::optional<KindLook>& look) {
  const auto& materials = mesh.materials();
  if (materials.empty()) return vey_shader_common::vec3(kPlainQuadGrey);
  vey_shader_common::vec3 sum(0.0f);
  for (const auto& material : materials) {
    const auto& base = material_look(material, look).numbers;
    sum += vey_shader_common::vec3(base[0], base[1], base[2]);
  }
  // Materials weigh the same, however much of the mesh they cover.
  return sum / static_cast<float>(materials.size());
}

std::uint32_t coarsest_tier(const vey_asset::mesh::MeshFile& mesh) {
  // Four tiers give 3; without tiers, size - 1 would wrap, hence the 0.
  return mesh.tiers().empty() ? 0 : static_cast<std::uint32_t>(mesh.tiers().size() - 1);
}

}  // namespace vey_render::assets
