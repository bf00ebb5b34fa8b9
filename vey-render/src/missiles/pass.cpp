#include "vey-render/src/missiles/pass.hpp"

namespace vey_render::missiles {

pass::Made<MissilePass> MissilePass::make(const pass::ContextView&, pass::Jobs&) {
  MissilePass pass;
  pass.log_.note("make");
  return pass;
}

std::optional<ReadyKernels> MissilePass::kernels() const { return std::nullopt; }

pass::Done MissilePass::record(const pass::ContextView&, vk::CommandEncoder&, const ReadyKernels* kernels,
                                   const pass::FrameScene&, renderer::ViewHandle* first) {
  log_.note("record", (kernels ? 1u : 0u) | (first ? 2u : 0u));
  return {};
}

}  // namespace vey_render::missiles
