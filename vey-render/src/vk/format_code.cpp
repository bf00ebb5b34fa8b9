/*
 * Turns a texture format into its VkFormat number through the layer's internal mapping.
 */
#include "vey-render/src/vk/format_code.hpp"

#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

std::uint32_t vulkan_format_code(TextureFormat format) { return static_cast<std::uint32_t>(internal::vk_format(format)); }

}  // namespace vey_render::vk
