#pragma once
// What every in-match panel is given, and (panels_out.hpp) what the panel pass collects. Panels
// never change the UI state: a click becomes a `PanelAct` that `Ui`'s frame applies after the pass.
//
//   PanelsOut out;                        // kept by the frame: its lists keep their room
//   panels::panels(context, in, out);     // clears `out`, then every panel fills it
//   for (const PanelAct& act : out.acts) …
#include <chrono>
#include <optional>
#include <span>

#include "vey-client/src/play/session/watch.hpp"
#include "vey-client/src/play/ui/panels_out.hpp"
#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui::panels {

// The read-only record every panel receives for one pass.
struct PanelsIn {
  std::chrono::steady_clock::time_point now;
  const Ui& ui;
  const settings::UiSettings& settings;
  const keys::Bindings& bindings;
  const PictureView& view;
  vey_shader_common::GridPos drawn_origin;  // the origin `Seen::drawn` places ships from
  std::span<const session::watch::Problem> problems;
  // Present while a pick mode is in force: its banner and the items it can take.
  const std::optional<PickLook>& pick_banner;
  vey_render::view::RenderTime time;
  // Whether the last press of the button began over a toolkit window or a panel.
  bool primary_press_on_ui = false;
  bool secondary_press_on_ui = false;
};

}  // namespace vey_client::play::ui::panels
