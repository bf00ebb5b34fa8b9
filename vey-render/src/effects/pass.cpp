#include "vey-render/src/effects/pass.hpp"

#include <utility>

#include "shader-common/src/lights.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_render::effects {

pass::Made<EffectsPass> EffectsPass::make(const pass::ContextView&, pass::Jobs&) {
  EffectsPass pass;
  pass.log_.note("make");
  return pass;
}

pass::Made<EffectsView> EffectsPass::open_view(const pass::ContextView& context) {
  log_.note("open_view");
  auto params = VEY_TRY(binding::buffer(context, kEffectParamsLabel,
                                        vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst,
                                        memory::Subsystem::Mesh, sizeof(vey_shader_common::EffectParams)));
  return EffectsView{std::move(params)};
}

pass::Done EffectsPass::prepare(const pass::ContextView&, std::span<const pass::ViewRequest> requests) {
  log_.note("prepare", requests.size());
  return {};
}

void EffectsPass::record_scene(vk::CommandEncoder&, const pass::FrameScene&) { log_.note("record_scene"); }

}  // namespace vey_render::effects
