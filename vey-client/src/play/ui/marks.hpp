#pragma once
// The marks over the picture that the in-match UI keeps from frame to frame: the screen offsets
// of crowded ship marks and the group marks of ships and volleys (the volleys shown this frame are
// in volleys.hpp).
//
// FIXME: inert stand-ins until the labels and marks land: nothing is ever pushed or grouped, so
// every mark stays where its ship or volley is drawn.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "shader-common/src/view.hpp"
#include "vey-client/src/play/ui/volleys.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_client::play::ui {

class PictureView;

// A ship's mark moved from the ship's projected place, in pixels.
struct MarkOffset {
  float x = 0;
  float y = 0;
  friend bool operator==(const MarkOffset&, const MarkOffset&) = default;
};

// The mark-separation state: the offsets of the crowded ship marks moved apart.
struct Push {
  std::map<vey_protocol::ShipId, MarkOffset> offsets;

  // Recomputes which crowded ship marks move apart (`push_marks` on) or fold into group marks;
  // the ships of `never_grouped` never fold.
  // FIXME: inert until the mark separation lands: nothing moves and nothing folds.
  void update(bool /*push_marks*/, std::span<const vey_protocol::ShipId> /*never_grouped*/, const PictureView& /*view*/,
              vey_render::view::RenderTime /*time*/, const vey_shader_common::View& /*frame_view*/,
              float /*push_spacing*/) {}
};

// One group mark of ships, named by its root ship.
struct Group {
  std::vector<vey_protocol::ShipId> members;
  vey_protocol::ShipId root;
};

// One group mark of volleys, named by its root missile.
struct VolleyGroup {
  std::vector<vey_protocol::MissileId> missiles;
  vey_protocol::MissileId id;
};

// A screen rectangle of a group's mark, in pixels.
struct MarkBox {
  float min_x, min_y, max_x, max_y;
};

namespace groups {
// FIXME: no group is made until the label groups are read.
[[nodiscard]] inline std::vector<Group> groups(const Push&) { return {}; }
[[nodiscard]] inline std::vector<VolleyGroup> volley_groups() { return {}; }
// FIXME: a group's mark box comes with the group marks.
[[nodiscard]] inline std::optional<MarkBox> mark_box(const Group&) { return std::nullopt; }
[[nodiscard]] inline std::optional<MarkBox> volley_mark_box(const VolleyGroup&, std::span<const ShownVolley>) {
  return std::nullopt;
}
}  // namespace groups

}  // namespace vey_client::play::ui
