#pragma once
// The smoke sprite pass: the smoke of engines and blasts, drawn at half size per view. FIXME: inert
// until the smoke is drawn: no jobs, no memory, nothing recorded; it notes its calls.
#include <span>

#include "vey-render/src/renderer/pass_common.hpp"
#include "vey-render/src/renderer/request.hpp"
#include "vey-render/src/smoke/sprites/kernel.hpp"

namespace vey_render::smoke::sprites {

// A view's smoke sprite lists.
struct SpritesView {};

class SpritesPass {
 public:
  [[nodiscard]] static renderer::Made<SpritesPass> make(const gpu::ContextView& context, renderer::Jobs& jobs);
  [[nodiscard]] renderer::Made<SpritesView> open_view(const gpu::ContextView& context);
  // Grows the per-frame lists over the frame's requests; it never fails.
  void prepare(const gpu::ContextView& context, std::span<const renderer::ViewRequest> requests);

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }

 private:
  renderer::CallLog log_;
};

}  // namespace vey_render::smoke::sprites
