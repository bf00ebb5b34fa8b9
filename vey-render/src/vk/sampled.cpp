// The static states of sampled views and samplers (see sampled.hpp).
#include "vey-render/src/vk/sampled.hpp"

#include <fmt/format.h>

namespace vey_render::vk {

// The last level of the view is `base_level + mip_level_count - 1`, so the sum above 1 means it
// lies past level 0: base 0 with one level gives false, base 1 with one level gives true.
SampledView sampled_view_of(const TextureDescriptor& descriptor, std::uint32_t base_level) {
  // For a 3-D texture `depth_or_array_layers` is its depth, which must not count as layers.
  return {descriptor.format, descriptor.sample_count, base_level + descriptor.mip_level_count > 1, descriptor.dimension,
          descriptor.dimension != TextureDimension::D3 && descriptor.size.depth_or_array_layers > 1};
}

std::string state_text(const SampledView& view) {
  return fmt::format("sampled_view {} {} {} {} {}", static_cast<int>(view.format), view.samples, view.mipmapped ? 1 : 0,
                     static_cast<int>(view.dimension), view.layered ? 1 : 0);
}

// fmt prints a float with the shortest digits that read back to it, so clamps of different value
// give different texts.
std::string state_text(const SamplerDescriptor& sampler) {
  return fmt::format("sampler {} {} {} {} {} {} {} {} {}", static_cast<int>(sampler.address_mode.u),
                     static_cast<int>(sampler.address_mode.v), static_cast<int>(sampler.address_mode.w),
                     static_cast<int>(sampler.mag_filter), static_cast<int>(sampler.min_filter),
                     static_cast<int>(sampler.mipmap_filter), sampler.lod_min_clamp, sampler.lod_max_clamp,
                     sampler.max_anisotropy);
}

}  // namespace vey_render::vk
