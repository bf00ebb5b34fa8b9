#pragma once
// What the GPU build lends the renderer for every operation that makes GPU resources: the device
// (and through it the queue), the memory line, the render settings as fitted and the surface's
// format. A view is borrowed for one call and never kept.
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/texture_format.hpp"
#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/quality/settings.hpp"

namespace vey_render::pass {

struct ContextView {
  const vk::Device& device;
  const memory::Memory& memory;
  const quality::RenderSettings& settings;
  vk::TextureFormat surface_format = vk::TextureFormat::Bgra8UnormSrgb;
};

}  // namespace vey_render::pass
