#include "vey-render/src/smoke/trails/pass.hpp"

namespace vey_render::smoke::trails {

pass::Made<TrailsPass> TrailsPass::make(const pass::ContextView&, pass::Jobs&) {
  TrailsPass pass;
  pass.log_.note("make");
  return pass;
}

void TrailsPass::record(vk::CommandEncoder&, view::RenderTime time, renderer::ViewHandle&,
                        const vey_shader_common::View&, const std::array<std::uint32_t, 32>&, const mesh::MeshPass&) {
  log_.note("record", time.tick);
}

}  // namespace vey_render::smoke::trails
