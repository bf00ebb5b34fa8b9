#include "vey-render/src/missiles/pass.hpp"

namespace vey_render::missiles {

renderer::Made<MissilePass> MissilePass::make(const gpu::ContextView&, renderer::Jobs&) {
  MissilePass pass;
  pass.log_.note("make");
  return pass;
}

std::optional<ReadyKernels> MissilePass::kernels() const { return std::nullopt; }

renderer::Done MissilePass::record(const gpu::ContextView&, vk::CommandEncoder&, const ReadyKernels* kernels,
                                   const renderer::FrameScene&, renderer::ViewHandle* first) {
  log_.note("record", (kernels ? 1u : 0u) | (first ? 2u : 0u));
  return {};
}

}  // namespace vey_render::missiles
