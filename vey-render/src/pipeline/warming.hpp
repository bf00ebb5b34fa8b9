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
// A step records the first pipelines not drawn yet whose slots hold one (`vk::WarmUp`: one tiny
// draw or dispatch each, in a pass labelled with its job's label) into a submission of their own,
// then waits for that submission to end before the next: a map of a small buffer completes in a
// later poll once it has. A batch starts at one pipeline and doubles (up to `kMaxWarmBatch`) each
// time the last submission had ended by the next step; one still running at a step puts it back to
// one. So a driver that is compiling holds a frame's present back by at most one pipeline's
// compile, while code the driver finds in its cache (an earlier start's) is loaded in a few frames
// instead of one frame per pipeline.
// FIXME: on a cold driver cache lavapipe compiles every pipeline at its first run, one after another
// on its queue's one thread: about a minute before the first match frame (four overlay and smoke
// kernels are a third of it). Compiling ahead on the build workers' own devices halves it but is not
// in yet.
// Pipelines are drawn as the build workers finish them; once the pool is done, a slot still empty
// (an optional pipeline that failed) is passed over. Once the last submission ended, steps record
// nothing.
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
// The most pipelines one warm-up submission draws.
inline constexpr std::size_t kMaxWarmBatch = 64;

class Warming {
 public:
  // The slots and labels of `jobs`, in their order.
  [[nodiscard]] static Warming of(const std::vector<PipelineJob>& jobs);

  // Records and submits the next built pipelines' warm-ups unless the previous ones still run.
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
  std::size_t batch_ = 1;           // pipelines the next submission draws at most
  bool outlasted_ = false;          // the submission in flight was still running at a step
};

}  // namespace vey_render::pipeline
