#pragma once
// The lights pass: selects and clusters each view's lights on the GPU. FIXME: inert until lights
// are built: no jobs, no memory, nothing recorded; it notes its calls.
#include "vey-render/src/effects/pass.hpp"
#include "vey-render/src/lights/kernel.hpp"
#include "vey-render/src/renderer/pass_common.hpp"

namespace vey_render::lights {

// A view's light tables and its 176-byte light parameter buffer.
struct LightsView {};

// The view's buffers that the light kernels read.
struct ViewBuffers {
  const gpu::vk::Buffer& view;
  const effects::EffectsView& effects;
  const gpu::vk::Buffer& round_params;
  const gpu::vk::Buffer& cull_params;
};

class LightsPass {
 public:
  [[nodiscard]] static renderer::Made<LightsPass> make(const gpu::ContextView& context, renderer::Jobs& jobs);
  [[nodiscard]] renderer::Made<LightsView> open_view(const gpu::ContextView& context, const ViewBuffers& buffers);

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }

 private:
  renderer::CallLog log_;
};

}  // namespace vey_render::lights
