#pragma once
// The window app's own failures from the GPU: a build that failed becomes the player's notice
// (logged once here), a failed frame becomes the failure that ends the run, and an optional
// pipeline that failed is survived.
//
//   auto tree = Gpu::build(…);
//   auto tree = VEY_TRY(vey_render::gpu_root::Gpu::build(...), build_failure);
//   auto frame = gpu.frame(…);
//   if (!frame) return std::unexpected(frame_failure(std::move(frame.error()), data_dir, fitted));
//
// Only a frame that ran out of GPU memory (`OutOfMemory`, `OverBudget`) writes anything: the
// quality preset one memory step below `fitted`, so that the successor starts lower.
#include <filesystem>
#include <string_view>

#include "vey-client/src/inner_app/inner_app.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/face/failures.hpp"
#include "vey-render/src/face/frame.hpp"
#include "vey-render/src/face/quality.hpp"

namespace vey_client::inner_app {

inline constexpr std::string_view kNoGpuDevice = "no GPU device for the window";
inline constexpr std::string_view kGpuLacks = "the GPU lacks what the game needs";
inline constexpr std::string_view kNoSurfaceFormat = "the window's surface offers no format";
inline constexpr std::string_view kFirstResourcesOutOfMemory =
    "the renderer's first resources are out of GPU memory at the lowest settings";

inline constexpr std::string_view kFeatureOff = "an optional pipeline failed, so its feature is off";
// The kind of the survived report of an optional pipeline's failure.
inline constexpr std::string_view kFeatureOffKind = "vey_render::quality::FeatureOff";

// The lost surface could not be made anew: the run's error behind the error-exit notice.
struct SurfaceNotRepaired {
  vey_render::gpu::SurfaceRepairFailed repair;
};
inline auto describe(const SurfaceNotRepaired& e) {
  return vey_common::error::describing::newtype_variant("SurfaceNotRepaired", e.repair);
}
constexpr std::string_view escalated_type_name(std::type_identity<SurfaceNotRepaired>) {
  return "vey_client::inner_app::SurfaceNotRepaired";
}

// Logs the build failure at error level (none for a failed thread start, which becomes the run's
// error) and gives its `Exit`.
[[nodiscard]] InnerAppFailure build_failure(vey_render::gpu::GpuBuildError error);

// The failure that ends the run after a failed frame.
[[nodiscard]] InnerAppFailure frame_failure(vey_render::gpu::FrameError error, const std::filesystem::path& data_dir,
                                            const vey_render::quality::Quality& fitted);

// A drawn frame that turned a feature off: warned about, and reported once per run and pipeline.
void note_feature_off(const vey_render::gpu::Frame& frame);

}  // namespace vey_client::inner_app
