// The play root's draw: the shown match's view at the quality in force (none under a screen that
// covers it), and after a drawn frame
// the governor's turn, the graphics' readiness for the lobby and the camera view for the spoke.
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/play.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <utility>

#include "vey-client/src/inner_app/failures.hpp"
#include "vey-client/src/play/camera_view.hpp"
#include "vey-client/src/play/graphics/level.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-render/src/face/quality.hpp"

VEY_LOG_TARGET("vey_client::play");

namespace vey_client::play {

namespace {

// The clip block of the default look, as the near objects' reach reads it.
const std::array<float, 6>& default_clip() {
  static const std::array<float, 6> clip = [] {
    const auto words = vey_render::quality::Tuning::defaults().clip;
    std::array<float, 6> floats{};
    std::ranges::transform(words, floats.begin(), [](std::uint32_t w) { return std::bit_cast<float>(w); });
    return floats;
  }();
  return clip;
}

vey_render::quality::Quality smaller(const vey_render::quality::Quality& a, const vey_render::quality::Quality& b) {
  vey_render::quality::Quality q = a;
  for (const auto knob : vey_render::quality::kAllKnobs) q[knob] = std::min(a[knob], b[knob]);
  return q;
}

}  // namespace

std::expected<Drawn, InnerAppFailure> Play::draw(PlayParts& parts, const FrameInputs& inputs,
                                                 std::optional<RenderTime> time) {
  const vey_render::quality::Quality chosen =
      parts.verdict ? parts.verdict->quality : graphics::quality(parts.settings.file.graphics);
  std::optional<MatchViewRequest> request;
  Shown* match = shown();
  if (match != nullptr && time && !picture_covered_) {
    const vey_render::view::CameraPose pose = match->ui.camera.rig.pose();
    static const picture::AssetTables kNoTables;
    const picture::AssetTables& tables = parts.assets ? parts.assets->tables : kNoTables;
    request = MatchViewRequest{.scene = match->picture.scene(),
                               .view = match->view.view.get(),
                               .quality = smaller(inputs.gpu.quality(), chosen),
                               .size = inputs.size,
                               .pose = pose,
                               .near = match->picture.near_objects(tables, pose, *time, default_clip()),
                               .time = *time};
  }
  const std::span<const MatchViewRequest> views = request ? std::span(&*request, 1) : std::span<const MatchViewRequest>();
  auto frame = VEY_TRY(inputs.gpu.frame(views, inputs.ui_frame), [&](auto&& error) {
    return inner_app::frame_failure(std::move(error), parts.data_folder, inputs.gpu.quality());
  });
  std::optional<vey_render::view::CameraPose> pose;
  if (request && std::holds_alternative<vey_render::gpu::Drawn>(frame)) {
    pose = request->pose;
    match->view.pose = request->pose;
  }
  return Drawn{std::move(frame), pose};
}

void Play::presented(PlayParts& parts, const FrameInputs& inputs, const Drawn& drawn) {
  const auto decode = std::exchange(parts.decode_time, {});
  parts.verdict.reset();
  if (const auto* report = std::get_if<vey_render::gpu::Drawn>(&drawn.frame)) {
    // Built off, and nothing turns it on: views are drawn at the graphics setting's quality.
    if (parts.governor.is_on()) {
      parts.verdict = parts.governor.given(*report, std::chrono::duration_cast<governor::Duration>(decode), inputs.now);
    }
    // Built is not ready while a pipeline still waits for its first draw: on a driver that
    // compiles at first use, the match's first frames would pay that compile.
    const std::uint8_t ready = inputs.gpu.warmed() ? report->residency : vey_render::gpu::kResidencyBuilding;
    if (parts.screens.graphics_ready <= 0 && ready > 0) VEY_INFO(kGraphicsReady);
    parts.screens.graphics_ready = static_cast<std::int8_t>(ready);
  }
  vey_transport::client::LinkSender* link = nullptr;
  if (auto* linked = std::get_if<state::Linked>(&state_)) link = &linked->link;
  if (auto* welcomed = std::get_if<state::Welcomed>(&state_)) link = &welcomed->link;
  if (link == nullptr) return;
  vey_protocol::session::ClientView view;
  if (parts.verdict) view.requested_bps = parts.verdict->request;
  if (drawn.pose) view.camera = camera_of(*drawn.pose, inputs.size.height);
  link->set_view(view);
}

}  // namespace vey_client::play
