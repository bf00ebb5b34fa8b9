/*
 * Builds what the mesh programs sample from: a fixed-length texture array, a table of material
 * rows and one sampler per anisotropy clamp, tied together in one bind group per sampler.
 * `Materials::make` creates the fallbacks, samplers, layout and default rows and ends in a
 * `rebuild` without kinds, so the groups exist from the start. Later changes take the same road:
 * new textures come from `upload_texture`, a new table goes in through `replace_rows`, and neither
 * shows until the next `rebuild` makes new groups.
 */
#include "vey-render/src/material/material.hpp"

#include "shader-common/src/shade.hpp"

#include <algorithm>

#include "vey-asset/src/texture_encoding.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/material/mip.hpp"

namespace vey_render::material {

namespace {

constexpr const char* kFallbackLabel = "fallback";
constexpr const char* kMaterialsLabel = "materials";
constexpr const char* kTextureLabel = "material";

using vk::TextureFormat;
using vey_asset::texture::TextureEncoding;

constexpr std::uint32_t kNearSide = 16;  // no texture is cut below this many texels a side

}  // namespace

// Only the clamp differs between the samplers made from this, so choosing another group changes
// anisotropy and nothing else. With repeat addressing a coordinate of 1.25 reads the same place as
// 0.25.
vk::SamplerDescriptor sampler_descriptor(std::uint16_t anisotropy_clamp) {
  using vk::FilterMode;
  return {kMaterialsLabel, vk::AddressMode::Repeat, FilterMode::Linear, FilterMode::Linear, FilterMode::Linear, 0.0f,
          32.0f, anisotropy_clamp};
}

TextureFormat format_of(TextureEncoding encoding) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when an encoding is added. The sRGB and linear pairs must stay apart: an sRGB format makes the
  // GPU decode colour on sampling, which would distort data such as roughness.
  switch (encoding) {
    case TextureEncoding::Bc7Srgb: return TextureFormat::Bc7RgbaUnormSrgb;
    case TextureEncoding::Bc7Linear: return TextureFormat::Bc7RgbaUnorm;
    case TextureEncoding::Bc5Unorm: return TextureFormat::Bc5RgUnorm;
    case TextureEncoding::Bc5Snorm: return TextureFormat::Bc5RgSnorm;
    case TextureEncoding::Rgba8Srgb: return TextureFormat::Rgba8UnormSrgb;
    case TextureEncoding::Rgba8Linear: return TextureFormat::Rgba8Unorm;
    case TextureEncoding::Rg8: return TextureFormat::Rg8Unorm;
    case TextureEncoding::Rg11b10Float: return TextureFormat::Rg11b10Float;
  }
  return TextureFormat::Rgba8Unorm;  // not reached: the switch names every encoding
}

std::uint32_t window_skip(const vey_asset::texture::Texture& texture, std::uint32_t wanted) {
  const auto levels = static_cast<std::uint32_t>(texture.levels().size());
  if (levels == 0) return 0;
  const std::uint32_t w = texture.width();
  const std::uint32_t h = texture.height();
  const std::uint32_t block = vey_asset::texture::facts(texture.encoding()).block_side;
  // Tries the largest skip first and returns the first that fits. The start is capped at the last
  // level, and the loop ends at 1, so the unsigned counter never wraps. For a 64 × 64 texture of 4
  // × 4 blocks with seven levels and three wanted, n = 3 gives 8 texels and fails, n = 2 gives 16
  // and is returned. A 64 × 8 texture gets 0, because its short side may not shrink below 8.
  for (std::uint32_t n = std::min(wanted, levels - 1); n >= 1; --n) {
    const std::uint32_t lw = mip::level_side(w, n);
    const std::uint32_t lh = mip::level_side(h, n);
    if (lw >= std::min(w, kNearSide) && lh >= std::min(h, kNearSide) && lw % block == 0 && lh % block == 0) return n;
  }
  return 0;
}

std::expected<pass::Target, memory::OutOfBudget> solid(const pass::ContextView& context, TextureFormat format,
                                                           std::span<const std::byte> texel) {
  namespace usage = vk::TextureUsage;
  auto texture = VEY_TRY(context.memory.texture(
      context.device,
      {kFallbackLabel, {1, 1, 1}, 1, 1, vk::TextureDimension::D2, format, usage::kTextureBinding | usage::kCopyDst},
      memory::Subsystem::Textures));
  // One texel is the whole row, so its byte count is also the bytes per row.
  context.device.queue().write_texture(texture.get(), 0, texel, static_cast<std::uint32_t>(texel.size()));
  return pass::Target{std::move(texture), {1, 1}};
}

std::expected<pass::Target, memory::OutOfBudget> upload_texture(const pass::ContextView& context,
                                                                    const vey_asset::texture::Texture& texture,
                                                                    std::uint32_t skip) {
  return mip::upload(context, kTextureLabel, format_of(texture.encoding()), texture.width(), texture.height(),
                     memory::Subsystem::Textures, texture.levels(), skip);
}

vey_shader_common::Material default_row() { return vey_shader_common::default_material(); }

std::expected<TrackedBuffer, memory::OutOfBudget> rows_buffer(const pass::ContextView& context,
                                                              std::span<const vey_shader_common::Material> rows) {
  const auto fallback = default_row();
  // `held` may point at the local `fallback`, so that row has to live until the buffer call below
  // is done.
  const auto held = rows.empty() ? std::span(&fallback, 1) : rows;
  return binding::holding(context, kMaterialsLabel, vk::BufferUsage::kStorage, memory::Subsystem::Textures,
                          std::as_bytes(held));
}

std::expected<Materials, memory::OutOfBudget> Materials::make(const pass::ContextView& context) {
  using vk::BindingType;
  using vk::FilterMode;
  // White in sRGB and in linear encoding, and (128, 128): a normal along the surface's own.
  constexpr std::array<std::byte, 4> kWhite{std::byte{255}, std::byte{255}, std::byte{255}, std::byte{255}};
  constexpr std::array<std::byte, 2> kFlatNormal{std::byte{128}, std::byte{128}};
  std::vector<pass::Target> fallbacks;
  // The order of these three pushes is the slot order, because `rebuild` puts this list at the
  // front of the array. The default row's texture indices rely on it.
  fallbacks.push_back(VEY_TRY(solid(context, TextureFormat::Rgba8UnormSrgb, kWhite)));
  fallbacks.push_back(VEY_TRY(solid(context, TextureFormat::Rgba8Unorm, kWhite)));
  fallbacks.push_back(VEY_TRY(solid(context, TextureFormat::Rg8Unorm, kFlatNormal)));

  std::vector<vk::Sampler> samplers;
  for (const std::uint16_t clamp : kAnisotropyClamps) {
    samplers.push_back(context.device.create_sampler(sampler_descriptor(clamp)));
  }
  auto layout = context.device.create_bind_group_layout({kMaterialsLabel,
                                                         {{0, BindingType::SampledTexture, false, kSlots},
                                                          {1, BindingType::Sampler, false},
                                                          {2, BindingType::ReadOnlyStorage, false}}});
  // An empty span yields the default row, so binding 2 has a buffer for the first `rebuild`.
  auto rows = VEY_TRY(rows_buffer(context, {}));
  Materials materials(std::move(fallbacks), std::move(samplers), std::move(layout), std::move(rows));
  materials.rebuild(context.device, {});
  return materials;
}

void Materials::rebuild(const vk::Device& device, std::span<const KindTextures> kinds) {
  std::vector<vk::Texture> views;
  views.reserve(kSlots);
  for (const auto& fallback : fallbacks_) views.push_back(fallback.texture.get());
  for (const auto& kind : kinds) {
    // A kind's first slot is 3 plus the number of textures in the kinds before it: after a kind of
    // five textures the next one starts at slot 8. Adding, removing or reordering a kind therefore
    // moves the slots of those behind it.
    for (const auto& target : kind) {
      // This leaves only the inner loop, but each later kind stops at its first texture too, so
      // the list never grows past `kSlots`.
      if (views.size() == kSlots) break;
      views.push_back(target.texture.get());
    }
  }
  // The layout declares `kSlots` textures, so the list is filled to that length; with five kind
  // textures, 1016 slots show white.
  views.resize(kSlots, fallbacks_[0].texture.get());
  std::vector<vk::BindGroup> groups;
  groups.reserve(samplers_.size());
  for (const auto& sampler : samplers_) {
    vk::BindGroupEntry textures{0, {}, 0, {}, views, {}};
    vk::BindGroupEntry filter{1, {}, 0, {}, {}, sampler};
    vk::BindGroupEntry table{2, rows_.get(), 0, {}, {}, {}};
    groups.push_back(device.create_bind_group({kMaterialsLabel, layout_, {std::move(textures), filter, table}}));
  }
  // The old groups go only once the whole new set is built. A reference obtained from `group` or
  // `groups` before this point is no longer valid after it.
  groups_ = std::move(groups);
}

}  // namespace vey_render::material
