#pragma once
// The rounds pass: the point-defence rounds, drawn inside the scene render pass. FIXME: inert
// until the rounds are drawn: no jobs, no memory, nothing recorded; it notes its calls.
#include "vey-render/src/renderer/pass_common.hpp"

namespace vey_render::rounds {

class RoundsPass {
 public:
  [[nodiscard]] static renderer::Made<RoundsPass> make(const gpu::ContextView& context, renderer::Jobs& jobs);

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }

 private:
  renderer::CallLog log_;
};

}  // namespace vey_render::rounds
