#pragma once
// What one in-match frame is given, filled by the play UI step and passed by reference to
// everything the frame calls.
//
//   const FrameIn in{.now = now, .settings = pass.settings(), .bindings = pass.bindings(),
//                    .view = view, .orders = linked ? &*linked : nullptr, .time = time, .size = size};
//   ui.send(order, in);
#include <chrono>
#include <span>

#include "vey-client/src/play/session/watch.hpp"
#include "vey-client/src/play/ui/keys/bindings.hpp"
#include "vey-client/src/play/ui/orders.hpp"
#include "vey-client/src/play/ui/settings/ui_settings.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-render/src/face/readbacks.hpp"
#include "vey-render/src/face/ui.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {

// The screen's size in logical pixels.
struct ScreenSize {
  float width = 0;
  float height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct FrameIn {
  std::chrono::steady_clock::time_point now;
  const settings::UiSettings& settings;
  const keys::Bindings& bindings;
  PictureView& view;
  // None while the match is kept from a lost session: no order can reach the spoke.
  Orders* orders = nullptr;
  vey_render::view::RenderTime time{};
  ScreenSize size;
  // The renderer's newest read-backs, a frame or more late: the live volleys with the render time
  // they were read at, and the grouping of the last labels laid out on the GPU (none: no groups).
  std::span<const vey_render::missiles::Volley> read_back_volleys{};
  vey_render::view::RenderTime read_back_time{};
  const vey_render::labels::LabelGroups* read_back_groups = nullptr;
  // The session watch's network problems, which the top bar shows.
  std::span<const session::watch::Problem> problems{};
  // Whether the last press of each button began over a toolkit window or a solid panel (kept from
  // the previous frame): only such a press makes a panel click on its release.
  bool primary_press_on_ui = false;
  bool secondary_press_on_ui = false;

  [[nodiscard]] const vey_render::labels::LabelGroups& label_groups() const {
    static const vey_render::labels::LabelGroups kNone;
    return read_back_groups != nullptr ? *read_back_groups : kNone;
  }
};

}  // namespace vey_client::play::ui
