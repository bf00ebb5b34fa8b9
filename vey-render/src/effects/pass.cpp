#include "vey-render/src/effects/pass.hpp"

#include <utility>

#include "shader-common/src/lights.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_render::effects {

renderer::Made<EffectsPass> EffectsPass::make(const gpu::ContextView&, renderer::Jobs&) {
  EffectsPass pass;
  pass.log_.note("make");
  return pass;
}

renderer::Made<EffectsView> EffectsPass::open_view(const gpu::ContextView& context) {
  log_.note("open_view");
  auto params = VEY_TRY(binding::buffer(context, kEffectParamsLabel,
                                        vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst,
                                        memory::Subsystem::Mesh, sizeof(vey_shader_common::EffectParams)));
  return EffectsView{std::move(params)};
}

renderer::Done EffectsPass::prepare(const gpu::ContextView&, std::span<const renderer::ViewRequest> requests) {
  log_.note("prepare", requests.size());
  return {};
}

void EffectsPass::record_scene(vk::CommandEncoder&, const renderer::FrameScene&) { log_.note("record_scene"); }

}  // namespace vey_render::effects
