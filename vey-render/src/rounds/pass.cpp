#include "vey-render/src/rounds/pass.hpp"

namespace vey_render::rounds {

renderer::Made<RoundsPass> RoundsPass::make(const gpu::ContextView&, renderer::Jobs&) {
  RoundsPass pass;
  pass.log_.note("make");
  return pass;
}

}  // namespace vey_render::rounds
