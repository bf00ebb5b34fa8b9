#include "vey-render/src/post/pass.hpp"

namespace vey_render::post {

float PostView::frame_time_at(Clock::time_point now) {
  const std::optional<Clock::time_point> previous = last_record;
  last_record = now;
  if (!previous) return 0.0f;
  return std::chrono::duration<float>(now - *previous).count();
}

renderer::Made<PostPass> PostPass::make(const gpu::ContextView&, const renderer::Targets& targets, renderer::Jobs&) {
  PostPass pass;
  pass.log_.note("make");
  pass.bound_size_ = targets.size();
  pass.level_ = targets.level;
  pass.chain_ = Chain::plan(targets.size());
  return pass;
}

renderer::Done PostPass::bind(const gpu::ContextView&, const renderer::Targets& targets) {
  log_.note("bind", targets.size().width);
  chain_ = Chain::plan(targets.size());
  bound_size_ = targets.size();
  level_ = targets.level;
  return {};
}

renderer::Made<PostView> PostPass::open_view(const gpu::ContextView&) {
  log_.note("open_view");
  return PostView{};
}

// FIXME: true once the six pipeline jobs are queued and built.
bool PostPass::ready() const { return false; }

void PostPass::record_at(PostView&, PostView::Clock::time_point) {
  if (!ready()) return;
}

}  // namespace vey_render::post
