#pragma once
// The missile pass: mirrors each scene's missiles, salvos and firings on the GPU and draws the
// missiles. FIXME: inert until the missiles are drawn: no jobs, no memory, nothing recorded; it
// notes its calls.
#include <optional>

#include "vey-render/src/missiles/kernel.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pass/request.hpp"

namespace vey_render::missiles {

using Kernels = kernels::Kernels<Kernel>;
using ReadyKernels = Kernels::Ready;

class MissilePass {
 public:
  [[nodiscard]] static pass::Made<MissilePass> make(const pass::ContextView& context, pass::Jobs& jobs);

  // All seven kernels once built; none before.
  [[nodiscard]] std::optional<ReadyKernels> kernels() const;
  // The scene's mirror work; `kernels` only when all are built, `first` the view handle of the
  // scene's first drawn view.
  [[nodiscard]] pass::Done record(const pass::ContextView& context, vk::CommandEncoder& encoder,
                                      const ReadyKernels* kernels, const pass::FrameScene& scene,
                                      renderer::ViewHandle* first);

  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  pass::CallLog log_;
};

}  // namespace vey_render::missiles
