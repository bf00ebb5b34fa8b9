/*
 * Sorts GPU errors by how the run must react to them. Build and frame errors are visited by
 * alternative and moved into an InnerAppFailure, which ends the run; a feature that went off
 * during a drawn frame is only logged and reported, and the run goes on. The error values are
 * consumed on the way, so whatever is logged or tested has to be read before the move.
 */
#include "vey-client/src/inner_app/failures.hpp"

#include "vey-client/src/notice/player_notice.hpp"
#include "vey-client/src/preset/preset.hpp"
#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/panic_hook/reports.hpp"

namespace vey_client::inner_app {

VEY_LOG_TARGET("vey_client::inner_app");

namespace {

namespace gpu = vey_render::gpu;
namespace player_notice = notice::player_notice;
using vey_common::error::escalate;
using vey_common::error::json;

// The empty second field means that the exit carries a notice but no underlying error.
InnerAppFailure refusal(notice::PlayerNotice notice) {
  return failure::Exit{decide::ErrorExit{std::move(notice), std::nullopt}};
}

}  // namespace

InnerAppFailure build_failure(gpu::GpuBuildError error) {
  return std::visit(
      [](auto&& e) -> InnerAppFailure {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, gpu::build_error::NoDevice>) {
          // The log line reads `e.adapter` before the return moves it out; the other branches keep
          // the same order.
          VEY_ERROR(kNoGpuDevice, "adapter"_f = json(e.adapter), "error"_f = e.error);
          return refusal(player_notice::NoGraphics{std::move(e.adapter)});
        } else if constexpr (std::is_same_v<E, gpu::build_error::Unsupported>) {
          VEY_ERROR(kGpuLacks, "adapter"_f = json(e.adapter), "missing"_f = json(e.missing));
          return refusal(player_notice::Unsupported{std::move(e.adapter), std::move(e.missing)});
        } else if constexpr (std::is_same_v<E, gpu::build_error::NoSurfaceFormat>) {
          // The player gets the same notice as for a missing device, so only the log tells the two
          // cases apart.
          VEY_ERROR(kNoSurfaceFormat, "adapter"_f = json(e.adapter));
          return refusal(player_notice::NoGraphics{std::move(e.adapter)});
        } else if constexpr (std::is_same_v<E, gpu::build_error::OutOfMemory>) {
          VEY_ERROR(kFirstResourcesOutOfMemory, "adapter"_f = json(e.adapter), "failure"_f = json(e.failure));
          return refusal(player_notice::OutOfMemory{std::move(e.adapter)});
        } else {
          // A thread that failed to start has no notice of its own: the error is escalated and
          // travels inside the exit instead of being logged here.
          return failure::Exit{decide::ErrorExit::unexpected(escalate(std::move(e.error)))};
        }
      },
      std::move(error));
}

InnerAppFailure frame_failure(gpu::FrameError error, const std::filesystem::path& data_dir,
                              const vey_render::quality::Quality& fitted) {
  return std::visit(
      [&](auto&& e) -> InnerAppFailure {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, gpu::frame_error::Panicked>) {
          return failure::Panicked{std::move(e.panic)};
        } else if constexpr (std::is_same_v<E, gpu::frame_error::Pipeline>) {
          return failure::Exit{decide::ErrorExit::unexpected(escalate(std::move(e.failed)))};
        } else if constexpr (std::is_same_v<E, gpu::frame_error::Gpu>) {
          // Tested before `e.failure` is moved into the result. Both alternatives count as running
          // out of memory; other GPU failures leave the saved preset alone.
          const bool out_of_memory = std::holds_alternative<gpu::OutOfMemory>(e.failure) ||
                                     std::holds_alternative<gpu::OverBudget>(e.failure);
          if (out_of_memory) preset::QualityPreset::save_below(data_dir, fitted);
          return failure::Gpu{std::move(e.failure)};
        } else {
          return failure::Exit{decide::ErrorExit::unexpected(escalate(SurfaceNotRepaired{std::move(e.repair)}))};
        }
      },
      std::move(error));
}

void note_feature_off(const gpu::Frame& frame) {
  const auto* drawn = std::get_if<gpu::Drawn>(&frame);
  // A skipped frame and a drawn frame with every feature intact both end here.
  if (drawn == nullptr || !drawn->feature_off) return;
  VEY_WARN(kFeatureOff, "label"_f = drawn->feature_off->label, "error"_f = drawn->feature_off->error);
  vey_common::panic_hook::report_survived_value(kFeatureOffKind, json(*drawn->feature_off));
}

}  // namespace vey_client::inner_app
