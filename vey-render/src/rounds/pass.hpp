#pragma once
// The rounds pass: the point-defence rounds, drawn inside the scene render pass. FIXME: inert
// until the rounds are drawn: no jobs, no memory, nothing recorded; it notes its calls.
#include "vey-render/src/pass/pass_common.hpp"

namespace vey_render::rounds {

class RoundsPass {
 public:
  [[nodiscard]] static pass::Made<RoundsPass> make(const pass::ContextView& context, pass::Jobs& jobs);

  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  pass::CallLog log_;
};

}  // namespace vey_render::rounds
