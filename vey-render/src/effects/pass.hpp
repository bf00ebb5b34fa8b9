#pragma once
// The effects pass: beams, blasts, ribbons, plumes and shield hits, and the soft effects of each
// view. FIXME: inert until the effects are drawn: no jobs, no memory, nothing recorded; it notes
// its calls.
#include <span>

#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/effects/kernel.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pass/request.hpp"

namespace vey_render::effects {

inline constexpr const char* kEffectParamsLabel = "effect params";

// A view's effects: the 432-byte effect parameter buffer (uniform), which the lights read too.
struct EffectsView {
  binding::TrackedBuffer params;
};

class EffectsPass {
 public:
  [[nodiscard]] static pass::Made<EffectsPass> make(const pass::ContextView& context, pass::Jobs& jobs);
  [[nodiscard]] pass::Made<EffectsView> open_view(const pass::ContextView& context);
  // Grows the per-frame lists over the frame's requests.
  [[nodiscard]] pass::Done prepare(const pass::ContextView& context, std::span<const pass::ViewRequest> requests);
  // The scene's part of the effect kernels, once a frame.
  void record_scene(vk::CommandEncoder& encoder, const pass::FrameScene& scene);

  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  pass::CallLog log_;
};

}  // namespace vey_render::effects
