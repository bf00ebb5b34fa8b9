#include "vey-render/src/smoke/sprites/pass.hpp"

namespace vey_render::smoke::sprites {

renderer::Made<SpritesPass> SpritesPass::make(const gpu::ContextView&, renderer::Jobs&) {
  SpritesPass pass;
  pass.log_.note("make");
  return pass;
}

renderer::Made<SpritesView> SpritesPass::open_view(const gpu::ContextView&) {
  log_.note("open_view");
  return SpritesView{};
}

void SpritesPass::prepare(const gpu::ContextView&, std::span<const renderer::ViewRequest> requests) {
  log_.note("prepare", requests.size());
}

}  // namespace vey_render::smoke::sprites
