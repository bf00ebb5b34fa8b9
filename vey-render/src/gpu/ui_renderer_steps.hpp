#pragma once
// The UI renderer behind the frame driver's UI steps: the toolkit's texture uploads and frees of a
// `UiFrame`, and its primitives drawn by the UI pass. A frame given as null holds nothing.
#include <memory>
#include <vector>

#include "vey-render/src/gpu/ui_steps.hpp"
#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/ui/renderer.hpp"

namespace vey_render::gpu {

// The UI renderer for the surface format: one sample, no depth, dithering on; its buffers under
// the renderer's memory line, its pipelines' jobs appended to `jobs`.
[[nodiscard]] std::unique_ptr<UiSteps> ui_renderer_steps(const vk::Device& device, const memory::Memory& memory,
                                                         vk::TextureFormat surface_format,
                                                         std::vector<pipeline::PipelineJob>& jobs);

}  // namespace vey_render::gpu
