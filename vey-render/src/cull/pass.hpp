#pragma once
// The cull pass: uploads the scenes' changed rows, culls and places every instance of a view on
// the GPU and reads the residency demand back. FIXME: inert until culling is built: no jobs, no
// memory, nothing recorded; it notes its calls (an upload notes the ship rows, then the placed
// rows, it was handed).
#include <optional>

#include "vey-render/src/cull/kernel.hpp"
#include "vey-render/src/cull/need.hpp"
#include "vey-render/src/readback/demand.hpp"
#include "vey-render/src/renderer/pass_common.hpp"
#include "vey-render/src/scene/handle.hpp"

namespace vey_render::cull {

using Kernels = kernels::Kernels<Kernel>;
// All eleven kernels, built.
using ReadyKernels = Kernels::Ready;

class CullPass {
 public:
  [[nodiscard]] static renderer::Made<CullPass> make(const gpu::ContextView& context, renderer::Jobs& jobs);

  // The kernel set once all of it is built; none before.
  [[nodiscard]] std::optional<ReadyKernels> kernels() const;
  // The residency demand read back since the last call, merged; none when nothing arrived.
  [[nodiscard]] std::optional<readback::Demand> drain_demand();
  // Grows the tables and the read-back ring for the frame's need.
  [[nodiscard]] renderer::Done prepare(const gpu::ContextView& context, const CullNeed& need);
  // Uploads one scene's changed rows with the built kernels, taking out of `rows` what it
  // uploaded; on a refusal the rest stays in `rows`.
  [[nodiscard]] renderer::Done upload(const gpu::ContextView& context, gpu::vk::CommandEncoder& encoder,
                                      scene::SceneHandle& scene, scene::PendingRows& rows, const ReadyKernels& kernels);

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }

 private:
  renderer::CallLog log_;
};

}  // namespace vey_render::cull
