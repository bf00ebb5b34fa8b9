/*
 * Flattens the materials of a list of kinds into one table of GPU rows. For each material, records
 * picks the look and hands it to record, which packs the look's numbers and turns optional texture
 * indices into slots. A running texture base ties the two together, so the textures must be bound
 * in the same kind order as the rows.
 */
#include "vey-render/src/assets/records.hpp"

namespace vey_render::assets {

namespace {

// The fallback slots of the material binding: white sRGB, white linear, a flat normal.
constexpr std::uint32_t kWhiteSrgb = 0;
constexpr std::uint32_t kWhiteLinear = 1;
constexpr std::uint32_t kFlatNormal = 2;

// With base 3, texture 2 becomes slot 5; an absent texture ignores the base.
std::uint32_t slot(const std::optional<std::uint16_t>& texture, std::uint32_t base, std::uint32_t fallback) {
  return texture ? base + *texture : fallback;
}

}  // namespace

vey_shader_common::Material record(const vey_asset::mesh::Material& material,
                                   const vey_asset::look::MaterialLook& look, std::uint32_t texture_base) {
  // The look's numbers: base colour (4), emissive colour (3), emissive strength, metallic, roughness.
  const auto& n = look.numbers;
  vey_shader_common::Material row{};
  row.base_colour = {n[0], n[1], n[2], n[3]};
  // Strength is multiplied in here: colour (1, 0.5, 0) at strength 4 is stored as (4, 2, 0).
  row.emissive = {n[4] * n[7], n[5] * n[7], n[6] * n[7]};
  row.metallic = n[8];
  row.roughness = n[9];
  row.base_colour_texture = slot(material.base_colour, texture_base, kWhiteSrgb);
  row.normal_texture = slot(material.normal, texture_base, kFlatNormal);
  row.metallic_roughness_texture = slot(material.metallic_roughness, texture_base, kWhiteLinear);
  row.emissive_texture = slot(material.emissive, texture_base, kWhiteSrgb);
  return row;
}

std::vector<vey_shader_common::Material> records(std::span<const MaterialSource> kinds,
                                                 std::uint32_t first_texture_base) {
  std::vector<vey_shader_common::Material> rows;
  std::uint32_t texture_base = first_texture_base;
  for (const MaterialSource& kind : kinds) {
    for (const auto& material : kind.mesh->materials()) {
      rows.push_back(record(material, material_look(material, *kind.look), texture_base));
    }
    // Advances even for a kind without materials. From base 3, kinds with 4 and 2 textures start
    // at 3 and 7.
    texture_base += static_cast<std::uint32_t>(kind.mesh->textures().size());
  }
  return rows;
}

}  // namespace vey_render::assets
