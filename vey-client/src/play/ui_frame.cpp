// The play root's redraw: its step, the UI frame (the toolkit's pass with the in-match UI and the
// screens or the bare entry, the cursor, the screen acts), the UI's joins, then the draw.
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/play.hpp"

#include <chrono>
#include <utility>

#include "vey-client/src/play/screen_facts.hpp"
#include "vey-client/src/play/ui/linked_orders.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_client::play");

namespace vey_client::play {

using vey_common::isolation::tree::SpawnTreeNode;
using vey_common::logging::Level;

std::expected<Drawn, InnerAppFailure> Play::frame(PlayParts& parts, const SpawnTreeNode& node,
                                                  const FrameInputs& inputs) {
  const StepContext context{parts, node, inputs.gpu, inputs.now};
  std::optional<RenderTime> time;
  {
    auto span = VEY_SPAN(Level::Trace, "step");
    auto inside = span.enter();
    time = VEY_TRY(step(context));
  }
  UiAsks asks;
  {
    auto span = VEY_SPAN(Level::Trace, "ui");
    auto inside = span.enter();
    asks = ui_frame(parts, inputs, time);
  }
  VEY_TRY(take_asks(context, std::move(asks)));
  std::optional<Drawn> drawn;
  {
    auto span = VEY_SPAN(Level::Trace, "draw");
    auto inside = span.enter();
    drawn.emplace(VEY_TRY(draw(parts, inputs, time)));
  }
  if (std::holds_alternative<vey_render::gpu::Drawn>(drawn->frame)) {
    auto span = VEY_SPAN(Level::Trace, "presented");
    auto inside = span.enter();
    presented(parts, inputs, *drawn);
  }
  return std::move(*drawn);
}

UiAsks Play::ui_frame(PlayParts& parts, const FrameInputs& inputs, std::optional<RenderTime> time) {
  // The toolkit wants a positive time step; the first frame and a clock that stood still get 1/60 s.
  float seconds = 1.0f / 60.0f;
  if (latest_frame_ && inputs.now > *latest_frame_) {
    seconds = std::chrono::duration<float>(inputs.now - *latest_frame_).count();
  }
  latest_frame_ = inputs.now;
  const float scale = inputs.pixels_per_point > 0.0f ? inputs.pixels_per_point : 1.0f;
  const ui::pass::FrameShape shape{.width = static_cast<float>(inputs.size.width) / scale,
                                   .height = static_cast<float>(inputs.size.height) / scale,
                                   .pixels_per_point = scale,
                                   .seconds = seconds};
  // The one choice of the frame's screen: whether the in-match UI runs and what the screens paint.
  const ui_step::ScreenKind kind = ui_step::screen_kind(screen_facts(state_, parts));
  picture_covered_ = !layout_ && !parts.bare_entry_on && ui_step::covers_picture(kind);
  // Once a run, the player's settings from the file join the pass's fixed values; the file's
  // missing values kept their defaults when it was read. The bindings follow the settings.
  if (!parts.screens.settings_pushed) {
    ui::settings::UiSettings live = inputs.pass.settings();
    live.take_player(parts.settings.file.player);
    inputs.pass.set_settings(std::move(live));
    parts.screens.settings_pushed = true;
  }
  UiAsks asks;
  acts_.clear();
  // The last frame's label request is drawn by now; the shown match's frame refills its room.
  if (Shown* match = shown(); match != nullptr && inputs.ui_frame.labels) {
    match->ui.reuse(std::move(*inputs.ui_frame.labels));
    inputs.ui_frame.labels.reset();
  }
  std::optional<ui::frame::UiOut> out;
  {
    auto span = VEY_SPAN(Level::Trace, "ui.pass");
    auto inside = span.enter();
    inputs.pass.run(shape, inputs.ui_frame, [&](ui::pass::UiContext& ui) {
      out = match_ui(parts, inputs, ui, kind, time, shape);
      auto menu_span = VEY_SPAN(Level::Trace, "ui.menu");
      auto menu_inside = menu_span.enter();
      if (layout_) {
        layout_();
      } else if (!parts.bare_entry_on) {
        paint_screens(parts, inputs, ui, kind);
      } else if (auto name = parts.bare_entry.show(entry_view(state_, parts))) {
        asks.bare = std::string(name->text());
      }
    });
  }
  auto out_span = VEY_SPAN(Level::Trace, "ui.out");
  auto out_inside = out_span.enter();
  const Shown* match = shown();
  ui::CursorRequest request = ui::kFreeCursor;
  if (out && match != nullptr) {
    if (out->overlays) {
      if (const picture::SceneHandle* scene = match->picture.scene()) inputs.gpu.set_overlays(*scene, *out->overlays);
    }
    request = out->cursor;
  }
  if (inputs.cursor != nullptr) {
    parts.cursor.apply(*inputs.cursor, request);
    parts.cursor.show_icon(*inputs.cursor, inputs.pass.cursor_icon());
  }
  // The cursor put back is where the toolkit's pointer is too; the in-match UI has it already.
  if (request.restore) (void)inputs.pass.take(ui::pass::PointerMoved{request.restore->x, request.restore->y}, false);
  inputs.ui_frame.labels.reset();
  if (out && match != nullptr) inputs.ui_frame.labels = std::move(out->labels);
  // Clicks change state only now, in the order they were made.
  for (screens::ScreenAct& act : acts_) {
    if (auto name = screen_act(parts, inputs, act)) asks.menu = std::move(name);
  }
  return asks;
}

std::optional<ui::frame::UiOut> Play::match_ui(PlayParts& parts, const FrameInputs& inputs,
                                               ui::pass::UiContext& context, ui_step::ScreenKind kind,
                                               std::optional<RenderTime> time, const ui::pass::FrameShape& shape) {
  Shown* match = shown();
  if (match == nullptr || !time) return std::nullopt;  // its queue waits for a frame that runs it
  if (!ui_step::match_ui_runs(kind) || !parts.assets) {
    match->ui.drop_inputs();
    return std::nullopt;
  }
  ui::PictureView view(match->picture, parts.assets->tables);
  std::optional<picture::orders::LinkedOrders<vey_transport::client::LinkSender>> orders;
  if (auto* welcomed = std::get_if<state::Welcomed>(&state_)) orders.emplace(welcomed->orders, welcomed->link);
  const std::vector<session::watch::Problem> problems = match->watch.problems();
  // The renderer's newest read-backs, a frame or more late.
  if (const picture::SceneHandle* scene = match->picture.scene()) {
    if (const vey_render::missiles::VolleyList* list = inputs.gpu.volley_list(*scene)) {
      match->volleys.assign(list->volleys.begin(), list->volleys.end());
      match->volleys_at = list->stamp;
    }
  }
  static const vey_render::labels::LabelGroups kNoGroups;
  const vey_render::labels::LabelGroups& groups =
      match->view.view ? inputs.gpu.label_groups(*match->view.view) : kNoGroups;
  const ui::FrameIn in{.now = inputs.now,
                       .settings = inputs.pass.settings(),
                       .bindings = inputs.pass.bindings(),
                       .view = view,
                       .orders = orders ? &*orders : nullptr,
                       .time = *time,
                       .size = {shape.width, shape.height},
                       .read_back_volleys = match->volleys,
                       .read_back_time = match->volleys_at,
                       .read_back_groups = &groups,
                       .problems = problems,
                       .primary_press_on_ui = inputs.pass.primary_taken(),
                       .secondary_press_on_ui = inputs.pass.secondary_taken()};
  auto span = VEY_SPAN(Level::Trace, "ui.frame");
  auto inside = span.enter();
  return match->ui.frame(context, in);
}

}  // namespace vey_client::play
