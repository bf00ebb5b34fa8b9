#pragma once
// The screen place of a ship's mark as the labels use it: the projected drawn position moved by
// the ship's separation offset, and the projected hull radius raised to 11 points. None for a ship
// that is not seen, not drawn, or nearer than the near plane.
#include <optional>

#include "protocol/src/ids.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"
#include "vey-client/src/play/ui/push.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {
class PictureView;
}

namespace vey_client::play::ui::labels {

inline constexpr float kLeastMarkRadius = 11.0f;

struct MarkPlace {
  pass::Vec2 at;
  float radius;
};

[[nodiscard]] std::optional<MarkPlace> mark_place(const PictureView& view, const push::Push& push,
                                                  const camera::Projection& camera, vey_render::view::RenderTime time,
                                                  vey_protocol::ShipId ship);

}  // namespace vey_client::play::ui::labels
