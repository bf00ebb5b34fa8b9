#pragma once
// The overlay pass: markers, labels and lines drawn over each view, with the labels read back for
// the UI. FIXME: inert until the overlays are drawn: no jobs, no memory, nothing recorded; it
// notes its calls.
#include <span>

#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/src/overlay/kernel.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pass/request.hpp"

namespace vey_render::overlay {

// A view's overlay lists and its label read-back.
struct OverlayView {};

class OverlayPass {
 public:
  [[nodiscard]] static pass::Made<OverlayPass> make(const pass::ContextView& context, pass::Jobs& jobs);
  [[nodiscard]] pass::Made<OverlayView> open_view(const pass::ContextView& context);
  [[nodiscard]] pass::Done prepare(const pass::ContextView& context, std::span<const pass::ViewRequest> requests,
                                       const mesh::MeshPass& mesh);

  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  pass::CallLog log_;
};

}  // namespace vey_render::overlay
