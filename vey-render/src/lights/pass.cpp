#include "vey-render/src/lights/pass.hpp"

namespace vey_render::lights {

renderer::Made<LightsPass> LightsPass::make(const gpu::ContextView&, renderer::Jobs&) {
  LightsPass pass;
  pass.log_.note("make");
  return pass;
}

renderer::Made<LightsView> LightsPass::open_view(const gpu::ContextView&, const ViewBuffers&) {
  log_.note("open_view");
  return LightsView{};
}

}  // namespace vey_render::lights
