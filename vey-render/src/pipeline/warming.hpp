#pragma once
// Drawing every built pipeline once on the frame's device before a match needs it, once its code
// was compiled ahead (ahead.hpp), so that the draw loads the code from the driver's shader cache.
// lavapipe compiles a pipeline's code when a submission first runs it, on the device's one queue
// thread; every call of the main thread that needs that queue waits behind it.
//
// Where the compiling goes, and why: the expensive part, the compile itself, runs on helper devices
// of their own (`Ahead`), one per core the build workers leave, side by side; none of it runs on
// the frame's device or the main thread. What is left for the frame's device is loading each
// pipeline's compiled code once, which this warm-up does one pipeline at a time between frames,
// so that a match's first frame loads nothing and no frame waits behind more than one load. The
// renderer's passes see a pipeline only once the helpers passed it (the build workers hold it
// back till then), since a draw of it before would compile it on the frame's queue, which every
// present waits for (measured: a 29 s gap at a cold start's match, 3 s with the hold).
//
//   Warming warming = Warming::of(jobs, ahead.progress());   // before the pool takes the jobs
//   … every frame once one was presented, after its present (or as a kept frame ends) …
//   warming.step(device, queue, pool_done);
//   if (warming.done()) …                   // every built pipeline was drawn
//
// A step records the first pipeline not drawn yet whose slot holds one and whose code the helpers
// are done with (`vk::WarmUp`: one tiny draw or dispatch labelled with its job's label) into a
// submission of its own, then waits for that submission to end before the next: a map of a small
// buffer completes in a later poll once it has. Pipelines are drawn as the build workers and the
// helpers finish them; once the pool is done, a slot still empty (an optional pipeline that failed)
// is passed over. Once the last submission ended, steps record nothing. The caller steps after a
// frame's present, from the first on, so that no present (the window's first too) waits for one.
//
// What this does not give: a present that waits behind a load (or behind a compile the helpers did
// not do) still holds the main thread for as long; ahead.hpp's FIXME has the stacks of those waits.
// A stop does not wait for one (the supervisor's stop deadline ends the run from its own thread),
// and the swapchain's views, which waited on the same queue lock, are made once per image.
// FIXME: one pipeline a frame is slow where frames are: with Mesa's cache warm, graphics were
// ready 19.8 s after the start (load 42; the goal is 2 s), and the end-to-end runs wait 60-100 s
// in a 1600 x 1000 lobby whose frames keep lavapipe busy (83 % of that wait in its threads running
// shader code, under 1 % in LLVM). Several loads a submission while they end within a frame, or
// lobby frames that keep their picture, are the leads; neither is measured.
//
// Threads: main thread only, like all recording on the frame's device.
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/warm_up.hpp"
#include "vey-render/src/pipeline/ahead.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"

namespace vey_render::pipeline {

inline constexpr std::string_view kWarmEncoderLabel = "warm-up";

class Warming {
 public:
  // The slots and labels of `jobs`, in their order; job i is drawn once `ahead` passed it.
  [[nodiscard]] static Warming of(const std::vector<PipelineJob>& jobs, std::shared_ptr<const AheadProgress> ahead);

  // Records and submits the next built pipeline's warm-up unless the previous one still runs.
  // `pool_done`: no slot fills any more.
  void step(const vk::Device& device, const vk::Queue& queue, bool pool_done);
  // Every built pipeline was drawn, the last submission ended and the pool is done.
  [[nodiscard]] bool done() const;

 private:
  struct Entry {
    std::variant<RenderSlot, ComputeSlot> slot;
    std::string_view label;
    std::size_t index = 0;  // in the jobs' order
  };
  [[nodiscard]] bool in_flight() const;

  std::vector<Entry> entries_;  // not drawn yet, in the jobs' order
  std::shared_ptr<const AheadProgress> ahead_;
  std::optional<vk::WarmUp> warm_;  // made at the first step
  vk::Buffer signal_;               // mapped after each submission: its completion says it ended
  std::shared_ptr<bool> ended_;     // set by the map's callback; none while nothing was submitted
};

}  // namespace vey_render::pipeline
