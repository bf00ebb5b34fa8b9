#pragma once
// The missile pass: mirrors each scene's missiles, salvos and firings on the GPU and draws the
// missiles. FIXME: inert until the missiles are drawn: no jobs, no memory, nothing recorded; it
// notes its calls.
#include <optional>

#include "vey-render/src/missiles/kernel.hpp"
#include "vey-render/src/renderer/pass_common.hpp"
#include "vey-render/src/renderer/request.hpp"

namespace vey_render::missiles {

using Kernels = kernels::Kernels<Kernel>;
using ReadyKernels = Kernels::Ready;

class MissilePass {
 public:
  [[nodiscard]] static renderer::Made<MissilePass> make(const gpu::ContextView& context, renderer::Jobs& jobs);

  // All seven kernels once built; none before.
  [[nodiscard]] std::optional<ReadyKernels> kernels() const;
  // The scene's mirror work; `kernels` only when all are built, `first` the view handle of the
  // scene's first drawn view.
  [[nodiscard]] renderer::Done record(const gpu::ContextView& context, vk::CommandEncoder& encoder,
                                      const ReadyKernels* kernels, const renderer::FrameScene& scene,
                                      renderer::ViewHandle* first);

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }

 private:
  renderer::CallLog log_;
};

}  // namespace vey_render::missiles
