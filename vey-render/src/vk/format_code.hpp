#pragma once
// The Vulkan number of a texture format, for checks against files that name formats by that number
// (the asset reader's data format descriptors), without reaching into the layer's shared state.
#include <cstdint>

#include "vey-render/src/vk/texture_format.hpp"

namespace vey_render::vk {

[[nodiscard]] std::uint32_t vulkan_format_code(TextureFormat format);

}  // namespace vey_render::vk
