#pragma once
// The overlay pass: markers, labels and lines drawn over each view, with the labels read back for
// the UI. FIXME: inert until the overlays are drawn: no jobs, no memory, nothing recorded; it
// notes its calls.
#include <span>

#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/src/overlay/kernel.hpp"
#include "vey-render/src/renderer/pass_common.hpp"
#include "vey-render/src/renderer/request.hpp"

namespace vey_render::overlay {

// A view's overlay lists and its label read-back.
struct OverlayView {};

class OverlayPass {
 public:
  [[nodiscard]] static renderer::Made<OverlayPass> make(const gpu::ContextView& context, renderer::Jobs& jobs);
  [[nodiscard]] renderer::Made<OverlayView> open_view(const gpu::ContextView& context);
  [[nodiscard]] renderer::Done prepare(const gpu::ContextView& context, std::span<const renderer::ViewRequest> requests,
                                       const mesh::MeshPass& mesh);

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }

 private:
  renderer::CallLog log_;
};

}  // namespace vey_render::overlay
