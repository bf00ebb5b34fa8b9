#include "vey-client/src/inner_app/stand_in_play.hpp"

#include "vey-client/src/inner_app/failures.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_client::inner_app {

VEY_LOG_TARGET("vey_client::play");

using vey_common::logging::Level;

std::expected<void, InnerAppFailure> StandInPlay::step(const vey_common::isolation::tree::SpawnTreeNode&, Instant) {
  auto span = VEY_SPAN(Level::Trace, "step");
  auto inside = span.enter();
  return {};
}

std::expected<vey_render::gpu::Frame, InnerAppFailure> StandInPlay::frame(
    const FrameParts& parts, const vey_common::isolation::tree::SpawnTreeNode& node, Instant wake) {
  VEY_TRY(step(node, wake));
  {
    auto span = VEY_SPAN(Level::Trace, "ui");
    auto inside = span.enter();
    const auto& config = parts.gpu.context().config;
    const auto scale = static_cast<float>(parts.window.scale_factor());
    // The toolkit wants a positive time step; the first frame and a clock that stood still get 1/60 s.
    float seconds = 1.0f / 60.0f;
    if (latest_frame_ && wake > *latest_frame_) seconds = std::chrono::duration<float>(wake - *latest_frame_).count();
    // Stored even when the clock went back, so the next step is measured from this wake.
    latest_frame_ = wake;
    // Pixels over scale give points: 1600 pixels at scale 2 are 800 points.
    parts.ui.begin({.width = static_cast<float>(config.width) / scale,
                    .height = static_cast<float>(config.height) / scale,
                    .pixels_per_point = scale,
                    .seconds = seconds});
    if (layout_) layout_();
    parts.ui.end(parts.ui_frame);
  }
  // The UI span ended with the block above, so the two spans don't nest.
  auto span = VEY_SPAN(Level::Trace, "draw");
  auto inside = span.enter();
  auto drawn = parts.gpu.frame(parts.window.raw(), {{}, &parts.ui_frame});
  if (!drawn) {
    return std::unexpected(
        frame_failure(std::move(drawn.error()), parts.data_dir, parts.gpu.context().settings.quality));
  }
  return std::move(*drawn);
}

}  // namespace vey_client::inner_app
