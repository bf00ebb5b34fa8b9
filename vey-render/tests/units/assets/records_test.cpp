/*
 * Checks how a material and a look are turned into the row of numbers that record returns. Texture
 * words are worked out from the material's optional map indices and a texture base, while the
 * factors come from the look, which is passed separately.
 */
#include "vey-render/src/assets/records.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace vey_render::assets {
namespace {

using Slot = std::optional<std::uint16_t>;

// The look here is black, opaque and fully rough, with no emission, so a test that passes another
// look can tell which one was used.
vey_asset::mesh::Material material(Slot base, Slot normal, Slot metallic_roughness, Slot emissive) {
  return {*vey_asset::mesh::MaterialName::make("hull"),
          {{0, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
          false,
          base,
          normal,
          metallic_roughness,
          emissive};
}

// The fallback slots are 0 for base colour and emissive, 1 for metallic-roughness and 2 for
// normal. A present index is added to the base, so 7 with base 40 gives 47. Index 0 is a real map
// and must not be taken for an absent one: normal 0 with base 40 gives 40, not 2.
TEST(MaterialRecord, EachMapTakesTheTextureBasePlusItsIndexElseItsFallbackSlot) {
  struct Case {
    Slot base, normal, metallic_roughness, emissive;
    std::uint32_t texture_base;
    std::array<std::uint32_t, 4> words;  // base colour, normal, metallic-roughness, emissive
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3, {0, 2, 1, 0}},
      {0, 1, 2, 3, 3, {3, 4, 5, 6}},
      {std::nullopt, 0, std::nullopt, std::nullopt, 40, {0, 40, 1, 0}},
      {std::nullopt, std::nullopt, 7, std::nullopt, 40, {0, 2, 47, 0}},
      {5, std::nullopt, std::nullopt, 5, 1000, {1005, 2, 1, 1005}},
  };
  for (const Case& c : cases) {
    const auto m = material(c.base, c.normal, c.metallic_roughness, c.emissive);
    const auto row = record(m, m.look, c.texture_base);
    EXPECT_EQ((std::array{row.base_colour_texture, row.normal_texture, row.metallic_roughness_texture,
                          row.emissive_texture}),
              c.words)
        << "texture base " << c.texture_base;
    // The reserved words must be zero whatever maps the material has.
    EXPECT_EQ((std::array{row.reserved_0, row.reserved_1, row.reserved_2}), (std::array<std::uint32_t, 3>{}));
  }
}

TEST(MaterialRecord, TheLooksNumbersFillTheFactors) {
  // Base colour, emissive colour, emissive strength, metallic, roughness.
  const vey_asset::look::MaterialLook look{{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.25f, 1.0f, 4.0f, 0.75f, 0.125f}};
  const auto row = record(material(std::nullopt, std::nullopt, std::nullopt, std::nullopt), look, 3);
  EXPECT_EQ((std::array{row.base_colour.x, row.base_colour.y, row.base_colour.z, row.base_colour.w}),
            (std::array{0.1f, 0.2f, 0.3f, 0.4f}));
  // Emissive is stored already multiplied by its strength: (0.5, 0.25, 1) × 4 = (2, 1, 4).
  EXPECT_EQ((std::array{row.emissive.x, row.emissive.y, row.emissive.z}), (std::array{2.0f, 1.0f, 4.0f}));
  EXPECT_EQ(row.metallic, 0.75f);
  EXPECT_EQ(row.roughness, 0.125f);
}

}  // namespace
}  // namespace vey_render::assets
