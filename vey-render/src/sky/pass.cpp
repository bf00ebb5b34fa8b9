#include "vey-render/src/sky/pass.hpp"

namespace vey_render::sky {

renderer::Made<SkyPass> SkyPass::make(const gpu::ContextView&, const renderer::Target&, renderer::Size image,
                                      renderer::Jobs&) {
  SkyPass pass;
  pass.log_.note("make", std::uint64_t{image.width} * image.height);
  return pass;
}

void SkyPass::rebind_depth(const gpu::ContextView&, const renderer::Target& depth) {
  log_.note("rebind_depth", depth.size.width);
}

renderer::Made<SkyView> SkyPass::open_view(const gpu::ContextView&) {
  log_.note("open_view");
  return SkyView{};
}

}  // namespace vey_render::sky
