#pragma once
// The post-processing pass: exposure, bloom and tone mapping of the "resolved" target into the
// surface. FIXME: inert until post-processing is drawn: no jobs, no memory, nothing recorded; it
// notes its calls.
#include "vey-render/src/renderer/pass_common.hpp"
#include "vey-render/src/renderer/targets.hpp"

namespace vey_render::post {

// A view's exposure and bloom state.
struct PostView {};

class PostPass {
 public:
  [[nodiscard]] static renderer::Made<PostPass> make(const gpu::ContextView& context, const renderer::Targets& targets,
                                                     renderer::Jobs& jobs);
  // Binds the "resolved" target of `targets`; on refusal the previous binding stays in use.
  [[nodiscard]] renderer::Done bind(const gpu::ContextView& context, const renderer::Targets& targets);
  [[nodiscard]] renderer::Made<PostView> open_view(const gpu::ContextView& context);

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }
  // The target size and RenderScale level of the last binding.
  [[nodiscard]] renderer::Size bound_size() const { return bound_size_; }

 private:
  renderer::CallLog log_;
  renderer::Size bound_size_;
};

}  // namespace vey_render::post
