#pragma once
// The sky pass: the sky image, the sun and ambient light, and the flare; it reads the scene's
// depth target. FIXME: inert until the sky is drawn: it makes no jobs and no memory and records
// nothing; it notes its calls.
#include "vey-render/src/renderer/pass_common.hpp"
#include "vey-render/src/renderer/targets.hpp"

namespace vey_render::sky {

// A view's sky, flare-coverage and flare bind groups and its parameter and coverage buffers.
struct SkyView {};

class SkyPass {
 public:
  // Binds the "depth" target; `image` is the sky image's size.
  [[nodiscard]] static renderer::Made<SkyPass> make(const gpu::ContextView& context, const renderer::Target& depth,
                                                    renderer::Size image, renderer::Jobs& jobs);
  // Re-creates the scene-depth binding on a new "depth" target.
  void rebind_depth(const gpu::ContextView& context, const renderer::Target& depth);
  [[nodiscard]] renderer::Made<SkyView> open_view(const gpu::ContextView& context);

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }

 private:
  renderer::CallLog log_;
};

}  // namespace vey_render::sky
