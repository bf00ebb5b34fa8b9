#include "vey-render/src/assets/install_rules.hpp"

#include <cstdint>

namespace vey_render::assets {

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
  std::uint64_t used = kFallbackTextures;
  for (std::size_t k = 0; k < installed_textures.size(); ++k) {
    if (k != replacing) used += installed_textures[k];
  }
  const std::uint32_t free = used >= kTextureSlots ? 0 : static_cast<std::uint32_t>(kTextureSlots - used);
  if (free < needed) return std::unexpected(InstallError{InstallError::TextureSlots{needed, free}});
  return {};
}

std::uint32_t coarsest_tier(const vey_asset::mesh::MeshFile& mesh) {
  return mesh.tiers().empty() ? 0 : static_cast<std::uint32_t>(mesh.tiers().size() - 1);
}

}  // namespace vey_render::assets
