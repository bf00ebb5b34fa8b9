#pragma once
// What the label pass reads of one frame: the picture, the in-match UI state, the player's
// settings and bindings, the camera and the render time, and the frame's tactical picture.
#include <optional>
#include <span>
#include <vector>

#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/keys/bindings.hpp"
#include "vey-client/src/play/ui/settings/ui_settings.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_client::play::ui::labels {

// What a range ring measures.
enum class RingOf : std::uint8_t { Plane, Radar, Lasers, Missiles, PointDefence };

struct RingLine {
  float radius_m;
  RingOf of;
};

// The frame's range rings round the plane's centre: the plane step (none while the rings are off)
// and the rings, plane rings first.
// FIXME: the tactical overlays' ring set replaces this record once it lands.
struct RingSet {
  vey_shader_common::GridPos centre;
  std::optional<float> step;
  std::vector<RingLine> rings;
};

struct LabelIn {
  const PictureView& view;
  const Ui& ui;
  const settings::UiSettings& settings;
  const keys::Bindings& bindings;
  const camera::Projection& camera;
  vey_render::view::RenderTime time;
  const RingSet& rings;
};

}  // namespace vey_client::play::ui::labels
