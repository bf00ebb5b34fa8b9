#pragma once
// Drawing every built pipeline once off-screen before a match needs it. lavapipe compiles a
// pipeline's code when a submission first runs it, so without this the first match frame would
// stall in its present for as long as every pipeline takes to compile (seconds on a cold driver
// cache), with the window frozen and the run deaf to a stop.
//
//   Warming warming = Warming::of(jobs);   // the jobs' slots and labels, before the pool takes them
//   … every frame, once the pool is done (after the frame's poll) …
//   warming.step(device, queue);
//
// A step records the next pipeline whose slot holds one (`vk::WarmUp`: one tiny draw or dispatch
// labelled with its job's label) into a submission of its own, then waits for that submission to
// end before the next: a map of a small buffer completes in a later poll once it has. So at most
// one pipeline's compile ever stands between a frame and its present, and the window keeps moving
// while the cost is paid. A slot left empty (an optional pipeline that failed) is passed over.
// Once the last submission ended, steps record nothing.
//
// Threads: main thread only, like all recording.
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/warm_up.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"

namespace vey_render::pipeline {

inline constexpr std::string_view kWarmEncoderLabel = "warm-up";

class Warming {
 public:
  // The slots and labels of `jobs`, in their order.
  [[nodiscard]] static Warming of(const std::vector<PipelineJob>& jobs);

  // Records and submits the next pipeline's warm-up unless the previous one still runs.
  void step(const vk::Device& device, const vk::Queue& queue);
  // Every pipeline was drawn and the last submission ended.
  [[nodiscard]] bool done() const;

 private:
  struct Entry {
    std::variant<RenderSlot, ComputeSlot> slot;
    std::string_view label;
  };
  [[nodiscard]] bool in_flight() const;

  std::vector<Entry> entries_;
  std::size_t next_ = 0;
  std::optional<vk::WarmUp> warm_;  // made at the first step
  vk::Buffer signal_;               // mapped after each submission: its completion says it ended
  std::shared_ptr<bool> ended_;     // set by the map's callback; none while nothing was submitted
};

}  // namespace vey_render::pipeline
