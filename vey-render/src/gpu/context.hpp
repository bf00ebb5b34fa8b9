#pragma once
// What the GPU build made for drawing, besides the renderer: the memory line, the device with its
// queue, the render settings as fitted and the surface configuration. Operations that make GPU
// resources lend the renderer a `ContextView` of it.
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/surface.hpp"
#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/quality/settings.hpp"

namespace vey_render::gpu {

struct Context {
  memory::Memory memory;
  vk::Device device;
  vk::Queue queue;
  // The build's settings with the quality ceiling the fit lowered to; the client takes its quality
  // as the ceiling of every view.
  quality::RenderSettings settings;
  // Render attachment use, the chosen format, the window's size in physical pixels and the present
  // mode; opaque alpha, at most two frames in flight, no extra view formats (the layer's fixed
  // choices).
  vk::SurfaceConfiguration config;

  [[nodiscard]] pass::ContextView view() const { return {device, memory, settings, config.format}; }
  // Both sides non-zero: only then is the surface configured.
  [[nodiscard]] bool has_area() const { return config.width != 0 && config.height != 0; }
};

}  // namespace vey_render::gpu
