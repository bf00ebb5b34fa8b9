#include "vey-render/src/post/pass.hpp"

namespace vey_render::post {

renderer::Made<PostPass> PostPass::make(const gpu::ContextView&, const renderer::Targets& targets, renderer::Jobs&) {
  PostPass pass;
  pass.log_.note("make");
  pass.bound_size_ = targets.size();
  return pass;
}

renderer::Done PostPass::bind(const gpu::ContextView&, const renderer::Targets& targets) {
  log_.note("bind", targets.size().width);
  bound_size_ = targets.size();
  return {};
}

renderer::Made<PostView> PostPass::open_view(const gpu::ContextView&) {
  log_.note("open_view");
  return PostView{};
}

}  // namespace vey_render::post
