#pragma once
// Drawing every built pipeline once off-screen before a match needs it. lavapipe compiles a
// pipeline's code when a submission first runs it, so without this the first match frame would
// stall in its present for as long as every pipeline takes to compile (seconds on a cold driver
// cache), with the window frozen and the run deaf to a stop.
//
//   Warming warming = Warming::of(jobs);   // the jobs' slots and labels, before the pool takes them
//   … every frame, after the frame's poll …
//   warming.step(device, queue, pool_done);
//   if (warming.done()) …                   // every built pipeline was drawn
//
// A step records the first pipeline not drawn yet whose slot holds one (`vk::WarmUp`: one tiny draw
// or dispatch labelled with its job's label) into a submission of its own, then waits for that
// submission to end before the next: a map of a small buffer completes in a later poll once it
// has. So at most one pipeline's compile ever stands between a frame and its present, and the
// window keeps moving while the cost is paid. Pipelines are drawn as the build workers finish
// them; once the pool is done, a slot still empty (an optional pipeline that failed) is passed
// over. Once the last submission ended, steps record nothing.
//
// FIXME: on a cold driver cache lavapipe compiles every pipeline at its first run, one after another
// on its queue's one thread: about a minute before the first match frame (four overlay and smoke
// kernels are a third of it), also for pipelines a match only draws later. Several pipelines per
// submission while the last one ended quickly would also stop a warm cache's warm-up from taking
// one frame per pipeline (tried: it crashed in `WarmUp::groups_for`, cause not found).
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

  // Records and submits the next built pipeline's warm-up unless the previous one still runs.
  // `pool_done`: no slot fills any more.
  void step(const vk::Device& device, const vk::Queue& queue, bool pool_done);
  // Every built pipeline was drawn, the last submission ended and the pool is done.
  [[nodiscard]] bool done() const;

 private:
  struct Entry {
    std::variant<RenderSlot, ComputeSlot> slot;
    std::string_view label;
  };
  [[nodiscard]] bool in_flight() const;

  std::vector<Entry> entries_;  // not drawn yet, in the jobs' order
  std::optional<vk::WarmUp> warm_;  // made at the first step
  vk::Buffer signal_;               // mapped after each submission: its completion says it ended
  std::shared_ptr<bool> ended_;     // set by the map's callback; none while nothing was submitted
};

}  // namespace vey_render::pipeline
