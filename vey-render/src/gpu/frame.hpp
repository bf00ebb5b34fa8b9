#pragma once
// What the client hands `Gpu::frame` for one redraw, and what it gets back.
//
//   auto frame = gpu.frame(window, {requests, &ui_frame});
//   if (!frame) end_run(frame.error());                       // every FrameError ends the run
//   else if (auto* drawn = std::get_if<Drawn>(&*frame)) governor.note(drawn->cpu, drawn->stage_times);
//   else if (std::get<Skipped>(*frame).retry) ask_redraw();
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-render/src/gpu/acquire.hpp"
#include "vey-render/src/gpu/failure.hpp"
#include "vey-render/src/gpu/ui_steps.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/quality/settings.hpp"
#include "vey-render/src/quality/stage.hpp"
#include "vey-render/src/pass/request.hpp"

namespace vey_render::gpu {

struct FrameRequest {
  std::span<const pass::ViewRequest> views;   // empty while the client has no match picture
  const ::vey_render::ui::UiFrame* ui = nullptr;  // the UI toolkit's output of this frame
};

// The memory figures of a drawn frame: the operating system's pair when it gives one, else the
// memory line's count of all six accounts in both places.
struct FrameMemory {
  enum class Source : std::uint8_t { System, Counted };
  Source source = Source::Counted;
  std::uint64_t working_set = 0;  // recommended working-set size, or the count
  std::uint64_t allocated = 0;    // current allocated size, or the count
  friend bool operator==(const FrameMemory&, const FrameMemory&) = default;
};

// Residency: 0 while pipelines are still building; then 2 when every installed kind is settled
// (reported by a demand read-back, nothing pending, no change under way), else 1.
inline constexpr std::uint8_t kResidencyBuilding = 0;
inline constexpr std::uint8_t kResidencyMoving = 1;
inline constexpr std::uint8_t kResidencySettled = 2;

struct Drawn {
  FrameMemory memory;
  std::vector<quality::StageTimes> stage_times;  // per arrived frame, summed over the views
  // From the start of the prepare stage to the end of the failure check, plus from the start of
  // recording to the end of submission: acquiring and presenting are not counted.
  std::chrono::nanoseconds cpu{};
  std::optional<quality::FeatureOff> feature_off;  // the next pipeline that failed, one per frame
  std::uint32_t pixels = 0;                        // surface width × height, saturating
  std::uint64_t reserved_a = 0;
  std::uint32_t reserved_b = 0;
  std::uint64_t reserved_c = 0;
  bool demand_unmet = false;
  std::uint8_t residency = kResidencyBuilding;
  // The picture was the one the window shows already: nothing was drawn, and the window keeps its
  // image, presented again from its kept copy once the last present is a while old
  // (gpu/kept_image.hpp) or else not at all.
  bool kept = false;
};

using Frame = std::variant<Drawn, Skipped>;

namespace frame_error {
// A pipeline build thread panicked.
struct Panicked {
  vey_common::isolation::Panicked panic;
};
// A required pipeline failed to build.
struct Pipeline {
  pipeline::PipelineFailed failed;
  friend bool operator==(const Pipeline&, const Pipeline&) = default;
};
// The failure slot holds a failure after the prepare stage (a copy of it: every later frame fails
// the same way).
struct Gpu {
  GpuFailure failure;
  friend bool operator==(const Gpu&, const Gpu&) = default;
};
// A lost surface could not be made anew.
struct Surface {
  SurfaceRepairFailed repair;
  friend bool operator==(const Surface&, const Surface&) = default;
};
inline auto describe(const Panicked& e) { return vey_common::error::describing::newtype_variant("Panicked", e.panic); }
inline auto describe(const Pipeline& e) { return vey_common::error::describing::newtype_variant("Pipeline", e.failed); }
inline auto describe(const Gpu& e) { return vey_common::error::describing::newtype_variant("Gpu", e.failure); }
inline auto describe(const Surface& e) { return vey_common::error::describing::newtype_variant("Surface", e.repair); }
}  // namespace frame_error

using FrameError = std::variant<frame_error::Panicked, frame_error::Pipeline, frame_error::Gpu, frame_error::Surface>;

}  // namespace vey_render::gpu
