#pragma once
// The texture and material binding of the mesh programs: one array of 1024 texture slots shared by
// every installed kind, the "materials" buffer of 64-byte `Material` rows, four samplers (one per
// anisotropy clamp) and one bind group per sampler. Also the uploads of mesh textures and the rule
// for how many top levels a texture may leave out.
//
//   auto materials = VEY_TRY(Materials::make(context));  // 1024 white slots, the default row
//   auto target = VEY_TRY(upload_texture(context, texture, window_skip(texture, tier)));
//   …
//   materials.replace_rows(VEY_TRY(rows_buffer(context, rows)));
//   materials.rebuild(device, kinds);                     // after every change of a kind's textures
//   pass.set_bind_group(2, materials.group(anisotropy));
//
// Slots: 0 white sRGB (base colour, emissive), 1 white linear (occlusion, roughness, metallic before
// the material's factors), 2 (128, 128) RG (a flat normal), then every kind's textures, kinds in
// order, each kind's in its mesh's order. Slots past the last texture show slot 0; textures past
// slot 1023 are cut (the asset state refuses such kinds before they get here).
//
// Main thread only. Every texture and buffer is made under the memory line; a refusal is its
// `OutOfBudget`, and nothing is made then.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "shader-common/src/material.hpp"
#include "vey-asset/src/texture.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/pass/targets.hpp"

namespace vey_render::material {

using TrackedBuffer = memory::Tracked<vk::Buffer>;

inline constexpr std::uint32_t kSlots = 1024;
inline constexpr std::uint32_t kFallbacks = 3;
// Sampler i clamps anisotropy to 2^i.
inline constexpr std::array<std::uint16_t, 4> kAnisotropyClamps{1, 2, 4, 8};
inline constexpr std::uint32_t kRowBytes = sizeof(vey_shader_common::Material);

// The GPU format of each texture encoding.
[[nodiscard]] vk::TextureFormat format_of(vey_asset::texture::TextureEncoding encoding);
// The materials' sampler of one of `kAnisotropyClamps`.
[[nodiscard]] vk::SamplerDescriptor sampler_descriptor(std::uint16_t anisotropy_clamp);

// How many top levels of the texture to leave out when `wanted` are asked for: the most, up to
// `wanted` and short of the last level, that leave a level at least min(side, 16) texels on each
// side and a whole number of the encoding's blocks. So a compressed texture never drops below 16
// texels (or its full size when smaller) nor to a size that is not whole blocks.
[[nodiscard]] std::uint32_t window_skip(const vey_asset::texture::Texture& texture, std::uint32_t wanted);

// A 1 × 1 "fallback" texture holding the texel (its bytes in the format's layout).
[[nodiscard]] std::expected<pass::Target, memory::OutOfBudget> solid(const pass::ContextView& context,
                                                                         vk::TextureFormat format,
                                                                         std::span<const std::byte> texel);

// A "material" texture of the texture's format holding its levels from `skip` on (`mip::upload`),
// counted under Textures.
[[nodiscard]] std::expected<pass::Target, memory::OutOfBudget> upload_texture(
    const pass::ContextView& context, const vey_asset::texture::Texture& texture, std::uint32_t skip);

// The row that stands for "no material": white, not emissive, fully rough, not metallic, with the
// fallback textures 0, 2, 1 and 0.
[[nodiscard]] vey_shader_common::Material default_row();

// A "materials" storage buffer holding the rows, or the default row when there are none, counted
// under Textures.
[[nodiscard]] std::expected<TrackedBuffer, memory::OutOfBudget> rows_buffer(
    const pass::ContextView& context, std::span<const vey_shader_common::Material> rows);

// One installed kind's texture targets, in its mesh's order.
using KindTextures = std::span<const pass::Target>;

class Materials {
 public:
  // The fallbacks, samplers, layout, the default "materials" buffer and the bind groups; the first
  // refusal of the memory line is returned and what was made is released.
  [[nodiscard]] static std::expected<Materials, memory::OutOfBudget> make(const pass::ContextView& context);

  // New bind groups over the fallbacks, then the kinds' textures in order, cut or padded to 1024
  // slots, and the current "materials" buffer; they replace the old ones.
  void rebuild(const vk::Device& device, std::span<const KindTextures> kinds);

  // Takes the buffer that the next `rebuild` binds; the groups bind the old one until then.
  void replace_rows(TrackedBuffer rows) { rows_ = std::move(rows); }

  [[nodiscard]] const vk::BindGroupLayout& layout() const { return layout_; }
  // The group of sampler i (anisotropy clamp 2^i), i below `kAnisotropyClamps.size()`.
  [[nodiscard]] const vk::BindGroup& group(std::size_t sampler) const { return groups_[sampler]; }
  [[nodiscard]] std::span<const vk::BindGroup> groups() const { return groups_; }
  [[nodiscard]] const TrackedBuffer& rows() const { return rows_; }
  [[nodiscard]] std::span<const pass::Target> fallbacks() const { return fallbacks_; }

 private:
  Materials(std::vector<pass::Target> fallbacks, std::vector<vk::Sampler> samplers,
            vk::BindGroupLayout layout, TrackedBuffer rows)
      : fallbacks_(std::move(fallbacks)), samplers_(std::move(samplers)), layout_(std::move(layout)),
        rows_(std::move(rows)) {}

  std::vector<pass::Target> fallbacks_;
  std::vector<vk::Sampler> samplers_;
  vk::BindGroupLayout layout_;
  TrackedBuffer rows_;
  std::vector<vk::BindGroup> groups_;
};

}  // namespace vey_render::material
