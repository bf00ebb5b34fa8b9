#pragma once
// The effects pass: beams, blasts, ribbons, plumes and shield hits, and the soft effects of each
// view. FIXME: inert until the effects are drawn: no jobs, no memory, nothing recorded; it notes
// its calls.
#include <span>

#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/effects/kernel.hpp"
#include "vey-render/src/renderer/pass_common.hpp"
#include "vey-render/src/renderer/request.hpp"

namespace vey_render::effects {

inline constexpr const char* kEffectParamsLabel = "effect params";

// A view's effects: the 432-byte effect parameter buffer (uniform), which the lights read too.
struct EffectsView {
  binding::TrackedBuffer params;
};

class EffectsPass {
 public:
  [[nodiscard]] static renderer::Made<EffectsPass> make(const gpu::ContextView& context, renderer::Jobs& jobs);
  [[nodiscard]] renderer::Made<EffectsView> open_view(const gpu::ContextView& context);
  // Grows the per-frame lists over the frame's requests.
  [[nodiscard]] renderer::Done prepare(const gpu::ContextView& context, std::span<const renderer::ViewRequest> requests);
  // The scene's part of the effect kernels, once a frame.
  void record_scene(vk::CommandEncoder& encoder, const renderer::FrameScene& scene);

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }

 private:
  renderer::CallLog log_;
};

}  // namespace vey_render::effects
