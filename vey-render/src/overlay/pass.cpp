#include "vey-render/src/overlay/pass.hpp"

namespace vey_render::overlay {

renderer::Made<OverlayPass> OverlayPass::make(const gpu::ContextView&, renderer::Jobs&) {
  OverlayPass pass;
  pass.log_.note("make");
  return pass;
}

renderer::Made<OverlayView> OverlayPass::open_view(const gpu::ContextView&) {
  log_.note("open_view");
  return OverlayView{};
}

renderer::Done OverlayPass::prepare(const gpu::ContextView&, std::span<const renderer::ViewRequest> requests,
                                    const mesh::MeshPass&) {
  log_.note("prepare", requests.size());
  return {};
}

}  // namespace vey_render::overlay
