#pragma once
// What the label pass reads of one frame: the picture, the in-match UI state, the player's
// settings and bindings, the camera and the render time, and the frame's tactical picture (its
// range rings and the drawn courses).
#include <optional>
#include <span>
#include <vector>

#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/keys/bindings.hpp"
#include "vey-client/src/play/ui/settings/ui_settings.hpp"
#include "vey-client/src/play/ui/tactical/courses.hpp"
#include "vey-client/src/play/ui/tactical/rings.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui::labels {

struct LabelIn {
  const PictureView& view;
  const Ui& ui;
  const settings::UiSettings& settings;
  const keys::Bindings& bindings;
  const camera::Projection& camera;
  vey_render::view::RenderTime time;
  const tactical::RingSet& rings;
  std::span<const tactical::Drawn> courses;
  // The pixel of each point of the path courses through `camera` (`frame::Derived::path_pixels`),
  // which the labels read in place of projecting the points again; empty: they project them.
  std::span<const std::optional<vey_shader_common::vec2>> path_pixels{};
};

}  // namespace vey_client::play::ui::labels
