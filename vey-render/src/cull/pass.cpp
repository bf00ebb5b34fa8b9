#include "vey-render/src/cull/pass.hpp"

namespace vey_render::cull {

renderer::Made<CullPass> CullPass::make(const gpu::ContextView&, renderer::Jobs&) {
  CullPass pass;
  pass.log_.note("make");
  return pass;
}

std::optional<ReadyKernels> CullPass::kernels() const { return std::nullopt; }

std::optional<readback::Demand> CullPass::drain_demand() {
  log_.note("drain_demand");
  return std::nullopt;
}

renderer::Done CullPass::prepare(const gpu::ContextView&, const CullNeed& need) {
  log_.note("prepare", need.instances);
  return {};
}

renderer::Done CullPass::upload(const gpu::ContextView&, gpu::vk::CommandEncoder&, scene::SceneHandle&,
                                scene::PendingRows& rows, const ReadyKernels&) {
  log_.note("upload ships", rows.ships.size());
  log_.note("upload placed", rows.placed.size());
  rows = {};
  return {};
}

}  // namespace vey_render::cull
