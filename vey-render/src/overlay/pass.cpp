#include "vey-render/src/overlay/pass.hpp"

namespace vey_render::overlay {

pass::Made<OverlayPass> OverlayPass::make(const pass::ContextView&, pass::Jobs&) {
  OverlayPass pass;
  pass.log_.note("make");
  return pass;
}

pass::Made<OverlayView> OverlayPass::open_view(const pass::ContextView&) {
  log_.note("open_view");
  return OverlayView{};
}

pass::Done OverlayPass::prepare(const pass::ContextView&, std::span<const pass::ViewRequest> requests,
                                    const mesh::MeshPass&) {
  log_.note("prepare", requests.size());
  return {};
}

}  // namespace vey_render::overlay
