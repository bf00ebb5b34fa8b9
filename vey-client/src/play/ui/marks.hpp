#pragma once
// The marks over the picture that the in-match UI keeps from frame to frame: the screen offsets
// of crowded ship marks, the group marks of ships and volleys, and the volleys shown this frame.
//
// FIXME: inert stand-ins until the labels and marks land: nothing is ever pushed or grouped, and
// no volley is shown, so every mark stays where its ship or volley is drawn.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/ids.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/push.hpp"

namespace vey_client::play::ui {

using push::Push;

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

// One volley shown this frame.
struct ShownVolley {
  vey_protocol::MissileId id;
  std::uint32_t launcher_kind = 0;
  std::optional<vey_protocol::ShipId> launcher;
  std::uint8_t team = 0;
  vey_shader_common::GridPos at;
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

namespace volleys {
// FIXME: the read-back volleys become shown volleys with the volley list.
[[nodiscard]] inline std::vector<ShownVolley> shown() { return {}; }
}  // namespace volleys

}  // namespace vey_client::play::ui
