#pragma once
// The trails pass: the ribbons behind ships and missiles, sampled once a frame per scene with a
// drawn view. FIXME: inert until the trails are drawn: no jobs, no memory, nothing recorded; it
// notes its calls.
#include <array>
#include <cstdint>

#include "shader-common/src/view.hpp"
#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pass/request.hpp"
#include "vey-render/src/smoke/trails/kernel.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::smoke::trails {

class TrailsPass {
 public:
  [[nodiscard]] static pass::Made<TrailsPass> make(const pass::ContextView& context, pass::Jobs& jobs);

  void record(vk::CommandEncoder& encoder, view::RenderTime time, renderer::ViewHandle& view,
              const vey_shader_common::View& uniform, const std::array<std::uint32_t, 32>& trail,
              const mesh::MeshPass& mesh);

  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  pass::CallLog log_;
};

}  // namespace vey_render::smoke::trails
