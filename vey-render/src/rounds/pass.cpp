#include "vey-render/src/rounds/pass.hpp"

namespace vey_render::rounds {

pass::Made<RoundsPass> RoundsPass::make(const pass::ContextView&, pass::Jobs&) {
  RoundsPass pass;
  pass.log_.note("make");
  return pass;
}

}  // namespace vey_render::rounds
